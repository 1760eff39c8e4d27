// Levels of a call stack: the base every level derives from (local variables, value-stack bottom,
// scope name, break handling, archive form), the level of an evaluated text (`CallStackItemSimple`)
// and the level that runs a code value (`CallStackItemData`). A level is held by the call stack of
// one VMContext; main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/game_value.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/source_doc.h"

class CallStackItemData;
class GameDataNamespace;
class GameState;
class VMContext;

class CallStackItem : public RefCountLocal, public SerializeClass {
public:
  // What a step answers in its status.
  enum StepStatus : int32_t {
    StepInstruction = 0, // an instruction is returned
    StepAgain = 1,       // nothing to execute now; look at the call stack again
    StepFinished = 2,    // the level has ended
    StepSuspend = 3,     // the level asks to suspend the run
  };

  // parentVars is the parent of the level's variable space (the parent level's space, or the
  // local space of the context that starts the run). The description is not kept.
  CallStackItem(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                GameState &state, const char *description, bool serialize);
  ~CallStackItem() override;

  // The next instruction with StepInstruction, else null and one of the other statuses.
  virtual GameInstruction *Step(int32_t &status, GameState &state) = 0;
  // True when the level takes the pending exception.
  virtual bool OnException(GameState &state);
  // True when the level stops the pending break (execution continues in it); false unwinds it.
  virtual bool OnBreak(GameState &state);
  // The key of the level's factory in saved call stacks.
  virtual const char *GetTypeName() const = 0;
  // The part every level saves: "typeName" and "parent" (saving only), "Variables",
  // "stackBottom", "stackLast", "scopeName". Levels extend it.
  int32_t Serialize(ParamArchive &archive) override;
  // The position and size of the instruction list a loaded level would run; false for levels
  // that hold none.
  virtual bool GetInstructionPosition(int32_t &ip, int32_t &count) const;

  // Puts the context's break value in place of the result of the interrupted instruction and
  // clears the break; 1 (GEN) when the value stack is too short for it.
  void ExitWithBreakValue(GameState &state);

  // Reads "typeName" and "parent" of a saved level and makes an empty level of that kind through
  // the state's factories, with the parent taken from the running context's call stack. Null when
  // a key is missing or no factory has the name.
  static CallStackItem *CreateForLoad(ParamArchive &archive, GameState &state);

  // How the instruction loop fetches the next instruction: through Step, or (StepList) by the
  // inline step of a data or simple level, which does what their Step does.
  enum StepKind : uint8_t { StepVirtual, StepData, StepSimple };
  StepKind GetStepKind() const { return _stepKind; }

  CallStackItem *GetParent() const { return _parent; }
  GameVarSpace &GetVariables() { return _variables; }
  int32_t GetStackBottom() const { return _stackBottom; }
  void SetStackBottom(int32_t bottom) { _stackBottom = bottom; }
  int32_t GetStackLast() const { return _stackLast; }
  void SetStackLast(int32_t last) { _stackLast = last; }
  const RefString &GetScopeName() const { return _scopeName; }
  void SetScopeName(const RefString &name) { _scopeName = name; }
  void SetSerialize(bool serialize) { _variables.SetSerialize(serialize); }

  // Pushes a data level over code (null runs nothing) as a child of this level on context's call
  // stack, its value at bottom, with count read-only locals (names lower case, an array that
  // lives as long as the program) in its own space.
  // A loop or a caller opens one child after the other, so the child that ended last is armed
  // again when nothing else holds it: it then holds exactly what a new level would. Null when
  // the call stack refused the level (the run then ends with 31).
  CallStackItemData *OpenChild(GameState &state, VMContext &context, GameDataCode *code,
                               int32_t bottom, const RefString *names = nullptr,
                               const GameValue *values = nullptr, int32_t count = 0);

  // The child this level opened last has ended with nothing pending and is still on top of the
  // call stack, its evaluation context open and clean. A loop that would open its next body at
  // once arms that child again in place (RearmChild) and answers true, having done all that Step
  // would; false leaves everything as it was, and the child leaves the stack before Step runs.
  // Runs in the child's evaluation context, so it must not set errors or read variables through
  // the state.
  virtual bool StepBody(GameState &state, VMContext &context);
  // Whether level is the child opened last by a level whose StepBody may take it.
  bool StepsBody(const CallStackItem *level) const {
    return _stepsBodies && _child.GetRef() == level;
  }

protected:
  // For StepBody: the ended child on top of the call stack armed again over code at bottom
  // with the given locals, exactly as OpenChild would arm it once it had left the stack. False
  // (nothing changed) when something besides the call stack and this level holds it.
  bool RearmChild(VMContext &context, GameDataCode *code, int32_t bottom,
                  const RefString *names = nullptr, const GameValue *values = nullptr,
                  int32_t count = 0);
  // RearmChild for a child given no names, inline (script/vm/internal/control_level_tools.h).
  inline bool RearmPlainChild(VMContext &context, GameDataCode *code, int32_t bottom);

  StepKind _stepKind = StepVirtual;
  bool _stepsBodies = false; // set by levels that override StepBody
  CallStackItem *_parent;    // not owned; stays below this level while it lives
  GameVarSpace _variables;
  int32_t _stackBottom;
  int32_t _stackLast;
  RefString _scopeName;

private:
  // Sets the names a child is given in its space and records the form that space has then.
  void SetChildNames(CallStackItemData *child, const RefString *names, const GameValue *values,
                     int32_t count);

  // The child opened last (see OpenChild), the names it was given and the version its space had
  // once they were set: an unchanged version proves the space holds those names only, in that
  // order, so a child given the same names (the same array) sets them in place.
  Ref<CallStackItem> _child;
  uint64_t _childForm = 0;
  const RefString *_childNames = nullptr;
  int32_t _childCount = 0;
  // The first names of _childNames compiled, with where the child's space holds them.
  static constexpr int32_t CachedChildNames = 2;
  VarName _childKeys[CachedChildNames];
  VarLookupCache _childSlots[CachedChildNames];
  const RefString *_childKeysOf = nullptr;
  int32_t _childKeysCount = 0;
};

// The first level of every run: the statements (or the expression) of one text.
class CallStackItemSimple : public CallStackItem {
public:
  // From compiled code: the list is copied (instructions shared).
  CallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                      GameState &state, const char *description, bool serialize,
                      const SourceDoc &doc, const GameInstructionList &instructions);
  // Compiles the document's text as statements (multiple) or as one expression under ns; a
  // compile error stays in the current evaluation context and the level keeps what compiled.
  CallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                      GameState &state, const char *description, bool serialize,
                      const SourceDoc &doc, bool multiple, GameDataNamespace *ns);
  ~CallStackItemSimple() override;

  GameInstruction *Step(int32_t &status, GameState &) override { return StepList(status); }
  GameInstruction *StepList(int32_t &status) {
    if (_ip >= 0 && _ip < _instructions.Size()) {
      status = StepInstruction;
      return _instructions[_ip++];
    }
    status = StepFinished;
    return nullptr;
  }
  const char *GetTypeName() const override { return "simple"; }
  // After the common part: "ip", "content" (the document), "multiple". The first load pass
  // compiles the document again.
  int32_t Serialize(ParamArchive &archive) override;
  bool GetInstructionPosition(int32_t &ip, int32_t &count) const override;

  const GameInstructionList &GetInstructions() const { return _instructions; }
  int32_t GetIp() const { return _ip; }
  // The position, for the instruction loop that steps the list itself.
  int32_t &IpSlot() { return _ip; }

private:
  void Compile(GameState &state, GameDataNamespace *ns);

  GameInstructionList _instructions;
  int32_t _ip = 0;
  SourceDoc _doc;
  bool _multiple = true;
};

// Runs the instruction list of a code value: the body of every control structure and of "call".
class CallStackItemData : public CallStackItem {
public:
  CallStackItemData(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                    GameState &state, GameDataCode *code, bool serialize);
  ~CallStackItemData() override;
  // The same level as the constructor makes, but its memory is that of a level made here that
  // has ended, when the running context kept one: loops open a level for every body.
  static CallStackItemData *Create(CallStackItem *parent, GameVarSpace *parentVars,
                                   int32_t stackBottom, GameState &state, GameDataCode *code,
                                   bool serialize);
  // A level made by Create is destroyed as usual and its memory kept by the running context.
  void OnUnused() const override;

  GameInstruction *Step(int32_t &status, GameState &) override { return StepList(status); }
  GameInstruction *StepList(int32_t &status) {
    if (GameDataCode *code = _code) {
      const GameInstructionList &list = code->GetInstructions();
      if (_ip >= 0 && _ip < list.Size()) {
        status = StepInstruction;
        return list[_ip++];
      }
    }
    status = StepFinished;
    return nullptr;
  }
  const char *GetTypeName() const override { return "data"; }
  // After the common part: "code" and "ip".
  int32_t Serialize(ParamArchive &archive) override;
  bool GetInstructionPosition(int32_t &ip, int32_t &count) const override;

  GameDataCode *GetCode() const { return _code; }
  int32_t GetIp() const { return _ip; }
  // The position, for the instruction loop that steps the list itself.
  int32_t &IpSlot() { return _ip; }

  // Arms an ended level made by Create again, as Create would make it over code at bottom; its
  // space is emptied unless its version is still form. False for levels not made by Create.
  bool Rearm(GameDataCode *code, int32_t bottom, bool serialize, uint64_t form) {
    if (!_reuseMemory)
      return false;
    VarBankType &variables = _variables.GetVariables();
    if (variables.Version() != form)
      variables.Empty();
    _variables.SetSerialize(serialize);
    _stackBottom = bottom;
    _stackLast = bottom + 1;
    if (_scopeName.GetBlock())
      _scopeName = RefString();
    if (_code.GetRef() != code)
      _code = code;
    _ip = 0;
    return true;
  }

protected:
  Ref<GameDataCode> _code;
  int32_t _ip = 0;

private:
  bool _reuseMemory = false; // made by Create, so exactly of this class
};

// Level factories of the two kinds above ("simple", "data"): empty levels for a saved call stack.
CallStackItem *CreateCallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize);
CallStackItem *CreateCallStackItemData(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize);
