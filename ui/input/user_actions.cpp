#include "ui/input/user_actions.h"

#include <cassert>

#include "ui/input/response_curve.h"

namespace {

const char *const UserActionNames[UserActionCount] = {
    "MoveForward",
    "MoveBack",
    "TurnLeft",
    "TurnRight",
    "MoveUp",
    "MoveDown",
    "MoveFastForward",
    "MoveSlowForward",
    "MoveLeft",
    "MoveRight",
    "EvasiveForward",
    "EvasiveLeft",
    "EvasiveRight",
    "EvasiveBack",
    "Stand",
    "Crouch",
    "Prone",
    "LeanLeft",
    "LeanRight",
    "LeanLeftToggle",
    "LeanRightToggle",
    "WalkRunToggle",
    "WalkRunTemp",
    "ToggleWeapons",
    "SwitchWeapon",
    "Fire",
    "DefaultAction",
    "ReloadMagazine",
    "LockTargets",
    "LockTarget",
    "RevealTarget",
    "TempRaiseWeapon",
    "ToggleRaiseWeapon",
    "PrevAction",
    "NextAction",
    "Action",
    "ActionContext",
    "Headlights",
    "NightVision",
    "Binocular",
    "Handgun",
    "Compass",
    "CompassToggle",
    "Watch",
    "WatchToggle",
    "MiniMap",
    "MiniMapToggle",
    "ShowMap",
    "HideMap",
    "Help",
    "TimeInc",
    "TimeDec",
    "Optics",
    "OpticsMode",
    "PersonView",
    "TacticalView",
    "ZoomIn",
    "ZoomInToggle",
    "ZoomOut",
    "ZoomOutToggle",
    "ZoomContIn",
    "ZoomContOut",
    "ZeroingUp",
    "ZeroingDown",
    "LookAround",
    "LookAroundToggle",
    "LookLeftDown",
    "LookDown",
    "LookRightDown",
    "LookLeft",
    "LookCenter",
    "LookRight",
    "LookLeftUp",
    "LookUp",
    "LookRightUp",
    "LookLeftCont",
    "LookRightCont",
    "LookDownCont",
    "LookUpCont",
    "PrevChannel",
    "NextChannel",
    "Chat",
    "VoiceOverNet",
    "PushToTalk",
    "PushToTalkAll",
    "PushToTalkSide",
    "PushToTalkCommand",
    "PushToTalkGroup",
    "PushToTalkVehicle",
    "PushToTalkDirect",
    "NetworkStats",
    "NetworkPlayers",
    "DSInterface",
    "SelectAll",
    "Turbo",
    "VehicleTurbo",
    "Walk",
    "HoldBreath",
    "Salute",
    "SitDown",
    "Surrender",
    "GetOver",
    "AimUp",
    "AimDown",
    "AimLeft",
    "AimRight",
    "AimHeadUp",
    "AimHeadDown",
    "AimHeadLeft",
    "AimHeadRight",
    "IngamePause",
    "MenuSelect",
    "MenuBack",
    "ForceCommandingMode",
    "SwitchCommand",
    "HeliUp",
    "HeliDown",
    "HeliLeft",
    "HeliRight",
    "HeliCyclicLeft",
    "HeliCyclicRight",
    "HeliRudderLeft",
    "HeliRudderRight",
    "HeliForward",
    "HeliBack",
    "HeliFastForward",
    "AutoHover",
    "AutoHoverCancel",
    "HeliThrottlePos",
    "HeliThrottleNeg",
    "SeagullUp",
    "SeagullDown",
    "SeagullForward",
    "SeagullBack",
    "SeagullFastForward",
    "CarLeft",
    "CarRight",
    "CarWheelLeft",
    "CarWheelRight",
    "CarForward",
    "CarBack",
    "CarFastForward",
    "CarSlowForward",
    "CarAimUp",
    "CarAimDown",
    "CarAimLeft",
    "CarAimRight",
    "CommandLeft",
    "CommandRight",
    "CommandForward",
    "CommandBack",
    "CommandFast",
    "CommandSlow",
    "SwitchGunnerWeapon",
    "VehLockTargets",
    "SwapGunner",
    "HeliManualFire",
    "TurnIn",
    "TurnOut",
    "CancelAction",
    "CommandWatch",
    "TeamSwitch",
    "TeamSwitchPrev",
    "TeamSwitchNext",
    "Gear",
    "GetOut",
    "Eject",
    "LandGear",
    "LandGearUp",
    "FlapsDown",
    "FlapsUp",
    "LaunchCM",
    "NextCM",
    "ProsSwitchCamera",
    "ProsFreeLook",
    "ProsSelect",
    "ProsResetCamera",
    "ProsMagnetizePoints",
    "ProsMagnetizePlanes",
    "ProsMagnetizeYFixed",
    "ProsTerrainRaise1m",
    "ProsTerrainRaise10cm",
    "ProsTerrainLower1m",
    "ProsTerrainLower10cm",
    "ProsTerrainRaise5m",
    "ProsTerrainRaise50cm",
    "ProsTerrainLower5m",
    "ProsTerrainLower50cm",
    "ProsTerrainShowNode",
    "ProsSelectionType",
    "ProsLeft",
    "ProsRight",
    "ProsForward",
    "ProsBack",
    "ProsMoveLeft",
    "ProsMoveRight",
    "ProsMoveForward",
    "ProsMoveBack",
    "ProsTurbo",
    "ProsUp",
    "ProsDown",
    "ProsLookLeft",
    "ProsLookRight",
    "ProsLookUp",
    "ProsLookDown",
    "ProsZoomIn",
    "ProsZoomOut",
    "ProsTextureInfo",
    "Diary",
    "User1",
    "User2",
    "User3",
    "User4",
    "User5",
    "User6",
    "User7",
    "User8",
    "User9",
    "User10",
    "User11",
    "User12",
    "User13",
    "User14",
    "User15",
    "User16",
    "User17",
    "User18",
    "User19",
    "User20",
};

// Rows whose display text is not made by the rule.
struct DisplayKeyOverride {
  int32_t action;
  const char *key;
};
constexpr DisplayKeyOverride DisplayKeyOverrides[] = {
    {UAMoveFastForward, "STR_USRACT_FAST_FORWARD"},
    {UAMoveSlowForward, "STR_USRACT_SLOW_FORWARD"},
    {UALockTarget, "STR_USRACT_LOCK_OR_ZOOM"},
    {UAMiniMap, "STR_USRACT_GPS"},
    {UAMiniMapToggle, "STR_USRACT_GPS_TOGGLE"},
    {UALookAround, "STR_USRACT_LOOK_ARROUND"},
    {UALookAroundToggle, "STR_USRACT_LOOK_ARROUND_TOGGLE"},
    {UADSInterface, "STR_USRACT_NETWORK_DS_INTERFACE"},
    {UASalute, "STR_ACTION_SALUTE"},
    {UASitDown, "STR_ACTION_SITDOWN"},
    {UASurrender, "STR_ACTION_SURRENDER"},
    {UAGetOver, "STR_ACTION_GET_OVER"},
    {UAAimHeadUp, "STR_USRACT_LOOK_UP"},
    {UAAimHeadDown, "STR_USRACT_LOOK_DOWN"},
    {UAAimHeadLeft, "STR_USRACT_LOOK_LEFT"},
    {UAAimHeadRight, "STR_USRACT_LOOK_RIGHT"},
    {UASwitchCommand, "STR_USRACT_SWITCH_COMMANDING_MENU"},
    {UAAutoHover, "STR_ACTION_HOVER"},
    {UAAutoHoverCancel, "STR_ACTION_HOVER_CANCEL"},
    {UAHeliThrottlePos, "STR_USRACT_THRUST_ANALOGUE"},
    {UAHeliThrottleNeg, "STR_USRACT_BRAKE_ANALOGUE"},
    {UACarAimUp, "STR_USRACT_AIM_UP"},
    {UACarAimDown, "STR_USRACT_AIM_DOWN"},
    {UACarAimLeft, "STR_USRACT_AIM_LEFT"},
    {UACarAimRight, "STR_USRACT_AIM_RIGHT"},
    {UASwitchGunnerWeapon, "STR_USRACT_CHANGE_GUNNER_WEAPON"},
    {UAGetOut, "STR_ACTION_GETOUT"},
    {UAEject, "STR_ACTION_EJECT"},
    {UALandGear, "STR_ACTION_GEAR_DOWN"},
    {UALandGearUp, "STR_ACTION_GEAR_UP"},
    {UAFlapsDown, "STR_ACTION_FLAPS_DOWN"},
    {UAFlapsUp, "STR_ACTION_FLAPS_UP"},
    {UALaunchCM, "STR_ACTION_LAUNCHCM"},
    {UANextCM, "STR_ACTION_NEXTCM"},
};

UserActionDesc *Table = nullptr;
ActionResponseCurveIdentity *IdentityCurve = nullptr;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

uint32_t KeyWithoutModifier(uint32_t code) {
  uint32_t key = code & 0xFFFF;
  if (KeyDeviceKind(code) == KeyDeviceMouseCombined)
    key |= 0x10000;
  return key;
}

RefString MakeUserActionDisplayKey(int32_t action) {
  if (action < 0 || action >= UserActionCount)
    return RefString();
  for (const DisplayKeyOverride &row : DisplayKeyOverrides)
    if (row.action == action)
      return RefString(row.key);
  // Names are at most 24 characters; each may gain one separator.
  char buffer[96] = "STR_USRACT_";
  size_t out = 11;
  const char *name = UserActionNames[action];
  for (size_t i = 0; name[i] != 0 && out + 2 < sizeof(buffer); ++i) {
    const char c = name[i];
    if (i > 0) {
      const char prev = name[i - 1];
      const bool wordStart =
          (IsUpper(c) && (IsLower(prev) || IsDigit(prev))) || (IsDigit(c) && !IsDigit(prev));
      if (wordStart)
        buffer[out++] = '_';
    }
    buffer[out++] = IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  buffer[out] = 0;
  return RefString(buffer);
}

void InitUserActions() {
  if (Table != nullptr)
    return;
  IdentityCurve = new ActionResponseCurveIdentity();
  IdentityCurve->AddRef();
  Table = new UserActionDesc[UserActionCount];
  for (int32_t i = 0; i < UserActionCount; ++i) {
    UserActionDesc &row = Table[i];
    row.name = UserActionNames[i];
    row.displayKey = MakeUserActionDisplayKey(i);
    row.defaultBinding.curve = IdentityCurve;
  }
}

void ExitUserActions() {
  delete[] Table;
  Table = nullptr;
  if (IdentityCurve != nullptr) {
    IdentityCurve->Release();
    IdentityCurve = nullptr;
  }
}

bool AreUserActionsReady() { return Table != nullptr; }

UserActionDesc &GetUserAction(int32_t action) {
  assert(Table != nullptr && "InitUserActions has not run");
  assert(action >= 0 && action < UserActionCount);
  return Table[action];
}

int32_t FindUserAction(const char *name) {
  if (name == nullptr)
    return -1;
  for (int32_t i = 0; i < UserActionCount; ++i)
    if (StrCmpI(UserActionNames[i], name) == 0)
      return i;
  return -1;
}

IActionResponseCurve *GetIdentityCurve() { return IdentityCurve; }

bool IsDampedAction(int32_t action) {
  return (action >= UAAimUp && action <= UAAimHeadRight) ||
         (action >= UAHeliLeft && action <= UAHeliCyclicRight) || action == UAHeliForward ||
         action == UAHeliBack || action == UASeagullForward || action == UASeagullBack ||
         action == UACarLeft || action == UACarRight ||
         (action >= UACarAimUp && action <= UACarAimRight);
}
