#include "config/preproc/preproc.h"

#include <gtest/gtest.h>

#include <string>

#include "config/preproc/preproc_sources.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

struct RunResult {
  bool ok;
  int32_t error;
  std::string output;
};

RunResult RunText(const std::string &text, int64_t limit = PreprocDefaultOutputLimit) {
  StringPreprocessor preproc;
  preproc.SetOutputLimit(limit);
  QOStrStream out;
  RunResult result;
  result.ok = preproc.Process(out, text.c_str());
  result.error = preproc.GetError();
  result.output.assign(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
  return result;
}

class PreprocTest : public ::testing::Test {
protected:
  testkit::RecordingLog log;
};

TEST_F(PreprocTest, GoldenTable) {
  const std::string longName = std::string(127, 'a') + "bcd";
  struct Case {
    const char *label;
    std::string input;
    bool ok;
    int32_t error;
    std::string output;
  };
  const Case cases[] = {
      {"block comment keeps its line end", "a/*x\ny*/b", true, 0, "a\nb"},
      {"comment to the line end", "a // b\nc", true, 0, "a \nc"},
      {"leading blanks dropped", "   x\n\t y", true, 0, "x\ny"},
      {"string keeps blanks after its line end", "\"a\n   b\"", true, 0, "\"a\n   b\""},
      {"comment inside a string stays", "\"a//b\" c", true, 0, "\"a//b\" c"},
      {"joined lines keep the count", "a\\\nb\nc", true, 0, "ab\n\nc"},
      {"carriage returns dropped", "a\r\nb", true, 0, "a\nb"},
      {"object macro", "#define A 1\nA A", true, 0, "\n1 1"},
      {"blanks belong to the argument", "#define F(x) [x]\nF( 2 )", true, 0, "\n[ 2 ]"},
      {"stringising", "#define S(x) #x\nS(abc)", true, 0, "\n\"abc\""},
      {"joining", "#define J(a,b) a##b\nJ(x,y)", true, 0, "\nxy"},
      {"joining keeps the blank of the argument", "#define J(a,b) a##b\nJ(x, y)", true, 0, "\nx y"},
      {"nested parentheses", "#define G(x) (x)\nG(f(1,2))", true, 0, "\n(f(1,2))"},
      {"quoted comma", "#define G(x) (x)\nG(\"a,b\")", true, 0, "\n(\"a,b\")"},
      {"self reference", "#define R R+1\nR", true, 0, "\nR+1"},
      {"mutual reference", "#define A B\n#define B A\nA", true, 0, "\n\nA"},
      {"arguments expanded first", "#define ONE 1\n#define F(x) <x>\nF(ONE)", true, 0, "\n\n<1>"},
      {"parameter of the enclosing call", "#define I(y) x\n#define O(x) I(0)\nO(7)", true, 0,
       "\n\n7"},
      {"no expansion inside quotes", "#define A 1\n\"A\" A", true, 0, "\n\"A\" 1"},
      {"line number", "a\nb\n__LINE__", true, 0, "a\nb\n2"},
      {"redefinition replaces", "#define A 1\n#define A 2\nA", true, 0, "\n\n2"},
      {"undef", "#define A 1\n#undef A\nA", true, 0, "\n\nA"},
      {"ifdef takes else", "#ifdef X\none\n#else\ntwo\n#endif\n", true, 0, "\ntwo\n\n"},
      {"ifdef takes first", "#define X\n#ifdef X\none\n#else\ntwo\n#endif\n", true, 0,
       "\n\none\n\n"},
      {"ifndef", "#ifndef X\none\n#endif\n", true, 0, "\none\n\n"},
      {"nested ifdef in a skipped branch", "#ifdef X\n#ifdef Y\n#endif\n#endif\n", false, 6, ""},
      {"end inside a branch", "#ifdef X\nabc", false, 0, ""},
      {"second else", "#ifdef X\n#else\n#else\n", false, 12, "\n"},
      {"comment in a quoted body", "#define Q \"a//b\"\nQ", true, 0, "\n\"a"},
      {"blank after the number sign", "# define X\n", false, 7, ""},
      {"unknown directive", "#pragma x\n", false, 7, ""},
      {"include without quote", "#include x\n", false, 2, ""},
      {"undef of a number", "#undef 5\n", false, 11, ""},
      {"ifdef of a number", "#ifdef 5\n", false, 11, ""},
      {"unclosed parameter list", "#define F(a b\n", false, 4, ""},
      {"else without if", "#else\n", false, 6, ""},
      {"directive word as macro name", "#define else 1\nelse", true, 0, "\nelse"},
      {"130-letter identifier", std::string(130, 'q'), true, 0, std::string(130, 'q')},
      {"a long identifier is cut at 127", "#define bcd X\n" + longName, true, 0,
       "\n" + std::string(127, 'a') + "X"},
      {"too few arguments", "#define F(a,b) a b\nF(1)", true, 10, "\nF(1)"},
      {"empty argument list", "#define F(a) a\nF()+", true, 10, "\nF()+"},
      {"too many arguments", "#define F(a,b) a b\nF(1,2,3)", true, 9, "\nF(1,2,3)"},
      {"no parenthesis", "#define F(a) a\nF x", true, 10, "\nF x"},
      {"input ends in the arguments", "#define F(a) a\nF(1,", true, 8, "\nF(1,"},
      {"empty parameter list", "#define F() x\nF()", true, 0, "\nx"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult result = RunText(c.input);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    if (c.ok) {
      EXPECT_EQ(result.output, c.output);
    }
  }
}

TEST_F(PreprocTest, PredefinedMacrosAndFileName) {
  StringPreprocessor preproc;
  preproc.Define("VERSION", "2");
  preproc.Define("EMPTY", nullptr);
  QOStrStream out;
  const char *text = "v=VERSION;EMPTY;";
  ASSERT_TRUE(preproc.Process(out, text));
  EXPECT_EQ(std::string(out.GetData(), size_t(out.GetLength())), "v=2;;");

  // The string source's file name is the whole text.
  EXPECT_EQ(RunText("__FILE__").output, "\"__FILE__\"");
}

TEST_F(PreprocTest, StringSourceRefusesIncludes) {
  const RunResult result = RunText("a\n#include \"x.h\"\nb");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorCannotOpen);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"#include directive not supported here",
                                      "Cannot include file x.h"}));
}

TEST_F(PreprocTest, MacroChainBeyondTheDepthFails) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  text += "M0\n";
  const RunResult result = RunText(text);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorTooDeep);

  // A chain within the bound expands.
  std::string shortChain;
  for (int i = 0; i < 200; ++i)
    shortChain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  shortChain += "M0";
  const RunResult expanded = RunText(shortChain);
  EXPECT_TRUE(expanded.ok);
  EXPECT_EQ(expanded.output, std::string(200, '\n') + "M200");
}

TEST_F(PreprocTest, CallsNestedInArgumentsBeyondTheDepthFail) {
  std::string text = "#define F(x) x\n";
  for (int i = 0; i < 5000; ++i)
    text += "F(";
  text += "1";
  for (int i = 0; i < 5000; ++i)
    text += ")";
  const RunResult result = RunText(text);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorTooDeep);
}

TEST_F(PreprocTest, ConditionalsNestedBeyondTheDepthFail) {
  std::string text = "#define X\n";
  for (int i = 0; i < 5000; ++i)
    text += "#ifdef X\n";
  const RunResult result = RunText(text);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorTooDeep);
}

TEST_F(PreprocTest, DoublingMacrosStopAtTheOutputLimit) {
  EXPECT_EQ(GetPreprocOutputLimit(), int64_t(128) << 20);
  std::string text = "#define D0 x\n";
  for (int i = 1; i <= 30; ++i)
    text += "#define D" + std::to_string(i) + " D" + std::to_string(i - 1) + " D" +
            std::to_string(i - 1) + "\n";
  text += "D30\n";
  const RunResult result = RunText(text, 1 << 20);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, PreprocErrorTooLarge);
  EXPECT_LE(result.output.size(), size_t(1) << 20);

  // Empty bodies write nothing, but their tokens still count.
  std::string silent = "#define E0\n";
  for (int i = 1; i <= 40; ++i)
    silent += "#define E" + std::to_string(i) + " E" + std::to_string(i - 1) + "##E" +
              std::to_string(i - 1) + "\n";
  silent += "E40\n";
  const RunResult quiet = RunText(silent, 1 << 20);
  EXPECT_FALSE(quiet.ok);
  EXPECT_EQ(quiet.error, PreprocErrorTooLarge);
}

} // namespace
