// Small steps the control-structure levels share: opening a body level, declaring a local, the
// value-count check and the Bool test. Internal to script/vm; main thread only.
#pragma once

#include <cstdint>

#include "script/vm/vm_context.h"

class CallStackItem;
class CallStackItemData;
class GameDataCode;
class GameDataSwitch;
class GameState;
class GameValue;
class GameVarSpace;
class RefString;

namespace controllevel {

// Pushes a data level over code (null runs nothing) on the running context as self's child
// (CallStackItem::OpenChild), its space a child of self's and its value at bottom; status becomes
// StepAgain. Null when the call stack refused the level (the run then ends with 31).
CallStackItemData *OpenBody(CallStackItem &self, GameState &state, GameDataCode *code,
                            int32_t bottom, int32_t &status);
// The same with count read-only locals (names lower case) set in the body's own space.
CallStackItemData *OpenBody(CallStackItem &self, GameState &state, GameDataCode *code,
                            int32_t bottom, int32_t &status, const RefString *names,
                            const GameValue *values, int32_t count);
// name (lower case) as a variable of space itself, set to value.
void DeclareLocal(GameVarSpace &space, const RefString &name, const GameValue &value,
                  bool readOnly);
// Exactly one value at bottom afterwards: nil is pushed when none stands there; any other
// height raises 1 (false).
bool ValueCountCheck(GameState &state, ValueStackType &stack, int32_t bottom);
// 1 true, 0 false (also without data), -1 after a type error for a value not of Bool.
int32_t BoolTest(GameState &state, const GameValue &value);
// The data of a Switch or Code value; null for other types and for nil values of that type.
GameDataSwitch *AsSwitch(const GameValue &value);
GameDataCode *AsCode(const GameValue &value);

} // namespace controllevel

// What RearmChild does for a child given no names, without a call: loops re-arm their bodies
// for every iteration.
inline bool CallStackItem::RearmPlainChild(VMContext &context, GameDataCode *code, int32_t bottom) {
  auto *child = static_cast<CallStackItemData *>(_child.GetRef());
  uint64_t form = !_childNames && _childCount == 0 ? _childForm : 0;
  if (!child || child->RefCounter() != 2 ||
      !child->Rearm(code, bottom, context.IsSerialize(), form))
    return false;
  // What SetChildNames records for no names.
  _childForm = child->GetVariables().GetVariables().Version();
  _childNames = nullptr;
  _childCount = 0;
  return true;
}
