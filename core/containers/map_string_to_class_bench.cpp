// Adding and finding text keys: `MapStringToClass` (at most 16 items per bucket on average
// before it grows) against std::unordered_map<std::string, int>, at 10^5 keys.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"

namespace {

struct Entry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  int32_t value = 0;
  const char *GetKey() const { return name.Data(); }
};
using Map = MapStringToClass<Entry, AutoArray<Entry>, MapClassTraitsExact<Entry>>;

std::vector<std::string> Keys(int64_t count) {
  std::vector<std::string> keys;
  for (int64_t i = 0; i < count; ++i)
    keys.push_back("CfgVehicles/entry_" + std::to_string(i * 7919));
  return keys;
}

void BM_MapStringToClass_Add(benchmark::State &state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  std::vector<Entry> entries;
  for (size_t i = 0; i < keys.size(); ++i)
    entries.push_back(Entry{RefString(keys[i].c_str()), int32_t(i)});
  for (auto _ : state) {
    Map map;
    for (const Entry &entry : entries)
      map.Add(entry);
    benchmark::DoNotOptimize(map.ItemCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapStringToClass_Add)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMap_Add(benchmark::State &state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    int value = 0;
    for (const std::string &key : keys)
      map[key] = value++;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdUnorderedMap_Add)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_MapStringToClass_Get(benchmark::State &state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  Map map;
  for (size_t i = 0; i < keys.size(); ++i)
    map.Add(Entry{RefString(keys[i].c_str()), int32_t(i)});
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &key : keys)
      sum += map.Get(key.c_str()).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapStringToClass_Get)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMap_Get(benchmark::State &state) {
  const std::vector<std::string> keys = Keys(state.range(0));
  std::unordered_map<std::string, int> map;
  for (size_t i = 0; i < keys.size(); ++i)
    map[keys[i]] = int(i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &key : keys)
      sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdUnorderedMap_Get)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
