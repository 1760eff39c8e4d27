// The scene's light lists: a list of counted lights that sorts and compares by its lights'
// addresses, the per-cell list of the light grid, the grid's rectangle of cells, and the rays that
// objects (soldiers' weapon lights) attach to themselves. Plain data of the scene; main thread
// only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/vector3.h"
#include "engine/light/light.h"

class Object;

// Lights under which something is drawn, each held by a reference.
class LightList : public AutoArray<Ref<Light>> {
public:
  // By count first (a.count - b.count), then by the first differing light's address (1 when a's
  // is greater, -1 when smaller); 0 for equal lists.
  static int32_t Compare(const LightList &a, const LightList &b);
  // The same lights in the same order.
  static bool Equals(const LightList &a, const LightList &b);
};

// The light list of one grid cell, shared by count.
class GridItemLightList : public LightList, public RefCount {};

// The cells of the light grid (50 m each) that have lists, inclusive bounds in cell numbers.
struct LightGridRect {
  int32_t minX = 0;
  int32_t minZ = 0;
  int32_t maxX = -1;
  int32_t maxZ = -1;
};

// A ray an object shows (one per object); the ray drawing fills the fields after the first three.
struct ObjectRay {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  // The key; the object removes its ray before it goes.
  Object *object = nullptr;
  // Unit direction.
  Vector3 direction;
  Vector3 position;
  // Drawing: the ray's visible length and intensity of the last frame.
  float length = 0;
  float intensity = 0;
};

// The edges of the light grid's cells in metres.
inline constexpr float LightGridCellSize = 50.0f;
