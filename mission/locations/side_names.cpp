#include "mission/locations/side_names.h"

#include "core/containers/enum_names.h"

namespace {

constexpr EnumName SideNames[] = {
    {SideEast, "EAST"},
    {SideWest, "WEST"},
    {SideGuerrila, "GUER"},
    {SideCivilian, "CIV"},
    {SideUnknown, "UNKNOWN"},
    {SideEnemy, "ENEMY"},
    {SideFriendly, "FRIENDLY"},
    {SideLogic, "LOGIC"},
    {SideEmpty, "EMPTY"},
    {SideAmbientLife, "AMBIENT LIFE"},
    {-1, nullptr},
};

} // namespace

const EnumName *GetSideEnumNames() { return SideNames; }
