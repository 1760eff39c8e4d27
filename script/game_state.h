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
#include "script/registry.h"
#include "script/source_doc.h"

class GameVarSpace;
class GameDataNamespace;
class ParamArchive;
class VMContext;
class CallStackItem;
class CommandTables;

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
  // ShowError has reported the error already (also a stack overflow carried down from a closed
  // inner context that reported it): it is not reported again.
  bool _errorReported = false;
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

  // Entry points for compiled code (script/vm): run the list to its end in a fresh VMContext that
  // cannot suspend, under ns (or the default namespace when allowed), with local variables in
  // the current context's local space; name becomes the run's file name. Errors stay in the
  // current context and are shown unless it is in check mode; the result is then nil. An empty
  // text with an empty list gives true.
  GameValue EvaluateCompiled(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                             const EvalFlags &flags, GameDataNamespace *ns, const char *name = "");
  // As EvaluateCompiled; in check mode a result that is neither of Nothing nor true raises 20.
  void ExecuteCompiled(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                       const EvalFlags &flags, GameDataNamespace *ns, const char *name = "");
  // The result's truth value; one not of Bool is false (20 in check mode).
  bool EvaluateCompiledBool(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                            const EvalFlags &flags, GameDataNamespace *ns, const char *name = "");
  // A level of a saved call stack (script/vm): the factory registered under exactly typeName,
  // with the parent at parentIndex of the current VMContext's call stack (none when negative).
  // "Unknown call stack item type: %s" and null when no factory has the name.
  CallStackItem *CreateCallStackItem(const char *typeName, int32_t parentIndex, bool serialize);

  // Expression compiler (script/compiler.cpp). Compiles statements from pos to the end of the
  // text, or with block up to and past the "}" that closes the block pos is in, into code
  // (emptied first) under ns (else the default namespace when allowed, else none). Resets the
  // current context's error first; the first error stops the compile and stays in the context
  // (shown unless in check mode). Leaves pos after what was compiled; true when no error.
  bool CompileMultiple(const SourceDoc &doc, SourceDocPos &pos,
                       AutoArray<Ref<GameInstruction>> &code, bool block, GameDataNamespace *ns);
  // One expression: no statement separators, no assignment; text after it is not examined.
  bool Compile(const SourceDoc &doc, SourceDocPos &pos, AutoArray<Ref<GameInstruction>> &code,
               GameDataNamespace *ns);
  // Whether a statement text begins with an assignment: an optional "local" (any case) with
  // blanks and a "_" name after it, a name (maybe empty), blanks, then "=" not followed by "=".
  static bool IsAssignment(const char *text);
  // Active operand compiles (nested blocks included); beyond MaxCompileNesting raises 31.
  int32_t GetCompileNesting() const { return _compileNesting; }
  static constexpr int32_t MaxCompileNesting = 256;

  // Contexts. An empty stack on EndContext is fatal. Every level of a running script opens one,
  // so both are cheap: contexts are kept by depth and reused, reset when they end.
  void BeginContext(GameVarSpace *local, bool callerFlag = false) {
    if (_contextCount < _contextPool.Size()) {
      GameEvaluator *context = _contextPool[_contextCount++];
      context->_local = local;
      context->_callerFlag = callerFlag;
      _current = context;
      return;
    }
    AddContext(local, callerFlag);
  }
  void EndContext() {
    GameEvaluator *context = Current();
    // Most contexts end clean: nothing to carry down, no texts to let go.
    if (context && context->_error == EvalOK && !context->_errorText.GetBlock() &&
        !context->_errorPosition.fileName.GetBlock() &&
        !context->_errorPosition.sourceText.GetBlock() && _contextPool.Size() <= 64) {
      context->_local = nullptr;
      context->_checkMode = false;
      context->_callerFlag = false;
      context->_errorReported = false;
      context->_errorPosition.line = 1;
      context->_errorPosition.offset = 0;
      --_contextCount;
      _current = _contextCount > 0 ? _contextPool[_contextCount - 1] : nullptr;
      return;
    }
    EndContextSlow();
  }
  // Whether the current context would end by the quick path of EndContext (no error, no texts):
  // then RestartContext does what EndContext followed by BeginContext(local) would.
  bool ContextEndsClean() const {
    GameEvaluator *context = Current();
    return context && context->_error == EvalOK && !context->_errorText.GetBlock() &&
           !context->_errorPosition.fileName.GetBlock() &&
           !context->_errorPosition.sourceText.GetBlock() && _contextPool.Size() <= 64;
  }
  void RestartContext(GameVarSpace *local) {
    GameEvaluator *context = Current();
    context->_local = local;
    context->_checkMode = false;
    context->_callerFlag = false;
    context->_errorReported = false;
    context->_errorPosition.line = 1;
    context->_errorPosition.offset = 0;
  }
  int32_t ContextCount() const { return _contextCount; }
  int32_t ContextCapacity() const { return _contextPool.Size(); }
  GameVarSpace *GetLocalVariables() const {
    GameEvaluator *context = Current();
    return context ? context->_local : nullptr;
  }
  // The check mode of the current context: instructions only derive result types.
  bool IsCheckMode() const {
    GameEvaluator *context = Current();
    return context && context->_checkMode;
  }
  void SetCheckMode(bool check);
  // While false, compiles keep their errors in the context without reporting them (recompiling
  // saved code on load); answers the previous setting.
  bool SetShowCompileErrors(bool show);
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
  void ShowError() {
    // Every level of a run shows its context's error when it ends; nearly always there is none.
    GameEvaluator *context = Current();
    if (context && context->_error != EvalOK)
      ShowErrorSlow();
  }
  void SetShowErrorsOnScreen(bool show) { _showErrorsOnScreen = show; }

  // The run that executes now (not owned) and the namespace of its global variables; both null
  // outside a run. Whoever starts a run sets them and restores the previous ones.
  VMContext *GetVMContext() const { return _vmContext; }
  void SetVMContext(VMContext *context) { _vmContext = context; }
  // The source text of the running VM context; without one "Missing evaluation context" on the
  // debug log and the empty text.
  RefString GetRunningText() const;
  GameDataNamespace *GetNamespace() const { return _namespace; }
  void SetNamespace(GameDataNamespace *ns);
  // Exchanges the current namespace with the one ns holds, counts untouched.
  void SwapNamespace(Ref<GameDataNamespace> &ns);
  bool GetUseDefaultNamespace() const { return _useDefaultNamespace; }
  // Runs of the instruction loop active now, nested runs included (see script/vm).
  int32_t GetEvaluationNesting() const { return _evaluationNesting; }
  void SetEvaluationNesting(int32_t nesting) { _evaluationNesting = nesting; }
  // The localised display text of a type; members of a compound type joined by ",".
  virtual RefString GetTypeDisplayName(const GameType &type) const;

  // Command registry (script/registry.cpp). Keys are lower-case names; lookups compare them
  // exactly. Groups and nular entries keep their addresses until the state ends.
  void AddNularOperator(const GameNular &entry); // a second one of the same key is ignored
  void AddNularOperators(const GameNular *entries, int32_t count);
  void AddUnaryOperator(const GameFunction &entry);
  void AddUnaryOperators(const GameFunction *entries, int32_t count);
  void AddBinaryOperator(const GameOperator &entry);
  void AddBinaryOperators(const GameOperator *entries, int32_t count);
  // Never null: a miss gives a shared empty group.
  const GameFunctions *FindFunctions(const char *key) const;
  const GameOperators *FindOperators(const char *key) const;
  // Null on a miss.
  const GameNular *FindNular(const char *key) const;
  // Replace the body of a registered command (the overload of exactly these types); false when
  // there is none.
  bool SetNularBody(const char *key, NularFunction body);
  bool SetUnaryBody(const char *key, const GameType &argType, UnaryFunction body);
  bool SetBinaryBody(const char *key, const GameType &leftType, const GameType &rightType,
                     BinaryFunction body);
  // Groups and entries in table order.
  void GetFunctionGroups(AutoArray<const GameFunctions *> &groups) const;
  void GetOperatorGroups(AutoArray<const GameOperators *> &groups) const;
  void GetNulars(AutoArray<const GameNular *> &nulars) const;
  int32_t FunctionGroupCount() const;
  int32_t OperatorGroupCount() const;
  int32_t NularCount() const;
  int32_t TypeCount() const { return _types.Size(); }
  const GameTypeType *GetTypeRecord(int32_t i) const { return _types[i]; }
  // A letter or "_", then letters, digits and "_", and the key of no command (name unchanged).
  bool IsFreeIdentifier(const char *name) const;
  // Appends the names that filter accepts, table order, each name once (as first registered).
  void ListNularNames(AutoArray<RefString> &names, bool (*filter)(const char *name)) const;
  void ListFunctionNames(AutoArray<RefString> &names, bool (*filter)(const char *name)) const;
  void ListOperatorNames(AutoArray<RefString> &names, bool (*filter)(const char *name)) const;
  // Call-stack level kinds: the name is registered now, its factory installed by its module.
  void AddCallStackItemKind(const char *name, CreateCallStackItemFunction create = nullptr);
  bool SetCallStackItemFactory(const char *name, CreateCallStackItemFunction create);
  // Null when the name is unknown or its factory not installed (name compared exactly).
  CreateCallStackItemFunction FindCallStackItemFactory(const char *name) const;
  int32_t CallStackItemKindCount() const { return _callStackKinds.Size(); }
  const CallStackItemKind &GetCallStackItemKind(int32_t i) const { return _callStackKinds[i]; }
  // Trims the type list, the command tables, every overload array and the level kinds to their
  // sizes; called once after all registrators ran. Group addresses do not change.
  void Compact();
  // Receives the text of the "echo" command; nothing by default.
  virtual void Echo(const char *text);
  // A number no other state of this run has had: caches of compiled code key on it.
  uint64_t GetSerial() const { return _serial; }

private:
  // Creates the command tables and registers the core commands and level kinds; frees them.
  void InitCommands();
  void FreeCommands();
  GameDataNamespace *ResolveNamespace(GameDataNamespace *ns);
  GameEvaluator *Current() const { return _current; }
  void AddContext(GameVarSpace *local, bool callerFlag);
  void EndContextSlow();
  void ShowErrorSlow();
  bool CompileAssignment(const SourceDoc &doc, SourceDocPos &pos,
                         AutoArray<Ref<GameInstruction>> &code);
  void CompileExpression(const SourceDoc &doc, SourceDocPos &pos,
                         AutoArray<Ref<GameInstruction>> &code, int32_t level,
                         const GameOperators *&next);
  void CompileOperand(const SourceDoc &doc, SourceDocPos &pos,
                      AutoArray<Ref<GameInstruction>> &code);
  GameDataNamespace *BeginCompile(SourceDocPos &pos, AutoArray<Ref<GameInstruction>> &code,
                                  GameDataNamespace *ns);
  void EndCompile(AutoArray<Ref<GameInstruction>> &code, GameDataNamespace *previous);

  AutoArray<const GameTypeType *> _types;
  // Contexts by depth (owned): the first _contextCount are open, the others ended and reset,
  // kept for the next BeginContext. Beyond 64 the ended ones are freed once fewer than half
  // are open.
  AutoArray<GameEvaluator *, MemAllocLocal<GameEvaluator *, 64>> _contextPool;
  int32_t _contextCount = 0;
  // The open context of the greatest depth (null when none is open), read by every instruction.
  GameEvaluator *_current = nullptr;
  AutoArray<GameDataNamespace *> _namespaces;
  bool _useDefaultNamespace = true;
  bool _showCompileErrors = true;
  bool _showErrorsOnScreen = false;
  int32_t _errorLineHandles[20] = {};
  int32_t _fileLineHandles[5] = {};
  VMContext *_vmContext = nullptr;
  Ref<GameDataNamespace> _namespace;
  int32_t _evaluationNesting = 0;
  int32_t _compileNesting = 0;        // active CompileOperand calls
  CommandTables *_commands = nullptr; // owned; script/registry.cpp
  AutoArray<CallStackItemKind> _callStackKinds;
  uint64_t _serial;
};
