#include "landscape/vehicle_type_bank.h"

#include <cctype>
#include <cstring>

#include "core/containers/auto_array.h"
#include "engine/objects/entity_type.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape_bank.h"

namespace {

VehicleTypeBank BaseBank;
VehicleTypeBank *Installed = nullptr;

bool EqualsLower(const char *text, const char *lower) {
  for (; *text != 0 && *lower != 0; ++text, ++lower) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *lower)
      return false;
  }
  return *text == 0 && *lower == 0;
}

} // namespace

Ref<EntityType> VehicleTypeBank::FindOrCreate(const char *className) {
  (void)className;
  return nullptr;
}

Ref<EntityType> VehicleTypeBank::FindByModel(const char *modelName, uint32_t flags) {
  (void)modelName, (void)flags;
  return nullptr;
}

bool VehicleTypeBank::IsPlainModel(const char *modelName, uint32_t flags) {
  // Model names are short; a longer one is no model the bank can hold.
  char lower[1024];
  const char *name = modelName != nullptr ? modelName : "";
  int32_t n = 0;
  for (; name[n] != 0; ++n) {
    if (n == int32_t(sizeof(lower)) - 1)
      return false;
    lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
  }
  lower[n] = 0;
  const LODShapeWithShadow *shape = GetShapeBank()->FindLoaded(lower, flags);
  if (shape == nullptr)
    return false;
  const char *cls = shape->className.Data();
  return *cls == 0 || EqualsLower(cls, "treehard") || EqualsLower(cls, "treesoft") ||
         EqualsLower(cls, "bushhard") || EqualsLower(cls, "bushsoft");
}

VehicleTypeBank &GetVehicleTypeBank() { return Installed != nullptr ? *Installed : BaseBank; }

VehicleTypeBank *SetVehicleTypeBank(VehicleTypeBank *bank) {
  VehicleTypeBank *previous = Installed;
  Installed = bank;
  return previous;
}

RefString ClassNameFromModel(const char *modelName) {
  const char *name = modelName != nullptr ? modelName : "";
  if (const char *slash = std::strrchr(name, '\\'))
    name = slash + 1;
  int32_t length = 0;
  while (name[length] != 0 && name[length] != '.')
    ++length;
  AutoArray<char> text;
  text.Realloc(length + 6);
  for (const char *prefix = "Land_"; *prefix != 0; ++prefix)
    text.Add(*prefix);
  for (int32_t i = 0; i < length; ++i)
    text.Add(name[i] == ' ' ? '_' : name[i]);
  return RefString(text.Data(), text.Size());
}
