#include "mission/locations/location.h"

#include <cmath>

#include "config/archive/param_archive.h"
#include "engine/objects/side_names.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "script/game_state.h"

namespace {

// Every key of a location is stored from this archive version on.
constexpr int32_t FirstVersion = 1;

LocationIndex *StaticResolver = nullptr;
DynamicLocationList *DynamicResolver = nullptr;
ObjectPositionFunction ObjectPosition = nullptr;
GameState *LocationGameState = nullptr;

// Reads a key of a reference in whatever pass the caller loads it: references are plain values.
template <class Value> int32_t ReadRefKey(ParamArchive &archive, const char *name, Value &value) {
  const int32_t pass = archive.GetPass();
  archive.SetPass(1);
  const int32_t result = archive.Serialize(name, value, FirstVersion);
  archive.SetPass(pass);
  return result;
}

} // namespace

Location::Location() = default;

Location::Location(LocationType *locationType, const Vector3 &where, float sizeA, float sizeB,
                   float rotation)
    : type(locationType), position(where), a(sizeA), b(sizeB), direction(rotation),
      importance(locationType != nullptr ? locationType->importance : 0.0f) {}

Location::Location(const char *typeName, const Vector3 &where, float sizeA, float sizeB)
    : type(GetLocationTypeBank().FindOrCreate(typeName ? typeName : "")), position(where), a(sizeA),
      b(sizeB), importance(type->importance) {}

Location::~Location() = default;

Vector3 Location::GetPosition() const {
  if (RemoveSoftLinks *object = attached.GetLink()) {
    Vector3 objectPosition;
    if (ObjectPosition != nullptr && ObjectPosition(*object, objectPosition))
      return objectPosition;
  }
  return position;
}

Vector3 Location::FirstAxis() const {
  return Vector3(std::cos(direction), 0, -std::sin(direction));
}

Vector3 Location::SecondAxis() const {
  return Vector3(std::sin(direction), 0, std::cos(direction));
}

int32_t Location::Serialize(ParamArchive &archive) {
  RefString typeName = type ? type->name : RefString();
  if (int32_t error = archive.Serialize("type", typeName, FirstVersion))
    return error;
  if (!archive.IsSaving() && archive.GetPass() == 1 && typeName.NotNull())
    type = GetLocationTypeBank().FindOrCreate(typeName.Data());
  if (int32_t error = archive.Serialize("position", position, FirstVersion))
    return error;
  // Written only while the object exists; read in pass 2, a missing class detaching.
  if (int32_t error = archive.SerializeRef("attached", attached, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("a", a, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("b", b, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("angle", direction, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("rectangular", rectangular, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("importance", importance, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("text", text, FirstVersion))
    return error;
  if (archive.GetVersion() < FirstVersion) {
    if (!archive.IsSaving())
      side = SideUnknown;
  } else if (archive.IsSaving()) {
    if (side != SideUnknown)
      if (int32_t error = archive.SerializeEnum("side", side, FirstVersion, GetSideEnumNames()))
        return error;
  } else if (int32_t error =
                 archive.SerializeEnum("side", side, FirstVersion, GetSideEnumNames())) {
    if (error != ParamArchive::NoEntryCode())
      return error;
    side = SideUnknown;
    ParamArchive::CancelError();
  }
  if (int32_t error = archive.Serialize("varName", varName, FirstVersion))
    return error;
  return archive.Serialize("id", id, FirstVersion);
}

int32_t Location::SaveRef(ParamArchive &archive) {
  if (id >= 0) {
    if (int32_t error = archive.Serialize("x", position.x, FirstVersion))
      return error;
    if (int32_t error = archive.Serialize("y", position.z, FirstVersion))
      return error;
  }
  return archive.Serialize("id", id, FirstVersion);
}

Location *Location::LoadRef(ParamArchive &archive) {
  if (archive.GetVersion() < FirstVersion)
    return nullptr;
  int32_t refId = 0;
  if (ReadRefKey(archive, "id", refId) != 0)
    return nullptr;
  if (refId < 0) {
    // -1 - id without overflow: INT32_MIN gives INT32_MAX, beyond any list.
    const int32_t index = -(refId + 1);
    if (DynamicResolver == nullptr || index >= DynamicResolver->Size())
      return nullptr;
    return DynamicResolver->Get(index);
  }
  float x = 0;
  float z = 0;
  if (ReadRefKey(archive, "x", x) != 0 || ReadRefKey(archive, "y", z) != 0)
    return nullptr;
  return StaticResolver != nullptr ? StaticResolver->Find(x, z, refId) : nullptr;
}

DynamicLocation::~DynamicLocation() { _vars.GetVariables().Clear(); }

int32_t DynamicLocation::Serialize(ParamArchive &archive) {
  if (int32_t error = Location::Serialize(archive))
    return error;
  void *previous = archive.GetParams();
  if (LocationGameState != nullptr)
    archive.SetParams(LocationGameState);
  const int32_t result = _vars.Serialize(archive);
  archive.SetParams(previous);
  return result;
}

int32_t LoadLocationLink(ParamArchive &archive, LLink<Location> &link) {
  link = Location::LoadRef(archive);
  return 0;
}

LocationIndex *SetStaticLocationResolver(LocationIndex *index) {
  LocationIndex *previous = StaticResolver;
  StaticResolver = index;
  return previous;
}

DynamicLocationList *SetDynamicLocationResolver(DynamicLocationList *list) {
  DynamicLocationList *previous = DynamicResolver;
  DynamicResolver = list;
  return previous;
}

LocationIndex *GetStaticLocationResolver() { return StaticResolver; }
DynamicLocationList *GetDynamicLocationResolver() { return DynamicResolver; }

ObjectPositionFunction SetObjectPositionFunction(ObjectPositionFunction function) {
  ObjectPositionFunction previous = ObjectPosition;
  ObjectPosition = function;
  return previous;
}

GameState *SetLocationGameState(GameState *state) {
  GameState *previous = LocationGameState;
  LocationGameState = state;
  return previous;
}
