#include "script/compiler.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/registry.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

std::string Dump(const GameInstructionList &code) {
  std::string out;
  for (const Ref<GameInstruction> &instruction : code) {
    if (!out.empty())
      out += " / ";
    out += instruction->GetDebugText().Data();
  }
  return out;
}

class CompilerTest : public ::testing::Test {
protected:
  // Compiles text as statements (or one expression) and answers the dump.
  std::string Compile(const char *text, GameDataNamespace *ns = nullptr, bool multiple = true) {
    doc = SourceDoc(RefString(), RefString(text));
    pos = SourceDocPos(doc);
    if (multiple)
      state.CompileMultiple(doc, pos, code, false, ns);
    else
      state.Compile(doc, pos, code, ns);
    return Dump(code);
  }
  size_t Shown() const {
    size_t n = 0;
    for (const std::string &line : log.Lines(LogChannel::Report))
      n += line.rfind("Error in expression <", 0) == 0;
    return n;
  }

  testkit::RecordingLog log;
  GameState state;
  SourceDoc doc;
  SourceDocPos pos;
  GameInstructionList code;
};

TEST_F(CompilerTest, GoldenDumps) {
  struct Case {
    const char *text;
    const char *dump;
  } cases[] = {
      {"a = b + c * d; e", "new command / var b / var c / var d / operator * / operator + / "
                           "a = ... / new command / var e"},
      {"local _x = [1, \"s\", {x}]; -2 ^ 2",
       "new command / const 1 / const \"s\" / const {x} / array (3 items) / _x = ... (local) / "
       "new command / const 2 / function - / const 2 / operator ^"},
      {"a - b - c", "new command / var a / var b / operator - / var c / operator -"},
      {"(a + b) * c", "new command / var a / var b / operator + / var c / operator *"},
      {"[]", "new command / array (0 items)"},
      {"[[1], []]", "new command / const 1 / array (1 items) / array (0 items) / array (2 items)"},
      {"x = 'it''s'", "new command / const \"it's\" / x = ..."},
      {"A = 0x10 + $A", "new command / const 16 / const 10 / operator + / a = ..."},
      {"not true && false", "new command / var true / function not / var false / operator &&"},
      {"1 mod 2", "new command / const 1 / const 2 / operator mod"},
      {"1 MOD 2", "new command / const 1 / const 2 / operator mod"},
      {"_Local", "new command / var _local"},
      {"a = ", "new command / a = ..."}, // fails only when it runs
      {" ; ;  ", ""},
      {"", ""},
      {"1;;", "new command / const 1"},
      {"1;\n#line 5 \"f.sqf\"\n", "new command / const 1"},
      {"{}", "new command / const {}"},
      {"{a; {b}}", "new command / const {a; {b}}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Compile(c.text), c.dump);
    EXPECT_EQ(state.GetLastError(), EvalOK);
  }
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(code.Capacity(), code.Size()); // storage trimmed to the list
}

TEST_F(CompilerTest, CompileReadsOneExpression) {
  EXPECT_EQ(Compile("1 + 2; 3", nullptr, false), "const 1 / const 2 / operator +");
  EXPECT_EQ(Compile("", nullptr, false), "");
  EXPECT_EQ(Compile("a = 1", nullptr, false), "var a"); // no assignment; "=" is not examined
}

TEST_F(CompilerTest, ErrorTable) {
  struct Case {
    const char *text;
    int32_t error;
    int32_t offset;
  } cases[] = {
      {"(1", EvalCloseB, 2},
      {")", EvalUnexpectedCloseB, 0},
      {"]", EvalOpenBrackets, 0},
      {"}", EvalOpenBraces, 0},
      {"[1", EvalCloseBrackets, 2},
      {"[1,]", EvalOpenBrackets, 3},
      {"1 +", EvalNum, 3},
      {"1+;", EvalNum, 2},
      {"1 + ", EvalNum, 4},
      {"a b", EvalSemicolon, 2},
      {"\"abc", EvalQuote, 0},
      {"x = 'abc", EvalSingleQuote, 4},
      {"=1", EvalBadVar, 0},
      {"{", EvalCloseBraces, 1},
      {"1 {a}", EvalSemicolon, 2},
      {"#", EvalNum, 0},
      {"a = 1 ? 2", EvalSemicolon, 6},
      {"[1, )]", EvalUnexpectedCloseB, 4}, // the array goes on; the first error stays
      {"- )", EvalUnexpectedCloseB, 2},
      {"[(1, {a b}]", EvalCloseB, 3}, // the block after the error is not compiled (or shown)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    Compile(c.text);
    EXPECT_EQ(state.GetLastError(), c.error);
    EXPECT_EQ(state.GetLastErrorSource().offset, c.offset);
    EXPECT_EQ(Shown(), 1u); // shown exactly once
  }
}

TEST_F(CompilerTest, BlockErrorIsShownOnceInsideAndStopsTheOuterCompile) {
  Compile("x = {1 +}; y");
  EXPECT_EQ(state.GetLastError(), EvalHandled);
  EXPECT_EQ(state.GetLastErrorText().GetLength(), 0);
  std::vector<std::string> report = log.Lines(LogChannel::Report);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0], "Error in expression <x = {1 +}; y>");
  EXPECT_EQ(report[1], "  Error position: <}; y>");
  EXPECT_EQ(state.ContextCount(), 1);
}

TEST_F(CompilerTest, CheckOnlyModeShowsOnlyErrorsInsideBlocks) {
  state.SetCheckMode(true);
  Compile("1 +");
  EXPECT_EQ(state.GetLastError(), EvalNum);
  EXPECT_EQ(Shown(), 0u);
  // A block compiles in a normal context of its own: "," separates there, and errors show.
  EXPECT_EQ(Compile("{1, 2}"), "new command / const {1, 2}");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  Compile("{1 +}");
  EXPECT_EQ(state.GetLastError(), EvalHandled);
  EXPECT_EQ(Shown(), 1u);
  Compile("1, 2");
  EXPECT_EQ(state.GetLastError(), EvalSemicolon);
  EXPECT_EQ(state.GetLastErrorSource().offset, 1);
  state.SetCheckMode(false);
  EXPECT_EQ(Compile("1, 2"), "new command / const 1 / new command / const 2");
}

TEST_F(CompilerTest, NameResolution) {
  struct Case {
    const char *text;
    const char *dump;
  } cases[] = {
      {"LOCAL _x = 1", "new command / const 1 / _x = ... (local)"},
      {"local   _y=2", "new command / const 2 / _y = ... (local)"},
      {"local = 1", "new command / const 1 / local = ..."},
      {"local_z = 1", "new command / const 1 / local_z = ..."},
      {"a == 1", "new command / var a / const 1 / operator =="},
      {"count [1]", "new command / const 1 / array (1 items) / function count"},
      {"[1] select 0", "new command / const 1 / array (1 items) / const 0 / operator select"},
      {"-1", "new command / const 1 / function -"},
      {"!a", "new command / var a / function !"},
      {"a>=b", "new command / var a / var b / operator >="},
      {"a>b", "new command / var a / var b / operator >"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Compile(c.text), c.dump);
    EXPECT_EQ(state.GetLastError(), EvalOK);
  }
}

TEST_F(CompilerTest, GlobalVariableHidesUnaryCommandOfTheSameName) {
  GameDataNamespace *ns = GetDefaultNamespace();
  ns->VarSet("sin", GameValue(1.0f), false);
  EXPECT_EQ(Compile("sin + 1"), "new command / var sin / const 1 / operator +");
  ns->VarDelete("sin");
  EXPECT_EQ(Compile("sin + 1"), "new command / const 1 / function + / function sin");
}

TEST_F(CompilerTest, NoNamespaceRejectsNames) {
  state.SetUseDefaultNamespace(false);
  Compile("a + 1");
  EXPECT_EQ(state.GetLastError(), EvalNamespace);
  EXPECT_EQ(state.GetLastErrorSource().offset, 0);
  std::vector<std::string> debug = log.Lines(LogChannel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Global namespace not passed during: a + 1"), 1);
  // Symbols and numbers need no namespace; a passed namespace is used.
  EXPECT_EQ(Compile("-1"), "new command / const 1 / function -");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_EQ(Compile("a", GetDefaultNamespace()), "new command / var a");
  EXPECT_EQ(state.GetNamespace(), nullptr); // restored after the compile
}

TEST_F(CompilerTest, IsAssignment) {
  struct Case {
    const char *text;
    bool assignment;
  } cases[] = {
      {"_a = 1", true},
      {"local _a=1", true},
      {"LoCaL\t_a = 1", true},
      {"_a == 1", false},
      {"a", false},
      {"=1", true},
      {"a =", true},
      {"local = 1", true},
      {"local x = 1", false}, // "local" then a name without "_": the name "local" then "x"
      {"", false},
      {"a.b = 1", false},
      {"a= =", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GameState::IsAssignment(c.text), c.assignment);
  }
}

TEST_F(CompilerTest, PositionsFollowMarkersAndBlocks) {
  Compile("#line 100 \"m.sqf\"\nx = {a;\nb;\n1 +;}");
  EXPECT_EQ(state.GetLastError(), EvalHandled);
  std::vector<std::string> report = log.Lines(LogChannel::Report);
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[3], "File m.sqf, line 102");

  Compile("#line 100 \"m.sqf\"\nx = {a;\nb}");
  ASSERT_EQ(code.Size(), 3);
  const GameInstructionList &block =
      static_cast<GameDataCode *>(
          static_cast<const GameInstructionConst *>(code[1].GetRef())->GetValue().GetData())
          ->GetInstructions();
  ASSERT_EQ(Dump(block), "new command / var a / new command / var b");
  EXPECT_EQ(block[1]->GetPosition().line, 100);
  EXPECT_EQ(block[3]->GetPosition().line, 101);
  EXPECT_STREQ(block[3]->GetPosition().fileName, "m.sqf");
  EXPECT_EQ(code[1]->GetPosition().offset, 22); // the "{"
  EXPECT_EQ(code[2]->GetPosition().offset, 20); // the assignment at its "="

  Compile("a +\n b");
  ASSERT_EQ(Dump(code), "new command / var a / var b / operator +");
  EXPECT_EQ(code[2]->GetPosition().line, 2);
  EXPECT_EQ(code[3]->GetPosition().offset, 2);
  EXPECT_EQ(code[3]->GetPosition().line, 1);
}

TEST_F(CompilerTest, DeepNestingEndsWithStackOverflow) {
  const int32_t deep = 100000;
  struct Case {
    std::string text;
    int32_t error;
  } cases[] = {
      {std::string(deep, '(') + "1", EvalStackOverflow},
      {std::string(deep, '[') + "1", EvalStackOverflow},
      {std::string(deep, '-') + "1", EvalStackOverflow},
      {std::string(deep, '{') + std::string(deep, '}'), EvalHandled},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 1));
    log.Clear();
    Compile(c.text.c_str());
    EXPECT_EQ(state.GetLastError(), c.error);
    EXPECT_EQ(Shown(), 1u);
    EXPECT_EQ(state.GetCompileNesting(), 0);
    EXPECT_EQ(state.ContextCount(), 1);
  }
}

TEST_F(CompilerTest, NestingOf250Compiles) {
  const int32_t deep = 250;
  const std::string texts[] = {
      std::string(deep, '(') + "1" + std::string(deep, ')'),
      std::string(deep, '[') + std::string(deep, ']'),
      std::string(deep, '{') + std::string(deep, '}'),
      std::string(deep, '-') + "1",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text.substr(0, 1));
    Compile(text.c_str());
    EXPECT_EQ(state.GetLastError(), EvalOK);
  }
}

TEST_F(CompilerTest, CodeFromTextCompilesInItsOwnContext) {
  Ref<GameDataCode> good(new GameDataCode(state, RefString("a = 1; a"), nullptr));
  EXPECT_TRUE(good->IsCompiled());
  EXPECT_STREQ(good->GetSourceText(), "a = 1; a");
  EXPECT_EQ(Dump(good->GetInstructions()), "new command / const 1 / a = ... / new command / var a");
  Ref<GameDataCode> bad(new GameDataCode(state, RefString("a = (1"), nullptr));
  EXPECT_FALSE(bad->IsCompiled());
  EXPECT_EQ(bad->GetInstructions().Size(), 0);
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(state.GetLastError(), EvalOK); // the error stayed in the code's own context
  EXPECT_EQ(state.ContextCount(), 1);
}

TEST_F(CompilerTest, CompileCommandMakesCode) {
  const GameFunctions *group = state.FindFunctions("compile");
  ASSERT_GT(group->Size(), 0);
  GameValue result = (*group)[0].GetOperator()->Evaluate(state, GameValue(RefString("1 + 2")));
  ASSERT_EQ(result.GetType(), GameCode);
  auto *compiled = static_cast<GameDataCode *>(result.GetData());
  EXPECT_TRUE(compiled->IsCompiled());
  EXPECT_EQ(Dump(compiled->GetInstructions()), "new command / const 1 / const 2 / operator +");
}

GameValue Nothing(GameState &, const GameValue &, const GameValue &) { return GameValue(); }
GameValue NothingUnary(GameState &, const GameValue &) { return GameValue(); }

TEST_F(CompilerTest, RegistrationAfterCompilingKeepsCompiledGroups) {
  const std::string before = Compile("a + b; -a");
  for (int32_t i = 0; i < 5000; ++i) {
    const std::string name = "cmd" + std::to_string(i);
    state.AddBinaryOperator(
        MakeBinaryOperator(GameScalar, name.c_str(), 5, Nothing, GameScalar, GameScalar));
    state.AddUnaryOperator(GameFunction(GameScalar, name.c_str(), NothingUnary, GameScalar));
  }
  state.Compact();
  EXPECT_EQ(Dump(code), before);
  EXPECT_EQ(static_cast<const GameInstructionOperator *>(code[3].GetRef())->GetGroup(),
            state.FindOperators("+"));
}

} // namespace
