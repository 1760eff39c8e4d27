#include "tools/sqsrun_commands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

using Lines = std::vector<std::string>;

using testkit::SplitLines;

class SqsRunTest : public ::testing::Test {
protected:
  SqsRunTest() {
    InitBanks();
    InitConfigStatics();
    InstallParamClassDbHook();
    InitScriptCore();
  }
  ~SqsRunTest() override {
    GetDefaultNamespace()->Reset();
    InstallDefaultConfigHooks();
    server.Clear();
    GetBankList()->ClearBeforeUnload();
    ReleaseAllBanks();
  }

  Lines Run(std::initializer_list<const char *> args, int expected) {
    testkit::ToolRun run = testkit::RunTool(RunSqsRun, "sqsrun", args);
    EXPECT_EQ(run.result, expected) << run.output << run.errors;
    return SplitLines(run.output);
  }
  void Write(const char *name, const char *text) { ASSERT_TRUE(cwd.Dir().Write(name, text)); }

  testkit::RecordingLog log;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
};

TEST_F(SqsRunTest, GotoLoopRunsFiftyAssignmentsPerStep) {
  Write("loop.sqs", "_n = 0\n#loop\n_n = _n + 1\ngoto \"LOOP\"\n");
  const Lines lines = Run({"--max-lines", "0", "--steps", "3", "--watch", "_n", "loop.sqs"}, 1);
  EXPECT_EQ(lines, (Lines{"step 1 time 0 line 2/3 _n=50", "step 2 time 100 line 2/3 _n=100",
                          "step 3 time 200 line 2/3 _n=150", "still running after 3 steps"}));
}

TEST_F(SqsRunTest, DelayCountsOnTheGameClockAcrossASave) {
  Write("delay.sqs", "_a = 1\n~0.25\necho \"after\"\n");
  const Lines expected{"step 1 time 0 line 2/4 _a=1",
                       "step 2 time 100 line 2/4 _a=1",
                       "saved after step 2",
                       "step 3 time 200 line 2/4 _a=1",
                       "after",
                       "step 4 time 300 line 4/4 _a=1",
                       "ended after step 4"};
  EXPECT_EQ(Run({"--save-after", "2", "--watch", "_a", "delay.sqs"}, 0), expected);
  EXPECT_EQ(Run({"--save-after", "2", "--binary", "--watch", "_a", "delay.sqs"}, 0), expected);
}

TEST_F(SqsRunTest, ChildrenKeepTheirParentAlive) {
  Write("child.sqs", "~0.15\necho \"child done\"\n");
  Write("parent.sqs", "0 exec \"child.sqs\"\necho \"parent done\"\n");
  const Lines lines = Run({"parent.sqs"}, 0);
  // The child is read in step 2 and waits from 0.1 s to 0.25 s; the parent, stepped before
  // it, sees it gone one step after it ended.
  EXPECT_EQ(lines, (Lines{"parent done", "step 1 time 0 line 2/2", "step 2 time 100 line 2/2",
                          "step 3 time 200 line 2/2", "child done", "step 4 time 300 line 2/2",
                          "step 5 time 400 line 2/2", "ended after step 5"}));
}

TEST_F(SqsRunTest, UsageErrors) {
  for (std::initializer_list<const char *> args :
       {std::initializer_list<const char *>{}, {"--what", "x.sqs"}, {"a.sqs", "b.sqs"}}) {
    testkit::ToolRun run = testkit::RunTool(RunSqsRun, "sqsrun", args);
    EXPECT_EQ(run.result, 2);
    EXPECT_NE(run.errors.find("usage: sqsrun"), std::string::npos);
  }
}

} // namespace
