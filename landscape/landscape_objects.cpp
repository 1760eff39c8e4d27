#include "landscape/landscape.h"

#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "landscape/landscape_parts.h"

MapObjectListFull::MapObjectListFull(int32_t cellX, int32_t cellZ) : x(cellX), z(cellZ) {}
MapObjectListFull::~MapObjectListFull() = default;

PlacementEntry::~PlacementEntry() = default;
ActivePlacement::~ActivePlacement() = default;
