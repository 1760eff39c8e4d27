// The common cases of the instruction kinds that run most (local reads, number operators,
// assignments of numbers to locals), inline where the instruction loop and Execute use them.
// Each does exactly what its Execute does in that case and answers true; false leaves the stack,
// the variables and the state as they were, for Execute to run. Internal to script/vm; main
// thread.
#pragma once

#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/vm/vm_context.h"

[[gnu::always_inline]] inline bool GameInstructionVariable::ExecuteFast(GameState &state,
                                                                        VMContext &context) const {
  if (!_localName)
    return false;
  GameVarSpace *local = state.GetLocalVariables();
  if (!local)
    return false;
  const GameVariable *variable = local->FindCached(_key, _localCache);
  if (!variable)
    return false;
  // Numbers and booleans held inline are never nil; other values only when they have a block
  // that is not a nil (the nil reports its error in Execute).
  const GameValue &value = variable->_value;
  if (!value.IsHeldScalar() && !value.IsHeldBool() && !value.IsHeldNothing()) {
    const GameData *data = value.GetHeldData();
    if (!data || data->IsNil())
      return false;
  }
  context.GetStack().Add(value);
  return true;
}

[[gnu::always_inline]] inline bool GameInstructionOperator::ExecuteFast(GameState &state,
                                                                        VMContext &context) const {
  NumberOperation operation = _cachedNumberOp;
  if (operation == NumberOperation::None)
    return false;
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (height < context.GetStackBottom() + 2 || !stack[height - 2].IsHeldScalar() ||
      !stack[height - 1].IsHeldScalar() || _cachedList != _group->begin() ||
      _cachedSize != _group->Size() || state.IsCheckMode() ||
      _cachedOverload->GetOperator()->GetFunction() != _cachedBody)
    return false;
  GameValue &slot = stack[height - 2];
  float a = slot.HeldNumber(), b = stack[height - 1].HeldNumber();
  switch (operation) {
  case NumberOperation::Add:
    slot = a + b;
    break;
  case NumberOperation::Subtract:
    slot = a - b;
    break;
  case NumberOperation::Multiply:
    slot = a * b;
    break;
  case NumberOperation::Less:
    slot = a < b;
    break;
  case NumberOperation::Greater:
    slot = a > b;
    break;
  case NumberOperation::LessOrEqual:
    slot = a <= b;
    break;
  case NumberOperation::GreaterOrEqual:
    slot = a >= b;
    break;
  case NumberOperation::None:
    break;
  }
  // The right operand is a number held inline: nothing to release.
  stack.DeleteLast();
  return true;
}

[[gnu::always_inline]] inline bool
GameInstructionAssignment::ExecuteFast(GameState &state, VMContext &context) const {
  if (_local || !_localName)
    return false;
  ValueStackType &stack = context.GetStack();
  int32_t height = stack.Size();
  if (height != context.GetStackBottom() + 1)
    return false;
  GameValue &top = stack[height - 1];
  if ((!top.IsHeldScalar() && !top.IsHeldBool()) || context.IsLocalOnly() || state.IsCheckMode() ||
      !state.GetNamespace())
    return false;
  GameVarSpace *local = state.GetLocalVariables();
  if (!local)
    return false;
  GameVariable *variable = local->FindCached(_key, _localCache);
  if (!variable)
    return false;
  variable->_value = top;
  variable->_readOnly = false;
  stack.DeleteLast();
  return true;
}
