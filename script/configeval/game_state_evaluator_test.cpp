#include "script/configeval/game_state_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/param_bin.h"
#include "config/param_bin_test_util.h"
#include "config/param_entry.h"
#include "core/platform/error_info.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "script/game_state.h"
#include "script/vm/vm_init.h"
#include "testing/counting_allocator.h"

namespace {

class GameStateEvaluatorTest : public configtest::ConfigTest {
protected:
  GameStateEvaluatorTest() {
    InitScriptMachine(state);
    InitGameStateEvaluator(state);
  }
  ~GameStateEvaluatorTest() override { ExitGameStateEvaluator(); }

  GameStateEvaluator &EvaluatorOf(ParamFile &file) {
    return *static_cast<GameStateEvaluator *>(file.GetEvaluator());
  }
  // The variable of the file's own scope; null when missing.
  const GameVariable *Variable(ParamFile &file, const char *name) {
    return EvaluatorOf(file).GetVariables().GetVariables().Find(name);
  }
  std::vector<uint8_t> SaveBytes(ParamFile &file) {
    QOStrStream out;
    EXPECT_TRUE(ParamFileSaveBin(file, out));
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
  }

  GameState state;
};

TEST_F(GameStateEvaluatorTest, InstallsItselfAndPutsTheBaseBack) {
  Evaluator *made = EvaluatorHook->CreateEvaluator(nullptr, nullptr, false);
  EXPECT_NE(dynamic_cast<GameStateEvaluator *>(made), nullptr);
  delete made;
  ExitGameStateEvaluator();
  made = EvaluatorHook->CreateEvaluator(nullptr, nullptr, false);
  EXPECT_EQ(dynamic_cast<GameStateEvaluator *>(made), nullptr);
  delete made;
  InitGameStateEvaluator(state);
}

TEST_F(GameStateEvaluatorTest, EvalAndEnumValuesBecomeIntegers) {
  struct Case {
    const char *text, *entry;
    int32_t value;
  } cases[] = {
      {"x = __EVAL(1+2);\n", "x", 3},
      {"enum {A, B = 5, C};\nx = __EVAL(C*2);\n", "x", 12},
      {"enum {A, B = 5, C};\nx = __EVAL(A + B);\n", "x", 5},
      {"__EXEC(_k = 7);\nx = __EVAL(_k * 3);\n", "x", 21},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ParamFile file;
    ASSERT_EQ(configtest::ParseText(file, c.text), 0);
    ParamEntryRef entry = file >> c.entry;
    ASSERT_TRUE(entry.NotNull());
    EXPECT_TRUE(entry->IsIntValue());
    EXPECT_EQ(entry->GetInt(), c.value);
  }
}

TEST_F(GameStateEvaluatorTest, EnumConstantsLiveInTheFilesOwnScope) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "enum {A, B = 5, C};\n"), 0);
  const GameVariable *c = Variable(file, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->_value.GetScalar(), 6.0f);
  EXPECT_TRUE(c->_readOnly);
  // Later expression values of the file still see them; other files do not.
  EXPECT_EQ(EvaluatorOf(file).EvaluateFloat("B + C"), 11.0f);
  ParamFile other;
  ASSERT_EQ(configtest::ParseText(other, "y = 1;\n"), 0);
  EXPECT_EQ(EvaluatorOf(other).EvaluateFloat("isNil \"c\""), 1.0f);
  EXPECT_EQ(state.ContextCount(), 1);
}

TEST_F(GameStateEvaluatorTest, BinaryFilesKeepEnumConstantsReadOnly) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "enum {A, B = 5, C};\nx = 1;\n"), 0);
  GameStateEvaluator &evaluator = EvaluatorOf(file);
  evaluator.BeginContext();
  evaluator.Execute("_low = 2.5; _high = 3.5; _neg = -2.5; _text = \"t\"; _yes = true; "
                    "_big = 8388609; _huge = 1e10; _tiny = -1e10");
  evaluator.EndContext();
  std::vector<uint8_t> bytes = SaveBytes(file);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Bad conversion: scalar"});

  ParamFile loaded;
  QIStrStream in(bytes.data(), int(bytes.size()));
  ASSERT_EQ(ParamFileParseBin(loaded, in, ParamParseOptions()), 0);
  struct Case {
    const char *name;
    float value;
  } cases[] = {{"a", 0},
               {"b", 5},
               {"c", 6},
               {"_low", 2},
               {"_high", 4},
               {"_neg", -2},
               {"_text", 0},
               {"_yes", 1},
               {"_big", 8388609},
               {"_huge", 2147483647.0f},
               {"_tiny", -2147483648.0f}};
  EXPECT_EQ(EvaluatorOf(loaded).GetVariables().GetVariables().ItemCount(),
            int32_t(std::size(cases)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const GameVariable *variable = Variable(loaded, c.name);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->_value.GetScalar(), c.value);
    EXPECT_TRUE(variable->_readOnly);
  }
  EXPECT_EQ(EvaluatorOf(loaded).EvaluateFloat("C * 2"), 12.0f);
}

TEST_F(GameStateEvaluatorTest, EnumWordsRoundHalfToEvenAndSaturate) {
  struct Case {
    float value;
    int32_t word;
  } cases[] = {{2.5f, 2},
               {3.5f, 4},
               {-0.5f, 0},
               {-1.5f, -2},
               {4194303.5f, 4194304},
               {8388609.0f, 8388609},
               {16777218.0f, 16777218},
               {3e9f, INT32_MAX},
               {-3e9f, INT32_MIN},
               {INFINITY, INT32_MAX},
               {-INFINITY, INT32_MIN},
               {NAN, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EnumWordFromNumber(c.value), c.word);
  }
}

TEST_F(GameStateEvaluatorTest, EvaluateFloatReportsWhatItCannotEvaluate) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "x = 1;\n"), 0);
  GameStateEvaluator &evaluator = EvaluatorOf(file);
  {
    ErrorInfoCollector collector(false);
    EXPECT_EQ(evaluator.EvaluateFloat("undefinedName"), 0.0f);
    int reports = 0;
    for (ErrorInfo *r = collector.First(); r; r = collector.Next(r)) {
      ++reports;
      EXPECT_STREQ(static_cast<ErrorInfoText *>(r)->GetText(), "Cannot evaluate value");
    }
    EXPECT_EQ(reports, 1);
  }
  {
    ErrorInfoCollector collector(false);
    EXPECT_EQ(evaluator.EvaluateFloat("2 + 3"), 5.0f);
    EXPECT_EQ(collector.First(), nullptr);
  }
  // Without a collector nothing is posted anywhere.
  EXPECT_EQ(evaluator.EvaluateFloat("undefinedName"), 0.0f);
  EXPECT_EQ(state.ContextCount(), 1);
}

TEST_F(GameStateEvaluatorTest, StringsAndScopeEvaluation) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "enum {A = 4};\n"), 0);
  GameStateEvaluator &evaluator = EvaluatorOf(file);
  evaluator.BeginContext();
  EXPECT_STREQ(evaluator.EvaluateString("\"ab\" + \"c\"").Data(), "abc");
  EXPECT_STREQ(evaluator.EvaluateString("A + 1").Data(), "5");
  EXPECT_STREQ(evaluator.EvaluateString("[1,\"x\"]").Data(), "[1,\"x\"]");
  EXPECT_EQ(evaluator.EvaluateFloatInScope("A * A"), 16.0f);
  evaluator.SetVariable("Speed", 2.5f, false, true);
  EXPECT_EQ(evaluator.EvaluateFloatInScope("speed"), 2.5f);
  evaluator.EndContext();
  // Without force local a global name goes to the namespace (the default one here).
  evaluator.SetVariable("confEvalGlobal", 9.0f, false, false);
  EXPECT_EQ(state.VarGet("confevalglobal", nullptr).GetScalar(), 9.0f);
  state.VarDelete("confevalglobal", nullptr);
  evaluator.ClearVariables();
  EXPECT_EQ(evaluator.GetVariables().GetVariables().ItemCount(), 0);
}

// The table's count is checked against what the file still holds.
TEST_F(GameStateEvaluatorTest, LoadVariablesRefusesCountsTheStreamCannotHold) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    int32_t error, variables;
  } cases[] = {
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 1, 0, 0, 0}, LSUnsupportedFormat, 0},
      {"one pair too many", {2, 0, 0, 0, 'a', 0, 1, 0, 0, 0}, LSUnsupportedFormat, 0},
      {"negative count", {0xFE, 0xFF, 0xFF, 0xFF}, LSOK, 0},
      {"two pairs", {2, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 'B', 0, 0xFF, 0xFF, 0xFF, 0xFF}, LSOK, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GameStateEvaluator evaluator(state, nullptr, nullptr, false);
    evaluator.GetVariables().VarSet("_old", GameValue(1.0f), false);
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
    QIStrStream in(c.bytes.data(), int(c.bytes.size()));
    SerializeBinStream stream(&in);
    evaluator.LoadVariables(stream);
    EXPECT_LT(counting.BytesAllocated(), 4096);
    EXPECT_EQ(stream.GetError(), c.error);
    EXPECT_EQ(evaluator.GetVariables().GetVariables().ItemCount(), c.variables);
  }
  GameStateEvaluator evaluator(state, nullptr, nullptr, false);
  std::vector<uint8_t> bytes = {2, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 'B', 0, 0xFF, 0xFF, 0xFF, 0xFF};
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream stream(&in);
  evaluator.LoadVariables(stream);
  const GameVariable *b = evaluator.GetVariables().GetVariables().Find("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->_value.GetScalar(), -1.0f);
}

// The enum table is the file's last block; a damaged count fails the whole load.
TEST_F(GameStateEvaluatorTest, BinaryFileWithAHugeEnumCountFails) {
  ParamFile file;
  ASSERT_EQ(configtest::ParseText(file, "enum {A};\nx = 1;\n"), 0);
  std::vector<uint8_t> bytes = SaveBytes(file);
  // The table ("a", 0) is the last 10 bytes: count, "a\0", int32.
  ASSERT_GE(bytes.size(), 10u);
  size_t at = bytes.size() - 10;
  ASSERT_EQ(bytes[at], 1);
  bytes[at] = 0xFF, bytes[at + 1] = 0xFF, bytes[at + 2] = 0xFF, bytes[at + 3] = 0x7F;
  ParamFile loaded;
  QIStrStream in(bytes.data(), int(bytes.size()));
  EXPECT_EQ(ParamFileParseBin(loaded, in, ParamParseOptions()), LSUnsupportedFormat);
}

} // namespace
