// Speed of the material bank's lookup by key beside a standard hash map from name to material
// over the same names: 2,000 materials named like model material paths, 10,000 lookups per
// iteration, half of them hits and half misses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/material/material_bank.h"
#include "settings/global_config.h"

namespace {

constexpr int MaterialCount = 2000;
constexpr int LookupCount = 10000;

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

struct Data {
  std::vector<Ref<TexMaterial>> materials;
  std::vector<TexMaterialKey> keys;
  std::vector<std::string> names;
  std::unordered_map<std::string, TexMaterial *> reference;
};

std::string ModelMaterialName(int model, int part) {
  char name[128];
  std::snprintf(name, sizeof(name), "ca\\structures\\house_%03d\\data\\wall_%02d_%d.rvmat", model,
                part % 17, part);
  return name;
}

Data &Shared() {
  static Data *data = [] {
    InitCoreStatics();
    InitConfigStatics();
    SetFrameFunctionsForTesting(&Quiet);
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitMaterials();
    auto *d = new Data;
    for (int i = 0; i < MaterialCount; ++i) {
      const std::string name = ModelMaterialName(i / 8, i);
      Ref<TexMaterial> m =
          GetMaterialBank()->New(TexMaterialKey(SharedString(name.c_str()), nullptr));
      d->reference.emplace(name, m.GetRef());
      d->materials.push_back(m);
    }
    std::mt19937 random(71);
    for (int i = 0; i < LookupCount; ++i) {
      const int index = int(random() % MaterialCount);
      // Every other lookup misses: a part number no material has.
      const std::string name = i % 2 == 0 ? ModelMaterialName(index / 8, index)
                                          : ModelMaterialName(index / 8, index + 5000);
      d->names.push_back(name);
      d->keys.emplace_back(SharedString(name.c_str()), nullptr);
    }
    return d;
  }();
  return *data;
}

void BM_TexMaterialBank_Find(benchmark::State &state) {
  Data &data = Shared();
  TexMaterialBank &bank = *GetMaterialBank();
  for (auto _ : state) {
    int hits = 0;
    for (const TexMaterialKey &key : data.keys)
      hits += bank.Find(key) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * LookupCount);
}
BENCHMARK(BM_TexMaterialBank_Find);

// The same lookups with the key made from the interned name at each lookup.
void BM_TexMaterialBank_FindByName(benchmark::State &state) {
  Data &data = Shared();
  TexMaterialBank &bank = *GetMaterialBank();
  for (auto _ : state) {
    int hits = 0;
    for (const TexMaterialKey &key : data.keys)
      hits += bank.Find(TexMaterialKey(key.name, nullptr)) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * LookupCount);
}
BENCHMARK(BM_TexMaterialBank_FindByName);

void BM_UnorderedMap_Find(benchmark::State &state) {
  Data &data = Shared();
  for (auto _ : state) {
    int hits = 0;
    for (const std::string &name : data.names) {
      auto found = data.reference.find(name);
      hits += found != data.reference.end() && found->second ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * LookupCount);
}
BENCHMARK(BM_UnorderedMap_Find);

} // namespace
