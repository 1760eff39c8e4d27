#include "tools/scriptc_commands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

class ScriptcTest : public ::testing::Test {
protected:
  int Run(std::initializer_list<const char *> args) {
    testkit::ToolRun run = testkit::RunTool(RunScriptc, "scriptc", args);
    output = run.output;
    errors = run.errors;
    return run.result;
  }

  testkit::RecordingLog log;
  std::string output;
  std::string errors;
};

TEST_F(ScriptcTest, GoldenDumps) {
  struct Case {
    const char *text;
    const char *dump;
  } cases[] = {
      {"a = b + c * d; e", "new command\n"
                           "var b\n"
                           "var c\n"
                           "var d\n"
                           "operator *\n"
                           "operator +\n"
                           "a = ...\n"
                           "new command\n"
                           "var e\n"},
      {"local _x = [1, \"s\", {x}]; -2 ^ 2", "new command\n"
                                             "const 1\n"
                                             "const \"s\"\n"
                                             "const {x}\n"
                                             "array (3 items)\n"
                                             "_x = ... (local)\n"
                                             "new command\n"
                                             "const 2\n"
                                             "function -\n"
                                             "const 2\n"
                                             "operator ^\n"},
      {"  ;\t; ;\n", ""},
      {"x;\n;\n#line 3 \"a.sqf\"\n", "new command\nvar x\n"},
      {"if (a > 0.5) then {b = 'it''s'} else {[]}", "new command\n"
                                                    "var a\n"
                                                    "const 0.5\n"
                                                    "operator >\n"
                                                    "function if\n"
                                                    "const {b = 'it''s'}\n"
                                                    "const {[]}\n"
                                                    "operator else\n"
                                                    "operator then\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Run({c.text}), 0);
    EXPECT_EQ(output, c.dump);
    EXPECT_EQ(errors, "");
  }
}

TEST_F(ScriptcTest, ErrorsAndModes) {
  struct Case {
    std::initializer_list<const char *> args;
    int result;
    const char *output;
  } cases[] = {
      {{"1 +"}, 1, "new command\nconst 1\nerror 3 NUM at line 1, offset 3\n"},
      {{"{"}, 1, "error 13 CLOSE_BRACES at line 1, offset 1\n"},
      {{"1, 2"}, 0, "new command\nconst 1\nnew command\nconst 2\n"},
      {{"--check", "1, 2"}, 1, "new command\nconst 1\nerror 15 SEMICOLON at line 1, offset 1\n"},
      {{"--expression", "a + 1; b"}, 0, "var a\nconst 1\noperator +\n"},
      {{"--no-namespace", "a"}, 1, "error 21 NAMESPACE at line 1, offset 0\n"},
      {{"--positions", "a +\n b"},
       0,
       ":1:0 new command\n:1:0 var a\n:2:5 var b\n:1:2 operator +\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(*c.args.begin());
    EXPECT_EQ(Run(c.args), c.result);
    EXPECT_EQ(output, c.output);
  }
}

TEST_F(ScriptcTest, FileKeepsItsNameAndMarkersMoveLines) {
  testkit::TempDir dir;
  ASSERT_TRUE(dir.Write("s.sqf", "a = 1;\n#line 100 \"m.sqf\"\nb = {\nc}\n"));
  const std::string path = dir.File("s.sqf");
  ASSERT_EQ(Run({"--positions", "--file", path.c_str()}), 0);
  EXPECT_EQ(output, path + ":1:0 new command\n" + path + ":1:4 const 1\n" + path +
                        ":1:2 a = ...\n"
                        "m.sqf:100:25 new command\n"
                        "m.sqf:100:29 const {\nc}\n"
                        "m.sqf:100:27 b = ...\n");
  EXPECT_EQ(Run({"--file", dir.File("missing.sqf").c_str()}), 1);
  EXPECT_EQ(errors, "scriptc: cannot open " + dir.File("missing.sqf") + "\n");
}

TEST_F(ScriptcTest, Usage) {
  for (std::initializer_list<const char *> args : {std::initializer_list<const char *>{},
                                                   {"a", "b"},
                                                   {"--bad", "a"},
                                                   {"--file"},
                                                   {"--file", "x", "a"}}) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(output, "");
  }
}

} // namespace
