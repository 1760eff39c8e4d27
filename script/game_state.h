// The interpreter object: type registry, namespace list, variable operations and the stack of
// evaluation contexts with their error state. One per process; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/eval_error.h"
#include "script/game_type.h"
#include "script/game_value.h"

class GameVarSpace;
class GameDataNamespace;
class ParamArchive;

// Where an error was found: file name ("" when the text has none), line (first is 1), the
// source text and the character offset in it.
struct SourceDocPos {
  RefString fileName;
  int32_t line = 0;
  RefString sourceText;
  int32_t offset = 0;
};

// Two flags copied into every run: assignments create local variables; reading an undefined
// variable is not an error.
struct EvalFlags {
  bool localOnly;
  bool undefinedAllowed;
};
extern const EvalFlags DefaultEvalFlags; // (false, true)
extern const EvalFlags StrictEvalFlags;  // (false, false)

// One evaluation context: local space and the error state of one run.
class GameEvaluator : public RefCount {
public:
  explicit GameEvaluator(GameVarSpace *local, bool callerFlag)
      : _local(local), _callerFlag(callerFlag) {}
  ~GameEvaluator() override;

  GameVarSpace *_local; // not owned
  bool _checkMode = false;
  bool _callerFlag;
  int32_t _error = EvalOK;
  RefString _errorText;
  SourceDocPos _errorPosition;
};

// Builds the static objects of the script core (types, global nil, default namespace);
// idempotent.
void InitScriptCore();
GameDataNamespace *GetDefaultNamespace();

class GameState {
public:
  // Registers the core types, the default namespace and begins the base context.
  GameState();
  virtual ~GameState();
  GameState(const GameState &) = delete;
  GameState &operator=(const GameState &) = delete;

  // Types.
  void AddType(const GameTypeType *type) { _types.Add(type); }
  const GameTypeType *FindType(const char *name) const;
  // Null with "Unknown data type" or "Missing create function" on the debug log.
  virtual GameData *CreateGameData(const GameType &type, ParamArchive *archive) const;
  virtual GameValue CreateGameValue(const GameType &type) const;
  RefString GetTypeNames(const GameType &type) const;
  bool IsControlStructureType(const GameType &type) const;
  bool IsSwitchType(const GameType &type) const;

  // Namespaces.
  void AddNamespace(GameDataNamespace *ns);
  void RemoveNamespace(GameDataNamespace *ns);
  GameDataNamespace *FindNamespace(const char *name) const;
  void SetUseDefaultNamespace(bool use) { _useDefaultNamespace = use; }

  // Variables; names are lower-cased into a private copy.
  GameValue VarGet(const char *name, GameDataNamespace *ns, bool localOnly = false);
  void VarSet(const char *name, const GameValue &value, bool readOnly, bool forceLocal,
              GameDataNamespace *ns);
  void VarSetLocal(const char *name, const GameValue &value, bool readOnly, bool forceLocal);
  void VarLocal(const char *name);
  bool VarDelete(const char *name, GameDataNamespace *ns);

  // Entry points for script text. The compiler and machine that run the text are installed
  // later; until then nothing runs, values come back without data and EvaluateBool is false.
  GameValue EvaluateMultiple(const char *text, const EvalFlags &flags, GameDataNamespace *ns);
  GameValue Evaluate(const char *text, const EvalFlags &flags, GameDataNamespace *ns);
  void Execute(const char *text, const EvalFlags &flags, GameDataNamespace *ns);
  bool EvaluateBool(const char *text, const EvalFlags &flags, GameDataNamespace *ns);
  // Clear the error, run in check mode and tell whether no error was set.
  bool CheckExecute(const char *text, GameDataNamespace *ns);
  bool CheckEvaluateBool(const char *text, GameDataNamespace *ns);
  bool CheckEvaluate(const char *text, GameDataNamespace *ns);

  // Contexts. An empty stack on EndContext is fatal.
  void BeginContext(GameVarSpace *local, bool callerFlag = false);
  void EndContext();
  int32_t ContextCount() const { return _contexts.Size(); }
  int32_t ContextCapacity() const { return _contexts.Capacity(); }
  GameVarSpace *GetLocalVariables() const;
  int32_t GetLastError() const;
  RefString GetLastErrorText() const;
  // The error offset when expression is the error's source text, else 0.
  int32_t GetLastErrorPosition(const char *expression) const;
  const SourceDocPos &GetLastErrorSource() const;

  // 0 and 32 always replace the error and release its text; any other code only when no error
  // is set: then the code, the localised "STR_EVAL_"+name text filled with args, and (SetErrorAt)
  // the position are stored.
  template <class... Args> void SetError(int32_t code, const Args &...args) {
    const EvalErrorArg list[] = {EvalErrorArg(args)..., EvalErrorArg(int32_t(0))};
    SetErrorArgs(nullptr, code, list, int32_t(sizeof...(Args)));
  }
  template <class... Args>
  void SetErrorAt(const SourceDocPos &position, int32_t code, const Args &...args) {
    const EvalErrorArg list[] = {EvalErrorArg(args)..., EvalErrorArg(int32_t(0))};
    SetErrorArgs(&position, code, list, int32_t(sizeof...(Args)));
  }
  void SetErrorArgs(const SourceDocPos *position, int32_t code, const EvalErrorArg *args,
                    int32_t count);
  // Error 20 with the display texts of found and expected; a name then prefixes "name: " to the
  // context's error text, whichever error holds it.
  void TypeError(const GameType &expected, const GameType &found, const char *name = nullptr);
  void TypeErrorAt(const SourceDocPos &position, const GameType &expected, const GameType &found,
                   const char *name = nullptr);
  // The failure of a command whose overloads take `overloads` (the union of their argument
  // types): GEN when found fits them, else a type error naming the command.
  void UnaryTypeError(const char *name, const GameType &found, const GameType &overloads);
  // The left side is checked against leftOverloads first, then the right side.
  void BinaryTypeError(const char *name, const GameType &left, const GameType &right,
                       const GameType &leftOverloads, const GameType &rightOverloads);
  // Reports the current error to the report log (and on screen when enabled); nothing for 0
  // and 32.
  void ShowError();
  void SetShowErrorsOnScreen(bool show) { _showErrorsOnScreen = show; }
  // The localised display text of a type; members of a compound type joined by ",".
  virtual RefString GetTypeDisplayName(const GameType &type) const;

private:
  GameDataNamespace *ResolveNamespace(GameDataNamespace *ns);
  GameEvaluator *Current() const;

  AutoArray<const GameTypeType *> _types;
  AutoArray<Ref<GameEvaluator>, MemAllocLocal<Ref<GameEvaluator>, 64>> _contexts;
  AutoArray<GameDataNamespace *> _namespaces;
  bool _useDefaultNamespace = true;
  bool _showErrorsOnScreen = false;
  int32_t _errorLineHandles[20] = {};
  int32_t _fileLineHandles[5] = {};
};
