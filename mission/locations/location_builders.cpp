#include "mission/locations/location_builders.h"

#include <cmath>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_type.h"

namespace {

constexpr float DegreesToRadians = 3.14159265358979f / 180.0f;

// An optional key: null when the class (or its bases) lacks it, without a report.
ParamEntryRef Optional(const ParamEntry &cls, const char *key) { return cls.FindEntry(key); }

// A key the configuration reports when missing; null then.
ParamEntryRef Required(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = cls >> key;
  if (found.IsNull() || found->IsError())
    return ParamEntryRef();
  return found;
}

float OptionalNumber(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = Optional(cls, key);
  return found.NotNull() ? found->GetFloat() : 0.0f;
}

// The texts of an array entry, in order; nothing for an entry that is not an array.
void ReadTexts(const ParamEntryRef &entry, AutoArray<RefString> &texts) {
  texts.Clear();
  if (entry.IsNull() || !entry->IsArray())
    return;
  const int32_t size = entry->GetSize();
  texts.Resize(size);
  for (int32_t i = 0; i < size; ++i)
    texts[i] = (*entry)[i].GetValue();
}

} // namespace

Ref<Location> MakeNamedLocation(const ParamEntry &entry, int32_t j, int32_t count) {
  if (!entry.IsClass())
    return Ref<Location>();
  Vector3 position(0, 0, 0);
  ParamEntryRef positionEntry = Required(entry, "position");
  if (positionEntry.NotNull() && positionEntry->IsArray()) {
    const int32_t size = positionEntry->GetSize();
    if (size > 0)
      position.x = (*positionEntry)[0].GetFloat();
    if (size > 1)
      position.z = (*positionEntry)[1].GetFloat();
  }
  ParamEntryRef nameEntry = Required(entry, "name");
  RefString text = nameEntry.NotNull() ? nameEntry->GetValue() : RefString();
  ParamEntryRef typeEntry = Optional(entry, "type");
  RefString typeName = typeEntry.NotNull() ? typeEntry->GetValue() : RefString("Name");
  Ref<LocationType> type = GetLocationTypeBank().FindOrCreate(typeName.Data());
  const float a = OptionalNumber(entry, "radiusA");
  const float b = OptionalNumber(entry, "radiusB");
  // Whole turns away, negative angles included: -90 becomes 270 degrees.
  const float turns = OptionalNumber(entry, "angle") / 360.0f;
  const float direction = (turns - std::floor(turns)) * 360.0f * DegreesToRadians;

  Ref<Location> location(new Location(type, position, a, b, direction));
  location->text = text;
  ReadTexts(Optional(entry, "speech"), location->speech);
  ParamEntryRef variants = Optional(entry, "SpeechVariants");
  if (variants.NotNull() && variants->IsClass()) {
    const int32_t variantCount = variants->GetEntryCount();
    for (int32_t i = 0; i < variantCount; ++i) {
      ParamEntryRef variant = variants->GetEntry(i);
      if (variant.IsNull() || !variant->IsClass())
        continue;
      const char *name = variant->GetName().Data();
      bool present = false;
      for (const SpeechVariant &known : location->speechVariants)
        present = present || StrICmp(known.name.Data(), name) == 0;
      if (present)
        continue;
      SpeechVariant &added = location->speechVariants[location->speechVariants.Append()];
      added.name = RefString(name);
      ReadTexts(variant->FindEntry("speech"), added.speech);
    }
  }
  location->speechVariants.Realloc(location->speechVariants.Size());
  const float typeImportance = type ? type->importance : 0.0f;
  location->importance = typeImportance + (count > 0 ? float(count - j) / float(count) : 0.0f);
  return location;
}

Ref<Location> MakeMountLocation(const Vector3 &point) {
  Ref<LocationType> type = GetLocationTypeBank().FindOrCreate("Mount");
  Ref<Location> location(new Location(type, point, 0, 0));
  location->importance = point.y;
  return location;
}
