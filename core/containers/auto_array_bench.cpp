// Appending 32-bit numbers and sorting them: `AutoArray::Add` against std::vector::push_back
// and `QSort` against std::sort, each reference measured in the same binary.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/auto_array.h"
#include "core/containers/qsort.h"

namespace {

void BM_AutoArray_Add(benchmark::State &state) {
  const int32_t count = int32_t(state.range(0));
  for (auto _ : state) {
    AutoArray<int32_t> array;
    for (int32_t i = 0; i < count; ++i)
      array.Add(i);
    benchmark::DoNotOptimize(array.Data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AutoArray_Add)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_StdVector_PushBack(benchmark::State &state) {
  const int32_t count = int32_t(state.range(0));
  for (auto _ : state) {
    std::vector<int32_t> vector;
    for (int32_t i = 0; i < count; ++i)
      vector.push_back(i);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdVector_PushBack)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

std::vector<int32_t> RandomInts(int64_t count) {
  std::mt19937 random(12345);
  std::vector<int32_t> items(size_t(count), 0);
  for (int32_t &v : items)
    v = int32_t(random());
  return items;
}

void BM_QSort_Ints(benchmark::State &state) {
  const std::vector<int32_t> source = RandomInts(state.range(0));
  std::vector<int32_t> items;
  for (auto _ : state) {
    state.PauseTiming();
    items = source;
    state.ResumeTiming();
    QSort(items.data(), int32_t(items.size()), [](const int32_t *a, const int32_t *b) {
      return *a < *b ? -1 : *a > *b ? 1 : 0;
    });
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_QSort_Ints)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_StdSort_Ints(benchmark::State &state) {
  const std::vector<int32_t> source = RandomInts(state.range(0));
  std::vector<int32_t> items;
  for (auto _ : state) {
    state.PauseTiming();
    items = source;
    state.ResumeTiming();
    std::sort(items.begin(), items.end());
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_StdSort_Ints)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
