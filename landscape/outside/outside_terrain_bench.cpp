// One 128 x 128 block of generated heights at step 1: the block fill against GeneratedHeight
// called for the same 16,384 vertices.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "landscape/outside/outside_terrain_generator.h"

namespace {

struct Data {
  std::vector<float> grid = std::vector<float>(512 * 512);
  OutsideTerrainGenerator generator;
  Data() {
    for (int j = 0; j < 512; j++)
      for (int i = 0; i < 512; i++)
        grid[size_t(j) * 512 + i] =
            40.0f + 25.0f * std::sin(float(i) / 31.0f) + 15.0f * std::cos(float(j) / 17.0f);
    generator.Init(grid.data(), 0, 0, 512, 512, 10.0f);
  }
};

Data &Shared() {
  static Data data;
  return data;
}

constexpr int BlockX = -256, BlockZ = 640;

void BM_OutsideTerrainGenerator_FillBlock(benchmark::State &state) {
  Data &data = Shared();
  std::vector<float> out(128 * 128);
  for (auto _ : state) {
    data.generator.FillBlock(out.data(), BlockX, BlockZ, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_OutsideTerrainGenerator_FillBlock);

void BM_OutsideTerrainGenerator_HeightLoop(benchmark::State &state) {
  Data &data = Shared();
  std::vector<float> out(128 * 128);
  for (auto _ : state) {
    for (int b = 0; b < 128; b++)
      for (int a = 0; a < 128; a++)
        out[size_t(b) * 128 + a] = data.generator.GeneratedHeight(BlockX + a, BlockZ + b);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_OutsideTerrainGenerator_HeightLoop);

} // namespace
