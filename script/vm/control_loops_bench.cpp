// Loop cost of the control structures: a counting for loop and the equivalent while loop of
// 1,000,000 bodies run as a script (a suspendable context whose interrupt never fires; the
// while loop is resumed after each of its pauses), next to the same numeric loop in Lua 5.4.
// Counters give the time and the allocations per body.
#include <benchmark/benchmark.h>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/source_doc.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/script_run_bench_support.h"
#include "script/vm/vm_context.h"
#include "script/vm/vm_init.h"
#include "testing/counting_allocator.h"

namespace {

using scriptbench::RunScript;

constexpr int Bodies = 1000000;

void RunLoop(benchmark::State &run, const char *text) {
  InitCoreStatics();
  InitConfigStatics();
  GameState state;
  InitScriptMachine(state);
  // Allocations are counted in one run outside the timing: the counting allocator locks and
  // records every block, which would weigh on the measured time.
  int64_t allocations = 0;
  {
    testkit::CountingAllocator counting;
    RunScript(state, text);
    allocations = counting.Allocations();
  }
  for (auto _ : run)
    benchmark::DoNotOptimize(RunScript(state, text));
  run.counters["time_per_body"] =
      benchmark::Counter(double(Bodies) * double(run.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  run.counters["allocs_per_body"] = double(allocations) / double(Bodies);
}

void BM_CallStackItemForBASIC_Loop(benchmark::State &run) {
  RunLoop(run, "_s = 0; for '_i' from 1 to 1000000 do {_s = _s + _i}; _s");
}
BENCHMARK(BM_CallStackItemForBASIC_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CallStackItemRepeat_Loop(benchmark::State &run) {
  RunLoop(run, "_s = 0; _i = 1; while {_i <= 1000000} do {_s = _s + _i; _i = _i + 1}; _s");
}
BENCHMARK(BM_CallStackItemRepeat_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The outside reference: the same sum in Lua, one numeric for loop.
void BM_Lua_NumericFor(benchmark::State &run) {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_loadstring(lua, "local s = 0 for i = 1, 1000000 do s = s + i end return s") != LUA_OK)
    run.SkipWithError("load failed");
  int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : run) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK)
      run.SkipWithError("call failed");
    benchmark::DoNotOptimize(lua_tonumber(lua, -1));
    lua_pop(lua, 1);
  }
  run.counters["time_per_body"] =
      benchmark::Counter(double(Bodies) * double(run.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
  lua_close(lua);
}
BENCHMARK(BM_Lua_NumericFor)->Unit(benchmark::kMillisecond);

} // namespace
