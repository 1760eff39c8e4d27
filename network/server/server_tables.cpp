#include "network/server/server_tables.h"

#include <cstdarg>
#include <cstdio>

#include "settings/product.h"

namespace {

const EnumName DebugCategoryNames[] = {
    {DebugTotalSent, "TotalSent"}, {DebugUserSent, "UserSent"},   {DebugConsole, "Console"},
    {DebugUserInfo, "UserInfo"},   {DebugUserQueue, "UserQueue"}, {-1, nullptr},
};

const EnumName RespawnModeNames[] = {
    {0, "NONE"}, {1, "BIRD"}, {2, "INSTANT"}, {3, "BASE"}, {4, "GROUP"}, {5, "SIDE"}, {-1, nullptr},
};

const EnumName ServerStateNames[] = {
    {0, "NONE"},
    {1, "SELECTING MISSION"},
    {2, "EDITING MISSION"},
    {3, "ASSIGNING ROLES"},
    {4, "SENDING MISSION"},
    {5, "LOADING GAME"},
    {6, "BRIEFING"},
    {7, "PLAYING"},
    {8, "DEBRIEFING"},
    {9, "MISSION ABORTED"},
    {-1, nullptr},
};

const EnumName ServerEventNames[] = {
    {0, "DoubleIdDetected"}, {1, "OnUserConnected"}, {2, "OnUserDisconnected"}, {3, "OnHackedData"},
    {4, "OnDifferentData"},  {5, "OnUnsignedData"},  {6, "RegularCheck"},       {-1, nullptr},
};

const char *const RoleFilePrefixes[] = {
    "autosave.", "save.", "continue.", "save2.", "save3.", "save4.", "save5.", "save6.",
};

} // namespace

const EnumName *GetDebugCategoryNames() { return DebugCategoryNames; }
const EnumName *GetRespawnModeNames() { return RespawnModeNames; }
const EnumName *GetServerStateNames() { return ServerStateNames; }
const EnumName *GetServerEventNames() { return ServerEventNames; }

int32_t FindServerEventByName(const char *name) { return GetEnumValue(ServerEventNames, name); }

bool IsVehicleUpdateType(int32_t type) {
  switch (type) {
  case 97:
  case 100:
  case 101:
  case 104:
  case 106:
  case 108:
  case 110:
  case 111:
  case 115:
  case 246:
    return true;
  default:
    return false;
  }
}

bool IsAIUnitUpdateType(int32_t type) { return type == 87 || type == 89 || type == 91; }

void FormatLine(char (&buffer)[FormatLineSize], const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, FormatLineSize, format, args);
  va_end(args);
  if (written < 0)
    buffer[0] = 0;
}

int32_t RoundToMultiple(int32_t maximum, int32_t n) {
  if (n < 1)
    return maximum;
  const int32_t rounded = maximum - maximum % n;
  return rounded < n ? n : rounded;
}

int32_t FindMaxCommander(const float *commanding, int32_t count) {
  int32_t best = -1;
  float bestValue = 0;
  for (int32_t i = 0; i < count; ++i)
    if (commanding[i] > bestValue) {
      bestValue = commanding[i];
      best = i;
    }
  return best;
}

RefString GetRolesFileName(int32_t saveType) {
  if (saveType < 0 || saveType >= int32_t(sizeof(RoleFilePrefixes) / sizeof(RoleFilePrefixes[0]))) {
    DebugLog("Save game type");
    return RefString();
  }
  return FormatString("%sroles.%s", RoleFilePrefixes[saveType], GetExtensionSave().Data());
}
