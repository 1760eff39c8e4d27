// The query result buffer against a plain heap array of the same records: one query's worth of
// results (100 contacts) added and dropped.
#include <benchmark/benchmark.h>

#include "core/containers/auto_array.h"
#include "core/memory/scratch_stack.h"
#include "engine/objects/collision.h"

namespace {

constexpr int32_t Contacts = 100;

void Fill(CollisionEntry &entry, int32_t i) {
  entry.pos = Vector3(float(i), 0, 1);
  entry.under = 0.5f;
  entry.component = i;
}

void BM_CollisionBuffer_Scoped(benchmark::State &state) {
  InitScratchStack();
  for (auto _ : state) {
    CollisionBuffer buffer;
    buffer.Init();
    for (int32_t i = 0; i < Contacts; ++i)
      Fill(buffer[buffer.Add()], i);
    benchmark::DoNotOptimize(buffer.Data());
    buffer.Release();
  }
  state.SetItemsProcessed(state.iterations() * Contacts);
}
BENCHMARK(BM_CollisionBuffer_Scoped);

void BM_CollisionEntryAutoArray(benchmark::State &state) {
  for (auto _ : state) {
    AutoArray<CollisionEntry> array;
    for (int32_t i = 0; i < Contacts; ++i)
      Fill(array[array.Add(CollisionEntry())], i);
    benchmark::DoNotOptimize(array.Data());
    array.Clear();
  }
  state.SetItemsProcessed(state.iterations() * Contacts);
}
BENCHMARK(BM_CollisionEntryAutoArray);

} // namespace
