// Test-only: a GameState with the script machine, the line-script commands and a test "exec",
// a fake world whose game clock the test sets and which keeps the scripts handed to it, a
// recording log and a temporary working folder for script files.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_statics.h"
#include "core/containers/ref_count.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/registry.h"
#include "script/sqs/script.h"
#include "script/sqs/script_commands.h"
#include "script/vm/vm_init.h"
#include "testing/fake_world.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace sqstest {

// "exec" as the command registry will register it: a new script from the file named on the
// right with the left value as argument, handed to the world and made a child of the running
// script.
inline GameValue TestExec(GameState &state, const GameValue &left, const GameValue &right) {
  Ref<Script> script = new Script(state, right.GetString(), left, state.GetNamespace(), -1);
  if (IGameWorld *world = GetGameWorld())
    world->AddScript(script, false);
  if (CurrentScript)
    CurrentScript->AddChild(script);
  return GameValue();
}

inline GameValue TestNaN(GameState &) { return GameValue(std::nanf("")); }

class SqsTest : public ::testing::Test {
protected:
  SqsTest() {
    InitConfigStatics();
    InitScriptMachine(state);
    InitScriptCommandTables(state);
    state.AddBinaryOperator(GameOperator(GameNothing, "exec", 4, TestExec, GameAny, GameString));
    state.AddNularOperator(GameNular(GameScalar, "testNaN", TestNaN));
    world.SetAddScriptHook([this](Script *script, bool) { scripts.emplace_back(script); });
    ns = new GameDataNamespace(&state, RefString("sqstest"), false, false);
  }
  ~SqsTest() override {
    scripts.clear();
    CurrentScript = nullptr;
  }

  // Writes name with text into the working folder.
  void Write(const char *name, const std::string &text) {
    ASSERT_TRUE(dir.Dir().Write(name, text));
  }
  Ref<Script> Start(const char *name, const std::string &text, int32_t maxLines = -1,
                    const GameValue &argument = GameValue()) {
    Write(name, text);
    return Open(name, maxLines, argument);
  }
  // A script of a file, read at once.
  Ref<Script> Open(const char *name, int32_t maxLines = -1,
                   const GameValue &argument = GameValue()) {
    Ref<Script> script(new Script(state, name, argument, ns, maxLines));
    Pump();
    return script;
  }
  // Runs the file server's reads (it has no worker thread) and delivers its notices.
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      while (server.GetWorker().CurrentRequest().NotNull())
        server.WaitForCurrent(0);
      server.Update();
    }
  }
  // The script's local variable as a number (NaN when it has none).
  float Local(Script &script, const char *name) {
    GameValue value;
    if (!script.GetVariables().VarGet(name, value))
      return std::nanf("");
    return value.GetScalar();
  }
  GameValue Global(const char *name) {
    GameValue value;
    ns->VarGet(name, value);
    return value;
  }
  // Steps every script the world holds once, releasing the finished ones.
  void StepWorld() {
    Pump();
    for (size_t i = 0; i < scripts.size();)
      if (scripts[i]->Simulate())
        scripts.erase(scripts.begin() + long(i));
      else
        ++i;
  }

  testkit::ScopedWorkingDir dir;
  testkit::RecordingLog log;
  FileServerST server;
  InstalledTestServer installed{server};
  testkit::FakeGameWorld world;
  GameState state;
  Ref<GameDataNamespace> ns;
  std::vector<Ref<Script>> scripts;
};

} // namespace sqstest
