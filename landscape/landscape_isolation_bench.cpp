// The isolation pass over the world's locations as the landscape runs it after every change of
// its locations: 2,000 and 20,000 locations of the four draw styles over 20 km, most of them
// summits; the grid search against the pairwise pass (same collection and sort).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/math/vector3.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "files/streams/input_stream.h"
#include "landscape/location_isolation.h"
#include "mission/locations/location.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "settings/global_config.h"

namespace {

constexpr const char *TypesConfig = R"cfg(
class CfgFonts {};
class CfgFontFamilies { class TahomaB { fonts[] = {}; }; };
class CfgLocationTypes {
  class Hill { drawStyle = "Icon"; texture = ""; color[] = {0, 1, 0, 1}; size = 4; font = "TahomaB"; textSize = 0.03; shadow = 1; };
  class Zone { drawStyle = "Area"; texture = ""; color[] = {0, 0, 1, 1}; size = 7; font = "TahomaB"; textSize = 0.05; shadow = 0; };
  class Mount { drawStyle = "Mount"; texture = ""; color[] = {1, 0, 0, 1}; size = 6; font = "TahomaB"; textSize = 0.03; shadow = 2; };
  class Name { drawStyle = "Name"; texture = ""; color[] = {0, 0, 0, 1}; size = 0; font = "TahomaB"; textSize = 0.04; shadow = 0; };
};
)cfg";

constexpr float WorldSize = 20000.0f;

struct World {
  LocationIndex index;
  std::vector<Ref<Location>> locations;
};

Ref<LocationType> &Type(int32_t style) {
  static Ref<LocationType> types[4];
  return types[style];
}

void Setup() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitConfigStatics();
  InstallParamClassDbHook();
  InitGlobalConfig();
  const std::string text = TypesConfig;
  QIStrStream in(text.data(), int(text.size()));
  ParamFileParseStream(GlobalConfig(), in, ParamParseOptions());
  GEngine = new EngineDummy();
  InitLocationTypeBank();
  const char *names[4] = {"Hill", "Zone", "Mount", "Name"};
  for (int32_t style = 0; style < 4; ++style)
    Type(style) = GetLocationTypeBank().FindOrCreate(names[style]);
}

// Summits make up 70 % of the locations, the other three styles 10 % each; importances are
// heights, so many are equal.
World &TheWorld(int32_t count) {
  static std::map<int32_t, std::unique_ptr<World>> worlds;
  std::unique_ptr<World> &world = worlds[count];
  if (!world) {
    Setup();
    world = std::make_unique<World>();
    std::mt19937 random{uint32_t(count)};
    std::uniform_real_distribution<float> coordinate(0.0f, WorldSize);
    std::uniform_int_distribution<int32_t> height(1, 400);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t p = percent(random);
      const int32_t style = p < 70 ? 2 : p < 80 ? 0 : p < 90 ? 1 : 3;
      const float h = float(height(random));
      Ref<Location> location(new Location(
          Type(style).GetRef(), Vector3(coordinate(random), h, coordinate(random)), 0, 0));
      location->importance = h;
      world->index.Add(location);
      world->locations.push_back(location);
    }
  }
  return *world;
}

void BM_Landscape_UpdateLocationIsolation(benchmark::State &state) {
  World &world = TheWorld(int32_t(state.range(0)));
  for (auto _ : state) {
    UpdateLocationSeparations(world.index);
    benchmark::DoNotOptimize(world.locations[0]->separation);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Landscape_UpdateLocationIsolation)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// The pairwise pass: each location compared with every one before it in its list.
void BM_QuadraticIsolation(benchmark::State &state) {
  World &world = TheWorld(int32_t(state.range(0)));
  AutoArray<IsolationEntry> lists[4];
  for (auto _ : state) {
    CollectIsolationLists(world.index, lists);
    for (AutoArray<IsolationEntry> &list : lists) {
      SortIsolationList(list);
      for (int32_t i = 0; i < list.Size(); ++i) {
        float best = FLT_MAX;
        for (int32_t j = 0; j < i; ++j) {
          const float d2 = SquaredSeparation(list[i].x, list[i].z, list[j].x, list[j].z);
          if (d2 < best)
            best = d2;
        }
        list[i].location->separation = std::sqrt(best);
      }
    }
    benchmark::DoNotOptimize(world.locations[0]->separation);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuadraticIsolation)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
