// The placement records of a world: the world file's objects that have an entity type
// (`Landscape::placements`) and those whose type gives a value at their position
// (`Landscape::activePlacements`). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"

class EntityType;
class Object;

struct PlacementEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  PlacementEntry() = default;
  ~PlacementEntry();

  // Drops the reference the entry holds for the World.
  void ReleaseHeld() { held = nullptr; }

  SoftLink<Object> object;
  Ref<EntityType> type;
  Vector3 position;
  Ref<RefCount> held;
};

struct ActivePlacement {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  ActivePlacement() = default;
  ~ActivePlacement();

  SoftLink<Object> object;
  int32_t word = 0;
  Vector3 position;
  Ref<EntityType> type;
};
