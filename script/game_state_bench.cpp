#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "script/game_state.h"
#include "script/game_variable.h"

namespace {

// Local chains of depth 1, 5 and 20 (the variable in the outermost space) and a namespace of
// 10,000 variables; names are lower case, as scripts mostly write them.
void BM_GameState_VarGet(benchmark::State &run) {
  const int depth = int(run.range(0));
  GameState state;
  GameDataNamespace *ns = new GameDataNamespace(&state, RefString("bench"), false, true);
  std::vector<std::string> globals;
  for (int i = 0; i < 10000; ++i) {
    globals.push_back("var" + std::to_string(i));
    ns->VarSet(globals.back().c_str(), GameValue(float(i)), false);
  }
  std::vector<GameVarSpace *> spaces;
  GameVarSpace *parent = nullptr;
  for (int i = 0; i < depth; ++i) {
    spaces.push_back(new GameVarSpace(parent, false));
    parent = spaces.back();
  }
  spaces.front()->VarSet("_x", GameValue(1.0f), false);
  state.BeginContext(parent);
  size_t i = 0;
  for (auto _ : run) {
    benchmark::DoNotOptimize(state.VarGet("_x", ns));
    benchmark::DoNotOptimize(state.VarGet(globals[i++ % globals.size()].c_str(), ns));
  }
  state.EndContext();
  for (size_t k = spaces.size(); k-- > 0;)
    delete spaces[k];
  ns->Release();
}
BENCHMARK(BM_GameState_VarGet)->Arg(1)->Arg(5)->Arg(20);

// The outside reference: the same look-ups in standard hash maps.
void BM_GameState_VarGetStdReference(benchmark::State &run) {
  const int depth = int(run.range(0));
  std::unordered_map<std::string, float> globals;
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    names.push_back("var" + std::to_string(i));
    globals[names.back()] = float(i);
  }
  std::vector<std::unordered_map<std::string, float>> spaces;
  spaces.resize(size_t(depth));
  spaces.front()["_x"] = 1.0f;
  // Like the script look-up: the local chain first, then the global table.
  auto lookUp = [&](const std::string &name) -> const float * {
    for (size_t k = spaces.size(); k-- > 0;) {
      auto found = spaces[k].find(name);
      if (found != spaces[k].end())
        return &found->second;
    }
    auto found = globals.find(name);
    return found != globals.end() ? &found->second : nullptr;
  };
  const std::string local = "_x";
  size_t i = 0;
  for (auto _ : run) {
    benchmark::DoNotOptimize(lookUp(local));
    benchmark::DoNotOptimize(lookUp(names[i++ % names.size()]));
  }
}
BENCHMARK(BM_GameState_VarGetStdReference)->Arg(1)->Arg(5)->Arg(20);

} // namespace
