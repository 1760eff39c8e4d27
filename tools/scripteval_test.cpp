#include "tools/scripteval_commands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "config/config_statics.h"
#include "testing/recording_log.h"
#include "testing/tool_runner.h"

namespace {

class ScriptEvalTest : public ::testing::Test {
protected:
  ScriptEvalTest() { InitConfigStatics(); }

  testkit::RecordingLog log;
};

TEST_F(ScriptEvalTest, PrintsTheValueOrTheError) {
  struct Case {
    std::initializer_list<const char *> args;
    const char *output;
    int result;
  } cases[] = {
      {{"1;2"}, "2\n", 0},
      {{""}, "true\n", 0},
      {{"a = 1"}, "<null>\n", 0},
      {{"-2 ^ 2"}, "4\n", 0},
      {{"[1,2] select 5"}, "<null>\nerror 6 DIV_ZERO at line 1, offset 6\n", 1},
      {{"undefinedVar"}, "any\n", 0},
      {{"--strict", "undefinedVar"}, "<null>\nerror 4 VAR at line 1, offset 0\n", 1},
      {{"--local-only", "a = 1"}, "<null>\nerror 5 BAD_VAR at line 1, offset 2\n", 1},
      {{"--no-local-space", "_x = 1"}, "<null>\nerror 21 NAMESPACE at line 1, offset 3\n", 1},
      {{"1 +"}, "<null>\nerror 3 NUM at line 1, offset 3\n", 1},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const char *arg : c.args)
      trace += std::string(arg) + " ";
    SCOPED_TRACE(trace);
    testkit::ToolRun run = testkit::RunTool(RunScriptEval, "scripteval", c.args);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.errors, "");
  }
}

TEST_F(ScriptEvalTest, UsageErrors) {
  for (std::initializer_list<const char *> args :
       {std::initializer_list<const char *>{}, {"--what", "1"}, {"1", "2"}}) {
    testkit::ToolRun run = testkit::RunTool(RunScriptEval, "scripteval", args);
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("usage: scripteval"), std::string::npos);
  }
}

} // namespace
