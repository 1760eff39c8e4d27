// The core operators and functions through the expression evaluator tool: text in, the value's
// text and the error code out.
#include <gtest/gtest.h>

#include <string>

#include "config/config_statics.h"
#include "testing/recording_log.h"
#include "testing/tool_runner.h"
#include "tools/scripteval_commands.h"

namespace {

class ScriptEvalConformanceTest : public ::testing::Test {
protected:
  ScriptEvalConformanceTest() { InitConfigStatics(); }

  testkit::RecordingLog log;
};

TEST_F(ScriptEvalConformanceTest, CoreOperatorsAndFunctions) {
  struct Case {
    const char *text;
    const char *value; // the value's text form
    int error;         // 0 for none
  } cases[] = {
      // A body that records an error still returns its value, but the run's result is nil.
      {"7/0", "<null>", 6},
      {"7%0", "<null>", 6},
      {"7 mod 0", "<null>", 6},
      {"finite (7/(sqrt -1))", "false", 0},
      {"str (7/(sqrt -1))", "\"-nan\"", 0},
      {"[1,2,3] select 3", "<null>", 0},
      {"[1,2,3] select 4", "<null>", 6},
      {"[1,2,3] select -1", "<null>", 6},
      {"[1,2,3] select 0.5", "1", 0},
      {"[1,2,3] select 1.5", "3", 0},
      {"[1,2,3] select true", "2", 0},
      {"[1,2,3] select 4194304", "<null>", 6},
      {"[1,2,3] select (sqrt -1)", "<null>", 6},
      {"round -2.5", "-2", 0},
      {"round 2.5", "3", 0},
      {"floor -2.5", "-3", 0},
      {"ceil -2.5", "-2", 0},
      {"sin 90", "1", 0},
      {"cos 180", "-1", 0},
      {"asin 1", "90", 0},
      {"1 atan2 0", "90", 0},
      {"-1 atan2 0", "-90", 0},
      {"2^10", "1024", 0},
      {"7 % 3", "1", 0},
      {"-7 % 3", "-1", 0},
      {"deg (rad 45)", "45", 0},
      {"sqrt 16", "4", 0},
      {"finite (ln 0)", "false", 0},
      {"log 1000", "3", 0},
      {"1 min (sqrt -1)", "-nan", 0},
      {"(sqrt -1) min 1", "1", 0},
      {"1 max (sqrt -1)", "-nan", 0},
      {"(sqrt -1) max 1", "1", 0},
      {"3 min 2", "2", 0},
      {"toString [72,105]", "\"Hi\"", 0},
      {"toString [72,0,105]", "\"H\"", 0},
      {"toLower \"\"", "\"\"", 0},
      {"toUpper \"aBc\"", "\"ABC\"", 0},
      {"\"abc\"==\"ABC\"", "true", 0},
      {"\"abc\"!=\"ABC\"", "false", 0},
      {"[\"ABC\"] find \"abc\"", "-1", 0},
      {"[\"abc\"] find \"abc\"", "0", 0},
      {"\"abc\" in [\"ABC\"]", "false", 0},
      {"[[1]] find [1]", "-1", 0},
      {"[1] in [[1]]", "false", 0},
      {"parseNumber \"1e3x\"", "1000", 0},
      {"parseNumber \"x\"", "0", 0},
      {"parseNumber \" -2.5\"", "-2.5", 0},
      {"typeName [1]", "\"ARRAY\"", 0},
      {"typeName \"\"", "\"STRING\"", 0},
      // The machine does not call a command on a nil operand: the result is a nil of the
      // command's result type, whose text is the type's word.
      {"typeName nil", "string", 0},
      {"str nil", "string", 0},
      {"typeName (+(sqrt -1))", "\"SCALAR\"", 0},
      {"pi == 3.1415927", "true", 0},
      {"_a = [[1]]; _b = +_a; (_b select 0) set [0, 5]; [_a, _b]", "[[[1]],[[5]]]", 0},
      {"_a = [1]; _b = _a; _b set [0, 5]; _a", "[5]", 0},
      {"true && false || true", "true", 0},
      {"not true or !false", "true", 0},
      {"1 + 2 * 3 ^ 2", "19", 0},
      {"2 < 3 && 3 >= 3", "true", 0},
      {"\"a\" + \"b\"", "\"ab\"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    testkit::ToolRun run = testkit::RunTool(RunScriptEval, "scripteval", {c.text});
    std::string first = run.output.substr(0, run.output.find('\n'));
    EXPECT_EQ(first, c.value);
    std::string error;
    if (c.error)
      error = "error " + std::to_string(c.error) + " ";
    size_t at = run.output.find("error ");
    EXPECT_EQ(at == std::string::npos ? "" : run.output.substr(at, error.size()), error);
    EXPECT_EQ(run.result, c.error ? 1 : 0);
  }
}

} // namespace
