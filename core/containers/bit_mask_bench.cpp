// Walking the set bits of a sparse 10^6-bit window with `BitMask::NextSet` (plain, and keeping a
// cursor between steps), against a scan of 64-bit words with count-trailing-zeros. The argument
// is the mean distance between set bits.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "core/containers/bit_mask.h"

namespace {

constexpr int32_t WindowBits = 1'000'000;

std::vector<int32_t> SparseIndexes(int32_t spacing) {
  std::mt19937 random{uint32_t(spacing)};
  std::uniform_int_distribution<int32_t> gap(1, 2 * spacing - 1);
  std::vector<int32_t> indexes;
  for (int32_t i = gap(random); i < WindowBits; i += gap(random))
    indexes.push_back(i);
  return indexes;
}

// The window [0, WindowBits) with the indexes set.
void FillMask(BitMask &mask, const std::vector<int32_t> &indexes) {
  mask.SetBit(0);
  mask.SetBit(WindowBits - 1);
  mask.ResetBit(0);
  mask.ResetBit(WindowBits - 1);
  for (int32_t i : indexes)
    mask.SetBit(i);
}

void BM_BitMask_NextSet(benchmark::State &state) {
  const std::vector<int32_t> indexes = SparseIndexes(int32_t(state.range(0)));
  BitMask mask;
  FillMask(mask, indexes);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t i = mask.FirstSet(); i != BitMask::None; i = mask.NextSet(i))
      sum += i;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(indexes.size()));
}

// The same walk keeping a cursor between steps.
void BM_BitMask_NextSetWithCursor(benchmark::State &state) {
  const std::vector<int32_t> indexes = SparseIndexes(int32_t(state.range(0)));
  BitMask mask;
  FillMask(mask, indexes);
  for (auto _ : state) {
    int64_t sum = 0;
    BitMask::Cursor cursor;
    for (int32_t i = mask.FirstSet(); i != BitMask::None; i = mask.NextSet(i, cursor))
      sum += i;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(indexes.size()));
}

void BM_BitMask_NextSetVectorCtzReference(benchmark::State &state) {
  const std::vector<int32_t> indexes = SparseIndexes(int32_t(state.range(0)));
  std::vector<uint64_t> words((WindowBits + 63) / 64);
  for (int32_t i : indexes)
    words[size_t(i) / 64] |= uint64_t(1) << (i % 64);
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t k = 0; k < words.size(); ++k)
      for (uint64_t w = words[k]; w != 0; w &= w - 1)
        sum += int64_t(k * 64) + std::countr_zero(w);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(indexes.size()));
}

} // namespace

BENCHMARK(BM_BitMask_NextSet)->Arg(64)->Arg(4096);
BENCHMARK(BM_BitMask_NextSetWithCursor)->Arg(64)->Arg(4096);
BENCHMARK(BM_BitMask_NextSetVectorCtzReference)->Arg(64)->Arg(4096);
