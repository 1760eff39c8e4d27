// Synchronous evaluation of a small precompiled expression whose operands are locals of the
// caller, next to the same chunk in Lua 5.4 (lua_pcall of a precompiled function).
#include <benchmark/benchmark.h>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/source_doc.h"
#include "script/vm/vm_init.h"
#include "testing/counting_allocator.h"

namespace {

void BM_GameState_EvaluateCompiled(benchmark::State &run) {
  InitCoreStatics();
  InitConfigStatics();
  GameState state;
  InitScriptMachine(state);
  GameVarSpace local(nullptr, false);
  local.VarSet("_a", GameValue(1.0f), false);
  local.VarSet("_b", GameValue(2.0f), false);
  local.VarSet("_c", GameValue(3.0f), false);
  state.BeginContext(&local);
  const char *text = "_a + _b * _c";
  SourceDoc doc{RefString(), RefString(text)};
  SourceDocPos position(doc);
  AutoArray<Ref<GameInstruction>> code;
  if (!state.CompileMultiple(doc, position, code, false, nullptr))
    run.SkipWithError("compile failed");
  for (auto _ : run) {
    GameValue result = state.EvaluateCompiled(text, code, DefaultEvalFlags, nullptr);
    benchmark::DoNotOptimize(result.GetData());
  }
  int64_t allocations = 0;
  {
    testkit::CountingAllocator counting;
    for (int i = 0; i < 100; ++i)
      state.EvaluateCompiled(text, code, DefaultEvalFlags, nullptr);
    allocations = counting.Allocations();
  }
  run.counters["allocs_per_eval"] = double(allocations) / 100.0;
  state.EndContext();
}
BENCHMARK(BM_GameState_EvaluateCompiled)->Iterations(1000000);

// The outside reference: the chunk precompiled once, its upvalue-free locals passed as
// arguments the way the caller's locals reach the script.
void BM_Lua_PCallCompiled(benchmark::State &run) {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_loadstring(lua, "local a, b, c = ... return a + b * c") != LUA_OK)
    run.SkipWithError("load failed");
  int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : run) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    lua_pushnumber(lua, 1.0);
    lua_pushnumber(lua, 2.0);
    lua_pushnumber(lua, 3.0);
    if (lua_pcall(lua, 3, 1, 0) != LUA_OK)
      run.SkipWithError("call failed");
    benchmark::DoNotOptimize(lua_tonumber(lua, -1));
    lua_pop(lua, 1);
  }
  luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
  lua_close(lua);
}
BENCHMARK(BM_Lua_PCallCompiled)->Iterations(1000000);

} // namespace
