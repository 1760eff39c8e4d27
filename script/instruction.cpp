#include "script/instruction.h"

#include "core/log/frame_functions.h"
#include "script/registry.h"

GameInstruction::~GameInstruction() = default;
GameInstructionConst::~GameInstructionConst() = default;
GameInstructionVariable::~GameInstructionVariable() = default;
GameInstructionOperator::~GameInstructionOperator() = default;
GameInstructionFunction::~GameInstructionFunction() = default;
GameInstructionArray::~GameInstructionArray() = default;
GameInstructionAssignment::~GameInstructionAssignment() = default;
GameInstructionNewExpression::~GameInstructionNewExpression() = default;

RefString GameInstructionConst::GetDebugText() const {
  return RefString("const ") + _value.GetText();
}

RefString GameInstructionVariable::GetDebugText() const { return RefString("var ") + _name; }

RefString GameInstructionOperator::GetDebugText() const {
  return RefString("operator ") + _group->GetKey();
}

RefString GameInstructionFunction::GetDebugText() const {
  return RefString("function ") + _group->GetKey();
}

RefString GameInstructionArray::GetDebugText() const {
  return FormatString("array (%d items)", int(_count));
}

RefString GameInstructionAssignment::GetDebugText() const {
  // "%s = ...%s" built by joining: names have no length limit.
  return _name + RefString(_local ? " = ... (local)" : " = ...");
}

RefString GameInstructionNewExpression::GetDebugText() const { return RefString("new command"); }
