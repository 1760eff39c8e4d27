#include "tools/scriptrun_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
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

// The lines the scripts printed, without those of the harness.
Lines EchoLines(const std::string &text) {
  Lines lines;
  for (const std::string &line : SplitLines(text))
    if (line.rfind("saved ", 0) != 0 && line.rfind("loaded ", 0) != 0 &&
        line.rfind("all scripts ended", 0) != 0)
      lines.push_back(line);
  return lines;
}

class ScriptRunTest : public ::testing::Test {
protected:
  ScriptRunTest() {
    InitBanks();
    InitConfigStatics();
    InstallParamClassDbHook();
    InstallCPreprocessorFunctions();
    InitScriptCore();
  }
  ~ScriptRunTest() override {
    GetDefaultNamespace()->Reset();
    InstallDefaultConfigHooks();
    server.Clear();
    GetBankList()->ClearBeforeUnload();
    ReleaseAllBanks();
  }

  bool Write(const std::string &name, const std::string &text) {
    return cwd.Dir().Write(name, text);
  }
  testkit::ToolRun Run(std::initializer_list<const char *> args) {
    server.Clear();
    GetDefaultNamespace()->Reset();
    return testkit::RunTool(RunScriptRun, "scriptrun", args);
  }

  testkit::RecordingLog log;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
};

TEST_F(ScriptRunTest, StepsScriptsFrameByFrame) {
  ASSERT_TRUE(Write("count.sqf", "echo \"a1\"; echo \"a2\"; echo \"a3\""));
  struct Case {
    std::initializer_list<const char *> args;
    const char *output;
    int result;
  } cases[] = {
      // Budget 0: one statement per frame, the scripts interleave.
      {{"count.sqf", "--code", "echo 'b1'; echo 'b2'"},
       "a1\nb1\na2\nb2\na3\nall scripts ended after 4 frames\n",
       0},
      // A large budget runs each to its end in the first frame.
      {{"--budget", "1000", "count.sqf", "--code", "echo 'b1'; echo 'b2'"},
       "a1\na2\na3\nb1\nb2\nall scripts ended after 1 frames\n",
       0},
      {{"--frames", "3", "--code", "echo 'w'; waitUntil {false}"},
       "w\n1 scripts still running after 3 frames\n",
       1},
      // A missing file ends at once (its message goes to the report log).
      {{"missing.sqf"}, "all scripts ended after 1 frames\n", 0},
      {{"--no-default-namespace", "--budget", "1000", "--code", "1; 2"},
       "all scripts ended after 1 frames\n",
       0},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const char *arg : c.args)
      trace += std::string(arg) + " ";
    SCOPED_TRACE(trace);
    testkit::ToolRun run = Run(c.args);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.errors, "");
  }
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            Lines{"ScriptVM file missing.sqf does not exists!"});
}

TEST_F(ScriptRunTest, SavingAfterEveryFrameKeepsTheOutput) {
  ASSERT_TRUE(Write("nested.sqf", "_j = -1;\n"
                                  "for \"_i\" from 1 to 1 do {\n"
                                  "  _j = 0;\n"
                                  "  while {_j < 2} do {\n"
                                  "    _j = _j + 1;\n"
                                  "    try {\n"
                                  "      if (_j == 2) then { throw (_i * 10 + _j) };\n"
                                  "      echo (\"i\" + str _i + \" j\" + str _j);\n"
                                  "    } catch { echo (\"caught \" + str _exception) };\n"
                                  "    switch (_j) do { case 1: { echo \"one\" }; "
                                  "default { echo \"other\" } };\n"
                                  "  };\n"
                                  "};\n"
                                  "total = 0;\n"
                                  "waitUntil { total = total + 1; total > 2 };\n"
                                  "echo (\"total \" + str total + \" j \" + str _j);\n"));
  testkit::ToolRun whole = Run({"nested.sqf", "--code", "echo 'side'"});
  ASSERT_EQ(whole.result, 0) << whole.errors;
  const Lines expected = EchoLines(whole.output);
  ASSERT_EQ(expected.size(), 6u) << whole.output;
  EXPECT_EQ(expected.back(), "total 3 j 2");

  testkit::ToolRun saved =
      Run({"--save-every", "--archive", "run.sav", "nested.sqf", "--code", "echo 'side'"});
  ASSERT_EQ(saved.result, 0) << saved.errors;
  EXPECT_EQ(EchoLines(saved.output), expected);
  Lines lines = SplitLines(saved.output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "saved 2 scripts after frame 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "loaded 1 of 1 scripts"), lines.end());
  EXPECT_EQ(lines.back(), SplitLines(whole.output).back());

  std::string archive = cwd.Dir().Read("run.sav");
  for (const char *key :
       {"class Globals", "class Scripts", "class Context", "class Argument", "loaded=1;"})
    EXPECT_NE(archive.find(key), std::string::npos) << key;
  EXPECT_TRUE(log.Lines(testkit::LogChannel::Report).empty());
}

TEST_F(ScriptRunTest, SavingOnceAfterAGivenFrame) {
  ASSERT_TRUE(Write("count.sqf", "echo \"1\"; echo \"2\"; echo \"3\""));
  testkit::ToolRun run = Run({"--save-after", "2", "count.sqf"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, "1\nsaved 1 scripts after frame 2\nloaded 1 of 1 scripts\n2\n3\n"
                        "all scripts ended after 4 frames\n");
  EXPECT_NE(cwd.Dir().Read("scriptrun.sav"), "");
}

TEST_F(ScriptRunTest, AnArchiveThatCannotBeWrittenStopsTheRun) {
  testkit::ToolRun run =
      Run({"--save-after", "1", "--archive", "no/such/folder/x.sav", "--code", "1; 2"});
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.errors, "scriptrun: cannot write no/such/folder/x.sav\n");
}

TEST_F(ScriptRunTest, UsageErrors) {
  for (std::initializer_list<const char *> args : {
           std::initializer_list<const char *>{},
           {"--what", "x.sqf"},
           {"--budget"},
           {"--budget", "-1", "x.sqf"},
           {"--budget", "fast", "x.sqf"},
           {"--frames", "0", "x.sqf"},
           {"--save-after", "x", "x.sqf"},
           {"--code"},
           {"--frames", "5"},
       }) {
    testkit::ToolRun run = Run(args);
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("usage: scriptrun"), std::string::npos);
  }
}

} // namespace
