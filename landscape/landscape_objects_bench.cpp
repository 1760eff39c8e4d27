// The objects within 100 m of a point, collected by walking the lists of the land squares the
// circle meets, against the same question answered by scanning every object: 100,000 objects on
// 256 x 256 squares of 50 m, one query per iteration at a point cycling through 4,096 random
// points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/objects/object.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"

namespace {

constexpr int32_t Squares = 256;
constexpr float Grid = 50.0f;
constexpr int32_t ObjectCount = 100000;
constexpr float Radius = 100.0f;
constexpr int32_t PointCount = 4096;

struct World {
  std::unique_ptr<Landscape> land;
  std::vector<Ref<Object>> objects;
  std::vector<Vector3> points;
};

const World &TheWorld() {
  static std::unique_ptr<World> world;
  if (world)
    return *world;
  world = std::make_unique<World>();
  world->land = std::make_unique<Landscape>();
  Landscape &land = *world->land;
  land.SetDimensions(Squares, Squares, Squares, Squares, Grid);
  GLandscape = &land;
  std::mt19937 rng{3094};
  std::uniform_real_distribution<float> coordinate(0.0f, Squares * Grid);
  for (int32_t i = 0; i < ObjectCount; ++i) {
    Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{i, ObjectId(i + 1)});
    object->SetStaticObject(false);
    object->SetPosition(Vector3(coordinate(rng), 0, coordinate(rng)));
    land.AddObjectAtPosition(object, nullptr, nullptr, true);
    world->objects.push_back(object);
  }
  for (int32_t i = 0; i < PointCount; ++i)
    world->points.emplace_back(coordinate(rng), 0, coordinate(rng));
  GLandscape = nullptr;
  return *world;
}

bool Within(const Vector3 &p, const Vector3 &centre) {
  const float dx = p.x - centre.x, dz = p.z - centre.z;
  return dx * dx + dz * dz <= Radius * Radius;
}

void BM_Landscape_ObjectsInRadius(benchmark::State &state) {
  const World &world = TheWorld();
  const Landscape &land = *world.land;
  std::vector<Object *> found;
  found.reserve(1024);
  int32_t k = 0;
  for (auto _ : state) {
    const Vector3 &centre = world.points[size_t(k++ & (PointCount - 1))];
    found.clear();
    const int32_t x0 = std::max(int32_t((centre.x - Radius) * land.invLandGrid), 0);
    const int32_t x1 =
        std::min(int32_t((centre.x + Radius) * land.invLandGrid), land.landRangeMask);
    const int32_t z0 = std::max(int32_t((centre.z - Radius) * land.invLandGrid), 0);
    const int32_t z1 =
        std::min(int32_t((centre.z + Radius) * land.invLandGrid), land.landRangeMask);
    for (int32_t z = z0; z <= z1; ++z) {
      for (int32_t x = x0; x <= x1; ++x) {
        const ObjectListFull *list = land.objectGrid.Get(x, z);
        if (list == nullptr)
          continue;
        for (int32_t i = 0; i < list->Size(); ++i) {
          Object *object = list->Get(i);
          if (Within(object->GetPosition(), centre))
            found.push_back(object);
        }
      }
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["found"] = double(found.size());
}
BENCHMARK(BM_Landscape_ObjectsInRadius);

void BM_AllObjectsScan(benchmark::State &state) {
  const World &world = TheWorld();
  std::vector<Object *> found;
  found.reserve(1024);
  int32_t k = 0;
  for (auto _ : state) {
    const Vector3 &centre = world.points[size_t(k++ & (PointCount - 1))];
    found.clear();
    for (const Ref<Object> &object : world.objects) {
      if (Within(object->GetPosition(), centre))
        found.push_back(object);
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["found"] = double(found.size());
}
BENCHMARK(BM_AllObjectsScan);

} // namespace
