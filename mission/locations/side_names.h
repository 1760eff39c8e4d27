// The names of the side enumeration, as saved games and scripts spell them. Stand-in until the
// objects subsystem builds its side table: it then owns this table and `GetSideEnumNames`
// answers it. Constant data; any thread.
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

// "EAST" 0, "WEST" 1, "GUER" 2, "CIV" 3, "UNKNOWN" 4, "ENEMY" 5, "FRIENDLY" 6, "LOGIC" 7,
// "EMPTY" 8, "AMBIENT LIFE" 9, then the end row.
const EnumName *GetSideEnumNames();
