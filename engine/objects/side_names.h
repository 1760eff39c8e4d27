// The side enumeration of world objects and its names as saved games and scripts spell them;
// serialisers of sides in other subsystems (missions, groups, triggers, statistics, locations)
// pass this table. Constant data; any thread.
#pragma once

#include <cstdint>

struct EnumName;

// Side numbers of the enumeration.
enum SideNumber : int32_t {
  SideEast = 0,
  SideWest = 1,
  SideGuerrila = 2,
  SideCivilian = 3,
  SideUnknown = 4,
  SideEnemy = 5,
  SideFriendly = 6,
  SideLogic = 7,
  SideEmpty = 8,
  SideAmbientLife = 9,
};

// In this order: 1 "WEST", 0 "EAST", 2 "GUER", 3 "CIV", 4 "UNKNOWN", 5 "ENEMY", 6 "FRIENDLY",
// 7 "LOGIC", 8 "EMPTY", 9 "AMBIENT LIFE", then the end row {-1, ""}.
const EnumName *GetSideEnumNames();
