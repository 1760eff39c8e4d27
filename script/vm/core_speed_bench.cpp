// Cost of the execution core per loop iteration or call, each program run as a script (a
// suspendable run whose interrupt never fires, resumed after each pause of a while loop) side by
// side with the program of the same shape in Lua 5.4. Counters: time per iteration or call
// ("per_op") and, for the script, allocations per iteration counted in one untimed run.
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

struct Case {
  const char *script;
  const char *lua;
  double ops; // iterations or calls per run
};

// fib(20) makes 21,891 calls.
const Case Cases[] = {
    {"for '_i' from 1 to 1000000 do {}", "for i = 1, 1000000 do end", 1e6},
    {"_s = 0; for '_i' from 1 to 1000000 do {_s = _s + _i}; _s",
     "local s = 0 for i = 1, 1000000 do s = s + i end return s", 1e6},
    {"_i = 0; while {_i < 100000} do {_i = _i + 1}; _i",
     "local i = 0 while i < 100000 do i = i + 1 end return i", 1e5},
    {"_a = barr; _s = 0; {_s = _s + _x} forEach _a; _s",
     "local t = barr local s = 0 for _, x in ipairs(t) do s = s + x end return s", 1e5},
    {"_a = barr; _s = 0; for '_i' from 0 to 99999 do {_s = _s + (_a select _i)}; _s",
     "local t = barr local s = 0 for i = 1, 100000 do s = s + t[i] end return s", 1e5},
    {"_f = {_this + 1}; for '_i' from 1 to 100000 do {_r = _i call _f}; _r",
     "local function f(x) return x + 1 end local r for i = 1, 100000 do r = f(i) end return r",
     1e5},
    {"fib = {if (_this < 2) then {_this} else {((_this - 1) call fib) + ((_this - 2) call fib)}}; "
     "20 call fib",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
     "return fib(20)",
     21891},
    {"_s = ''; for '_i' from 1 to 10000 do {_s = _s + 'x'}; _s",
     "local s = '' for i = 1, 10000 do s = s .. 'x' end return #s", 1e4},
    {"_a = []; for '_i' from 0 to 99999 do {_a set [_i, _i]}; count _a",
     "local t = {} for i = 1, 100000 do t[i] = i - 1 end return #t", 1e5},
};

void PerOp(benchmark::State &run, double ops) {
  run.counters["per_op"] = benchmark::Counter(
      ops * double(run.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptCore_Run(benchmark::State &run) {
  const Case &c = Cases[run.range(0)];
  InitCoreStatics();
  InitConfigStatics();
  GameState state;
  InitScriptMachine(state);
  GameArrayType items;
  for (int i = 0; i < 100000; ++i)
    items.Add(GameValue(float(i)));
  GetDefaultNamespace()->VarSet("barr", GameValue(items), false);
  // Allocations are counted in one run outside the timing: the counting allocator locks and
  // records every block, which would weigh on the measured time.
  int64_t allocations = 0;
  {
    testkit::CountingAllocator counting;
    RunScript(state, c.script);
    allocations = counting.Allocations();
  }
  for (auto _ : run)
    benchmark::DoNotOptimize(RunScript(state, c.script));
  PerOp(run, c.ops);
  run.counters["allocs_per_op"] = double(allocations) / c.ops;
  GetDefaultNamespace()->Reset();
}

void BM_Lua_Run(benchmark::State &run) {
  const Case &c = Cases[run.range(0)];
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_createtable(lua, 100000, 0);
  for (int i = 1; i <= 100000; ++i) {
    lua_pushnumber(lua, double(i - 1));
    lua_rawseti(lua, -2, i);
  }
  lua_setglobal(lua, "barr");
  if (luaL_loadstring(lua, c.lua) != LUA_OK)
    run.SkipWithError("load failed");
  int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : run) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK)
      run.SkipWithError("call failed");
    benchmark::DoNotOptimize(lua_tonumber(lua, -1));
    lua_pop(lua, 1);
  }
  PerOp(run, c.ops);
  luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
  lua_close(lua);
}

// Arguments: 0 empty for, 1 summing for, 2 counting while, 3 forEach, 4 select, 5 call,
// 6 fib(20), 7 string concatenation, 8 array creation.
BENCHMARK(BM_ScriptCore_Run)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_Lua_Run)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->MinTime(0.3);

} // namespace
