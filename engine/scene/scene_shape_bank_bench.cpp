// Speed of a cached model's load: 5,000 models held by the bank, then 50,000 loads of which
// half spell the name with capitals, beside a standard hash map of lower-cased names that does
// the same lower-casing. Every entity type, map object and proxy gets its model this way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions_testing.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/lod_shape.h"
#include "files/fileserver/file_server.h"

namespace {

constexpr int32_t Models = 5000;
constexpr int32_t Loads = 50000;

struct Data {
  SceneShapeBank *bank = nullptr;
  std::vector<Ref<LODShapeWithShadow>> models;
  std::vector<std::string> loads;
  std::unordered_map<std::string, void *> reference;
};

std::string Name(int32_t i, bool capitals) {
  char text[64];
  std::snprintf(text, sizeof(text),
                capitals ? "CA\\Structures\\House\\House_%04d.p3d"
                         : "ca\\structures\\house\\house_%04d.p3d",
                i);
  return text;
}

const Data &GetData() {
  static const Data *data = [] {
    InitCoreStatics();
    InitFileServer();
    // The model files do not exist: every model is read once, as one without levels.
    SilenceFrameFunctionsForTesting();
    auto *made = new Data();
    made->bank = new SceneShapeBank();
    for (int32_t i = 0; i < Models; i++) {
      made->models.push_back(made->bank->LoadShape(Name(i, false).c_str(), 2));
      made->reference.emplace(Name(i, false), made->models.back().GetRef());
    }
    std::mt19937 random(81);
    for (int32_t i = 0; i < Loads; i++)
      made->loads.push_back(Name(int32_t(random() % Models), random() % 2 == 0));
    return made;
  }();
  return *data;
}

void BM_ShapeBank_LoadShapeHit(benchmark::State &state) {
  const Data &data = GetData();
  for (auto _ : state) {
    for (const std::string &name : data.loads)
      benchmark::DoNotOptimize(data.bank->LoadShape(name.c_str(), 2));
  }
  state.SetItemsProcessed(state.iterations() * Loads);
}
BENCHMARK(BM_ShapeBank_LoadShapeHit);

void BM_UnorderedMap_LoadShapeHit(benchmark::State &state) {
  const Data &data = GetData();
  for (auto _ : state) {
    for (const std::string &name : data.loads) {
      std::string key(name);
      for (char &c : key)
        if (c >= 'A' && c <= 'Z')
          c = char(c - 'A' + 'a');
      auto found = data.reference.find(key);
      benchmark::DoNotOptimize(found == data.reference.end() ? nullptr : found->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * Loads);
}
BENCHMARK(BM_UnorderedMap_LoadShapeHit);

} // namespace
