// Looking entries up by name in configuration classes of 10 to 10,000 entries: the linear
// case-insensitive scan, the hash index, and a 10-deep base chain (indexed), against
// std::unordered_map with an ASCII case-folding hash on the same names and probes.
#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/config_statics.h"
#include "config/param_class.h"
#include "core/containers/core_statics.h"

namespace {

void Statics() {
  InitCoreStatics();
  InitConfigStatics();
}

std::vector<std::string> Names(int64_t count) {
  std::vector<std::string> names;
  for (int64_t i = 0; i < count; ++i)
    names.push_back("entryName_" + std::to_string(i * 7919 % 100003));
  return names;
}

// The names in another letter case, in a scattered order.
std::vector<std::string> Probes(const std::vector<std::string> &names) {
  std::vector<std::string> probes;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string probe = names[(i * 31) % names.size()];
    for (char &c : probe)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    probes.push_back(probe);
  }
  return probes;
}

void Lookups(benchmark::State &state, const ParamClass &cls,
             const std::vector<std::string> &probes) {
  size_t i = 0;
  for (auto _ : state) {
    ParamEntryRef found = cls.FindEntry(probes[i].c_str());
    benchmark::DoNotOptimize(found.GetEntry());
    if (++i == probes.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParamClass_FindEntry_Linear(benchmark::State &state) {
  Statics();
  const std::vector<std::string> names = Names(state.range(0));
  ParamClass cls("c");
  for (size_t i = 0; i < names.size(); ++i)
    cls.Add(names[i].c_str(), int32_t(i));
  Lookups(state, cls, Probes(names));
}

void BM_ParamClass_FindEntry_Indexed(benchmark::State &state) {
  Statics();
  const std::vector<std::string> names = Names(state.range(0));
  ParamClass cls("c");
  for (size_t i = 0; i < names.size(); ++i)
    cls.Add(names[i].c_str(), int32_t(i));
  cls.OptimizeFind();
  Lookups(state, cls, Probes(names));
}

// The names spread over a chain of 10 classes, each indexed; lookups start at the last one.
void BM_ParamClass_FindEntry_BaseChain(benchmark::State &state) {
  Statics();
  const std::vector<std::string> names = Names(state.range(0));
  std::vector<ParamClass *> chain;
  ParamClass root("root");
  for (int level = 0; level < 10; ++level) {
    ParamClass *cls = root.AddClass(("Level" + std::to_string(level)).c_str());
    if (!chain.empty())
      cls->SetBase(chain.back());
    chain.push_back(cls);
  }
  for (size_t i = 0; i < names.size(); ++i)
    chain[i % chain.size()]->Add(names[i].c_str(), int32_t(i));
  for (ParamClass *cls : chain)
    cls->OptimizeFind();
  Lookups(state, *chain.back(), Probes(names));
}

struct FoldedHash {
  size_t operator()(const std::string &text) const {
    uint32_t hash = 0;
    for (unsigned char c : text)
      hash = hash * 33 + uint32_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return hash;
  }
};
struct FoldedEqual {
  bool operator()(const std::string &a, const std::string &b) const {
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
  }
};

void BM_UnorderedMapFolded_Find(benchmark::State &state) {
  const std::vector<std::string> names = Names(state.range(0));
  std::unordered_map<std::string, int32_t, FoldedHash, FoldedEqual> map;
  for (size_t i = 0; i < names.size(); ++i)
    map.emplace(names[i], int32_t(i));
  const std::vector<std::string> probes = Probes(names);
  size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(probes[i]);
    benchmark::DoNotOptimize(found);
    if (++i == probes.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ParamClass_FindEntry_Linear)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK(BM_ParamClass_FindEntry_Indexed)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK(BM_ParamClass_FindEntry_BaseChain)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK(BM_UnorderedMapFolded_Find)->RangeMultiplier(10)->Range(10, 10000);

} // namespace
