// Steps, break and exception handling of the control-structure levels.
#include "script/vm/control_levels.h"

#include "script/control_values.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/internal/control_level_tools.h"
#include "script/vm/internal/type_overlap.h"
#include "script/vm/vm_context.h"

namespace controllevel {

CallStackItemData *OpenBody(CallStackItem &self, GameState &state, GameDataCode *code,
                            int32_t bottom, int32_t &status) {
  return OpenBody(self, state, code, bottom, status, nullptr, nullptr, 0);
}

CallStackItemData *OpenBody(CallStackItem &self, GameState &state, GameDataCode *code,
                            int32_t bottom, int32_t &status, const RefString *names,
                            const GameValue *values, int32_t count) {
  status = CallStackItem::StepAgain;
  VMContext *context = state.GetVMContext();
  if (!context) {
    status = CallStackItem::StepFinished;
    return nullptr;
  }
  return self.OpenChild(state, *context, code, bottom, names, values, count);
}

void DeclareLocal(GameVarSpace &space, const RefString &name, const GameValue &value,
                  bool readOnly) {
  space.VarSetHere(name, value, readOnly);
}

bool ValueCountCheck(GameState &state, ValueStackType &stack, int32_t bottom) {
  int32_t n = stack.Size();
  if (n == bottom) {
    stack.Add(GameValue());
    return true;
  }
  if (n != bottom + 1) {
    state.SetError(EvalGen);
    return false;
  }
  return true;
}

int32_t BoolTest(GameState &state, const GameValue &value) {
  if (value.IsHeldBool())
    return value.GetBool() ? 1 : 0;
  GameType type = value.GetType();
  if (!TypesOverlap(type, GameBool)) {
    state.TypeError(GameBool, type);
    return -1;
  }
  return value.GetBool() ? 1 : 0;
}

GameDataSwitch *AsSwitch(const GameValue &value) {
  GameData *data = value.GetHeldData();
  if (!data || data->IsNil() || !(data->GetType() == GameSwitch))
    return nullptr;
  return static_cast<GameDataSwitch *>(data);
}

GameDataCode *AsCode(const GameValue &value) {
  GameData *data = value.GetHeldData();
  if (!data || data->IsNil() || !(data->GetType() == GameCode))
    return nullptr;
  return static_cast<GameDataCode *>(data);
}

} // namespace controllevel

using namespace controllevel;

namespace {

constexpr const char *SwitchVariable = "___switch";

// The names the levels declare, one shared text each (made on first use, kept for the run).
// "_x" and "_foreachindex", side by side as forEach sets them.
const RefString *ForEachNames() {
  static const RefString *names = new RefString[2]{RefString("_x"), RefString("_foreachindex")};
  return names;
}
const RefString &NameX() { return ForEachNames()[0]; }
const RefString &NameException() {
  static const RefString *name = new RefString("_exception");
  return *name;
}
const RefString &NameSwitch() {
  static const RefString *name = new RefString(SwitchVariable);
  return *name;
}

ValueStackType *StackOf(GameState &state) {
  VMContext *context = state.GetVMContext();
  return context ? &context->GetStack() : nullptr;
}

} // namespace

// ---- waitUntil

CallStackItemWaitUntil::CallStackItemWaitUntil(CallStackItem *parent, GameVarSpace *parentVars,
                                               int32_t stackBottom, GameState &state,
                                               GameDataCode *condition, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Wait until", serialize),
      _condition(condition) {}

CallStackItemWaitUntil::~CallStackItemWaitUntil() = default;

GameInstruction *CallStackItemWaitUntil::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack)
    return nullptr;
  int32_t n = stack->Size();
  switch (_phase) {
  case 0:
    if (OpenBody(*this, state, _condition, n - 1, status))
      _phase = 1;
    return nullptr;
  case 1: {
    if (n != _stackBottom + 1) {
      state.SetError(EvalGen);
      return nullptr;
    }
    int32_t test = BoolTest(state, (*stack)[_stackBottom]);
    if (test == 0) {
      _phase = 0;
      status = StepSuspend;
    }
    return nullptr;
  }
  default:
    return nullptr;
  }
}

// ---- exitWith

CallStackItemExitWith::CallStackItemExitWith(CallStackItem *parent, GameVarSpace *parentVars,
                                             int32_t stackBottom, GameState &state,
                                             GameDataCode *code, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Exit with", serialize), _code(code) {}

CallStackItemExitWith::~CallStackItemExitWith() = default;

GameInstruction *CallStackItemExitWith::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  VMContext *context = state.GetVMContext();
  if (!context)
    return nullptr;
  ValueStackType &stack = context->GetStack();
  int32_t n = stack.Size();
  if (_phase == 0) {
    if (OpenBody(*this, state, _code, n - 1, status))
      _phase = 1;
    return nullptr;
  }
  if (_phase != 1)
    return nullptr;
  if (n == _stackBottom)
    context->RequestBreak(RefString(), true, GameValue());
  else if (n == _stackBottom + 1) {
    GameValue value = stack[_stackBottom];
    stack.Resize(_stackBottom);
    context->RequestBreak(RefString(), true, value);
  } else
    state.SetError(EvalGen);
  return nullptr;
}

// ---- try

CallStackItemTry::CallStackItemTry(CallStackItem *parent, GameVarSpace *parentVars,
                                   int32_t stackBottom, GameState &state, GameDataCode *tryCode,
                                   GameDataCode *catchCode, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Try", serialize), _tryCode(tryCode),
      _catchCode(catchCode) {}

CallStackItemTry::~CallStackItemTry() = default;

GameInstruction *CallStackItemTry::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack)
    return nullptr;
  switch (_phase) {
  case 0:
    if (OpenBody(*this, state, _tryCode, stack->Size() - 1, status))
      _phase = 1;
    return nullptr;
  case 1:
  case 2:
    ValueCountCheck(state, *stack, _stackBottom);
    return nullptr;
  default:
    return nullptr;
  }
}

bool CallStackItemTry::OnException(GameState &state) {
  // A value thrown by the catch code goes on outward.
  if (_phase == 2)
    return false;
  VMContext *context = state.GetVMContext();
  if (!context)
    return false;
  context->ClearException();
  ValueStackType &stack = context->GetStack();
  if (stack.Size() < _stackBottom) {
    state.SetError(EvalGen);
    return true;
  }
  stack.Resize(_stackBottom);
  int32_t status = StepAgain;
  _phase = 2;
  OpenBody(*this, state, _catchCode, _stackBottom, status, &NameException(),
           &context->GetExceptionValue(), 1);
  return true;
}

// ---- switch

CallStackItemSwitch::CallStackItemSwitch(CallStackItem *parent, GameVarSpace *parentVars,
                                         int32_t stackBottom, GameState &state,
                                         const GameValue &switchValue, GameDataCode *code,
                                         bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Switch", serialize),
      _switch(switchValue), _code(code) {}

CallStackItemSwitch::~CallStackItemSwitch() = default;

GameInstruction *CallStackItemSwitch::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack)
    return nullptr;
  int32_t n = stack->Size();
  switch (_phase) {
  case 0:
    DeclareLocal(_variables, NameSwitch(), _switch, false);
    if (OpenBody(*this, state, _code, n, status))
      _phase = 1;
    return nullptr;
  case 1: {
    if (n < _stackBottom) {
      state.SetError(EvalGen);
      return nullptr;
    }
    stack->Resize(_stackBottom);
    GameValue found;
    if (!_variables.VarGet(SwitchVariable, found)) {
      state.SetError(EvalForeign, "Invalid switch block");
      return nullptr;
    }
    GameDataSwitch *value = AsSwitch(found);
    if (!value) {
      state.SetError(EvalForeign, "Unable to evaluate switch block");
      return nullptr;
    }
    GameValue chosen =
        value->_state == GameDataSwitch::Chosen ? value->_chosenCode : value->_defaultCode;
    if (chosen.GetType() == GameCode) {
      // A nil of type Code runs as an empty code.
      if (OpenBody(*this, state, AsCode(chosen), _stackBottom, status))
        _phase = 2;
      return nullptr;
    }
    GameValue result(true);
    if (chosen.HasData() && !chosen.IsNil()) {
      GameVarSpace local(state.GetLocalVariables(), false);
      state.BeginContext(&local);
      result = state.EvaluateMultiple(chosen.GetString(), DefaultEvalFlags, state.GetNamespace());
      state.EndContext();
    }
    stack->Add(result);
    return nullptr;
  }
  case 2:
    ValueCountCheck(state, *stack, _stackBottom);
    return nullptr;
  default:
    return nullptr;
  }
}

// ---- for [init, condition, update]

CallStackItemForC::CallStackItemForC(CallStackItem *parent, GameVarSpace *parentVars,
                                     int32_t stackBottom, GameState &state, GameDataCode *init,
                                     GameDataCode *condition, GameDataCode *update,
                                     GameDataCode *code, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "For loop", serialize), _init(init),
      _condition(condition), _update(update), _code(code) {}

CallStackItemForC::~CallStackItemForC() = default;

bool CallStackItemForC::GetInstructionPosition(int32_t &ip, int32_t &count) const {
  ip = _ip;
  count = _init ? _init->GetInstructions().Size() : 0;
  return true;
}

GameInstruction *CallStackItemForC::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack)
    return nullptr;
  int32_t s = _stackBottom;
  switch (_phase) {
  case 0: {
    if (_init) {
      const GameInstructionList &list = _init->GetInstructions();
      if (_ip >= 0 && _ip < list.Size()) {
        status = StepInstruction;
        return list[_ip++];
      }
    }
    _phase = 3;
    int32_t n = stack->Size();
    if (n < s) {
      state.SetError(EvalGen);
      return nullptr;
    }
    if (n == s)
      stack->Add(GameValue());
    // The init instructions moved the level's last height; a break that ends the loop later
    // must put its value at the loop's own place.
    _stackLast = s + 1;
    [[fallthrough]];
  }
  case 3:
    if (stack->Size() < s + 1) {
      state.SetError(EvalGen);
      return nullptr;
    }
    stack->Resize(s + 1);
    if (OpenBody(*this, state, _condition, s + 1, status))
      _phase = 1;
    return nullptr;
  case 1: {
    if (stack->Size() != s + 2) {
      state.SetError(EvalGen);
      return nullptr;
    }
    GameValue value = (*stack)[s + 1];
    stack->Resize(s + 1);
    if (BoolTest(state, value) != 1)
      return nullptr;
    if (OpenBody(*this, state, _code, s, status))
      _phase = 2;
    return nullptr;
  }
  case 2:
    if (!ValueCountCheck(state, *stack, s))
      return nullptr;
    if (OpenBody(*this, state, _update, s + 1, status))
      _phase = 3;
    return nullptr;
  default:
    return nullptr;
  }
}

// ---- for "name" from to step

CallStackItemForBASIC::CallStackItemForBASIC(CallStackItem *parent, GameVarSpace *parentVars,
                                             int32_t stackBottom, GameState &state,
                                             const RefString &varName, float from, float to,
                                             float step, GameDataCode *code, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "For loop", serialize),
      _varName(MakeCommandKey(varName)), _varValue(from), _to(to), _step(step), _code(code) {
  _stepsBodies = true;
}

CallStackItemForBASIC::~CallStackItemForBASIC() = default;

GameInstruction *CallStackItemForBASIC::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack || _breaked)
    return nullptr;
  if (!_keyMade || _key.text.GetBlock() != _varName.GetBlock()) {
    _keyMade = true;
    _key = VarName(_varName);
    _chainCache = _ownCache = VarLookupCache();
  }
  if (_passed) {
    if (!ValueCountCheck(state, *stack, _stackBottom))
      return nullptr;
    // The body may have changed the variable: the next value follows from what it holds.
    const GameVariable *variable = _variables.FindCached(_key, _chainCache);
    if (!variable)
      return nullptr;
    const GameValue &value = variable->_value;
    if (!value.IsHeldScalar() && !TypesOverlap(value.GetType(), GameScalar))
      return nullptr;
    _varValue = value.GetScalar() + _step;
  }
  bool goOn = _step >= 0.0f ? _varValue < _to : _varValue > _to;
  if (!goOn)
    return nullptr;
  if (!OpenBody(*this, state, _code, stack->Size() - 1, status))
    return nullptr;
  // A number can always be stored: there is no warning to give.
  if (GameVariable *own = _variables.GetVariables().FindCached(_key, _ownCache)) {
    own->_value = GameValue(_varValue);
    own->_readOnly = false;
  } else
    DeclareLocal(_variables, _varName, GameValue(_varValue), false);
  _passed = true;
  return nullptr;
}

bool CallStackItemForBASIC::StepBody(GameState &state, VMContext &context) {
  (void)state;
  // What Step does after a body, for the plain case only: a number in the variable, the loop
  // going on and the variable already in this level's own space.
  ValueStackType &stack = context.GetStack();
  int32_t n = stack.Size();
  if (_breaked || !_passed || !_keyMade || _key.text.GetBlock() != _varName.GetBlock() ||
      (n != _stackBottom && n != _stackBottom + 1))
    return false;
  // The variable in this level's own space is the one the chain search would find first;
  // without it Step goes on.
  GameVariable *own = _variables.GetVariables().FindCached(_key, _ownCache);
  if (!own || !own->_value.IsHeldScalar())
    return false;
  float next = own->_value.HeldNumber() + _step;
  if (!(_step >= 0.0f ? next < _to : next > _to))
    return false;
  if (!RearmPlainChild(context, _code, _stackBottom))
    return false;
  if (n == _stackBottom)
    stack.Add(GameValue());
  _varValue = next;
  own->_value = GameValue(_varValue);
  own->_readOnly = false;
  return true;
}

// ---- forEach

CallStackItemArrayForEach::CallStackItemArrayForEach(CallStackItem *parent,
                                                     GameVarSpace *parentVars, int32_t stackBottom,
                                                     GameState &state, GameDataCode *code,
                                                     GameDataArray *array, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "For each", serialize), _code(code),
      _array(array) {
  _stepsBodies = true;
}

CallStackItemArrayForEach::~CallStackItemArrayForEach() = default;

GameInstruction *CallStackItemArrayForEach::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack || _breaked)
    return nullptr;
  if (!ValueCountCheck(state, *stack, _stackBottom))
    return nullptr;
  int32_t count = _array ? _array->GetArray().Size() : 0;
  if (_i < 0 || _i >= count)
    return nullptr;
  // The element is taken before the body can change the array.
  const GameValue values[2] = {_array->GetArray()[_i], GameValue(float(_i))};
  if (!OpenBody(*this, state, _code, _stackBottom, status, ForEachNames(), values, 2))
    return nullptr;
  ++_i;
  return nullptr;
}

bool CallStackItemArrayForEach::StepBody(GameState &state, VMContext &context) {
  (void)state;
  ValueStackType &stack = context.GetStack();
  int32_t n = stack.Size();
  if (_breaked || (n != _stackBottom && n != _stackBottom + 1))
    return false;
  int32_t count = _array ? _array->GetArray().Size() : 0;
  if (_i < 0 || _i >= count)
    return false;
  const GameValue values[2] = {_array->GetArray()[_i], GameValue(float(_i))};
  if (!RearmChild(context, _code, _stackBottom, ForEachNames(), values, 2))
    return false;
  if (n == _stackBottom)
    stack.Add(GameValue());
  ++_i;
  return true;
}

// ---- count

CallStackItemArrayCount::CallStackItemArrayCount(CallStackItem *parent, GameVarSpace *parentVars,
                                                 int32_t stackBottom, GameState &state,
                                                 GameDataCode *code, GameDataArray *array,
                                                 bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Count", serialize), _code(code),
      _array(array) {}

CallStackItemArrayCount::~CallStackItemArrayCount() = default;

GameInstruction *CallStackItemArrayCount::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  ValueStackType *stack = StackOf(state);
  if (!stack || _breaked)
    return nullptr;
  int32_t s = _stackBottom;
  int32_t n = stack->Size();
  if (_i > 0) {
    if (n == s + 1) {
      GameValue value = (*stack)[s];
      stack->Resize(s);
      int32_t test = BoolTest(state, value);
      if (test < 0)
        return nullptr;
      _result += test;
    } else if (n != s) {
      state.SetError(EvalGen);
      return nullptr;
    }
  } else if (n > 0) {
    // The opening command's nil.
    stack->Resize(n - 1);
  }
  int32_t count = _array ? _array->GetArray().Size() : 0;
  if (_i >= 0 && _i < count) {
    GameValue element = _array->GetArray()[_i];
    if (!OpenBody(*this, state, _code, s, status, &NameX(), &element, 1))
      return nullptr;
    ++_i;
    return nullptr;
  }
  stack->Add(GameValue(float(_result)));
  return nullptr;
}

// ---- while

CallStackItemRepeat::CallStackItemRepeat(CallStackItem *parent, GameVarSpace *parentVars,
                                         int32_t stackBottom, GameState &state,
                                         GameDataCode *condition, GameDataCode *statement,
                                         int32_t maxIters, bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "While loop", serialize),
      _condition(condition), _statement(statement), _maxIters(maxIters) {
  _stepsBodies = true;
}

CallStackItemRepeat::~CallStackItemRepeat() = default;

GameInstruction *CallStackItemRepeat::Step(int32_t &status, GameState &state) {
  status = StepFinished;
  VMContext *context = state.GetVMContext();
  if (!context)
    return nullptr;
  ValueStackType &stack = context->GetStack();
  int32_t s = _stackBottom;
  switch (_phase) {
  case 2:
    if (!ValueCountCheck(state, stack, s))
      return nullptr;
    ++_iter;
    if (_maxIters > 0) {
      if (context->CanSuspend()) {
        if (_iter % _maxIters == 0) {
          _phase = 0;
          status = StepSuspend;
          return nullptr;
        }
      } else if (_iter >= _maxIters)
        return nullptr;
    }
    [[fallthrough]];
  case 0:
    if (OpenBody(*this, state, _condition, s + 1, status))
      _phase = 1;
    return nullptr;
  case 1: {
    if (stack.Size() != s + 2) {
      state.SetError(EvalGen);
      return nullptr;
    }
    GameValue value = stack[s + 1];
    stack.Resize(s + 1);
    if (BoolTest(state, value) != 1)
      return nullptr;
    if (OpenBody(*this, state, _statement, s, status))
      _phase = 2;
    return nullptr;
  }
  default:
    return nullptr;
  }
}

bool CallStackItemRepeat::StepBody(GameState &state, VMContext &context) {
  (void)state;
  ValueStackType &stack = context.GetStack();
  int32_t s = _stackBottom, n = stack.Size();
  switch (_phase) {
  case 2: {
    // The statement ended: the condition runs next unless the loop pauses or ends.
    if (n != s && n != s + 1)
      return false;
    int32_t iter = _iter + 1;
    if (_maxIters > 0 && (context.CanSuspend() ? iter % _maxIters == 0 : iter >= _maxIters))
      return false;
    if (!RearmPlainChild(context, _condition, s + 1))
      return false;
    if (n == s)
      stack.Add(GameValue());
    _iter = iter;
    _phase = 1;
    return true;
  }
  case 1:
    // The condition ended with true held inline: the statement runs next.
    if (n != s + 2 || !stack[s + 1].IsHeldBool() || !stack[s + 1].GetBool() ||
        !RearmPlainChild(context, _statement, s))
      return false;
    stack.DeleteLast();
    _phase = 2;
    return true;
  default:
    return false;
  }
}

// ---- breaks that end a loop

namespace {

// A break without a scope name ends the loop with the break value; a named one passes as for
// every level. True when the loop took the break.
bool LoopTakesBreak(CallStackItem &self, GameState &state) {
  VMContext *context = state.GetVMContext();
  if (!context || context->GetBreakScope().GetLength() > 0)
    return false;
  self.ExitWithBreakValue(state);
  context->SetBreakOut(false);
  return true;
}

// The break of a loop that ends by its "breaked" flag: taken as above, or passed on as for
// every level.
bool BreakFlaggedLoop(CallStackItem &self, GameState &state, bool &breaked) {
  if (!LoopTakesBreak(self, state))
    return self.CallStackItem::OnBreak(state);
  breaked = true;
  return true;
}

} // namespace

bool CallStackItemForC::OnBreak(GameState &state) {
  if (!LoopTakesBreak(*this, state))
    return CallStackItem::OnBreak(state);
  _phase = 4;
  return true;
}

bool CallStackItemForBASIC::OnBreak(GameState &state) {
  return BreakFlaggedLoop(*this, state, _breaked);
}

bool CallStackItemArrayForEach::OnBreak(GameState &state) {
  return BreakFlaggedLoop(*this, state, _breaked);
}

bool CallStackItemArrayCount::OnBreak(GameState &state) {
  return BreakFlaggedLoop(*this, state, _breaked);
}

bool CallStackItemRepeat::OnBreak(GameState &state) {
  if (!LoopTakesBreak(*this, state))
    return CallStackItem::OnBreak(state);
  _phase = 3;
  return true;
}

// ---- with

CallStackItemWith::CallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars,
                                     int32_t stackBottom, GameState &state, GameDataNamespace *ns,
                                     GameDataCode *code, bool serialize)
    : CallStackItemData(parent, parentVars, stackBottom, state, code, serialize), _state(&state),
      _namespace(ns) {
  _stepKind = StepVirtual;
  Enter(state);
}

CallStackItemWith::CallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars,
                                     GameState &state, bool serialize)
    : CallStackItemData(parent, parentVars, 0, state, nullptr, serialize), _state(&state) {
  _stepKind = StepVirtual;
}

CallStackItemWith::~CallStackItemWith() {
  if (_entered && _state && _state->GetNamespace() == _namespace.GetRef())
    _state->SetNamespace(_previous);
}

void CallStackItemWith::Enter(GameState &state) {
  _state = &state;
  if (!_entered) {
    _previous = state.GetNamespace();
    _entered = true;
  }
  state.SetNamespace(_namespace);
}

GameInstruction *CallStackItemWith::Step(int32_t &status, GameState &state) {
  if (state.GetNamespace() != _namespace.GetRef())
    Enter(state);
  return CallStackItemData::Step(status, state);
}
