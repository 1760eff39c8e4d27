// One run of compiled script code: the call stack of levels, the value stack, the position of the
// instruction last executed and the pending exception and break requests, with the instruction
// loop that steps it. Owned by whoever runs the code (a script for its whole life, or an
// evaluation on the caller's stack); the levels and values belong to the context. Main thread.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/game_value.h"
#include "script/source_doc.h"
#include "script/vm/call_stack_item.h"

class CallStackItem;
class GameState;
class IEvalInterrupt;

// Runs of the instruction loop that may be active at once in one GameState (code evaluated by a
// command inside a run counts as a nested run); one more raises 31 and runs nothing.
constexpr int32_t MaxEvaluationNesting = 128;
// Levels one call stack may hold; one more is dropped with 31 and the run ends.
constexpr int32_t MaxCallStackDepth = 4096;

using CallStackType = AutoArray<Ref<CallStackItem>, MemAllocLocal<Ref<CallStackItem>, 64>>;
using ValueStackType = AutoArray<GameValue, MemAllocLocal<GameValue, 32>>;

class VMContext : public SerializeClass {
public:
  // A context for one run: empty stacks, no requests; serialize is handed to the variable spaces
  // of the levels made in it.
  explicit VMContext(bool serialize);
  ~VMContext() override;
  VMContext(const VMContext &) = delete;
  VMContext &operator=(const VMContext &) = delete;

  // Steps the top level and executes instructions until the call stack runs out (1: finished,
  // stopped by an error, or left by a break or exception) or the run is suspended (0; call again
  // to resume). Levels with an index up to base run in the caller's evaluation contexts; the
  // others get one each while they run. debugScript is not read. Makes this the state's current
  // context for the call and restores the previous one.
  int32_t Evaluate(GameState &state, int32_t base, void *debugScript, IEvalInterrupt &interrupt);

  // Appends level as the new top. Beyond MaxCallStackDepth the level is dropped, 31 is raised
  // and the running loop ends the run after the instruction that asked; false then.
  bool AddLevel(GameState &state, CallStackItem *level) {
    if (_callStack.Size() >= MaxCallStackDepth)
      return RefuseLevel(state, level);
    _callStack.Add(Ref<CallStackItem>(level));
    ++_shape;
    return true;
  }
  // Removes every level above count (none when count is not below the size).
  void TruncateCallStack(int32_t count);
  // Memory of one ended data level, kept for the next one made while this context runs (see
  // CallStackItemData::Create); null when none is kept. The caller builds a level in it.
  void *TakeLevelBlock();
  // Gives the memory of an ended data level to the context running now, or frees it when that
  // context keeps one already or none runs.
  static void KeepLevelBlock(void *block);
  // Clears the serialize flag here and in the variable space of every level.
  void DisableSerialization();

  // Archive form: "doc", "lastInstruction", "callStack", "stack", the flags, "breakScope",
  // "exceptionValue", "breakValue". The archive's params must be the GameState. A load that
  // fails (archive error or a saved state the machine cannot run) returns the error code with
  // the context emptied; the state's current context is the previous one again on return.
  int32_t Serialize(ParamArchive &archive) override;
  int32_t SerializeCallStack(ParamArchive &archive, const char *name);
  int32_t SerializeValueStack(ParamArchive &archive, const char *name);

  // Call stack, bottom first.
  int32_t CallStackSize() const { return _callStack.Size(); }
  CallStackItem *GetLevel(int32_t index) const { return _callStack[index]; }
  CallStackItem *GetTopLevel() const;
  // The index of level in the call stack; -1 when absent or null.
  int32_t FindLevel(const CallStackItem *level) const;

  ValueStackType &GetStack() { return _stack; }
  const ValueStackType &GetStack() const { return _stack; }
  // The bottom of the top level, 0 without levels: instructions never consume values below it.
  int32_t GetStackBottom() const {
    int32_t size = _callStack.Size();
    return size > 0 ? _callStack[size - 1]->GetStackBottom() : 0;
  }

  const SourceDoc &GetDoc() const;
  void SetDoc(const SourceDoc &doc);
  // The document of a synchronous run: the texts are copied only when the document is asked
  // for, so they must outlive the run (the caller's arguments do).
  void SetDocBorrowed(const char *fileName, const char *content);
  const SourceDocPos &GetLastInstruction() const {
    if (_lastFrom)
      TakeLastPosition();
    return _lastInstruction;
  }
  void SetLastInstruction(const SourceDocPos &position) {
    _lastFrom = nullptr;
    _lastInstruction = position;
  }

  bool IsSerialize() const { return _serialize; }
  bool GetInherit() const { return _inherit; }
  void SetInherit(bool inherit) { _inherit = inherit; }
  const RefString &GetScriptName() const { return _scriptName; }
  void SetScriptName(const RefString &name) { _scriptName = name; }
  bool CanSuspend() const { return _canSuspend; }
  void SetCanSuspend(bool canSuspend) { _canSuspend = canSuspend; }
  bool IsLocalOnly() const { return _localOnly; }
  void SetLocalOnly(bool localOnly) { _localOnly = localOnly; }
  bool IsNilQuiet() const { return _nilQuiet; }
  void SetNilQuiet(bool quiet) { _nilQuiet = quiet; }

  // Requests: throw sets the exception; breakOut, breakTo, exitWith and a matching case the break.
  void Throw(const GameValue &value);
  void RequestBreak(const RefString &scope, bool breakOut, const GameValue &value);
  bool IsExceptionThrown() const { return _exceptionThrown; }
  void ClearException() { _exceptionThrown = false; }
  const GameValue &GetExceptionValue() const { return _exceptionValue; }
  bool IsBreak() const { return _break; }
  void ClearBreak() { _break = false; }
  bool IsBreakOut() const { return _breakOut; }
  void SetBreakOut(bool breakOut) { _breakOut = breakOut; }
  const RefString &GetBreakScope() const { return _breakScope; }
  void SetBreakScope(const RefString &scope) { _breakScope = scope; }
  const GameValue &GetBreakValue() const { return _breakValue; }

private:
  int32_t SerializeFields(ParamArchive &archive);
  int32_t LoadCallStack(ParamArchive &child, int32_t items);
  // The checks a loaded context must pass before it may run; false with one report line.
  bool ValidateLoaded(ParamArchive &archive) const;
  void Empty();
  // Copies the position of the instruction last executed (see _lastFrom).
  void TakeLastPosition() const;
  // Drops level (freed unless someone else holds it) and raises 31; false.
  bool RefuseLevel(GameState &state, CallStackItem *level);

  CallStackType _callStack;
  bool _serialize;
  mutable SourceDoc _doc;
  mutable const char *_borrowedFileName = nullptr;
  mutable const char *_borrowedContent = nullptr;
  mutable SourceDocPos _lastInstruction;
  // The instruction executed last while the loop runs, its position not yet copied: it lives
  // as long as its level, and the loop copies the position before it lets a level go.
  mutable const GameInstruction *_lastFrom = nullptr;
  bool _inherit = false;
  ValueStackType _stack;
  RefString _scriptName;
  bool _canSuspend = false;
  bool _localOnly = false;
  bool _nilQuiet = true;
  bool _exceptionThrown = false;
  bool _break = false;
  bool _breakOut = false;
  RefString _breakScope;
  GameValue _exceptionValue;
  GameValue _breakValue;
  // Set by AddLevel when a level was refused; the loop ends the run on it.
  bool _callStackOverflow = false;
  // Counts every change of the call stack and of the requests above: the loop steps on at once
  // while an instruction left it as it was.
  uint32_t _shape = 0;
  // The level each active run of the loop is stepping or executing in, innermost first. The
  // loop holds no count on it while all goes well; a level removed from the call stack while
  // it runs (a command emptied the stack) moves its reference here and is freed once the loop
  // has finished with it.
  struct RunningLevel {
    CallStackItem *level = nullptr;
    Ref<CallStackItem> removed;
    RunningLevel *outer = nullptr;
  };
  RunningLevel *_running = nullptr;
  void *_levelBlock = nullptr; // owned; see TakeLevelBlock
};

// Code and array fields of levels, saved as whole script values under name: nothing saves a nil
// value and loads back as nothing; a loaded value of another type empties the field.
int32_t SerializeCodeField(ParamArchive &archive, const char *name, Ref<GameDataCode> &code);
int32_t SerializeArrayField(ParamArchive &archive, const char *name, Ref<GameDataArray> &array);
