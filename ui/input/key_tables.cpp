// The key tables of Input from the configuration and the key state behind the per-key tests.
#include <cmath>
#include <cstdint>

#include "config/param_class.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "ui/input/input.h"

namespace {

constexpr int32_t JoystickTimerRewindMs = 120000;

// The entry of that name when it is a class, else null.
ParamClass *FindClass(const ParamClass &holder, const char *name) {
  ParamEntryRef entry = holder.FindEntry(name);
  if (entry.IsNull() || !entry->IsClass())
    return nullptr;
  return entry->GetClassInterface();
}

// The ids of the array's names that name an action, in order; others are dropped.
void ReadActionIds(const ParamEntry &array, AutoArray<int32_t> &ids) {
  const int32_t count = array.GetSize();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t action = FindUserAction(array[i].GetValue());
    if (action >= 0)
      ids.Add(action);
  }
}

// Named arrays of action names ("ActionGroups", "Exceptions").
void ReadNamedActionLists(const ParamClass *holder, AutoArray<NamedActionList> &lists) {
  if (holder == nullptr)
    return;
  for (int32_t i = 0; i < holder->GetEntryCount(); ++i) {
    ParamEntryRef entry = holder->GetEntry(i);
    if (entry.IsNull() || !entry->IsArray())
      continue;
    NamedActionList &list = lists[lists.Append()];
    list.name = RefString(entry->GetName().Data());
    ReadActionIds(*entry, list.ids);
  }
}

bool ListHolds(const AutoArray<int32_t> &ids, int32_t action) {
  for (int32_t id : ids)
    if (id == action)
      return true;
  return false;
}

// One element of a "CfgDefaultKeysMapping" array; false when it gives no key.
bool ReadKeyCode(const IParamArrayValue &item, const char *actionName, uint32_t &code) {
  if (!item.IsArrayValue()) {
    code = static_cast<uint32_t>(item.GetInt());
    return true;
  }
  const int32_t size = item.GetSize();
  if (size == 2) {
    // Read as numbers, saturated to 32 bits by the configuration layer.
    const int32_t modifier = item[0]->GetInt();
    const int32_t key = item[1]->GetInt();
    if (modifier > 0xFFFF || key > 0x10000) {
      ReportLog("Wrong entry inside CfgDefaultKeysMapping: action = \"%s\"", actionName);
      return false;
    }
    const uint32_t keyBits = static_cast<uint32_t>(key);
    const uint32_t modifierBits = static_cast<uint32_t>(modifier) << 24;
    if (((keyBits >> 16) & 0xFF) == KeyDeviceMouse)
      code = (keyBits & 0xFFFF) | (KeyDeviceMouseCombined << 16) | modifierBits;
    else
      code = keyBits + modifierBits;
    return true;
  }
  ReportLog("Wrong entry inside CfgDefaultKeysMapping: action = \"%s\"", actionName);
  if (size == 1) {
    code = static_cast<uint32_t>(item[0]->GetInt());
    return true;
  }
  if (size >= 3) {
    code = static_cast<uint32_t>(item[1]->GetInt()) +
           ((static_cast<uint32_t>(item[0]->GetInt()) & 0xFF) << 24);
    return true;
  }
  return false;
}

} // namespace

void Input::LoadDefaultKeys(const ParamClass &config) {
  _buttonImages.Clear();
  _actionGroups.Clear();
  _collisionGroups.Clear();
  _exceptions.Clear();
  _userActionGroups.Clear();
  for (int32_t i = 0; i < UserActionCount; ++i) {
    GetUserAction(i).doubleTapAndHold = false;
    GetUserAction(i).defaultBinding.keys.Clear();
  }

  if (const ParamClass *images = FindClass(config, "RscButtonImages")) {
    for (int32_t i = 0; i < images->GetEntryCount(); ++i) {
      ParamEntryRef entry = images->GetEntry(i);
      if (entry.IsNull() || !entry->IsClass())
        continue;
      ParamEntryRef id = entry->FindEntry("id");
      if (id.IsNull())
        continue;
      ButtonImage &row = _buttonImages[_buttonImages.Append()];
      row.id = id->GetInt();
      ParamEntryRef image = entry->FindEntry("image");
      ParamEntryRef size = entry->FindEntry("size");
      row.image = image.NotNull() ? image->GetValue() : RefString();
      row.size = size.NotNull() ? size->GetValue() : RefString();
    }
  }

  ParamEntryRef doubleTap = config.FindEntry("DoubleTapAndHoldActions");
  if (doubleTap.NotNull() && doubleTap->IsArray()) {
    for (int32_t i = 0; i < doubleTap->GetSize(); ++i) {
      const int32_t action = FindUserAction((*doubleTap)[i].GetValue());
      if (action >= 0)
        GetUserAction(action).doubleTapAndHold = true;
    }
  }

  if (const ParamClass *mapping = FindClass(config, "CfgDefaultKeysMapping")) {
    for (int32_t i = 0; i < mapping->GetEntryCount(); ++i) {
      ParamEntryRef entry = mapping->GetEntry(i);
      if (entry.IsNull() || !entry->IsArray())
        continue;
      const int32_t action = FindUserAction(entry->GetName().Data());
      if (action < 0)
        continue;
      AutoArray<uint32_t> &keys = GetUserAction(action).defaultBinding.keys;
      keys.Clear();
      for (int32_t k = 0; k < entry->GetSize(); ++k) {
        uint32_t code = 0;
        if (ReadKeyCode((*entry)[k], entry->GetName().Data(), code))
          keys.Add(code);
      }
    }
  }

  if (const ParamClass *conflicts = FindClass(config, "UserActionsConflictGroups")) {
    ReadNamedActionLists(FindClass(*conflicts, "ActionGroups"), _actionGroups);
    ReadNamedActionLists(FindClass(*conflicts, "Exceptions"), _exceptions);
    if (const ParamClass *collisions = FindClass(*conflicts, "CollisionGroups")) {
      for (int32_t i = 0; i < collisions->GetEntryCount(); ++i) {
        ParamEntryRef entry = collisions->GetEntry(i);
        if (entry.IsNull() || !entry->IsArray())
          continue;
        NamedActionList &group = _collisionGroups[_collisionGroups.Append()];
        group.name = RefString(entry->GetName().Data());
        for (int32_t k = 0; k < entry->GetSize(); ++k) {
          const RefString name = (*entry)[k].GetValue();
          for (int32_t g = 0; g < _actionGroups.Size(); ++g) {
            if (StrCmpI(_actionGroups[g].name, name) == 0) {
              group.ids.Add(g);
              break;
            }
          }
        }
      }
    }
  }

  if (const ParamClass *groups = FindClass(config, "UserActionGroups")) {
    for (int32_t i = 0; i < groups->GetEntryCount(); ++i) {
      ParamEntryRef entry = groups->GetEntry(i);
      if (entry.IsNull() || !entry->IsClass())
        continue;
      ParamEntryRef name = entry->FindEntry("name");
      ParamEntryRef members = entry->FindEntry("group");
      if (name.IsNull() || members.IsNull() || !members->IsArray())
        continue;
      NamedActionList &group = _userActionGroups[_userActionGroups.Append()];
      group.name = name->GetValue();
      ReadActionIds(*members, group.ids);
    }
  }
}

bool Input::ActionsConflict(int32_t a, int32_t b) const {
  for (const NamedActionList &exception : _exceptions)
    if (ListHolds(exception.ids, a) && ListHolds(exception.ids, b))
      return false;
  for (const NamedActionList &collision : _collisionGroups) {
    bool holdsA = false;
    bool holdsB = false;
    for (int32_t group : collision.ids) {
      holdsA = holdsA || ListHolds(_actionGroups[group].ids, a);
      holdsB = holdsB || ListHolds(_actionGroups[group].ids, b);
    }
    if (holdsA && holdsB)
      return true;
  }
  return false;
}

ButtonImage Input::GetButtonImage(int32_t id) const {
  for (const ButtonImage &row : _buttonImages)
    if (row.id == id)
      return row;
  return ButtonImage();
}

// Key state

bool Input::IsConsumed(uint32_t code, int32_t level) const {
  for (const KeyLevel &entry : _device.consumed)
    if (entry.code == code && entry.level == level)
      return true;
  return false;
}

bool Input::IsKeyBlocked(uint32_t key) const {
  for (const BlockedKey &entry : _device.blocked)
    if (entry.code == key)
      return entry.blocked;
  return false;
}

void Input::BlockKey(uint32_t key) {
  for (const BlockedKey &entry : _device.blocked)
    if (entry.code == key)
      return;
  _device.blocked.Add(BlockedKey{key, true});
}

void Input::UnblockKey(uint32_t code) {
  for (BlockedKey &entry : _device.blocked) {
    if (entry.code == code) {
      entry.blocked = false;
      return;
    }
  }
  _device.blocked.Add(BlockedKey{code, false});
}

bool Input::IsCombinationActive(uint32_t plainCode) const {
  for (const AutoArray<CombinationMark> &list : _device.combinations) {
    for (const CombinationMark &mark : list) {
      if ((mark.code & 0xFFFF) != plainCode)
        continue;
      if (_device.keys[KeyModifier(mark.code)].pressed > 0.0f)
        return true;
    }
  }
  return false;
}

void Input::MarkCombination(uint32_t code) {
  AutoArray<CombinationMark> &list = _device.combinations[_device.currentCombinations];
  for (CombinationMark &mark : list) {
    if (mark.code == code) {
      mark.mark = 2;
      return;
    }
  }
  list.Add(CombinationMark{code, 2});
}

void Input::StepCombinations() {
  const int32_t current = _device.currentCombinations;
  const int32_t next = 1 - current;
  AutoArray<CombinationMark> &from = _device.combinations[current];
  AutoArray<CombinationMark> &to = _device.combinations[next];
  to.Clear();
  for (const CombinationMark &mark : from)
    if (mark.mark > 1)
      to.Add(CombinationMark{mark.code, mark.mark - 1});
  from.Clear();
  _device.currentCombinations = next;
}

bool Input::IsKeyToDo(uint32_t code, bool checkBlockCount, bool consume, int32_t level,
                      bool blockUntilRelease) {
  if (IsConsumed(code, level))
    return false;
  const uint8_t asked = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
  bool answer = false;
  const uint32_t kind = KeyDeviceKind(code);
  if (kind == KeyDeviceGamepad) {
    const uint32_t button = code & 0xFFFF;
    if (button >= 32)
      return false;
    PadButtonState &pad = _device.padButtons[button];
    if (asked > pad.requestedLevel)
      pad.requestedLevel = asked;
    answer = asked == pad.grantedLevel && pad.pressLatch != 0;
  } else if (kind != KeyDeviceKeyboard) {
    return false;
  } else {
    if ((checkBlockCount && inputBlockCount > 0) || inputDisabled)
      return false;
    const uint32_t modifier = KeyModifier(code);
    const uint32_t key = code & 0xFFFF;
    if (key >= 0x200)
      return false;
    if (modifier == 0) {
      if (IsCombinationActive(key) || IsKeyBlocked(key & 0xFF))
        return false;
    } else {
      if (_device.keys[modifier].pressed <= 0.0f)
        return false;
      MarkCombination(code);
    }
    KeyboardKeyState &state = _device.keys[key & 0xFF];
    if (asked > state.requestedLevel)
      state.requestedLevel = asked;
    if (asked == state.grantedLevel)
      answer = (key >= 0x100 ? state.doubleTapToDo : state.toDo) != 0;
    // Only a key that fired is held back until it is released.
    if (answer && blockUntilRelease)
      BlockKey(key & 0xFF);
  }
  if (consume)
    _device.consumed.Add(KeyLevel{code, level});
  return answer;
}

bool Input::IsPadButtonRepeat(int32_t button, float firstDelay, float interval, bool reset,
                              bool checkBlockCount) {
  if ((checkBlockCount && inputBlockCount > 0) || button < 0 || button >= 32)
    return false;
  PadButtonState &pad = _device.padButtons[button];
  const uint32_t now = GlobalTickCount();
  if (pad.pressLatch != 0) {
    if (reset)
      pad.pressLatch = 0;
    pad.repeat = false;
    pad.time = now;
    return true;
  }
  if (!pad.held)
    return false;
  const uint32_t elapsed = now - pad.time;
  if (pad.repeat) {
    const uint32_t intervalMs = static_cast<uint32_t>(std::lround(interval * 1000.0f));
    if (elapsed < intervalMs)
      return false;
  } else {
    if (static_cast<float>(elapsed) < firstDelay * 1000.0f)
      return false;
    pad.repeat = true;
  }
  pad.time = now;
  return true;
}

uint8_t Input::GetEventLatch(int32_t index, bool clear) {
  if (index < 0 || index >= 9)
    return 0;
  const uint8_t latch = _device.eventLatches[index];
  if (clear)
    _device.eventLatches[index] = 0;
  return latch;
}

void Input::ClearDeviceState() {
  for (KeyboardKeyState &key : _device.keys) {
    key.pressed = 0.0f;
    key.toDo = 0;
    key.doubleTapToDo = 0;
    key.requestedLevel = 0;
    key.grantedLevel = 0;
    key.repeatTime = 0;
    key.doubleTapHeld = 0;
  }
  _device.blocked.Clear();
  _device.mouseButtonsWereDown = false;
  for (MouseButtonState &button : _device.mouseButtons) {
    if (button.value > 0.0f || button.held)
      _device.mouseButtonsWereDown = true;
    button.value = 0.0f;
    button.toDo = 0;
  }
  for (uint8_t &axis : _device.mouseAxisLevels)
    axis = 0;
  for (PadButtonState &pad : _device.padButtons) {
    pad.requestedLevel = 0;
    pad.grantedLevel = 0;
  }
  const uint32_t rewound = GlobalTickCount() - static_cast<uint32_t>(JoystickTimerRewindMs);
  for (JoystickState &joystick : _device.joysticks) {
    for (uint8_t &latch : joystick.buttonLatches)
      latch = 0;
    for (uint32_t &timer : joystick.timers)
      timer = rewound;
  }
  for (uint8_t &latch : _device.eventLatches)
    latch = 0;
  for (uint8_t &byte : _device.deviceBytes)
    byte = 0;
  inputDisabled = false;
}
