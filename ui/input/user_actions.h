// The static user action table: per action its name, the string key of its display text, the
// double-tap-and-hold flag and its default binding (keys from "CfgDefaultKeysMapping", dead
// zone, response curve). Built by `InitUserActions` before any configuration exists, filled by
// `Input::LoadDefaultKeys`, destroyed by `ExitUserActions`. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "ui/input/user_action_ids.h"

class IActionResponseCurve;

// Key codes: bits 0-15 the code within its device (keyboard 0..255, 256..511 the same key
// double-tapped), bits 16-23 the device kind, bits 24-31 a modifier key that must be held.
constexpr uint32_t KeyDeviceKeyboard = 0x00;
constexpr uint32_t KeyDeviceMouse = 0x01;
// A mouse button with a modifier.
constexpr uint32_t KeyDeviceMouseCombined = 0x11;
constexpr uint32_t KeyDeviceGamepad = 0x05;
inline uint32_t KeyDeviceKind(uint32_t code) { return (code >> 16) & 0xFF; }
inline uint32_t KeyModifier(uint32_t code) { return code >> 24; }
// The key of a code without its modifier: bits 0-15, plus 0x10000 for a combined mouse code.
uint32_t KeyWithoutModifier(uint32_t code);

// The keys of one action, its dead zone and curve (never null once the table is built).
struct ActionBinding {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  AutoArray<uint32_t> keys;
  float deadZone = 0.0f;
  Ref<IActionResponseCurve> curve;
};

struct UserActionDesc {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  const char *name = nullptr;
  // "STR_USRACT_..." (or one of the few other keys); looked up when shown.
  RefString displayKey;
  bool doubleTapAndHold = false;
  ActionBinding defaultBinding;
};

// Builds the table (names, display keys, empty default bindings with dead zone 0 and the shared
// identity curve) and the identity curve. A second call does nothing.
void InitUserActions();
// Releases the rows and the identity curve.
void ExitUserActions();
bool AreUserActionsReady();

// The row of an action id 0..228 (InitUserActions must have run).
UserActionDesc &GetUserAction(int32_t action);
// The first action whose name equals the text ignoring the case of A-Z; -1 when none does.
int32_t FindUserAction(const char *name);
// The display key rule: "STR_USRACT_" and the name's words in capitals joined by "_" (a number
// starts a new word), except the rows with keys of their own. Null for ids outside 0..228.
RefString MakeUserActionDisplayKey(int32_t action);
// The one identity curve shared by every binding without a curve of its own.
IActionResponseCurve *GetIdentityCurve();
// Whether the action's analog value is damped (factor times 0.33333334): aiming, head aiming,
// helicopter left/right/cyclic/forward/back, seagull forward/back, car left/right, car aiming.
bool IsDampedAction(int32_t action);
