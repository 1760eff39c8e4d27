// The run-time half of the seven instruction kinds: execution against the value stack of the
// running VMContext and the change of its height.
#include <utility>

#include "core/log/frame_functions.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/registry.h"
#include "script/vm/internal/instruction_fast.h"
#include "script/vm/internal/type_overlap.h"
#include "script/vm/vm_context.h"

bool TypesOverlap(const GameType &a, const GameType &b) {
  const GameTypeType *singleA = a.GetSingle(), *singleB = b.GetSingle();
  if (singleA == &GTypeAny)
    return !b.IsEmpty();
  if (singleB == &GTypeAny)
    return !a.IsEmpty();
  if (singleA && singleB)
    return singleA == singleB;
  int32_t na = a.MemberCount(), nb = b.MemberCount();
  for (int32_t i = 0, j = 0; i < na && j < nb;) {
    const GameTypeType *x = a.Member(i), *y = b.Member(j);
    if (x == y)
      return true;
    if (x->order < y->order)
      ++i;
    else
      ++j;
  }
  return false;
}

namespace {

// Numbers and booleans held inline are never nil: answered without looking further.
inline bool IsNilValue(const GameValue &value) {
  if (value.IsHeldScalar() || value.IsHeldBool())
    return false;
  return !value.HasData() || value.IsNil();
}

GameValue NilOf(const GameType &type) { return GameValue(new GameDataNil(type)); }

const GameFunction *FindUnary(const GameFunctions &group, const GameType &argType) {
  for (const GameFunction &overload : group)
    if (TypesOverlap(overload.GetOperator()->GetArgType(), argType))
      return &overload;
  return nullptr;
}

const GameOperator *FindBinary(const GameOperators &group, const GameType &leftType,
                               const GameType &rightType) {
  for (const GameOperator &overload : group) {
    const BinaryOperator *op = overload.GetOperator();
    if (TypesOverlap(op->GetLeftType(), leftType) && TypesOverlap(op->GetRightType(), rightType))
      return &overload;
  }
  return nullptr;
}

// Puts result where the operands of a command stood: height is the stack's height before the
// command ran, operands the number of values it consumed. A command that shortened the stack
// below them (it removed the run's levels and values) gets its result pushed instead.
void ReplaceOperands(ValueStackType &stack, int32_t height, int32_t operands, GameValue &&result) {
  int32_t at = height - operands;
  if (stack.Size() == height) {
    stack[at] = std::move(result);
    for (int32_t i = 1; i < operands; ++i)
      stack.DeleteLast();
    return;
  }
  if (stack.Size() > at) {
    stack.Resize(at + 1);
    stack[at] = std::move(result);
  } else
    stack.Add(std::move(result));
}

} // namespace

bool GameInstructionConst::Execute(GameState &state, VMContext &context) const {
  (void)state;
  context.GetStack().Add(_value);
  return false;
}

int32_t GameInstructionConst::StackChange(const VMContext &context) const {
  return (void)context, 1;
}

bool GameInstructionVariable::Execute(GameState &state, VMContext &context) const {
  // Local names here; the rest in ExecuteGlobal, whose frame this common case does without.
  if (_name.Data()[0] != '_')
    return ExecuteGlobal(state, context);
  GameVarSpace *local = state.GetLocalVariables();
  if (!local) {
    state.SetErrorAt(GetPosition(), EvalNamespace);
    return true;
  }
  const GameVariable *variable = local->FindCached(_key, _localCache);
  const GameValue &value = variable ? variable->_value : GetGlobalNil();
  bool nil = IsNilValue(value);
  context.GetStack().Add(value);
  if (nil && !state.IsCheckMode() && !context.IsNilQuiet())
    state.SetErrorAt(GetPosition(), EvalVar, _name);
  return false;
}

bool GameInstructionVariable::ExecuteGlobal(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  bool check = state.IsCheckMode();
  GameDataNamespace *ns = state.GetNamespace();
  if (!ns) {
    state.SetErrorAt(GetPosition(), EvalNamespace);
    return true;
  }
  // A global variable hides a nular command of the same name.
  const GameVariable *global = check ? nullptr : ns->FindCached(_key, _globalCache);
  if (!global) {
    const GameNular *nular = nullptr;
    if (_nularState == state.GetSerial()) {
      nular = _nular;
    } else if ((nular = state.FindNular(_key.text)) != nullptr) {
      // Entries keep their addresses while the state lives and a later one of the same name
      // is ignored, so a found entry stays the answer.
      _nularState = state.GetSerial();
      _nular = nular;
    }
    if (nular) {
      NularOperator *op = nular->GetOperator();
      if (check)
        stack.Add(NilOf(op->GetRetType()));
      else {
        GameValue result = op->Evaluate(state);
        stack.Add(std::move(result));
      }
      return false;
    }
  }
  if (check) {
    stack.Add(NilOf(GameAny));
    return false;
  }
  // A variable of the name in the local spaces comes first, as with every global read; while no
  // local space holds a name without "_" at all, there is none to find.
  GameVarSpace *local = state.GetLocalVariables();
  const GameVariable *variable = local && VarBankType::GlobalNamesInSpaces() != 0
                                     ? local->FindCached(_key, _localCache)
                                     : nullptr;
  if (!variable)
    variable = global;
  const GameValue &value = variable ? variable->_value : GetGlobalNil();
  bool nil = IsNilValue(value);
  stack.Add(value);
  if (nil && !context.IsNilQuiet())
    state.SetErrorAt(GetPosition(), EvalVar, _name);
  return false;
}

int32_t GameInstructionVariable::StackChange(const VMContext &context) const {
  return (void)context, 1;
}

bool GameInstructionFunction::Execute(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (height < context.GetStackBottom() + 1) {
    state.SetErrorAt(GetPosition(), EvalGen);
    return true;
  }
  // An operand of the simple type the overload was chosen for last: no type object is built.
  if (const GameTypeType *single = stack[height - 1].SingleType()) {
    if (single == _cachedArg && _cachedList == _group->begin() && _cachedSize == _group->Size() &&
        !state.IsCheckMode()) {
      UnaryOperator *op = _cachedOverload->GetOperator();
      GameValue arg(std::move(stack[height - 1]));
      UnaryFunction function = op->GetFunction();
      GameValue result = IsNilValue(arg) ? NilOf(op->GetRetType())
                         : function      ? function(state, arg)
                                         : GameValue();
      if (stack.Size() == height)
        stack[height - 1] = std::move(result);
      else
        ReplaceOperands(stack, height, 1, std::move(result));
      return false;
    }
  }
  GameType argType = stack[height - 1].GetType();
  if (!state.IsCheckMode()) {
    const GameFunction *overload = nullptr;
    const GameTypeType *single = argType.GetSingle();
    if (single && single == _cachedArg && _cachedList == _group->begin() &&
        _cachedSize == _group->Size()) {
      overload = _cachedOverload;
    } else {
      overload = FindUnary(*_group, argType);
      if (overload && single) {
        _cachedArg = single;
        _cachedList = _group->begin();
        _cachedSize = _group->Size();
        _cachedOverload = overload;
      }
    }
    if (overload) {
      UnaryOperator *op = overload->GetOperator();
      // Taken off the stack, whose slot stays empty until the result fills it: the command may
      // grow the stack under a reference into it.
      GameValue arg(std::move(stack[height - 1]));
      GameValue result = IsNilValue(arg) ? NilOf(op->GetRetType()) : op->Evaluate(state, arg);
      ReplaceOperands(stack, height, 1, std::move(result));
      return false;
    }
  } else {
    GameType results;
    for (const GameFunction &overload : *_group)
      if (TypesOverlap(overload.GetOperator()->GetArgType(), argType))
        results |= overload.GetOperator()->GetRetType();
    if (!results.IsEmpty()) {
      stack[height - 1] = NilOf(results);
      return false;
    }
  }
  state.UnaryTypeError(_group->GetKey(), argType, _group->GetArgTypes());
  return true;
}

int32_t GameInstructionFunction::StackChange(const VMContext &context) const {
  return (void)context, 0;
}

bool GameInstructionOperator::Execute(GameState &state, VMContext &context) const {
  // Everything but the common case goes through ExecuteGeneral, whose frame that case does
  // without.
  if (ExecuteFast(state, context))
    return false;
  return ExecuteGeneral(state, context);
}

bool GameInstructionOperator::ExecuteGeneral(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (height < context.GetStackBottom() + 2) {
    state.SetErrorAt(GetPosition(), EvalGen);
    return true;
  }
  // Operands of the simple types the overload was chosen for last (as in the unary case).
  const GameTypeType *singleLeft = stack[height - 2].SingleType();
  if (singleLeft && singleLeft == _cachedLeft && stack[height - 1].SingleType() == _cachedRight &&
      _cachedList == _group->begin() && _cachedSize == _group->Size() && !state.IsCheckMode()) {
    BinaryOperator *op = _cachedOverload->GetOperator();
    GameValue left(std::move(stack[height - 2]));
    GameValue right(std::move(stack[height - 1]));
    BinaryFunction function = op->GetFunction();
    // Numbers and booleans held inline are never nil.
    bool held =
        (left.IsHeldScalar() || left.IsHeldBool()) && (right.IsHeldScalar() || right.IsHeldBool());
    GameValue result = !held && (IsNilValue(left) || IsNilValue(right)) ? NilOf(op->GetRetType())
                       : function ? function(state, left, right)
                                  : GameValue();
    if (stack.Size() == height) {
      stack[height - 2] = std::move(result);
      stack.DeleteLast();
    } else
      ReplaceOperands(stack, height, 2, std::move(result));
    return false;
  }
  GameType leftType = stack[height - 2].GetType();
  GameType rightType = stack[height - 1].GetType();
  if (!state.IsCheckMode()) {
    const GameOperator *overload = nullptr;
    const GameTypeType *left = leftType.GetSingle(), *right = rightType.GetSingle();
    if (left && right && left == _cachedLeft && right == _cachedRight &&
        _cachedList == _group->begin() && _cachedSize == _group->Size()) {
      overload = _cachedOverload;
    } else {
      overload = FindBinary(*_group, leftType, rightType);
      if (overload && left && right) {
        _cachedLeft = left;
        _cachedRight = right;
        _cachedList = _group->begin();
        _cachedSize = _group->Size();
        _cachedOverload = overload;
        _cachedBody = overload->GetOperator()->GetFunction();
        // Only a body chosen for two numbers computes on numbers.
        _cachedNumberOp = left == &GTypeScalar && right == &GTypeScalar
                              ? NumberOperationOf(_cachedBody)
                              : NumberOperation::None;
      }
    }
    if (overload) {
      BinaryOperator *op = overload->GetOperator();
      // Taken off the stack as in the unary case.
      GameValue left(std::move(stack[height - 2]));
      GameValue right(std::move(stack[height - 1]));
      GameValue result = IsNilValue(left) || IsNilValue(right) ? NilOf(op->GetRetType())
                                                               : op->Evaluate(state, left, right);
      ReplaceOperands(stack, height, 2, std::move(result));
      return false;
    }
  } else {
    GameType results;
    for (const GameOperator &overload : *_group) {
      BinaryOperator *op = overload.GetOperator();
      if (TypesOverlap(op->GetLeftType(), leftType) && TypesOverlap(op->GetRightType(), rightType))
        results |= op->GetRetType();
    }
    if (!results.IsEmpty()) {
      ReplaceOperands(stack, height, 2, NilOf(results));
      return false;
    }
  }
  state.BinaryTypeError(_group->GetKey(), leftType, rightType, _group->GetLeftTypes(),
                        _group->GetRightTypes());
  return true;
}

int32_t GameInstructionOperator::StackChange(const VMContext &context) const {
  return (void)context, -1;
}

bool GameInstructionArray::Execute(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (_count < 0 || height < context.GetStackBottom() + _count) {
    state.SetErrorAt(GetPosition(), EvalGen);
    return true;
  }
  GameArrayType items;
  items.Realloc(_count > 0 ? _count : 1);
  for (int32_t i = height - _count; i < height; ++i)
    items.Add(std::move(stack[i]));
  stack.Resize(height - _count);
  stack.Add(GameValue(new GameDataArray(std::move(items))));
  return false;
}

int32_t GameInstructionArray::StackChange(const VMContext &context) const {
  return (void)context, 1 - _count;
}

bool GameInstructionAssignment::Execute(GameState &state, VMContext &context) const {
  // A number or true/false held inline into a local variable that exists already: no copy to
  // make, nothing to warn about, the variable found through the cache (as ExecuteGeneral does).
  if (ExecuteFast(state, context))
    return false;
  return ExecuteGeneral(state, context);
}

bool GameInstructionAssignment::ExecuteGeneral(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (height != context.GetStackBottom() + 1) {
    state.SetErrorAt(GetPosition(), EvalGen);
    return true;
  }
  // Taken off the stack first, so the count below sees only the holders outside it.
  GameValue value(std::move(stack[height - 1]));
  stack.DeleteLast();
  if (state.IsCheckMode()) {
    GameType type = value.GetType();
    if (type == GameNothing || state.IsControlStructureType(type)) {
      state.TypeErrorAt(GetPosition(), GameAny, type);
      return true;
    }
    return false;
  }
  // Numbers and booleans held inline are copies already.
  GameData *data = value.GetHeldData();
  if (data && data->RefCounter() > 1) {
    GameType type = value.GetType();
    if (type != GameArray && type != GameNamespace) {
      // Values are assigned by copy; a kind that cannot copy itself stays shared.
      if (GameData *copy = data->Clone())
        value = GameValue(copy);
      else
        DebugLog("Data not cloned: %s", state.GetTypeNames(type).Data());
    }
  }
  if (_local || context.IsLocalOnly()) {
    state.VarSetLocal(_name, value, false, false);
    return false;
  }
  GameDataNamespace *ns = state.GetNamespace();
  if (!ns) {
    state.SetErrorAt(GetPosition(), EvalNamespace);
    return true;
  }
  // As GameState::VarSet, with the name compiled.
  if (_key.text.Data()[0] == '_') {
    if (GameVarSpace *local = state.GetLocalVariables())
      local->VarSetCached(_key, value, false, _localCache);
    else
      state.SetError(EvalNamespace);
    return false;
  }
  ns->VarSetCached(_key, value, false, _globalCache);
  return false;
}

int32_t GameInstructionAssignment::StackChange(const VMContext &context) const {
  return (void)context, -1;
}

bool GameInstructionNewExpression::Execute(GameState &state, VMContext &context) const {
  ValueStackType &stack = context.GetStack();
  int32_t above = stack.Size() - context.GetStackBottom();
  if (above <= 0)
    return false;
  if (above > 1) {
    state.SetErrorAt(GetPosition(), EvalGen);
    return true;
  }
  if (state.IsCheckMode()) {
    GameType type = stack[stack.Size() - 1].GetType();
    if (!TypesOverlap(type, GameNothing)) {
      state.TypeErrorAt(GetPosition(), GameNothing, type);
      return true;
    }
  }
  stack.Resize(stack.Size() - 1);
  return false;
}

int32_t GameInstructionNewExpression::StackChange(const VMContext &context) const {
  int32_t above = context.GetStack().Size() - context.GetStackBottom();
  return above > 0 ? -above : 0;
}
