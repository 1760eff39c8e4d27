// Call-stack levels of the control structures: waitUntil, exitWith, try, switch, the two for
// loops, forEach, count, while and with. A level never loops inside one step: it opens a body
// level for the code it has to run and decides what to do next when it is on top again, so a run
// can be suspended and saved inside any structure. Levels belong to the call stack of one
// VMContext; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/game_value.h"
#include "script/vm/call_stack_item.h"

class GameDataNamespace;
class GameState;

// Bodies a while loop runs before it pauses (in a run that may suspend) or ends (in one that may
// not).
constexpr int32_t WhileLoopLimit = 10000;

// Runs its condition until it yields true; a false condition suspends the run and tests again on
// resume.
class CallStackItemWaitUntil : public CallStackItem {
public:
  CallStackItemWaitUntil(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                         GameState &state, GameDataCode *condition, bool serialize);
  ~CallStackItemWaitUntil() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  const char *GetTypeName() const override { return "waitUntil"; }
  // "condition", "phase".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _condition;
  int32_t _phase = 0;
};

// Runs its code, then leaves the level that executed exitWith with the code's value.
class CallStackItemExitWith : public CallStackItem {
public:
  CallStackItemExitWith(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                        GameState &state, GameDataCode *code, bool serialize);
  ~CallStackItemExitWith() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  const char *GetTypeName() const override { return "exitWith"; }
  // "code", "phase".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _code;
  int32_t _phase = 0;
};

// try ... catch: runs the try code; a value thrown below it runs the catch code with
// "_exception". Phases: 0 start, 1 try code running, 2 catch code running.
class CallStackItemTry : public CallStackItem {
public:
  CallStackItemTry(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                   GameState &state, GameDataCode *tryCode, GameDataCode *catchCode,
                   bool serialize);
  ~CallStackItemTry() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool OnException(GameState &state) override;
  const char *GetTypeName() const override { return "try"; }
  // "tryCode", "catchCode", "phase".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _tryCode;
  Ref<GameDataCode> _catchCode;
  int32_t _phase = 0;
};

// switch ... do: runs the body with "___switch" in its own space, then the chosen (or default)
// code. Phases: 0 start, 1 body running, 2 chosen code running.
class CallStackItemSwitch : public CallStackItem {
public:
  CallStackItemSwitch(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                      GameState &state, const GameValue &switchValue, GameDataCode *code,
                      bool serialize);
  ~CallStackItemSwitch() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  const char *GetTypeName() const override { return "switch"; }
  // "switch", "code", "phase", then the Switch value's own state ("switchState",
  // "switchValue", "switchChosen", "switchDefault"), which its value form does not hold.
  int32_t Serialize(ParamArchive &archive) override;

private:
  GameValue _switch;
  Ref<GameDataCode> _code;
  int32_t _phase = 0;
};

// for [init, condition, update] do body. The init code runs in this level itself, so what it
// declares lives as long as the loop. Phases: 0 init, 1 condition, 2 body, 3 update (condition
// next), 4 ended by a break.
class CallStackItemForC : public CallStackItem {
public:
  CallStackItemForC(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                    GameState &state, GameDataCode *init, GameDataCode *condition,
                    GameDataCode *update, GameDataCode *code, bool serialize);
  ~CallStackItemForC() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool OnBreak(GameState &state) override;
  const char *GetTypeName() const override { return "forC"; }
  // "init", "condition", "update", "code", "phase", "ip".
  int32_t Serialize(ParamArchive &archive) override;
  // The position in the init code.
  bool GetInstructionPosition(int32_t &ip, int32_t &count) const override;

private:
  Ref<GameDataCode> _init;
  Ref<GameDataCode> _condition;
  Ref<GameDataCode> _update;
  Ref<GameDataCode> _code;
  int32_t _phase = 0;
  int32_t _ip = 0;
};

// for "name" from a to b step c do body. to is the end already moved by half a step.
class CallStackItemForBASIC : public CallStackItem {
public:
  CallStackItemForBASIC(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                        GameState &state, const RefString &varName, float from, float to,
                        float step, GameDataCode *code, bool serialize);
  ~CallStackItemForBASIC() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool StepBody(GameState &state, VMContext &context) override;
  bool OnBreak(GameState &state) override;
  const char *GetTypeName() const override { return "forBASIC"; }
  // "varName", "varValue", "to", "step", "code", "passed", "breaked".
  int32_t Serialize(ParamArchive &archive) override;

private:
  RefString _varName; // lower case
  // The name compiled (remade when a load changes the text), with look-up caches of the
  // variable through the spaces and in this level's own.
  VarName _key;
  bool _keyMade = false;
  VarLookupCache _chainCache;
  VarLookupCache _ownCache;
  float _varValue = 0.0f;
  float _to = 0.0f;
  float _step = 1.0f;
  Ref<GameDataCode> _code;
  bool _passed = false;
  bool _breaked = false;
};

// code forEach array: "_x" and "_foreachindex" in each body's own space. The element count is
// read before every iteration.
class CallStackItemArrayForEach : public CallStackItem {
public:
  CallStackItemArrayForEach(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                            GameState &state, GameDataCode *code, GameDataArray *array,
                            bool serialize);
  ~CallStackItemArrayForEach() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool StepBody(GameState &state, VMContext &context) override;
  bool OnBreak(GameState &state) override;
  const char *GetTypeName() const override { return "arrayForEach"; }
  // "code", "array", "i", "breaked".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _code;
  Ref<GameDataArray> _array; // shared with the script, not copied
  int32_t _i = 0;
  bool _breaked = false;
};

// code count array: the number of elements for which the code yields true.
class CallStackItemArrayCount : public CallStackItem {
public:
  CallStackItemArrayCount(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                          GameState &state, GameDataCode *code, GameDataArray *array,
                          bool serialize);
  ~CallStackItemArrayCount() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool OnBreak(GameState &state) override;
  const char *GetTypeName() const override { return "arrayCount"; }
  // "code", "array", "i", "result", "breaked".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _code;
  Ref<GameDataArray> _array;
  int32_t _i = 0;
  int32_t _result = 0;
  bool _breaked = false;
};

// while {condition} do {statement}. Phases: 0 condition next, 1 condition running, 2 body
// running, 3 ended by a break. maxIters 0 means no limit.
class CallStackItemRepeat : public CallStackItem {
public:
  CallStackItemRepeat(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                      GameState &state, GameDataCode *condition, GameDataCode *statement,
                      int32_t maxIters, bool serialize);
  ~CallStackItemRepeat() override;
  GameInstruction *Step(int32_t &status, GameState &state) override;
  bool StepBody(GameState &state, VMContext &context) override;
  bool OnBreak(GameState &state) override;
  const char *GetTypeName() const override { return "repeat"; }
  // "condition", "statement", "phase", "iter", "maxIters".
  int32_t Serialize(ParamArchive &archive) override;

private:
  Ref<GameDataCode> _condition;
  Ref<GameDataCode> _statement;
  int32_t _phase = 0;
  int32_t _iter = 0;
  int32_t _maxIters = 0;
};

// with namespace do code: runs the code as a data level with the namespace as the state's
// current one. The previous namespace becomes current again when the level goes, however it
// goes, as long as this level's namespace is still the current one (a context destroyed while
// another run executes leaves that run's namespace alone).
class CallStackItemWith : public CallStackItemData {
public:
  CallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                    GameState &state, GameDataNamespace *ns, GameDataCode *code, bool serialize);
  ~CallStackItemWith() override;
  // The data level's step, with the namespace made current again first (a resumed run starts
  // under the namespace of whoever resumes it).
  GameInstruction *Step(int32_t &status, GameState &state) override;
  const char *GetTypeName() const override { return "with"; }
  // The data level's keys, then the class "namespace". The second load pass makes the
  // namespace current.
  int32_t Serialize(ParamArchive &archive) override;

  GameDataNamespace *GetNamespace() const { return _namespace; }

private:
  friend CallStackItem *CreateCallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars,
                                                GameState *state, bool serialize);
  // An empty level for a saved call stack: it enters its namespace in the second load pass.
  CallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars, GameState &state,
                    bool serialize);
  void Enter(GameState &state);

  GameState *_state = nullptr; // not owned
  Ref<GameDataNamespace> _namespace;
  Ref<GameDataNamespace> _previous;
  bool _entered = false;
};

// Factories of the ten kinds for saved call stacks: empty levels that the loader fills.
CallStackItem *CreateCallStackItemWaitUntil(CallStackItem *parent, GameVarSpace *parentVars,
                                            GameState *state, bool serialize);
CallStackItem *CreateCallStackItemExitWith(CallStackItem *parent, GameVarSpace *parentVars,
                                           GameState *state, bool serialize);
CallStackItem *CreateCallStackItemTry(CallStackItem *parent, GameVarSpace *parentVars,
                                      GameState *state, bool serialize);
CallStackItem *CreateCallStackItemSwitch(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize);
CallStackItem *CreateCallStackItemForC(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize);
CallStackItem *CreateCallStackItemForBASIC(CallStackItem *parent, GameVarSpace *parentVars,
                                           GameState *state, bool serialize);
CallStackItem *CreateCallStackItemArrayForEach(CallStackItem *parent, GameVarSpace *parentVars,
                                               GameState *state, bool serialize);
CallStackItem *CreateCallStackItemArrayCount(CallStackItem *parent, GameVarSpace *parentVars,
                                             GameState *state, bool serialize);
CallStackItem *CreateCallStackItemRepeat(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize);
CallStackItem *CreateCallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize);

// Installs the ten factories under their kind names.
void RegisterControlLevelKinds(GameState &state);
