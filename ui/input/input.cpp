#include "ui/input/input.h"

#include <cassert>
#include <cmath>

#include "ui/input/response_curve.h"

Input *GInput = nullptr;

namespace {

constexpr float DampedFactor = 0.33333334f;

bool IsValidAction(int32_t action) {
  const bool valid = action >= 0 && action < UserActionCount;
  assert(valid && "user action id outside 0..228");
  return valid;
}

// Values below the dead zone read 0; the rest is stretched back to the full range.
float ApplyDeadZone(float x, float zone) {
  if (std::fabs(x) < zone)
    return 0.0f;
  if (x < 0.0f)
    return (x + zone) / (1.0f - zone);
  return (x - zone) / (1.0f - zone);
}

} // namespace

void InitInput() {
  if (GInput != nullptr)
    return;
  InitUserActions();
  GInput = new Input();
}

void ExitInput() {
  delete GInput;
  GInput = nullptr;
}

// ActionValue

ActionValue::ActionValue(float value, IActionResponseCurve *curve) : value(value), curve(curve) {}

float ActionValue::Evaluate(float x, float zoom) const {
  const float f = factor;
  const float o = offset;
  const IActionResponseCurve *c = curve.GetRef();
  if (c == nullptr)
    return x * f;
  if (x * o <= 0.0f)
    return x >= 0.0f ? c->Evaluate(x, zoom) * f : -c->Evaluate(-x, zoom) * f;
  // Without a factor the curve adds nothing to the level already reached.
  if (f == 0.0f)
    return o;
  // The input at which the curve reaches the offset.
  const float level = o / f;
  const float e = level >= 0.0f ? c->Inverse(level, zoom) : -c->Inverse(-level, zoom);
  if (std::fabs(e) <= 0.5f) {
    const float h = std::fmax(std::fabs(e), 0.3f);
    if (h > std::fabs(x))
      return x / h * (c->Evaluate(h, zoom) * f + std::fabs(o));
  }
  if (x >= e) {
    const float span = 1.0f - e;
    if (span == 0.0f)
      return o;
    return c->Evaluate((x - e) / span, zoom) * f + o;
  }
  const float span = e + 1.0f;
  if (span == 0.0f)
    return o;
  return o - c->Evaluate((e - x) / span, zoom) * f;
}

// Input

Input::Input() {
  ClearDeviceState();
  ResetToDefaults();
}

Input::~Input() = default;

void Input::ResetToDefaults() {
  _vehicleSets.Clear();
  _gamepadEnabled = true;
  IActionResponseCurve *identity = GetIdentityCurve();
  for (int32_t i = 0; i < UserActionCount; ++i) {
    const ActionBinding &defaults = GetUserAction(i).defaultBinding;
    ActionBinding &binding = _bindings[i];
    binding.keys = defaults.keys;
    binding.deadZone = defaults.deadZone;
    binding.curve = defaults.curve.GetRef() != nullptr ? defaults.curve.GetRef() : identity;
    _mouseCurves[i].deadZone = 0.0f;
    _mouseCurves[i].curve = identity;
  }
  // The controller settings (scheme, sensitivity, vibrations) join them with the controller
  // subsystem; nothing to reset on a server yet.
}

void Input::LoadProfileSettings(const ParamClass &profile) {
  (void)profile;
  ResetToDefaults();
}

ActionKeys Input::GetActionKeys(int32_t action) {
  ActionKeys keys;
  if (!IsValidAction(action))
    return keys;
  if (_gamepadEnabled) {
    keys.own = &_bindings[action];
    return keys;
  }
  const ActionBinding &own = _bindings[action];
  _queryBinding.keys.Clear();
  for (uint32_t code : own.keys)
    if (KeyDeviceKind(code) != KeyDeviceGamepad)
      _queryBinding.keys.Add(code);
  _queryBinding.deadZone = own.deadZone;
  _queryBinding.curve = own.curve;
  keys.own = &_queryBinding;
  // Without a world camera there is no controls group to match, so the first set answers.
  if (_vehicleSets.Size() > 0 && _vehicleSets[0].groups[0].Size() > action)
    keys.set = &_vehicleSets[0].groups[0][action];
  return keys;
}

ActionKeys Input::FindActionKeys(const char *name) {
  const int32_t action = FindUserAction(name);
  if (action < 0)
    return ActionKeys();
  return GetActionKeys(action);
}

bool Input::GetActionToDo(int32_t action, bool markUsed, bool checkBlockCount, bool consume,
                          int32_t level, bool blockUntilRelease) {
  if (!IsValidAction(action) || _actionUsed[action] != 0)
    return false;
  if (markUsed)
    _actionUsed[action] = 1;
  const ActionKeys keys = GetActionKeys(action);
  bool triggered = false;
  // Every key is asked, also after a hit: each test has side effects (levels, lists).
  for (const ActionBinding *binding : {keys.own, keys.set}) {
    if (binding == nullptr)
      continue;
    for (uint32_t code : binding->keys)
      if (IsKeyToDo(code, checkBlockCount, consume, level, blockUntilRelease))
        triggered = true;
  }
  return triggered;
}

void Input::CollectActionInputs(int32_t action, bool flag, float &d, float &a1, float &a2,
                                float &b1, float &b2, uint8_t byte1, float number, uint8_t byte2) {
  d = a1 = a2 = b1 = b2 = 0.0f;
  if (!IsValidAction(action) || _valueSource == nullptr)
    return;
  const bool doubleTapAndHold = GetUserAction(action).doubleTapAndHold;
  const ActionKeys keys = GetActionKeys(action);
  for (const ActionBinding *binding : {keys.own, keys.set}) {
    if (binding == nullptr)
      continue;
    for (uint32_t code : binding->keys) {
      const float value =
          _valueSource->AddKeyValues(code, flag, d, a1, a2, b1, b2, byte1, number, byte2);
      // A held double-tapped key (256..511, keyboard, no modifier) is remembered as such.
      if (doubleTapAndHold && value > 0.0f && code >= 0x100 && code < 0x200)
        _device.keys[code & 0xFF].doubleTapHeld = 1;
    }
  }
}

ActionValue Input::GetActionState(int32_t action, bool flag, bool flag2, float factor, bool flag3) {
  float d, a1, a2, b1, b2;
  CollectActionInputs(action, flag, d, a1, a2, b1, b2, flag2 ? 1 : 0, factor, flag3 ? 1 : 0);
  ActionValue plain(d, nullptr);
  plain.factor = factor;
  if (!IsValidAction(action))
    return plain;
  const float sumA = a1 + a2;
  const float sumB = b1 + b2;
  if (sumA == 0.0f && sumB == 0.0f && d != 0.0f)
    return plain;
  const ActionKeys keys = GetActionKeys(action);
  const ActionBinding &own = *keys.own;
  ActionValue v;
  bool damp = false;
  if (std::fabs(sumA) > std::fabs(sumB)) {
    if (std::fabs(a2) <= std::fabs(a1)) {
      v = ActionValue(ApplyDeadZone(a1, own.deadZone), own.curve);
      damp = true;
    } else {
      const MouseCurve &mouse = _mouseCurves[action];
      v = ActionValue(ApplyDeadZone(a2, mouse.deadZone), mouse.curve);
    }
  } else if (std::fabs(sumB) <= std::fabs(sumA)) {
    return plain;
  } else {
    if (std::fabs(b2) <= std::fabs(b1) || keys.set == nullptr)
      v = ActionValue(ApplyDeadZone(b1, own.deadZone), own.curve);
    else
      v = ActionValue(ApplyDeadZone(b2, keys.set->deadZone), keys.set->curve);
    damp = true;
  }
  v.factor = factor;
  if (std::fabs(v.Evaluate(v.value, 1.0f)) <= std::fabs(d))
    return plain;
  if (damp && IsDampedAction(action))
    v.factor *= DampedFactor;
  return v;
}

float Input::GetAction(int32_t action, bool flag, float factor, bool flag3) {
  const ActionValue state = GetActionState(action, flag, false, factor, flag3);
  return state.Evaluate(state.value, 1.0f);
}

float Input::GetActionEx(int32_t action, bool flag, float factor) {
  const ActionValue state = GetActionState(action, flag, true, factor, true);
  return state.Evaluate(state.value, 1.0f);
}

ActionValue Input::GetActionAxis(int32_t positive, int32_t negative, bool flag, bool flag2) {
  ActionValue p = GetActionState(positive, flag, flag2, 1.0f, true);
  const ActionValue n = GetActionState(negative, flag, flag2, 1.0f, true);
  if (n.value <= 0.0f)
    return p;
  ActionValue result;
  if (p.value <= 0.0f) {
    result.factor = n.factor;
    result.curve = n.curve;
    result.value = -n.value;
  } else {
    result.factor = p.factor;
    result.curve = p.curve;
    result.value = p.value - n.value;
  }
  result.offset = 0.0f;
  return result;
}

ActionValue Input::GetActionAxisEx(int32_t positive, int32_t negative, bool flag) {
  return GetActionAxis(positive, negative, flag, true);
}

float Input::FastForward(int32_t turbo, int32_t fast, int32_t forward, bool flag) {
  const float t = GetAction(turbo, flag, 1.0f, true);
  const float r = GetAction(fast, flag, 1.0f, true);
  if (t <= 0.5f)
    return r;
  const float sum = r + GetAction(forward, flag, 1.0f, true);
  return std::fmin(std::fmax(sum, 0.0f), 1.0f);
}

float Input::GetPeopleFastForward(bool flag) {
  return FastForward(UATurbo, UAMoveFastForward, UAMoveForward, flag);
}
float Input::GetCarFastForward(bool flag) {
  return FastForward(UAVehicleTurbo, UACarFastForward, UACarForward, flag);
}
float Input::GetHeliFastForward(bool flag) {
  return FastForward(UAVehicleTurbo, UAHeliFastForward, UAHeliForward, flag);
}
float Input::GetSeagullFastForward(bool flag) {
  return FastForward(UAVehicleTurbo, UASeagullFastForward, UASeagullForward, flag);
}

void Input::ClearActionsUsed() {
  for (uint8_t &used : _actionUsed)
    used = 0;
}

bool Input::IsActionUsed(int32_t action) const {
  return action >= 0 && action < UserActionCount && _actionUsed[action] != 0;
}
