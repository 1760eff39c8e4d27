#include "landscape/landscape.h"

#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "landscape/landscape_parts.h"

// The object-list caches and the object index are not built yet: nothing is made or released
// beyond the references themselves.

void Landscape::CreateCaches() {}

void Landscape::ReleaseCaches() {
  lockCache = nullptr;
  objectListCache = nullptr;
  mapObjectListCache = nullptr;
}

void Landscape::ResetObjectListCaches() {}

void Landscape::InitObjectRectIndex() {}

ObjectListFull::ObjectListFull(int32_t cellX, int32_t cellZ) : x(cellX), z(cellZ) {}
ObjectListFull::~ObjectListFull() = default;

MapObjectListFull::MapObjectListFull(int32_t cellX, int32_t cellZ) : x(cellX), z(cellZ) {}
MapObjectListFull::~MapObjectListFull() = default;

PlacementEntry::~PlacementEntry() = default;
ActivePlacement::~ActivePlacement() = default;
