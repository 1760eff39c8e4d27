// Random cell reads of a 1024 x 1024 pair grid (64 x 64 blocks of one value over about 30% of
// it, the default elsewhere) against a flat array of the same cells, same cell sequence.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "landscape/grid/quad_tree_grid.h"

namespace {

constexpr int32_t Side = 1024;
constexpr int32_t Block = 64;

struct Data {
  QuadTreeGrid<uint16_t, QuadPacking::Pair> grid{Side, Side, 0};
  std::vector<uint16_t> flat = std::vector<uint16_t>(size_t(Side) * Side, 0);
  std::vector<uint32_t> cells; // x | z << 16

  Data() {
    std::mt19937 rng(42);
    const int32_t blocks = Side / Block;
    for (int32_t bz = 0; bz < blocks; bz++)
      for (int32_t bx = 0; bx < blocks; bx++) {
        if (rng() % 10 >= 3)
          continue;
        const auto value = static_cast<uint16_t>(1 + rng() % 200);
        for (int32_t z = bz * Block; z < (bz + 1) * Block; z++)
          for (int32_t x = bx * Block; x < (bx + 1) * Block; x++) {
            grid.Set(x, z, value);
            flat[size_t(x) + size_t(z) * Side] = value;
          }
      }
    cells.resize(1 << 16);
    for (uint32_t &c : cells)
      c = (rng() % Side) | (rng() % Side) << 16;
  }
};

const Data &Shared() {
  static const Data data;
  return data;
}

void BM_QuadTreeGrid_Get(benchmark::State &state) {
  const Data &data = Shared();
  size_t i = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    const uint32_t c = data.cells[i++ & 0xFFFF];
    sum += data.grid.Get(int32_t(c & 0xFFFF), int32_t(c >> 16));
  }
  benchmark::DoNotOptimize(sum);
  state.counters["bytes"] = double(data.grid.MemoryUsed());
}
BENCHMARK(BM_QuadTreeGrid_Get);

void BM_FlatArray_Get(benchmark::State &state) {
  const Data &data = Shared();
  size_t i = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    const uint32_t c = data.cells[i++ & 0xFFFF];
    sum += data.flat[size_t(c & 0xFFFF) + size_t(c >> 16) * Side];
  }
  benchmark::DoNotOptimize(sum);
  state.counters["bytes"] = double(data.flat.size() * sizeof(uint16_t));
}
BENCHMARK(BM_FlatArray_Get);

} // namespace
