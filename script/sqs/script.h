// Line-based scripts (".sqs"): `Script` reads a file into lines, compiles each line once and
// runs a few lines per simulation step through the GameState until a line waits, suspends or
// the script ends; it owns the scripts it starts (weakly) and saves and restores its state.
// Scripts are counted objects held by the world; the GameState is borrowed and outlives them.
// Main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/llink.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/fileserver/requestable_object.h"
#include "script/game_value.h"
#include "script/game_variable.h"

class GameDataNamespace;
class GameInstruction;
class GameState;
class QIFStreamB;
class QIStream;

using ScriptCode = AutoArray<Ref<GameInstruction>>;

// One line: a wait condition, a suspension expression, a guard and statements; a null text is
// none and has no code.
struct ScriptLine {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Out of line: the instruction type is complete only in the .cpp.
  ScriptLine();
  ScriptLine(const ScriptLine &other);
  ScriptLine &operator=(const ScriptLine &other);
  ~ScriptLine();

  RefString waitUntil;
  RefString suspendUntil;
  RefString condition;
  RefString statement;
  ScriptCode compiledWaitUntil;
  ScriptCode compiledSuspendUntil;
  ScriptCode compiledCondition;
  ScriptCode compiledStatement;

  // Compiles the four texts in ns inside a context of its own over a space whose parent is the
  // current local space; errors are shown by the compiler.
  void Compile(GameState &state, GameDataNamespace *ns);
  // "waitUntil", "suspendUntil", "condition" (defaults "true", "0", "true") and "statement";
  // a line loaded in pass 1 is compiled in the state's current namespace. The archive's params
  // must be the GameState.
  int32_t Serialize(ParamArchive &archive);
};

// A label: its name (trimmed) and the index of the line that follows it.
struct ScriptLabel {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  int32_t line = 0;

  int32_t Serialize(ParamArchive &archive);
};

class Script : public RequestableObject {
public:
  // From a file: asks for it at once (RequestLoad); runs argument as "_this" in ns (counted,
  // may be null) with maxLinesAtOnce lines per step (0 or less: 100).
  Script(GameState &state, const char *name, const GameValue &argument, GameDataNamespace *ns,
         int32_t maxLinesAtOnce);
  // Empty and loaded, to be filled by Serialize.
  explicit Script(GameState &state);
  ~Script() override;
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

  // Opens the file through FindScript and asks the file server for it (priority 300); a file
  // that cannot be opened leaves the script loaded without lines.
  void RequestLoad();
  int32_t RequestThread() const override { return 0; }
  void RequestDone(RequestContext *context, bool failed) override;
  // Reads and parses the file unless already loaded.
  void Load();
  // Adds the records of one line of text (labels, comments, "@", "&", "~", "?", statements).
  void ParseLine(const char *text);

  // One step on the game clock; true once the script has ended and its children have died.
  bool Simulate();
  // One step that advances "_time" by step seconds instead of reading the game clock.
  bool SimulateTimeStep(float step);
  // Continues at the first label named so (ASCII case ignored); an unknown label ends the
  // script.
  void GoTo(const char *label);
  void Exit();
  // The children's exit sections (depth first), then the own "exit" label's lines without line
  // limit, then the end.
  void Terminate();
  // The entries of a saved script; the archive's params are replaced by the GameState while
  // the lines, the argument and the variables are read or written.
  int32_t Serialize(ParamArchive &archive);
  // What the world calls when it drops the script; nothing to do.
  void OnRemoved() {}

  void AddChild(Script *child) { _children.Add(LLink<Script>(child)); }

  const RefString &GetName() const { return _name; }
  bool IsLoaded() const { return _loaded; }
  int32_t GetCurrentLine() const { return _currentLine; }
  float GetTime() const { return _time; }
  float GetSuspendedUntil() const { return _suspendedUntil; }
  int32_t GetBaseTime() const { return _baseTime; }
  int32_t GetMaxLinesAtOnce() const { return _maxLinesAtOnce; }
  const GameValue &GetArgument() const { return _argument; }
  GameDataNamespace *GetNamespace() const { return _namespace; }
  const AutoArray<ScriptLine> &GetLines() const { return _lines; }
  const AutoArray<ScriptLabel> &GetLabels() const { return _labels; }
  GameVarSpace &GetVariables() { return _variables; }
  int32_t ChildCount() const { return _children.Size(); }

  // Milliseconds one step may run lines before it yields with a report line (100 by default);
  // checked every 1,000 lines.
  static void SetStepTimeLimitMs(int32_t ms);
  static int32_t GetStepTimeLimitMs();

private:
  bool RunLines();
  bool RunStep(float time, bool useClock);
  void AddLine(const ScriptLine &line);
  bool ChildrenAllDead();
  void DropDeadChildren();

  GameState *_state;
  GameValue _argument;
  int32_t _baseTime = 0;
  int32_t _currentLine = 0;
  AutoArray<ScriptLine> _lines;
  AutoArray<ScriptLabel> _labels;
  GameVarSpace _variables{nullptr, true};
  Ref<GameDataNamespace> _namespace;
  float _time = 0.0f;
  float _suspendedUntil = 0.0f;
  int32_t _maxLinesAtOnce = 100;
  RefString _name;
  AutoArray<LLink<Script>> _children;
  bool _loaded = false;
};

// The script whose lines run now; null at all other times. "goto", "exit" and "exec" reach the
// running script through it, and it keeps a second script from running inside the first.
extern Script *CurrentScript;

// Reads one line of a script file into buffer (size bytes with the terminator): leading spaces
// skipped, at most size - 1 characters kept (the rest of a longer line dropped), and every CR
// and LF after it consumed. False when nothing was left to read.
bool ReadScriptLine(QIStream &in, char *buffer, int32_t size);
// Resolves the name with FindScript and opens it; true when the stream is open without error.
bool OpenScriptFile(const char *name, QIFStreamB &stream);
