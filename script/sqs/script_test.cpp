#include "script/sqs/script.h"

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/log/clock.h"
#include "core/log/clock_testing.h"
#include "files/streams/input_stream.h"
#include "script/sqs/sqs_test_fixture.h"

namespace {

using sqstest::SqsTest;
using testkit::LogChannel;

// A clock that moves 10 ms at every look, so a step that keeps running sees its time pass.
class TickingClock final : public IClock {
public:
  TickingClock() : _previous(SetClockForTesting(this)) {}
  ~TickingClock() { SetClockForTesting(_previous); }
  int64_t Now() override { return _now += 10000; }
  void Sleep(uint32_t ms) override { _now += int64_t(ms) * 1000; }
  void LocalTime(int64_t, tm &) override {}

private:
  int64_t _now = 0;
  IClock *_previous;
};

TEST_F(SqsTest, GotoLoopRunsFiftyAssignmentsPerStepAndNeverEnds) {
  Ref<Script> script = Start("loop.sqs", "#loop\n_n = _n + 1\ngoto \"LOOP\"\n", 0);
  ASSERT_TRUE(script->IsLoaded());
  EXPECT_EQ(script->GetLines().Size(), 2);
  ASSERT_EQ(script->GetLabels().Size(), 1);
  EXPECT_EQ(script->GetLabels()[0].line, 0);
  script->GetVariables().VarSet("_n", GameValue(0.0f), false);
  EXPECT_FALSE(script->Simulate());
  EXPECT_EQ(Local(*script, "_n"), 50.0f);
  EXPECT_FALSE(script->Simulate());
  EXPECT_EQ(Local(*script, "_n"), 100.0f);
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

TEST_F(SqsTest, DelaysAndSuspensionsCountOnTheGameClock) {
  Ref<Script> delay = Start("delay.sqs", "~5\n_done = 1\n");
  EXPECT_EQ(delay->GetLines().Size(), 3);
  EXPECT_FALSE(delay->Simulate());
  EXPECT_EQ(delay->GetCurrentLine(), 1);
  world.SetGameTime(4999);
  EXPECT_FALSE(delay->Simulate());
  EXPECT_TRUE(std::isnan(Local(*delay, "_done")));
  world.SetGameTime(5000);
  EXPECT_TRUE(delay->Simulate());
  EXPECT_EQ(Local(*delay, "_done"), 1.0f);

  world.SetGameTime(0);
  Ref<Script> suspend = Start("suspend.sqs", "&10\n_a = 1\n_time = 20\n&10\n_b = 1\n@false\n");
  EXPECT_FALSE(suspend->Simulate());
  EXPECT_EQ(suspend->GetSuspendedUntil(), 10.0f);
  world.SetGameTime(9999);
  EXPECT_FALSE(suspend->Simulate());
  EXPECT_EQ(suspend->GetCurrentLine(), 0);
  world.SetGameTime(10000);
  EXPECT_FALSE(suspend->Simulate());
  // The second suspension was already reached: the step went on to the wait.
  EXPECT_EQ(Local(*suspend, "_b"), 1.0f);
  EXPECT_EQ(suspend->GetCurrentLine(), 5);
}

TEST_F(SqsTest, WaitHoldsItsScriptWhileOthersRun) {
  Ref<Script> waiting = Start("wait.sqs", "@false\n_x = 1\n");
  Ref<Script> other = Start("other.sqs", "_y = 1\n");
  for (int step = 0; step < 3; ++step) {
    world.AdvanceGameTime(1000);
    EXPECT_FALSE(waiting->Simulate());
    EXPECT_EQ(waiting->GetCurrentLine(), 0);
  }
  EXPECT_TRUE(other->Simulate());
  EXPECT_EQ(Local(*other, "_y"), 1.0f);
}

TEST_F(SqsTest, LinesAreParsedByTheirFirstCharacter) {
  Script script(state);
  script.ParseLine("  ; a comment");
  script.ParseLine("");
  script.ParseLine("#  start here  ");
  script.ParseLine("? a : b : c");
  script.ParseLine("?\t_c:");
  script.ParseLine("@ _go");
  script.ParseLine("& 3");
  script.ParseLine("~ _pause * 2");
  script.ParseLine("  _x = 1");
  script.ParseLine("? no colon here");
  const AutoArray<ScriptLine> &lines = script.GetLines();
  ASSERT_EQ(lines.Size(), 7);
  ASSERT_EQ(script.GetLabels().Size(), 1);
  EXPECT_STREQ(script.GetLabels()[0].name.Data(), "start here");
  EXPECT_EQ(script.GetLabels()[0].line, 0);
  EXPECT_STREQ(lines[0].condition.Data(), "a ");
  EXPECT_STREQ(lines[0].statement.Data(), "b : c");
  EXPECT_STREQ(lines[1].condition.Data(), "_c");
  EXPECT_TRUE(lines[1].statement.IsNull());
  EXPECT_STREQ(lines[2].waitUntil.Data(), " _go");
  EXPECT_STREQ(lines[3].suspendUntil.Data(), " 3");
  EXPECT_STREQ(lines[4].statement.Data(), "__waituntil = _time+( _pause * 2)");
  EXPECT_STREQ(lines[5].suspendUntil.Data(), "__waituntil");
  EXPECT_TRUE(lines[5].statement.IsNull());
  EXPECT_STREQ(lines[6].statement.Data(), "_x = 1");
  EXPECT_EQ(lines[6].compiledStatement.Size() > 0, true);
  std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "Only one field in line \"? no colon here\".");
}

TEST_F(SqsTest, GotoAndExitEndTheScript) {
  struct Case {
    const char *text;
    float a, b;
  } cases[] = {
      {"goto \"end\"\n_a = 1\n#end\n", NAN, NAN},
      {"goto \"nowhere\"\n_a = 1\n#nowhere_else\n", NAN, NAN},
      {"_a = 1; exit; _b = 2\n_c = 3\n", 1, 2},
  };
  int file = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The file server keeps what it read: one file per case.
    const std::string name = "end" + std::to_string(file++) + ".sqs";
    Ref<Script> script = Start(name.c_str(), c.text);
    EXPECT_TRUE(script->Simulate());
    EXPECT_EQ(script->GetCurrentLine(), script->GetLines().Size());
    EXPECT_TRUE(std::isnan(Local(*script, "_c")));
    if (std::isnan(c.a)) {
      EXPECT_TRUE(std::isnan(Local(*script, "_a")));
    } else {
      EXPECT_EQ(Local(*script, "_a"), c.a);
      EXPECT_EQ(Local(*script, "_b"), c.b);
    }
  }
  // Outside a line script the commands do nothing.
  state.Execute("goto \"x\"; exit", StrictEvalFlags, ns);
  EXPECT_EQ(state.GetLastError(), 0);
}

TEST_F(SqsTest, UnlimitedScriptRunsToItsFirstWaitInOneStep) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "_n = " + std::to_string(i) + "\n";
  text += "@_go\n_after = 1\n";
  Ref<Script> script = Start("long.sqs", text, INT_MAX);
  EXPECT_FALSE(script->Simulate());
  EXPECT_EQ(Local(*script, "_n"), 299.0f);
  EXPECT_EQ(script->GetCurrentLine(), 300);
  script->GetVariables().VarSet("_go", GameValue(true), false);
  EXPECT_TRUE(script->Simulate());
  EXPECT_EQ(Local(*script, "_after"), 1.0f);
}

TEST_F(SqsTest, SettingTimeMovesTheScriptsClock) {
  world.SetGameTime(10000);
  Ref<Script> script = Start("clock.sqs", "_time = 0\n~2\n_d = 1\n");
  EXPECT_FALSE(script->Simulate());
  EXPECT_EQ(script->GetBaseTime(), 10000);
  world.SetGameTime(11999);
  EXPECT_FALSE(script->Simulate());
  world.SetGameTime(12000);
  EXPECT_TRUE(script->Simulate());
  EXPECT_EQ(Local(*script, "_d"), 1.0f);
}

TEST_F(SqsTest, WildTimesStepCleanly) {
  struct Case {
    const char *text;
    int32_t base;
  } cases[] = {
      {"_time = 1e7\n@false\n", INT32_MIN},
      {"_time = -1e7\n@false\n", INT32_MAX},
      {"_time = testNaN\n@false\n", 1000},
      {"_time = 3.5\n@false\n", 1000 - 3500},
  };
  world.SetGameTime(1000);
  int file = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "wild" + std::to_string(file++) + ".sqs";
    Ref<Script> script = Start(name.c_str(), c.text);
    EXPECT_FALSE(script->Simulate());
    EXPECT_EQ(script->GetBaseTime(), c.base);
    EXPECT_FALSE(script->Simulate());
  }
}

TEST_F(SqsTest, StepInsideAnotherScriptsRunReportsNotFinished) {
  Ref<Script> first = Start("first.sqs", "_a = 1\n");
  Ref<Script> second = Start("second.sqs", "_b = 1\n");
  CurrentScript = first;
  EXPECT_FALSE(second->Simulate());
  EXPECT_FALSE(second->SimulateTimeStep(1.0f));
  EXPECT_EQ(second->GetCurrentLine(), 0);
  CurrentScript = nullptr;
  EXPECT_TRUE(second->Simulate());
}

TEST_F(SqsTest, ScriptLinesAreReadWithTheirEndsAndCut) {
  const std::string text = "   lead\r\n\r\n\n" + std::string(5000, 'x') + "\nlast";
  QIStrStream in(text.data(), int(text.size()));
  char buffer[4096];
  std::vector<std::string> lines;
  while (ReadScriptLine(in, buffer, int32_t(sizeof(buffer))))
    lines.push_back(buffer);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "lead");
  EXPECT_EQ(lines[1], std::string(4095, 'x'));
  EXPECT_EQ(lines[2], "last");
}

TEST_F(SqsTest, TimeStepsAdvanceTheScriptsOwnClock) {
  Ref<Script> script = Start("steps.sqs", "~1\n_d = 1\n");
  EXPECT_FALSE(script->SimulateTimeStep(0.5f));
  EXPECT_EQ(script->GetTime(), 0.5f);
  EXPECT_FALSE(script->SimulateTimeStep(0.5f));
  EXPECT_TRUE(script->SimulateTimeStep(0.5f));
  EXPECT_EQ(Local(*script, "_d"), 1.0f);
}

TEST_F(SqsTest, ParentLingersUntilItsChildrenDie) {
  Write("child.sqs", "@false\n");
  Ref<Script> parent = Start("parent.sqs", "0 exec \"child.sqs\"\n");
  EXPECT_FALSE(parent->Simulate());
  EXPECT_EQ(parent->GetCurrentLine(), 1);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(parent->ChildCount(), 1);
  EXPECT_FALSE(parent->Simulate());
  scripts.clear();
  EXPECT_TRUE(parent->Simulate());
  EXPECT_EQ(parent->ChildCount(), 0);
}

TEST_F(SqsTest, TerminateRunsExitSectionsChildrenFirst) {
  ns->VarSet("order", GameValue(RefString("")), false);
  Write("grandchild.sqs", "@false\n#exit\norder = order + \"g\"\n");
  Write("child.sqs", "0 exec \"grandchild.sqs\"\n@false\n#Exit\norder = order + \"c\"\n");
  Ref<Script> parent =
      Start("parent.sqs", "0 exec \"child.sqs\"\n@false\n#EXIT\norder = order + \"p\"\n_n = 1\n");
  parent->Simulate();
  StepWorld();
  ASSERT_EQ(scripts.size(), 2u);
  Pump();
  parent->Terminate();
  EXPECT_STREQ(Global("order").GetString().Data(), "gcp");
  EXPECT_EQ(Local(*parent, "_n"), 1.0f);
  EXPECT_EQ(parent->GetCurrentLine(), parent->GetLines().Size());
  EXPECT_EQ(parent->GetMaxLinesAtOnce(), INT_MAX);
}

TEST_F(SqsTest, RunawayLinesYieldAfterTheStepTimeLimit) {
  TickingClock clock;
  Ref<Script> endless = Start("endless.sqs", "#a\ngoto \"a\"\n", INT_MAX);
  EXPECT_FALSE(endless->Simulate());
  ASSERT_EQ(log.Lines(LogChannel::Report).size(), 1u);
  EXPECT_EQ(log.Lines(LogChannel::Report)[0],
            "Script endless.sqs: 10000 lines in 100 ms without waiting, continued in the next "
            "step");
  EXPECT_EQ(endless->GetCurrentLine(), 0);
  EXPECT_FALSE(endless->Simulate());
  EXPECT_EQ(log.Count(LogChannel::Report), 2u);

  // An exit section that never ends stops the same way, and the script ends.
  log.Clear();
  Ref<Script> other = Start("other.sqs", "@false\n#exit\n#again\ngoto \"again\"\n");
  EXPECT_FALSE(other->Simulate());
  other->Terminate();
  EXPECT_EQ(log.Count(LogChannel::Report), 1u);
  EXPECT_TRUE(other->Simulate());
}

TEST_F(SqsTest, ScriptNamesMustBeRelative) {
  for (const char *name : {"..\\x.sqs", "\\x.sqs", "c:\\x.sqs"}) {
    SCOPED_TRACE(name);
    log.Clear();
    Ref<Script> script = Open(name);
    EXPECT_TRUE(script->IsLoaded());
    EXPECT_EQ(script->GetLines().Size(), 0);
    EXPECT_TRUE(script->Simulate());
    EXPECT_EQ(log.Lines(LogChannel::Report),
              std::vector<std::string>{"Invalid path (only relative paths supported): '" +
                                       std::string(name) + "'"});
  }
  log.Clear();
  Ref<Script> missing = Open("missing.sqs");
  EXPECT_TRUE(missing->Simulate());
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{"Script missing.sqs not found"});
  // Names are found in the "scripts" folder too.
  Write("scripts/inside.sqs", "_in = 1\n");
  Ref<Script> inside = Open("inside.sqs");
  EXPECT_TRUE(inside->Simulate());
  EXPECT_EQ(Local(*inside, "_in"), 1.0f);
}

} // namespace
