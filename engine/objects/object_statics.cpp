#include "core/containers/enum_names.h"
#include "engine/objects/object.h"
#include "engine/objects/side_names.h"

namespace {

constexpr EnumName SideNames[] = {
    {SideWest, "WEST"},
    {SideEast, "EAST"},
    {SideGuerrila, "GUER"},
    {SideCivilian, "CIV"},
    {SideUnknown, "UNKNOWN"},
    {SideEnemy, "ENEMY"},
    {SideFriendly, "FRIENDLY"},
    {SideLogic, "LOGIC"},
    {SideEmpty, "EMPTY"},
    {SideAmbientLife, "AMBIENT LIFE"},
    {-1, ""},
};

ObjectStaticTexts Texts;
bool StaticsReady = false;

} // namespace

const EnumName *GetSideEnumNames() { return SideNames; }

const ObjectStaticTexts &GetObjectStaticTexts() { return Texts; }

void InitObjectStatics() {
  if (StaticsReady)
    return;
  StaticsReady = true;
  Texts.house = SharedString("house");
  Texts.road = SharedString("road");
  Texts.forest = SharedString("forest");
  Texts.bushSoft = SharedString("bushsoft");
  Texts.bushHard = SharedString("bushhard");
  Texts.treeSoft = SharedString("treesoft");
  Texts.treeHard = SharedString("treehard");
  Texts.no = SharedString("no");
  Texts.engine = SharedString("engine");
  Texts.wreck = SharedString("wreck");
  Texts.building = SharedString("building");
  Texts.tree = SharedString("tree");
  Texts.tent = SharedString("tent");
  Texts.slope = SharedString("slope");
  Texts.slopeZ = SharedString("slopez");
  Texts.slopeX = SharedString("slopex");
  Texts.slopeLandContact = SharedString("slopelandcontact");
  Texts.placement = SharedString("placement");
}

void ExitObjectStatics() {
  if (!StaticsReady)
    return;
  StaticsReady = false;
  // Released in reverse order of their making.
  SharedString *const all[] = {
      &Texts.placement, &Texts.slopeLandContact,
      &Texts.slopeX,    &Texts.slopeZ,
      &Texts.slope,     &Texts.tent,
      &Texts.tree,      &Texts.building,
      &Texts.wreck,     &Texts.engine,
      &Texts.no,        &Texts.treeHard,
      &Texts.treeSoft,  &Texts.bushHard,
      &Texts.bushSoft,  &Texts.forest,
      &Texts.road,      &Texts.house,
  };
  for (SharedString *text : all)
    text->Release();
}
