// The one input object: per user action the player's binding, the mouse curves, the per-frame
// "used" bytes, the key tables from the configuration and the device state behind the per-key
// tests. Game code asks for actions, never for keys. On the dedicated server no device layer
// writes the device state and no value source is installed, so every query reads idle.
// `InitInput` makes it (after `InitUserActions`), `ExitInput` destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "ui/input/user_actions.h"

class IActionResponseCurve;

// The analog state of an action: value after the dead zone, scaled by factor, continued from
// offset (the current level of what the action drives) through the curve.
struct ActionValue {
  float factor = 1.0f;
  float value = 0.0f;
  float offset = 0.0f;
  // May be null: the value is then used as it is.
  Ref<IActionResponseCurve> curve;

  ActionValue() = default;
  ActionValue(float value, IActionResponseCurve *curve);
  // The output for input x at the zoom.
  float Evaluate(float x, float zoom) const;
};

// The bindings a query consults: the action's own and the current vehicle set's (or none).
struct ActionKeys {
  const ActionBinding *own = nullptr;
  const ActionBinding *set = nullptr;
};

// Figures a device adds for one key; on the server nothing is installed and every figure is 0.
class IKeyValueSource {
public:
  // Adds the key's digital value to d and its analog pairs to a1, a2, b1, b2; answers the
  // key's value (above 0 while held).
  virtual float AddKeyValues(uint32_t key, bool flag, float &d, float &a1, float &a2, float &b1,
                             float &b2, uint8_t byte1, float number, uint8_t byte2) = 0;

protected:
  ~IKeyValueSource() = default;
};

// The state the device layer keeps for one keyboard key 0..255.
struct KeyboardKeyState {
  float pressed = 0.0f;
  uint8_t toDo = 0;
  // Latch of the double-tapped form (codes 256..511).
  uint8_t doubleTapToDo = 0;
  uint8_t requestedLevel = 0;
  uint8_t grantedLevel = 0;
  // Milliseconds of GlobalTickCount.
  uint32_t downTime = 0;
  uint32_t repeatTime = 0;
  uint8_t doubleTapHeld = 0;
};

struct MouseButtonState {
  float value = 0.0f;
  uint8_t toDo = 0;
  bool held = false;
};

struct PadButtonState {
  uint8_t pressLatch = 0;
  bool held = false;
  bool repeat = false;
  uint8_t requestedLevel = 0;
  uint8_t grantedLevel = 0;
  // Time of the last repeat answer (ms).
  uint32_t time = 0;
};

struct JoystickState {
  uint8_t buttonLatches[32] = {};
  uint32_t timers[8] = {};
};

struct KeyLevel {
  uint32_t code;
  int32_t level;
};
struct BlockedKey {
  uint32_t code;
  bool blocked;
};
struct CombinationMark {
  uint32_t code;
  int32_t mark;
};

// What the device layer fills each frame (nothing on the server) and the per-frame lists of the
// trigger test.
struct InputDeviceState {
  KeyboardKeyState keys[256];
  MouseButtonState mouseButtons[8];
  // Noted by ClearDeviceState before it zeroes the mouse buttons.
  bool mouseButtonsWereDown = false;
  uint8_t mouseAxisLevels[6] = {};
  PadButtonState padButtons[32];
  AutoArray<JoystickState> joysticks;
  uint8_t eventLatches[9] = {};
  uint8_t deviceBytes[32] = {};
  // Cursor -1..1 across the screen, 0 at the centre.
  float cursorX = 0.0f;
  float cursorY = 0.0f;
  // The frame's consumed {code, level}.
  AutoArray<KeyLevel> consumed;
  // Keys blocked until released (low 8 bits; mouse buttons 0x10000 | low 7 bits).
  AutoArray<BlockedKey> blocked;
  // Combination marks of this frame and the previous one, used in turn.
  AutoArray<CombinationMark> combinations[2];
  int32_t currentCombinations = 0;
};

// A named list of action ids (conflict and exception groups, user action groups).
struct NamedActionList {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  AutoArray<int32_t> ids;
};

// One row of "RscButtonImages".
struct ButtonImage {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t id = -1;
  RefString image;
  RefString size;
};

// A set of bindings for one controls group ("Characters", "Ground", "Aircraft"); only the first
// group is read. Nothing fills these sets yet.
struct VehicleBindingSet {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  AutoArray<ActionBinding> groups[3];
};

struct MouseCurve {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  float deadZone = 0.0f;
  Ref<IActionResponseCurve> curve;
};

class Input {
public:
  // All lists empty, all device state zero, then ResetToDefaults.
  Input();
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  // --- Bindings --------------------------------------------------------------------------
  // Clears the vehicle sets, sets gamepad enabled, copies every row's default binding into the
  // player's bindings, resets the mouse curves and the controller settings.
  void ResetToDefaults();
  // The player's settings from a profile: the bindings go back to the defaults; reading the
  // profile's own keys comes with the controller settings.
  void LoadProfileSettings(const class ParamClass &profile);
  ActionBinding &GetBinding(int32_t action) { return _bindings[action]; }
  MouseCurve &GetMouseCurve(int32_t action) { return _mouseCurves[action]; }
  bool IsGamepadEnabled() const { return _gamepadEnabled; }
  AutoArray<VehicleBindingSet> &VehicleBindingSets() { return _vehicleSets; }

  // --- Action queries (action ids outside 0..228 answer idle) ------------------------------
  ActionKeys GetActionKeys(int32_t action);
  // Keys of the first action of that name (ignoring case); two nulls for an unknown name.
  ActionKeys FindActionKeys(const char *name);
  // True when a key of the action triggered. With markUsed the action's used byte is set before
  // any key is asked, so it answers true at most once until ClearActionsUsed.
  bool GetActionToDo(int32_t action, bool markUsed = true, bool checkBlockCount = true,
                     bool consume = false, int32_t level = 0, bool blockUntilRelease = false);
  // The five figures of the action's keys: digital d and the analog pairs a1, a2 and b1, b2.
  void CollectActionInputs(int32_t action, bool flag, float &d, float &a1, float &a2, float &b1,
                           float &b2, uint8_t byte1, float number, uint8_t byte2);
  ActionValue GetActionState(int32_t action, bool flag, bool flag2, float factor, bool flag3);
  float GetAction(int32_t action, bool flag = false, float factor = 1.0f, bool flag3 = true);
  float GetActionEx(int32_t action, bool flag = false, float factor = 1.0f);
  // The signed axis of two opposite actions.
  ActionValue GetActionAxis(int32_t positive, int32_t negative, bool flag, bool flag2);
  ActionValue GetActionAxisEx(int32_t positive, int32_t negative, bool flag);
  // 0..1: turbo (above 0.5) adds the forward action to the fast one.
  float GetPeopleFastForward(bool flag);
  float GetCarFastForward(bool flag);
  float GetHeliFastForward(bool flag);
  float GetSeagullFastForward(bool flag);
  // The frame step: every action may fire again.
  void ClearActionsUsed();
  bool IsActionUsed(int32_t action) const;

  // --- Key tables ("CfgDefaultKeysMapping" and friends of the global configuration) ---------
  // Reads "RscButtonImages", "DoubleTapAndHoldActions", "CfgDefaultKeysMapping", then the
  // conflict groups and the user action groups; earlier tables are replaced.
  void LoadDefaultKeys(const ParamClass &config);
  bool ActionsConflict(int32_t a, int32_t b) const;
  // A copy of the row of that id; id -1 and empty texts when there is none.
  ButtonImage GetButtonImage(int32_t id) const;
  const AutoArray<NamedActionList> &UserActionGroups() const { return _userActionGroups; }
  const AutoArray<NamedActionList> &ConflictActionGroups() const { return _actionGroups; }
  const AutoArray<NamedActionList> &ConflictExceptions() const { return _exceptions; }

  // --- Key state ----------------------------------------------------------------------------
  // The per-key trigger test behind GetActionToDo.
  bool IsKeyToDo(uint32_t code, bool checkBlockCount, bool consume, int32_t level,
                 bool blockUntilRelease);
  // Gamepad button 0..31: true on a fresh press, then after the first delay, then every
  // interval (seconds) while held.
  bool IsPadButtonRepeat(int32_t button, float firstDelay, float interval, bool reset,
                         bool checkBlockCount);
  // Latch 0..8; cleared when asked. 0 for an index outside.
  uint8_t GetEventLatch(int32_t index, bool clear);
  // Clears the flag of a listed blocked key or lists it unblocked.
  void UnblockKey(uint32_t code);
  // Per frame: combination marks age by one; those that were above 1 are carried over.
  void StepCombinations();
  // Forgets all device state (times at which keys went down stay).
  void ClearDeviceState();
  InputDeviceState &DeviceState() { return _device; }
  void SetKeyValueSource(IKeyValueSource *source) { _valueSource = source; }
  int32_t inputBlockCount = 0;
  bool inputDisabled = false;
  int32_t keyRepeatDelay = 500;
  int32_t keyRepeatInterval = 250;
  int32_t doubleClickTime = 400;
  int32_t clickReleaseTime = 200;

private:
  bool IsKeyBlocked(uint32_t key) const;
  void BlockKey(uint32_t key);
  bool IsCombinationActive(uint32_t plainCode) const;
  void MarkCombination(uint32_t code);
  bool IsConsumed(uint32_t code, int32_t level) const;
  float FastForward(int32_t turbo, int32_t fast, int32_t forward, bool flag);

  ActionBinding _bindings[UserActionCount];
  MouseCurve _mouseCurves[UserActionCount];
  ActionBinding _queryBinding;
  AutoArray<VehicleBindingSet> _vehicleSets;
  uint8_t _actionUsed[UserActionCount] = {};
  bool _gamepadEnabled = false;
  InputDeviceState _device;
  IKeyValueSource *_valueSource = nullptr;

  AutoArray<NamedActionList> _actionGroups;
  // Indexes into _actionGroups.
  AutoArray<NamedActionList> _collisionGroups;
  AutoArray<NamedActionList> _exceptions;
  AutoArray<NamedActionList> _userActionGroups;
  AutoArray<ButtonImage> _buttonImages;
};

// The one input object; null outside InitInput / ExitInput.
extern Input *GInput;
// Builds the action table (when needed) and the input object. A second call does nothing.
void InitInput();
void ExitInput();
