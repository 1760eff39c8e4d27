// Lookup of static objects by id against a scan of every object, and static ids handed out in
// one crowded square against the rescanning loop that restarts after every collision.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/containers/auto_array.h"
#include "core/containers/object_id.h"
#include "engine/objects/object.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"

namespace {

constexpr int32_t Squares = 256;
constexpr int32_t ObjectCount = 100000;
constexpr int32_t QueryCount = 4096;

// 100,000 static objects in random squares of a 256 x 256 grid, and random ids among them.
struct IdWorld {
  IdWorld() {
    landscape.SetDimensions(Squares, Squares, Squares, Squares, 50.0f);
    std::mt19937 rng{94110u};
    std::uniform_int_distribution<int32_t> square(0, Squares - 1);
    std::uniform_int_distribution<int32_t> wanted(0, 2047);
    for (int32_t i = 0; i < ObjectCount; ++i) {
      const int32_t x = square(rng), z = square(rng);
      const ObjectId id = landscape.NewStaticObjectId(wanted(rng), x, z);
      Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{i, id});
      object->SetObjectType(TypePrimary);
      landscape.AddObjectToSquare(object, x, z, true);
      all.Add(object);
    }
    std::uniform_int_distribution<int32_t> pick(0, ObjectCount - 1);
    for (int32_t i = 0; i < QueryCount; ++i)
      queries.Add(all[pick(rng)]->GetStoredObjectId());
  }

  Landscape landscape;
  AutoArray<Object *> all;
  AutoArray<ObjectId> queries;
};

IdWorld &World() {
  static IdWorld *world = new IdWorld;
  return *world;
}

void BM_Landscape_GetObject(benchmark::State &state) {
  IdWorld &world = World();
  int32_t i = 0;
  for (auto _ : state) {
    const ObjectId id = world.queries[i++ & (QueryCount - 1)];
    Object *object = world.landscape.GetObject(id);
    benchmark::DoNotOptimize(object);
    world.landscape.UnlockObjectList(id.GetCellX(), id.GetCellZ());
  }
}
BENCHMARK(BM_Landscape_GetObject);

void BM_LinearIdScan(benchmark::State &state) {
  IdWorld &world = World();
  int32_t i = 0;
  for (auto _ : state) {
    const ObjectId id = world.queries[i++ & (QueryCount - 1)];
    Object *found = nullptr;
    for (int32_t k = 0; k < world.all.Size(); ++k)
      if (world.all[k]->GetStoredObjectId() == id) {
        found = world.all[k];
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LinearIdScan);

// The rescanning loop: the wanted index, then steps of 211, the list scanned again from its
// first object after every collision.
ObjectId RescanIds(const ObjectListFull *list, int32_t wanted, int32_t x, int32_t z) {
  int32_t i = wanted & 2047;
  int32_t budget = 2046;
  bool collided = true;
  while (collided) {
    collided = false;
    for (int32_t k = 0; k < list->_objects.Size(); ++k) {
      const int32_t id = list->_objects[k]->GetStoredObjectId().Encode();
      if (id < 0 && (id & 2047) == i) {
        if (--budget < 0)
          return ObjectId();
        i = (i + 211) & 2047;
        collided = true;
        break;
      }
    }
  }
  return ObjectId::Static(x, z, i);
}

// n objects asking for index 5 placed one after another into square (3, 7).
template <bool Rescan> void FillSquare(benchmark::State &state) {
  const auto n = int32_t(state.range(0));
  Landscape landscape;
  AutoArray<Ref<Object>> objects;
  for (int32_t k = 0; k < n; ++k) {
    Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{k, ObjectId()});
    object->SetObjectType(TypePrimary);
    objects.Add(object);
  }
  for (auto _ : state) {
    // A fresh empty square; making it and dropping the last one is not what is measured.
    state.PauseTiming();
    ObjectListFull *list = new ObjectListFull(3, 7);
    landscape.objectGrid.Set(3, 7, list);
    ObjectListFull *square = landscape.objectGrid.Get(3, 7);
    state.ResumeTiming();
    for (int32_t k = 0; k < n; ++k) {
      const ObjectId id =
          Rescan ? RescanIds(square, 5, 3, 7) : landscape.NewStaticObjectId(5, 3, 7);
      objects[k]->SetObjectId(id);
      square->_objects.Add(objects[k]);
    }
    benchmark::DoNotOptimize(square->_objects.Data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Landscape_FillSquareSameIndex(benchmark::State &state) { FillSquare<false>(state); }
BENCHMARK(BM_Landscape_FillSquareSameIndex)->Arg(500);

void BM_PartRescanIds(benchmark::State &state) { FillSquare<true>(state); }
BENCHMARK(BM_PartRescanIds)->Arg(500);

} // namespace
