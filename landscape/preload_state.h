// The work of one preload request around a position: the models seen around it, sorted into
// buckets by squared distance, and the context the cell-by-cell preload walks with. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/vector3.h"

class EntityType;
class Landscape;
class LODShapeWithShadow;
class Object;

// Whether `limit` seconds have passed since `stamp` (microseconds of the monotonic clock).
bool PreloadTimeIsUp(int64_t stamp, float limit);
// The clock of the refresh times: milliseconds of the global simulation time. Installed by the
// World; without one the program's tick count. Answers the previous clock.
using PreloadSimulationClock = int32_t (*)();
PreloadSimulationClock SetPreloadSimulationClock(PreloadSimulationClock clock);

// What `Landscape::PreloadCell` walks with, made by the preload around a position.
struct PreloadContext {
  Vector3 position;
  float radius = 0;
  // The distance used for the level of detail: d x scale + offset.
  float distanceScale = 1, distanceOffset = 0;
  bool allReady = true;
  int32_t notReadyAllowance = 10;
  // Cells that needed work.
  int32_t cellsWithWork = 0;
  int64_t stamp = 0;
  float timeLimit = 0;
  // Squared distance below which the terrain layers' textures are preloaded (the World's
  // terrain texture distance).
  float textureDistance2 = 0;
};

class PreloadDataStateItem : public RefCount {
public:
  static constexpr int32_t BucketCount = 20;

  struct Pair {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    Ref<LODShapeWithShadow> model;
    Ref<EntityType> type;
  };

  PreloadDataStateItem();
  ~PreloadDataStateItem() override;
  PreloadDataStateItem(const PreloadDataStateItem &) = delete;
  PreloadDataStateItem &operator=(const PreloadDataStateItem &) = delete;

  // The bucket of a squared distance: the nearest integer to (ln d2 - ln 100) / ln 2, clamped to
  // 0 ... 19 (0 for d2 <= 1e-20).
  static int32_t BucketOf(float distance2);
  // Fills the buckets from the cells around the position (at most within `limit` seconds since
  // `stamp`), unless the item already covers the position and radius and is not due.
  void FillBuckets(Landscape &landscape, const Vector3 &pos, float rad, int64_t stamp, float limit,
                   bool refreshSoon);

  Vector3 position;
  float radius = 0;
  // Milliseconds of the global simulation time when the buckets are due again.
  int32_t refreshTime = 0;
  AutoArray<Pair> buckets[BucketCount];
};
