#include "landscape/preload_state.h"

#include <algorithm>
#include <cmath>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"

namespace {

int32_t TickClock() { return int32_t(GlobalTickCount()); }

PreloadSimulationClock Clock = &TickClock;

// Refresh delays in milliseconds: every cell taken, more than 9 cells left, some left.
constexpr int32_t RefreshAllTaken = 5000;
constexpr int32_t RefreshManyLeft = 200;
constexpr int32_t RefreshSomeLeft = 500;

} // namespace

bool PreloadTimeIsUp(int64_t stamp, float limit) {
  return double(MonotonicMicroseconds() - stamp) >= double(limit) * 1e6;
}

PreloadSimulationClock SetPreloadSimulationClock(PreloadSimulationClock clock) {
  const PreloadSimulationClock previous = Clock;
  Clock = clock != nullptr ? clock : &TickClock;
  return previous;
}

PreloadDataStateItem::PreloadDataStateItem() : position(0, 0, 0) {}

PreloadDataStateItem::~PreloadDataStateItem() = default;

int32_t PreloadDataStateItem::BucketOf(float distance2) {
  if (!(distance2 > 1e-20f))
    return 0;
  const double k = std::nearbyint((std::log(double(distance2)) - std::log(100.0)) / std::log(2.0));
  return int32_t(std::clamp(k, 0.0, double(BucketCount - 1)));
}

void PreloadDataStateItem::FillBuckets(Landscape &landscape, const Vector3 &pos, float rad,
                                       int64_t stamp, float limit, bool refreshSoon) {
  const int32_t now = Clock();
  const float dx = pos.x - position.x, dy = pos.y - position.y, dz = pos.z - position.z;
  // Wrap-safe: the refresh time has not passed while now - refreshTime < 0.
  if (dx * dx + dy * dy + dz * dz <= 25.0f && rad <= radius + 5.0f &&
      int32_t(uint32_t(now) - uint32_t(refreshTime)) < 0)
    return;
  for (AutoArray<Pair> &bucket : buckets)
    bucket.Resize(0);
  position = pos;
  radius = rad;
  // The cells that the square around the circle touches, clamped to the land grid.
  const float grid = landscape.landGrid;
  auto cellOf = [&](float c) {
    const double cell = std::floor(double(c) / double(grid));
    return int32_t(std::clamp(cell, 0.0, double(landscape.landRangeMask)));
  };
  const int32_t x0 = cellOf(pos.x - rad), x1 = cellOf(pos.x + rad);
  const int32_t z0 = cellOf(pos.z - rad), z1 = cellOf(pos.z + rad);
  int32_t left = (x1 - x0 + 1) * (z1 - z0 + 1);
  const float radius2 = rad * rad;
  for (int32_t z = z0; z <= z1; ++z) {
    for (int32_t x = x0; x <= x1; ++x) {
      if (landscape.RequestObjectList(5000, x, z) == 0)
        continue;
      --left;
      ObjectListHandle handle = landscape.UseObjectList(x, z, 0);
      const ObjectListFull *list = handle.GetList();
      if (list == nullptr)
        continue;
      for (int32_t i = 0; i < list->Size(); ++i) {
        Object *object = list->Get(i);
        if (object == nullptr || object->GetShape() == nullptr || !object->IsStaticObject())
          continue;
        const Vector3 offset = object->GetTransform().Position() - pos;
        const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        if (d2 > radius2)
          continue;
        AutoArray<Pair> &bucket = buckets[BucketOf(d2)];
        LODShapeWithShadow *model = object->GetShape();
        EntityType *type = object->GetEntityType();
        bool present = false;
        for (const Pair &pair : bucket)
          present = present || (pair.model.GetRef() == model && pair.type.GetRef() == type);
        if (!present)
          bucket.Add(Pair{Ref<LODShapeWithShadow>(model), Ref<EntityType>(type)});
      }
      handle.Release();
      // Out of time: the rest of the row waits; the next row still starts.
      if (PreloadTimeIsUp(stamp, limit))
        break;
    }
  }
  if (left <= 0)
    refreshTime = now + RefreshAllTaken;
  else if (refreshSoon)
    refreshTime = now;
  else if (left > 9)
    refreshTime = now + RefreshManyLeft;
  else
    refreshTime = now + RefreshSomeLeft;
  for (AutoArray<Pair> &bucket : buckets)
    if (bucket.Capacity() > 32 && bucket.Capacity() > 2 * bucket.Size())
      bucket.Realloc(bucket.Size());
}
