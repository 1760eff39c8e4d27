// The server's names tables (debug categories, respawn modes, game states, server events), the
// message-type groups it sorts updates by, and its small helpers: bounded line formatting, the
// player maximum rounded to a multiple, the commander search among turrets and the file names
// of the role assignment kept with saved games. Tables are constant data; the rest runs on the
// main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/enum_names.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

// Categories of the administrator's debug report.
enum ServerDebugCategory : int32_t {
  DebugTotalSent = 0,
  DebugUserSent = 1,
  DebugConsole = 2,
  DebugUserInfo = 3,
  DebugUserQueue = 4,
};

// Each table ends with a row whose name is null.
const EnumName *GetDebugCategoryNames();
const EnumName *GetRespawnModeNames();
const EnumName *GetServerStateNames();
const EnumName *GetServerEventNames();
// The value of an event name (case-insensitive), INT32_MIN when it names none.
int32_t FindServerEventByName(const char *name);

// The update types the sending step treats as vehicles: 97, 100, 101, 104, 106, 108, 110, 111,
// 115 and 246 (by id).
bool IsVehicleUpdateType(int32_t type);
// 87, 89, 91.
bool IsAIUnitUpdateType(int32_t type);

// printf into the buffer, cut to 511 characters (the buffer holds 512).
constexpr int32_t FormatLineSize = 512;
void FormatLine(char (&buffer)[FormatLineSize], const char *format, ...) FRAME_PRINTF(2, 3);

// The maximum rounded down to a multiple of n, at least n; n below 1 gives the maximum.
int32_t RoundToMultiple(int32_t maximum, int32_t n);

// The index of the turret with the largest "commanding" value above 0 (the first of equal
// ones), -1 when none commands. The crewed vehicles' turret types hand their values in order.
int32_t FindMaxCommander(const float *commanding, int32_t count);

// The file name of the role assignment kept with a saved game of the type (0 "autosave." ..
// 7 "save6.", then "roles." and the saved-game extension); any other type writes the debug
// line "Save game type" and gives the empty text.
RefString GetRolesFileName(int32_t saveType);

// One row of the multiplayer score table, as the session statistics read it. Stand-in of the AI
// statistics subsystem, which keeps the table and replaces this one.
struct AIStatsMPRow {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t role = -1;
  RefString name;
  int32_t killsInfantry = 0;
  int32_t killsSoft = 0;
  int32_t killsArmor = 0;
  int32_t killsAir = 0;
  int32_t killsPlayers = 0;
  int32_t customScore = 0;
  int32_t killed = 0;
  int32_t killsTotal = 0;
};
// The global table of score rows, in order (empty until the AI statistics fill it).
AutoArray<AIStatsMPRow> &GetAIStatsMPRows();

// Saved games of the current mission (every save type, with and without the "mp" prefix, and
// their role files) and the carried-over weapon pool file. Stand-ins of the options and saving
// subsystem: nothing is deleted until it lands.
void DeleteSaveGames();
void DeleteWeaponsFile();
