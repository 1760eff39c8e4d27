// The periodic memory check while its countdown runs (most of its calls), and one heap
// measurement (mallinfo2) on a fragmented 1 GiB heap, which is why the check measures rarely.
#include <malloc.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/memory/free_on_demand.h"

namespace {

void BM_FreeOnDemand_LowLevelCountdown(benchmark::State &state) {
  const int32_t saved = MemoryCheckCountdown;
  MemoryCheckCountdown = INT32_MAX;
  for (auto _ : state) {
    FreeOnDemandLowLevel(0, 0, false);
    benchmark::ClobberMemory();
  }
  MemoryCheckCountdown = saved;
}
BENCHMARK(BM_FreeOnDemand_LowLevelCountdown);

// The reference: a bare decrement of a global and the same two comparisons.
int32_t GCountdown = INT32_MAX;
int64_t GLimit = 1 << 30;
void BM_Reference_DecrementAndCompare(benchmark::State &state) {
  for (auto _ : state) {
    int64_t heap = 0;
    if (GCountdown == 0)
      heap = 1;
    --GCountdown;
    if (heap - GLimit > 0 || GCountdown < 0)
      GCountdown = 15;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Reference_DecrementAndCompare);

// 1 GiB of blocks of 1 to 8 KiB, every second one freed again.
void BM_Mallinfo2_FragmentedHeap(benchmark::State &state) {
  std::vector<void *> blocks;
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> size(1024, 8192);
  size_t total = 0;
  while (total < (size_t(1) << 30)) {
    const size_t bytes = size(random);
    void *block = malloc(bytes);
    static_cast<char *>(block)[0] = 1;
    blocks.push_back(block);
    total += bytes;
  }
  for (size_t i = 0; i < blocks.size(); i += 2) {
    free(blocks[i]);
    blocks[i] = nullptr;
  }
  for (auto _ : state) {
    struct mallinfo2 info = mallinfo2();
    benchmark::DoNotOptimize(info.arena + info.hblkhd);
  }
  state.counters["blocks"] = double(blocks.size());
  for (void *block : blocks)
    free(block);
}
BENCHMARK(BM_Mallinfo2_FragmentedHeap)->Unit(benchmark::kMicrosecond);

} // namespace
