// Merging 300 addons of 2,000 classes each (two values per class, one of them new in every
// addon) into one configuration tree, side by side with std::unordered_map::insert_or_assign
// of the same keys ("class.value") and values.
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_update.h"
#include "core/containers/core_statics.h"

namespace {

constexpr int32_t AddonCount = 300;
constexpr int32_t ClassCount = 2000;

struct Addons {
  std::vector<ParamFile *> files;
  // Per addon, the keys and values that the reference inserts.
  std::vector<std::vector<std::pair<std::string, int32_t>>> keys;
};

const Addons &GetAddons() {
  static const Addons addons = [] {
    InitCoreStatics();
    InitConfigStatics();
    Addons made;
    for (int32_t a = 0; a < AddonCount; ++a) {
      auto *file = new ParamFile;
      ParamClass *vehicles = file->AddClass("CfgVehicles");
      std::vector<std::pair<std::string, int32_t>> keys;
      const std::string extra = "addon" + std::to_string(a);
      for (int32_t c = 0; c < ClassCount; ++c) {
        const std::string name = "Car" + std::to_string(c);
        ParamClass *car = vehicles->AddClass(name.c_str(), true);
        car->Add("speed", int32_t(a + c));
        car->Add(extra.c_str(), int32_t(a));
        keys.emplace_back("CfgVehicles/" + name + ".speed", a + c);
        keys.emplace_back("CfgVehicles/" + name + "." + extra, a);
      }
      made.files.push_back(file);
      made.keys.push_back(std::move(keys));
    }
    return made;
  }();
  return addons;
}

void BM_ParamClass_Update(benchmark::State &state) {
  const Addons &addons = GetAddons();
  for (auto _ : state) {
    ParamFile global;
    for (ParamFile *addon : addons.files)
      ParamClassUpdate(global, *addon, true, true);
    benchmark::DoNotOptimize(global.GetEntryCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * AddonCount * ClassCount);
}
BENCHMARK(BM_ParamClass_Update)->Unit(benchmark::kMillisecond);

void BM_UnorderedMap_InsertOrAssign(benchmark::State &state) {
  const Addons &addons = GetAddons();
  for (auto _ : state) {
    std::unordered_map<std::string, int32_t> global;
    for (const auto &keys : addons.keys)
      for (const auto &[key, value] : keys)
        global.insert_or_assign(key, value);
    benchmark::DoNotOptimize(global.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * AddonCount * ClassCount);
}
BENCHMARK(BM_UnorderedMap_InsertOrAssign)->Unit(benchmark::kMillisecond);

} // namespace
