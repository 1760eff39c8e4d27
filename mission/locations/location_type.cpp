#include "mission/locations/location_type.h"

#include <cassert>

#include "config/param_entry.h"
#include "config/param_file.h"
#include "core/containers/enum_names.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/engine.h"
#include "engine/font/font.h"
#include "engine/texture.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"

namespace {

constexpr EnumName DrawStyleNames[] = {
    {LocationDrawIcon, "Icon"},
    {LocationDrawArea, "Area"},
    {LocationDrawMount, "Mount"},
    {LocationDrawName, "Name"},
    {-1, nullptr},
};

LocationTypeBank *TheBank = nullptr;

// The entry of the key in the class; a missing key gets the configuration's "No entry" line and
// reads as empty here (null), so that no second line follows for reading the error entry.
ParamEntryRef Required(const ParamEntryRef &cls, const char *key) {
  ParamEntryRef found = cls >> key;
  if (found.IsNull() || found->IsError())
    return ParamEntryRef();
  return found;
}

RefString Text(const ParamEntryRef &entry) {
  return entry.NotNull() ? entry->GetValue() : RefString();
}
float Number(const ParamEntryRef &entry) { return entry.NotNull() ? entry->GetFloat() : 0.0f; }

} // namespace

const EnumName *GetLocationDrawStyleNames() { return DrawStyleNames; }

int32_t GetLocationDrawStyle(const char *name) { return GetEnumValue(DrawStyleNames, name); }

LocationType::LocationType(const char *typeName) : name(typeName) {
  ParamEntryRef types = GlobalConfig() >> "CfgLocationTypes";
  ParamEntryRef cls = types >> name.Data();

  drawStyle = GetLocationDrawStyle(Text(Required(cls, "drawStyle")).Data());
  RefString picture = GetPictureName(Text(Required(cls, "texture")).Data());
  texture = LoadTextureByName(picture.Data());
  ParamEntryRef colorEntry = Required(cls, "color");
  color = colorEntry.NotNull() ? GetPackedColor(*colorEntry) : 0xFFFFFFFF;
  if (drawStyle == LocationDrawArea)
    size = 1.0f;
  else
    size = Number(Required(cls, "size"));
  ParamEntryRef shadowEntry = Required(cls, "shadow");
  shadow = shadowEntry.NotNull() ? shadowEntry->GetInt() : 0;
  RefString fontName = Text(Required(cls, "font"));
  // An empty font name is the missing key's empty value: no family is looked up for it.
  if (fontName.NotNull() && GEngine != nullptr)
    font = GEngine->LoadFont(GetFontID(fontName));
  textSize = Number(Required(cls, "textSize"));
  ParamEntryRef importanceEntry = cls->FindEntry("importance");
  if (importanceEntry.NotNull())
    importance = importanceEntry->GetFloat();
}

LocationType::~LocationType() = default;

LocationTypeBank::~LocationTypeBank() = default;

LocationType *LocationTypeBank::Find(const char *typeName) const {
  for (const LLink<LocationType> &link : _types) {
    LocationType *type = link.GetLink();
    if (type != nullptr && StrICmp(type->name.Data(), typeName ? typeName : "") == 0)
      return type;
  }
  return nullptr;
}

Ref<LocationType> LocationTypeBank::New(const char *typeName) {
  Ref<LocationType> type(new LocationType(typeName));
  for (LLink<LocationType> &link : _types) {
    if (link.IsNull()) {
      link = type.GetRef();
      return type;
    }
  }
  _types.Add(LLink<LocationType>(type.GetRef()));
  return type;
}

Ref<LocationType> LocationTypeBank::FindOrCreate(const char *typeName) {
  if (LocationType *type = Find(typeName))
    return Ref<LocationType>(type);
  return New(typeName);
}

void InitLocationTypeBank() {
  if (TheBank == nullptr)
    TheBank = new LocationTypeBank();
}

void ExitLocationTypeBank() {
  delete TheBank;
  TheBank = nullptr;
}

LocationTypeBank &GetLocationTypeBank() {
  assert(TheBank != nullptr && "InitLocationTypeBank runs at start-up");
  return *TheBank;
}
