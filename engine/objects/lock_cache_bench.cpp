// Reading lock counters of random fine cells of a 256-square landscape holding 50 fields: the
// lock cache against a hash map from square to field followed by the same byte read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/objects/lock_cache.h"

namespace {

constexpr int32_t Squares = 256;
constexpr int32_t Fields = 50;
constexpr int32_t Probes = 4096;

struct Setup {
  Ref<LockCache> cache = LockCache::Create(Squares);
  std::vector<Ref<LockField>> fields;
  std::vector<uint32_t> cells; // x | z << 16
  std::unordered_map<uint32_t, const LockField *> map;

  Setup() {
    std::mt19937 random(7);
    while (int32_t(fields.size()) < Fields) {
      const int32_t x = int32_t(random() % Squares), z = int32_t(random() % Squares);
      if (cache->GetField(x, z, false).NotNull())
        continue;
      Ref<LockField> field = cache->GetField(x, z, true);
      for (int32_t i = 0; i < 64; ++i)
        field->ChangeLock(int32_t(random() % 32), int32_t(random() % 32), (i & 1) != 0, true);
      map[uint32_t(z * Squares + x)] = field;
      fields.push_back(field);
    }
    // Half the probes fall into squares with fields, as a planner near locked units reads them.
    for (int32_t i = 0; i < Probes; ++i) {
      uint32_t x = random() % (Squares * 32), z = random() % (Squares * 32);
      if (i & 1) {
        const LockField &field = *fields[random() % Fields];
        x = uint32_t(field.X() * 32) + (x & 31);
        z = uint32_t(field.Z() * 32) + (z & 31);
      }
      cells.push_back(x | z << 16);
    }
  }
};

void BM_LockCache_GetLock(benchmark::State &state) {
  Setup setup;
  const LockCache &cache = *setup.cache;
  int32_t sum = 0;
  for (auto _ : state) {
    for (uint32_t cell : setup.cells)
      sum += cache.GetLock(int32_t(cell & 0xFFFF), int32_t(cell >> 16), false);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Probes);
}
BENCHMARK(BM_LockCache_GetLock);

void BM_LockFieldHashMap_GetLock(benchmark::State &state) {
  Setup setup;
  const std::unordered_map<uint32_t, const LockField *> &map = setup.map;
  int32_t sum = 0;
  for (auto _ : state) {
    for (uint32_t cell : setup.cells) {
      const int32_t x = int32_t(cell & 0xFFFF), z = int32_t(cell >> 16);
      const auto found = map.find(uint32_t((z >> 5) * Squares + (x >> 5)));
      sum += found != map.end() ? found->second->GetLock(x & 31, z & 31, false) : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Probes);
}
BENCHMARK(BM_LockFieldHashMap_GetLock);

} // namespace
