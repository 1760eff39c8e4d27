#include "script/vm/script_vm.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/file_server_worker.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/control_test_fixture.h"
#include "script/vm/vm_init.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// The script running now, for the test commands that reach it.
ScriptVM *RunningScript = nullptr;
// The state the test commands make scripts in.
class EchoState;
EchoState *CurrentState = nullptr;

// Collects what "echo" prints; a hook may act on every line.
class EchoState final : public GameState {
public:
  explicit EchoState(Lines &echoes) : _echoes(echoes) {}
  void Echo(const char *text) override {
    _echoes.push_back(text);
    if (onEcho)
      onEcho();
  }
  std::function<void()> onEcho;

private:
  Lines &_echoes;
};

// testTerminate: ends the running script from inside its own instruction.
GameValue CmdTestTerminate(GameState &) {
  if (RunningScript)
    RunningScript->Terminate();
  return GameValue(1.0f);
}

// testLastError: the error code of the current evaluation context.
GameValue CmdTestLastError(GameState &state) { return GameValue(float(state.GetLastError())); }

// testSpawn text: makes a script of an uncompiled code value and runs it at once, as the world
// does for a script that must start now.
GameValue CmdTestSpawn(GameState &state, const GameValue &text) {
  Ref<GameDataCode> code = new GameDataCode(text.GetString());
  Ref<ScriptVM> script = new ScriptVM(state, code, GameValue(), nullptr);
  script->Simulate(0.0f, 1.0f);
  return GameValue();
}

// testSpawnDeep: starts and runs at once a script that does the same, as deep as the machine
// lets it; the deepest nesting reached is kept.
int DeepestSpawn = 0;
GameValue CmdTestSpawnDeep(GameState &state) {
  if (state.GetEvaluationNesting() > DeepestSpawn)
    DeepestSpawn = state.GetEvaluationNesting();
  Ref<GameDataCode> code = new GameDataCode(RefString("testSpawnDeep"));
  Ref<ScriptVM> script = new ScriptVM(state, code, GameValue(), nullptr);
  script->Simulate(0.0f, 1.0f);
  return GameValue();
}

class ScriptVMTest : public ::testing::Test {
protected:
  ScriptVMTest() {
    InitBanks();
    InitConfigStatics();
    InstallParamClassDbHook();
    InstallCPreprocessorFunctions();
    _previousTexts = LocalizeHook;
    LocalizeHook = &_texts;
    MakeState();
  }
  ~ScriptVMTest() override {
    state.reset();
    GetDefaultNamespace()->Reset();
    LocalizeHook = _previousTexts;
    InstallDefaultConfigHooks();
    server.Clear();
    GetBankList()->ClearBeforeUnload();
    ReleaseAllBanks();
    RunningScript = nullptr;
    CurrentState = nullptr;
  }

  // A fresh GameState with the machine, the control structures and the test commands.
  void MakeState() {
    state.reset();
    state = std::make_unique<EchoState>(echoes);
    InitScriptMachine(*state);
    state->AddNularOperator(GameNular(GameScalar, "testTerminate", CmdTestTerminate));
    state->AddNularOperator(GameNular(GameScalar, "testLastError", CmdTestLastError));
    state->AddUnaryOperator(GameFunction(GameNothing, "testSpawn", CmdTestSpawn, GameString));
    state->AddNularOperator(GameNular(GameNothing, "testSpawnDeep", CmdTestSpawnDeep));
    CurrentState = state.get();
  }

  bool Write(const std::string &name, const std::string &text) {
    return cwd.Dir().Write(name, text);
  }

  // Runs the file server's reads (it has no worker thread) and delivers its notices.
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      while (server.GetWorker().CurrentRequest().NotNull())
        server.WaitForCurrent(0);
      server.Update();
    }
  }

  Ref<ScriptVM> FileScript(const char *name, GameDataNamespace *ns = GetDefaultNamespace()) {
    Ref<ScriptVM> script = new ScriptVM(*state, name, ns);
    Pump();
    return script;
  }
  Ref<ScriptVM> CodeScript(const char *text, const GameValue &argument = GameValue()) {
    Ref<GameDataCode> code = new GameDataCode(RefString(text));
    return new ScriptVM(*state, code, argument, GetDefaultNamespace());
  }

  // One frame: the echoes it printed and its answer.
  struct Frame {
    Lines echoes;
    bool done;
  };
  Frame Step(ScriptVM &script, float budget) {
    size_t before = echoes.size();
    RunningScript = &script;
    bool done = script.Simulate(0.02f, budget);
    RunningScript = nullptr;
    return Frame{Lines(echoes.begin() + long(before), echoes.end()), done};
  }
  // Runs frames until the script ends (at most limit); the number of frames.
  int RunToEnd(ScriptVM &script, float budget, int limit = 200) {
    for (int frame = 1; frame <= limit; ++frame)
      if (Step(script, budget).done)
        return frame;
    return -1;
  }

  std::string Save(ScriptVM &script) {
    ParamArchiveSave saving(1, state.get());
    EXPECT_EQ(script.Serialize(saving), 0);
    QOStrStream out;
    EXPECT_TRUE(saving.Save(out, false));
    return std::string(out.GetData(), size_t(out.GetLength()));
  }
  // Both passes into an empty script of the current state; the first failing pass's code.
  int32_t Load(const std::string &text, Ref<ScriptVM> &script) {
    script = new ScriptVM(*state);
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad loading;
    EXPECT_TRUE(loading.Load(in, false));
    loading.SetParams(state.get());
    GameDataNamespace *previous = state->GetNamespace();
    state->SetNamespace(GetDefaultNamespace());
    loading.SetPass(1);
    int32_t error = script->Serialize(loading);
    loading.SetPass(2);
    int32_t second = script->Serialize(loading);
    state->SetNamespace(previous);
    return error != 0 ? error : second;
  }

  Lines Reports() const { return log.Lines(testkit::LogChannel::Report); }
  Lines Debugs() const { return log.Lines(testkit::LogChannel::Debug); }
  // The error texts shown ("Error ..." without the indent).
  Lines ShownErrors() const {
    Lines shown;
    for (const std::string &line : Reports())
      if (line.rfind("  Error ", 0) == 0 && line.rfind("  Error position:", 0) != 0)
        shown.push_back(line.substr(2));
    return shown;
  }

  testkit::RecordingLog log;
  testkit::FakeClock clock;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
  Lines echoes;
  std::unique_ptr<EchoState> state;

private:
  scripttest::TableTexts _texts{ctltest::ControlTexts};
  LocalizeStringFunctions *_previousTexts = nullptr;
};

// ---- running within the budget

TEST_F(ScriptVMTest, BudgetZeroRunsOneStatementPerFrame) {
  ASSERT_TRUE(Write("count.sqf", "echo \"1\";\necho \"2\";\necho \"3\";\necho \"4\";\necho \"5\""));
  Ref<ScriptVM> script = new ScriptVM(*state, "count.sqf", GetDefaultNamespace());
  // Loading: nothing runs until the file server has delivered the data.
  EXPECT_TRUE(script->IsRequestPending());
  EXPECT_FALSE(Step(*script, 0.0f).done);
  Pump();
  ASSERT_TRUE(script->IsLoaded());
  EXPECT_FALSE(script->IsRequestPending());

  const Frame expected[] = {{{}, false},    {{"1"}, false}, {{"2"}, false},
                            {{"3"}, false}, {{"4"}, false}, {{"5"}, true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i + 1);
    Frame frame = Step(*script, 0.0f);
    EXPECT_EQ(frame.echoes, expected[i].echoes);
    EXPECT_EQ(frame.done, expected[i].done);
  }
  EXPECT_TRUE(Reports().empty());
}

// Every statement takes 1 ms. A frame stops at a statement boundary once its budget is used up,
// at most 31 statements after the statement that used it up; every statement runs once, in
// order, and the last frame ends the script.
TEST_F(ScriptVMTest, TimeBudgetStopsWithinTheDocumentedOvershoot) {
  constexpr int Statements = 150;
  std::string text;
  for (int i = 1; i <= Statements; ++i)
    text += "echo \"" + std::to_string(i) + "\";\n";
  ASSERT_TRUE(Write("slow.sqf", text));
  state->onEcho = [this] { clock.AdvanceMs(1); };
  const int budgetsMs[] = {1, 3, 40};
  for (int budgetMs : budgetsMs) {
    SCOPED_TRACE(budgetMs);
    echoes.clear();
    Ref<ScriptVM> script = FileScript("slow.sqf");
    Lines all;
    bool done = false;
    for (int frame = 1; frame <= Statements + 1 && !done; ++frame) {
      SCOPED_TRACE(frame);
      Frame ran = Step(*script, float(budgetMs) / 1000.0f);
      done = ran.done;
      all.insert(all.end(), ran.echoes.begin(), ran.echoes.end());
      if (!done) {
        EXPECT_GE(int(ran.echoes.size()), budgetMs);
      }
      EXPECT_LE(int(ran.echoes.size()), budgetMs + EvalTimeInterrupt::ClockEvery - 1);
      EXPECT_GE(ran.echoes.size(), 1u);
    }
    EXPECT_TRUE(done);
    ASSERT_EQ(int(all.size()), Statements);
    for (int i = 0; i < Statements; ++i)
      EXPECT_EQ(all[size_t(i)], std::to_string(i + 1));
  }
}

TEST_F(ScriptVMTest, WaitUntilTestsItsConditionOncePerFrame) {
  state->VarSet("go", GameValue(false), false, false, GetDefaultNamespace());
  Ref<ScriptVM> script = CodeScript("echo \"start\"; waitUntil {echo \"test\"; go}; echo \"end\"");
  EXPECT_EQ(Step(*script, 1.0f).echoes, (Lines{"start", "test"}));
  for (int i = 0; i < 3; ++i) {
    Frame frame = Step(*script, 1.0f);
    EXPECT_EQ(frame.echoes, Lines{"test"});
    EXPECT_FALSE(frame.done);
  }
  state->VarSet("go", GameValue(true), false, false, GetDefaultNamespace());
  Frame last = Step(*script, 1.0f);
  EXPECT_EQ(last.echoes, (Lines{"test", "end"}));
  EXPECT_TRUE(last.done);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ScriptVMTest, WithoutANamespaceEveryRunSaysSoAndGlobalsFail) {
  state->SetUseDefaultNamespace(false);
  // Names of commands need a namespace to compile; constants and an assignment do not.
  ASSERT_TRUE(Write("nons.sqf", "1;\n2;\nglob = 3;\n4"));
  Ref<ScriptVM> script = FileScript("nons.sqf", nullptr);
  const std::string line = "Global namespace not passed (script nons.sqf)";
  ASSERT_FALSE(Debugs().empty());
  EXPECT_EQ(Debugs()[0], line); // at processing, before the compiler's own line
  log.Clear();
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_FALSE(Step(*script, 0.0f).done);
    EXPECT_EQ(Debugs(), Lines(size_t(frame), line));
  }
  // The global write raises 21 and ends the run.
  EXPECT_TRUE(Step(*script, 0.0f).done);
  EXPECT_EQ(Debugs(), Lines(4, line));
  EXPECT_EQ(ShownErrors(), Lines{"Error STR_EVAL_NAMESPACE"});
  EXPECT_EQ(script->GetContext().CallStackSize(), 0);
  GameValue value;
  EXPECT_FALSE(GetDefaultNamespace()->VarGet("glob", value));
}

TEST_F(ScriptVMTest, TheArgumentIsAReadOnlyThisAndTheDefaultsFollowIt) {
  GameArrayType items;
  items.Add(GameValue(1.0f));
  items.Add(GameValue(RefString("two")));
  Ref<ScriptVM> script = CodeScript("echo str _this; waitUntil {false}", GameValue(items));
  ASSERT_EQ(script->GetContext().CallStackSize(), 1);
  const GameVariable *self = script->GetContext().GetLevel(0)->GetVariables().Find("_this");
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->_readOnly);
  EXPECT_FALSE(Step(*script, 1.0f).done);
  EXPECT_EQ(echoes, Lines{"[1,\"two\"]"});

  // Without an argument "_this" is nil, and a file script without one reports undefined
  // variables.
  ASSERT_TRUE(Write("strict.sqf", "echo str (isNil \"_this\"); _x = _undefined; echo \"on\""));
  echoes.clear();
  Ref<ScriptVM> strict = FileScript("strict.sqf");
  EXPECT_TRUE(Step(*strict, 1.0f).done);
  EXPECT_EQ(echoes, (Lines{"true", "on"}));
  EXPECT_EQ(ShownErrors(), Lines{"Error STR_EVAL_VAR"});
}

// ---- names and empty scripts

TEST_F(ScriptVMTest, DisplayNames) {
  ASSERT_TRUE(Write("named.sqf", "scriptName \"first\"; scriptName \"second\"; waitUntil {false}"));
  ASSERT_TRUE(Write("plain.sqf", "waitUntil {false}"));
  Ref<ScriptVM> code = CodeScript("waitUntil {false}");
  Ref<ScriptVM> plain = FileScript("plain.sqf");
  Ref<ScriptVM> named = FileScript("named.sqf");
  struct Case {
    ScriptVM *script;
    const char *before, *after;
  } cases[] = {
      {code, "<spawn>", "<spawn>"},
      {plain, "plain.sqf", "plain.sqf"},
      {named, "named.sqf", "first"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_STREQ(c.script->GetDisplayName(), c.before);
    EXPECT_FALSE(Step(*c.script, 1.0f).done);
    EXPECT_STREQ(c.script->GetDisplayName(), c.after);
  }
}

TEST_F(ScriptVMTest, EmptyScriptsEndAtTheirFirstRun) {
  ASSERT_TRUE(Write("empty.sqf", ""));
  ASSERT_TRUE(Write("comment.sqf", "// nothing here\n"));
  GameValue compiled(new GameDataCode(*state, RefString(""), nullptr));
  Ref<ScriptVM> scripts[] = {
      CodeScript(""),
      new ScriptVM(*state, static_cast<GameDataCode *>(compiled.GetData()), GameValue(), nullptr),
      FileScript("empty.sqf"),
      FileScript("comment.sqf"),
  };
  for (size_t i = 0; i < std::size(scripts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Step(*scripts[i], 0.0f).done);
  }
  EXPECT_TRUE(Reports().empty());
}

// ---- file failures

TEST_F(ScriptVMTest, AMissingFileIsReportedOnceAndEndsAtTheFirstRun) {
  Ref<ScriptVM> script = new ScriptVM(*state, "missing.sqf", GetDefaultNamespace());
  EXPECT_TRUE(script->IsLoaded());
  EXPECT_FALSE(script->IsRequestPending());
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_EQ(Reports(), Lines{"ScriptVM file missing.sqf does not exists!"});
}

TEST_F(ScriptVMTest, APreprocessorFailureLeavesNoLevel) {
  ASSERT_TRUE(Write("broken.sqf", "echo \"x\";\n#include \"absent.h\"\necho \"y\";\n"));
  Ref<ScriptVM> script = FileScript("broken.sqf");
  EXPECT_TRUE(script->IsLoaded());
  EXPECT_EQ(script->GetContext().CallStackSize(), 0);
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_TRUE(echoes.empty());
  EXPECT_EQ(log.Count(testkit::LogChannel::Warning), 1u);
}

TEST_F(ScriptVMTest, NamesLeavingTheDataRootAreRefusedAsMissing) {
  testkit::TempDir outside;
  ASSERT_TRUE(outside.Write("evil.sqf", "echo \"outside\""));
  std::string folder = outside.Path().substr(outside.Path().rfind('/') + 1);
  const std::string names[] = {
      outside.File("evil.sqf"),       // absolute
      "../" + folder + "/evil.sqf",   // up and over
      "..\\" + folder + "\\evil.sqf", // the same in the content's separators
      "sub\\..\\..\\" + folder + "\\evil.sqf",
  };
  ASSERT_TRUE(Write("sub/keep.sqf", "echo \"inside\""));
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    log.Clear();
    Ref<ScriptVM> script = FileScript(name.c_str());
    EXPECT_TRUE(Step(*script, 1.0f).done);
    EXPECT_EQ(Reports(), Lines{"ScriptVM file " + name + " does not exists!"});
  }
  EXPECT_TRUE(echoes.empty());
  Ref<ScriptVM> inside = FileScript("sub\\keep.sqf");
  EXPECT_TRUE(Step(*inside, 1.0f).done);
  EXPECT_EQ(echoes, Lines{"inside"});
}

// ---- terminate

TEST_F(ScriptVMTest, ATerminateFromTheScriptsOwnCommandEndsItCleanly) {
  Ref<ScriptVM> script =
      CodeScript("for \"_i\" from 1 to 3 do {\n"
                 "  _k = 0;\n"
                 "  while {_k < 2} do {\n"
                 "    _k = _k + 1;\n"
                 "    echo str _i;\n"
                 "    if (_i == 2 && _k == 2) then { _z = 5 + testTerminate; echo \"never\" };\n"
                 "  };\n"
                 "};\n"
                 "echo \"never\"");
  GameDataNamespace *outerNs = GetDefaultNamespace();
  state->SetNamespace(outerNs);
  int32_t contexts = state->ContextCount();
  int32_t nesting = state->GetEvaluationNesting();
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_EQ(echoes, (Lines{"1", "1", "2", "2"}));
  EXPECT_EQ(script->GetContext().CallStackSize(), 0);
  EXPECT_EQ(state->ContextCount(), contexts);
  EXPECT_EQ(state->GetEvaluationNesting(), nesting);
  EXPECT_EQ(state->GetVMContext(), nullptr);
  EXPECT_EQ(state->GetNamespace(), outerNs);
  EXPECT_EQ(state->GetLastError(), EvalOK);
  EXPECT_TRUE(Reports().empty());
  // Once more, from outside: nothing left to end.
  script->Terminate();
  EXPECT_TRUE(Step(*script, 1.0f).done);
  state->SetNamespace(nullptr);
}

TEST_F(ScriptVMTest, TerminateBetweenRunsEndsTheScript) {
  Ref<ScriptVM> script = CodeScript("echo \"a\"; waitUntil {false}");
  EXPECT_FALSE(Step(*script, 1.0f).done);
  script->Terminate();
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_EQ(echoes, Lines{"a"});
}

// ---- scripts made inside scripts

TEST_F(ScriptVMTest, AScriptStartedByACommandLeavesTheCallersErrorAlone) {
  const char *inner[] = {
      "echo 'inner'",               // runs cleanly
      "echo 'inner'; 1 +",          // fails to compile
      "echo 'inner'; throw 7",      // ends on an unhandled exception
      "echo 'inner'; [1] select 9", // an error of a command
  };
  for (const char *text : inner) {
    SCOPED_TRACE(text);
    echoes.clear();
    std::string outer = std::string("_e = [1,2] select 5; echo str testLastError; testSpawn \"") +
                        text + "\"; echo str testLastError";
    Ref<ScriptVM> script = CodeScript(outer.c_str());
    EXPECT_TRUE(Step(*script, 1.0f).done);
    ASSERT_GE(echoes.size(), 2u) << testing::PrintToString(log.Transcript());
    EXPECT_NE(echoes.front(), "0");
    EXPECT_EQ(echoes.back(), echoes.front());
  }
}

TEST_F(ScriptVMTest, ScriptsRunAtOnceCountTowardsTheNestingCap) {
  DeepestSpawn = 0;
  Ref<ScriptVM> script = CodeScript("testSpawnDeep; echo 'back'");
  EXPECT_TRUE(Step(*script, 1.0f).done);
  EXPECT_EQ(DeepestSpawn, MaxEvaluationNesting);
  EXPECT_EQ(echoes, Lines{"back"});
  // The refused run is reported; the overflow is then carried outwards by design of the
  // contexts, so the outer runs show it as well.
  ASSERT_FALSE(ShownErrors().empty());
  EXPECT_EQ(ShownErrors().front(), "Error Stack overflow");
  EXPECT_EQ(state->GetEvaluationNesting(), 0);
  EXPECT_EQ(state->GetVMContext(), nullptr);
}

// ---- save and load

const char *const NestedScript =
    "_j = -1;\n"
    "for \"_i\" from 1 to 2 do {\n"
    "  _j = 0;\n"
    "  while {_j < 2} do {\n"
    "    _j = _j + 1;\n"
    "    try {\n"
    "      if (_j == 2) then { throw (_i * 10 + _j) };\n"
    "      echo (\"i\" + str _i + \" j\" + str _j);\n"
    "    } catch {\n"
    "      echo (\"caught \" + str _exception);\n"
    "    };\n"
    "    switch (_j) do {\n"
    "      case 1: { echo \"one\" };\n"
    "      default { echo \"other\" };\n"
    "    };\n"
    "  };\n"
    "};\n"
    "_w = 0;\n"
    "waitUntil { _w = _w + 1; _w > 2 };\n"
    "echo (\"w \" + str _w + \" this \" + str _this + \" j \" + str _j);\n";

TEST_F(ScriptVMTest, SavedAfterEveryFrameRunsAsIfUninterrupted) {
  ASSERT_TRUE(Write("nested.sqf", NestedScript));
  GameArrayType items;
  items.Add(GameValue(3.0f));
  items.Add(GameValue(RefString("x")));
  GameValue argument(items);

  Ref<ScriptVM> whole = new ScriptVM(*state, "nested.sqf", argument, GetDefaultNamespace());
  Pump();
  ASSERT_GT(RunToEnd(*whole, 1.0f), 0);
  const Lines uninterrupted = echoes;
  ASSERT_EQ(uninterrupted.size(), 9u) << testing::PrintToString(echoes);
  EXPECT_EQ(uninterrupted.back(), "w 3 this [3,\"x\"] j 2");
  whole = nullptr;
  echoes.clear();

  Ref<ScriptVM> script = new ScriptVM(*state, "nested.sqf", argument, GetDefaultNamespace());
  Pump();
  int frames = 0;
  bool done = false;
  while (!done && frames < 500) {
    done = Step(*script, 0.0f).done;
    ++frames;
    if (done)
      break;
    std::string text = Save(*script);
    if (frames == 1) {
      EXPECT_NE(text.find("class Context"), std::string::npos) << text;
      EXPECT_NE(text.find("class Argument"), std::string::npos) << text;
      EXPECT_NE(text.find("loaded=1;"), std::string::npos) << text;
    }
    script = nullptr;
    MakeState();
    ASSERT_EQ(Load(text, script), 0) << text;
  }
  EXPECT_TRUE(done);
  EXPECT_GT(frames, 20);
  EXPECT_EQ(echoes, uninterrupted);
  EXPECT_TRUE(Reports().empty()) << Reports()[0];
}

TEST_F(ScriptVMTest, AScriptSavedWhileLoadingAsksForItsFileAgain) {
  ASSERT_TRUE(Write("late.sqf", "echo \"first\"; echo \"second\""));
  Ref<ScriptVM> loading = new ScriptVM(*state, "late.sqf", GetDefaultNamespace());
  ASSERT_FALSE(loading->IsLoaded());
  std::string text = Save(*loading);
  EXPECT_NE(text.find("loaded=0;"), std::string::npos) << text;
  loading = nullptr;
  Pump();
  server.Clear();

  struct Case {
    bool removed;
    Lines echoes;
    Lines reports;
  } cases[] = {
      {false, {"first", "second"}, {}},
      {true, {}, {"ScriptVM file late.sqf does not exists!"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.removed);
    echoes.clear();
    log.Clear();
    if (c.removed) {
      ASSERT_EQ(remove(cwd.Dir().File("late.sqf").c_str()), 0);
      server.Clear();
    }
    MakeState();
    Ref<ScriptVM> script;
    ASSERT_EQ(Load(text, script), 0);
    EXPECT_FALSE(script->IsLoaded());
    EXPECT_FALSE(script->IsRequestPending());
    EXPECT_STREQ(script->GetDisplayName(), "late.sqf");
    // The first run asks for the file.
    bool done = Step(*script, 1.0f).done;
    EXPECT_EQ(done, c.removed);
    Pump();
    if (!done) {
      EXPECT_TRUE(Step(*script, 1.0f).done);
    }
    EXPECT_EQ(echoes, c.echoes);
    EXPECT_EQ(Reports(), c.reports);
  }
}

std::string Replace(std::string text, const std::string &from, const std::string &to,
                    const std::string &after = "") {
  size_t start = after.empty() ? 0 : text.find(after);
  EXPECT_NE(start, std::string::npos) << after;
  if (start == std::string::npos)
    return text;
  size_t at = text.find(from, start);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(ScriptVMTest, ACorruptedSaveEndsTheScript) {
  ASSERT_TRUE(Write("deep.sqf", "for \"_i\" from 1 to 3 do { _n = 0; waitUntil {_n = _n + 1; "
                                "_n > 1}; echo str _i }"));
  Ref<ScriptVM> running = FileScript("deep.sqf");
  ASSERT_FALSE(Step(*running, 1.0f).done);
  ASSERT_GE(running->GetContext().CallStackSize(), 3);
  const std::string good = Save(*running);
  running = nullptr;

  // The context says what it refused; the script adds one line with its name.
  const std::string refused = "Script deep.sqf not loaded from the save (error 3)";
  struct Case {
    const char *name;
    std::string text;
    Lines reports;
  } cases[] = {
      {"bad parent",
       Replace(good, "parent=1;", "parent=7;", "class Item2"),
       {"Saved call stack refused: item 2 has parent 7", refused}},
      {"unknown level",
       Replace(good, "typeName=\"waitUntil\";", "typeName=\"bogus\";"),
       {"Unknown call stack item type: bogus", refused}},
      {"stack bottom",
       Replace(good, "stackBottom=0;", "stackBottom=40;", "class Item1"),
       {"Saved call stack refused: item 1 has stack bottom 40 over 1 values", refused}},
      {"code not code",
       Replace(good, "\"CODE\"", "\"STRING\"", "class condition"),
       {"Saved call stack refused: item 3 not loaded", refused}},
      {"no loaded",
       Replace(good, "loaded=1;", ""),
       {"Script deep.sqf not loaded from the save (error 10)"}},
      {"no context",
       Replace(good, "class Context", "class Contexts"),
       {"Script <spawn> not loaded from the save (error 10)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, good);
    log.Clear();
    echoes.clear();
    MakeState();
    Ref<ScriptVM> script;
    EXPECT_NE(Load(c.text, script), 0);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(script->GetContext().CallStackSize(), 0);
    EXPECT_EQ(script->GetContext().GetStack().Size(), 0);
    EXPECT_TRUE(script->IsLoaded());
    EXPECT_FALSE(script->IsRequestPending());
    EXPECT_TRUE(Step(*script, 1.0f).done);
    EXPECT_TRUE(echoes.empty());
  }
  // The good text still loads and finishes.
  log.Clear();
  echoes.clear();
  MakeState();
  Ref<ScriptVM> script;
  ASSERT_EQ(Load(good, script), 0);
  EXPECT_GT(RunToEnd(*script, 1.0f), 0);
  EXPECT_EQ(echoes, (Lines{"1", "2", "3"}));
}

} // namespace
