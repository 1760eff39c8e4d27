// Compiling a generated script of about 1 MB (assignments, arithmetic, arrays, texts, nested
// blocks) with GameState::CompileMultiple, next to luaL_loadbuffer of the equivalent Lua text in
// the same run; the compile also reports its allocations per instruction.
#include <benchmark/benchmark.h>

#include <string>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "script/game_state.h"
#include "script/instruction.h"
#include "script/source_doc.h"
#include "testing/counting_allocator.h"

namespace {

constexpr size_t TextSize = 1 << 20;

// The same program in both languages, statement for statement, until the size is reached.
void Generate(std::string &script, std::string &lua) {
  for (int i = 0; script.size() < TextSize; ++i) {
    const std::string n = std::to_string(i), m = std::to_string(i / 2);
    script += "v" + n + " = (a" + m + " + 4.5) * b" + n + " - c" + m + " / 2;\n";
    lua += "v" + n + " = (a" + m + " + 4.5) * b" + n + " - c" + m + " / 2\n";
    script += "arr" + n + " = [1, \"text " + n + "\", v" + n + ", [2, 3]];\n";
    lua += "arr" + n + " = {1, \"text " + n + "\", v" + n + ", {2, 3}}\n";
    script += "code" + n + " = {_x = _y + " + n + "; if (_x > 3) then {_z = 'in' + 's'}};\n";
    lua += "code" + n + " = function() local x = y + " + n +
           "; if x > 3 then local z = 'in' .. 's' end end\n";
  }
}

const std::string &ScriptText() {
  static std::string script, lua;
  if (script.empty())
    Generate(script, lua);
  return script;
}

const std::string &LuaText() {
  static std::string script, lua;
  if (lua.empty())
    Generate(script, lua);
  return lua;
}

int64_t CountInstructions(const GameInstructionList &code) {
  int64_t n = code.Size();
  for (const Ref<GameInstruction> &instruction : code) {
    auto *constant = dynamic_cast<const GameInstructionConst *>(instruction.GetRef());
    if (constant && constant->GetValue().GetType() == GameCode)
      n += CountInstructions(
          static_cast<GameDataCode *>(constant->GetValue().GetData())->GetInstructions());
  }
  return n;
}

void BM_GameState_CompileMultiple(benchmark::State &run) {
  InitCoreStatics();
  InitConfigStatics();
  GameState state;
  const std::string &text = ScriptText();
  const SourceDoc doc(RefString(), RefString(text.c_str()));
  GameInstructionList code;
  for (auto _ : run) {
    SourceDocPos pos(doc);
    if (!state.CompileMultiple(doc, pos, code, false, nullptr))
      run.SkipWithError("compile failed");
    benchmark::DoNotOptimize(code.Data());
  }
  run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(text.size()));
  // Allocations of one compile (the emptied list first), per instruction including blocks.
  code.Clear();
  int64_t allocations = 0;
  {
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::MainOnly);
    SourceDocPos pos(doc);
    state.CompileMultiple(doc, pos, code, false, nullptr);
    allocations = counting.Allocations();
  }
  const int64_t instructions = CountInstructions(code);
  run.counters["instructions"] = double(instructions);
  run.counters["allocs_per_instr"] = double(allocations) / double(instructions);
}
BENCHMARK(BM_GameState_CompileMultiple)->Unit(benchmark::kMillisecond);

// The reference: Lua 5.4 compiling the equivalent text to its byte code.
void BM_Lua_LoadBuffer(benchmark::State &run) {
  const std::string &text = LuaText();
  lua_State *lua = luaL_newstate();
  for (auto _ : run) {
    if (luaL_loadbuffer(lua, text.data(), text.size(), "bench") != LUA_OK)
      run.SkipWithError(lua_tostring(lua, -1));
    lua_pop(lua, 1);
  }
  lua_close(lua);
  run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Lua_LoadBuffer)->Unit(benchmark::kMillisecond);

} // namespace
