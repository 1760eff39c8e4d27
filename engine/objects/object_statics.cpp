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

// Made by the init and freed by the exit, so nothing of it is left for the program's exit.
ObjectStaticTexts *Texts = nullptr;

const ObjectStaticTexts &EmptyTexts() {
  static const ObjectStaticTexts empty;
  return empty;
}

} // namespace

const EnumName *GetSideEnumNames() { return SideNames; }

const ObjectStaticTexts &GetObjectStaticTexts() { return Texts != nullptr ? *Texts : EmptyTexts(); }

void InitObjectStatics() {
  if (Texts != nullptr)
    return;
  Texts = new ObjectStaticTexts();
  Texts->house = SharedString("house");
  Texts->road = SharedString("road");
  Texts->forest = SharedString("forest");
  Texts->bushSoft = SharedString("bushsoft");
  Texts->bushHard = SharedString("bushhard");
  Texts->treeSoft = SharedString("treesoft");
  Texts->treeHard = SharedString("treehard");
  Texts->no = SharedString("no");
  Texts->engine = SharedString("engine");
  Texts->wreck = SharedString("wreck");
  Texts->building = SharedString("building");
  Texts->tree = SharedString("tree");
  Texts->tent = SharedString("tent");
  Texts->slope = SharedString("slope");
  Texts->slopeZ = SharedString("slopez");
  Texts->slopeX = SharedString("slopex");
  Texts->slopeLandContact = SharedString("slopelandcontact");
  Texts->placement = SharedString("placement");
}

void ExitObjectStatics() {
  if (Texts == nullptr)
    return;
  // Released in reverse order of their making.
  SharedString *const all[] = {
      &Texts->placement, &Texts->slopeLandContact,
      &Texts->slopeX,    &Texts->slopeZ,
      &Texts->slope,     &Texts->tent,
      &Texts->tree,      &Texts->building,
      &Texts->wreck,     &Texts->engine,
      &Texts->no,        &Texts->treeHard,
      &Texts->treeSoft,  &Texts->bushHard,
      &Texts->bushSoft,  &Texts->forest,
      &Texts->road,      &Texts->house,
  };
  for (SharedString *text : all)
    text->Release();
  delete Texts;
  Texts = nullptr;
}
