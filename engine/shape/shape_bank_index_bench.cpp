// Speed of the shape bank's index beside a standard hash map keyed by (name pointer, flags):
// 5,000 models each under two flag values, then 50,000 lookups of which one in four misses
// (a name that was never loaded, or a flag value that was not used). Both do the bank's job:
// they hold weak links, and a lookup answers only a model that is still alive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/containers/llink.h"
#include "core/containers/shared_string.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_bank_index.h"

namespace {

struct Lookup {
  RefString name;
  uint32_t flags;
};

struct Data {
  std::vector<Ref<LODShapeWithShadow>> models;
  std::vector<SharedString> names;
  std::vector<Lookup> lookups;
};

const Data &GetData() {
  static const Data *data = [] {
    InitCoreStatics();
    auto *made = new Data();
    for (int32_t i = 0; i < 6000; i++) {
      char text[64];
      std::snprintf(text, sizeof(text), "ca\\structures\\house\\house_%04d.p3d", i);
      made->names.emplace_back(text);
    }
    for (int32_t i = 0; i < 5000; i++) {
      for (uint32_t flags : {0u, 2u}) {
        Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
        model->SetName(made->names[i].GetRefString());
        model->SetBankFlags(flags);
        made->models.push_back(model);
      }
    }
    std::mt19937 random(74);
    for (int32_t i = 0; i < 50000; i++) {
      const uint32_t pick = random();
      const bool miss = pick % 4 == 0;
      const int32_t name =
          miss && pick % 8 == 0 ? 5000 + int32_t(random() % 1000) : int32_t(random() % 5000);
      const uint32_t flags = miss && pick % 8 != 0 ? 1u : (random() % 2) * 2;
      made->lookups.push_back({made->names[name].GetRefString(), flags});
    }
    return made;
  }();
  return *data;
}

void BM_ShapeBankIndex_Find(benchmark::State &state) {
  const Data &data = GetData();
  ShapeBankIndex index;
  for (const Ref<LODShapeWithShadow> &model : data.models)
    index.Add(model);
  for (auto _ : state) {
    int32_t found = 0;
    for (const Lookup &lookup : data.lookups)
      found += index.Find(lookup.name, lookup.flags).IsNone() ? 0 : 1;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(data.lookups.size()));
}
BENCHMARK(BM_ShapeBankIndex_Find);

struct Key {
  const void *name;
  uint32_t flags;
  bool operator==(const Key &other) const = default;
};
struct KeyHash {
  size_t operator()(const Key &key) const {
    return std::hash<const void *>()(key.name) ^ (size_t(key.flags) << 1);
  }
};

void BM_UnorderedMap_Find(benchmark::State &state) {
  const Data &data = GetData();
  std::unordered_map<Key, LLink<LODShapeWithShadow>, KeyHash> map;
  for (const Ref<LODShapeWithShadow> &model : data.models)
    map[Key{model->GetName().GetBlock(), model->BankFlags()}] = model.GetRef();
  for (auto _ : state) {
    int32_t found = 0;
    for (const Lookup &lookup : data.lookups) {
      auto it = map.find(Key{lookup.name.GetBlock(), lookup.flags});
      found += it != map.end() && !it->second.IsNull() ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(data.lookups.size()));
}
BENCHMARK(BM_UnorderedMap_Find);

} // namespace
