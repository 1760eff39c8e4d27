// Copying a 32-character text: a `RefString` copy is one atomic increment, a std::string copy
// allocates (the text is beyond the small-string buffer). The single copy in a loop is the best
// case of the C heap (its per-thread cache hands the same block back every time); the batch
// keeps n copies alive at once, as a list of names does.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/ref_string.h"

namespace {

const char Text32[] = "0123456789abcdefghijklmnopqrstuv";
static_assert(sizeof(Text32) == 33);

void BM_RefString_Copy(benchmark::State &state) {
  RefString source(Text32);
  for (auto _ : state) {
    RefString copy = source;
    benchmark::DoNotOptimize(copy.GetBlock());
  }
}
BENCHMARK(BM_RefString_Copy);

void BM_StdString_Copy(benchmark::State &state) {
  std::string source(Text32);
  for (auto _ : state) {
    std::string copy = source;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StdString_Copy);

void BM_RefString_CopyBatch(benchmark::State &state) {
  std::vector<RefString> source(static_cast<size_t>(state.range(0)), RefString(Text32));
  std::vector<RefString> copies(source.size());
  for (auto _ : state) {
    for (size_t i = 0; i < source.size(); ++i)
      copies[i] = source[i];
    for (RefString &copy : copies)
      copy.Release();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefString_CopyBatch)->Range(8, 4096);

void BM_StdString_CopyBatch(benchmark::State &state) {
  std::vector<std::string> source(static_cast<size_t>(state.range(0)), std::string(Text32));
  std::vector<std::string> copies(source.size());
  for (auto _ : state) {
    for (size_t i = 0; i < source.size(); ++i)
      copies[i] = source[i];
    for (std::string &copy : copies)
      std::string().swap(copy);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdString_CopyBatch)->Range(8, 4096);

} // namespace
