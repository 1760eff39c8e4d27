// The nearest-location question as the radio and the map ask it (per unit and per frame): 20,000
// locations over 20 km, a squared limit of 500^2, random points; the index against a scan of
// every location.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_index.h"

namespace {

constexpr int32_t LocationCount = 20000;
constexpr float WorldSize = 20000.0f;
constexpr float Limit2 = 500.0f * 500.0f;
constexpr int32_t PointCount = 4096;

struct World {
  LocationIndex index;
  std::vector<Ref<Location>> locations;
  std::vector<Vector3> points;
};

World &TheWorld() {
  static World *world = nullptr;
  if (world == nullptr) {
    InitCoreStatics();
    world = new World();
    std::mt19937 random(91);
    std::uniform_real_distribution<float> coordinate(0.0f, WorldSize);
    for (int32_t i = 0; i < LocationCount; ++i) {
      Ref<Location> location(new Location(static_cast<LocationType *>(nullptr),
                                          Vector3(coordinate(random), 0, coordinate(random)), 0,
                                          0));
      world->index.Add(location);
      world->locations.push_back(location);
    }
    for (int32_t i = 0; i < PointCount; ++i)
      world->points.emplace_back(coordinate(random), 0, coordinate(random));
  }
  return *world;
}

// The same question by scanning every location: the nearest below the limit, the first of
// equal distances.
Location *LinearNearest(const std::vector<Ref<Location>> &locations, const Vector3 &point,
                        float limit2) {
  Location *best = nullptr;
  float bestDistance = limit2;
  for (const Ref<Location> &location : locations) {
    const float dx = location->position.x - point.x;
    const float dz = location->position.z - point.z;
    const float distance = dx * dx + dz * dz;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = location.GetRef();
    }
  }
  return best;
}

void BM_LocationIndex_FindNearest(benchmark::State &state) {
  World &world = TheWorld();
  int32_t next = 0;
  for (auto _ : state) {
    const Vector3 &point = world.points[size_t(next)];
    next = (next + 1) % PointCount;
    benchmark::DoNotOptimize(world.index.FindNearest(point, nullptr, Limit2));
  }
}
BENCHMARK(BM_LocationIndex_FindNearest);

void BM_LocationLinearNearest(benchmark::State &state) {
  World &world = TheWorld();
  int32_t next = 0;
  for (auto _ : state) {
    const Vector3 &point = world.points[size_t(next)];
    next = (next + 1) % PointCount;
    benchmark::DoNotOptimize(LinearNearest(world.locations, point, Limit2));
  }
}
BENCHMARK(BM_LocationLinearNearest);

} // namespace
