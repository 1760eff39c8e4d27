#include "script/eval_error.h"

#include <string>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "script/game_state.h"
#include "testing/recording_log.h"

namespace {

// A string table as a mission may override it.
class TableLocalize : public LocalizeStringFunctions {
public:
  RefString Localize(const char *key) override {
    if (strcmp(key, "STR_EVAL_TYPE") == 0)
      return RefString(typeText);
    if (strcmp(key, "STR_EVAL_DIM") == 0)
      return RefString("%d of %d");
    if (strcmp(key, "STR_EVAL_DIV_ZERO") == 0)
      return RefString("Zero divisor");
    if (strcmp(key, "STR_EVAL_GEN") == 0)
      return RefString("Generic error");
    if (strcmp(key, "STR_EVAL_FOREIGN") == 0)
      return RefString("%s");
    if (strcmp(key, "STR_EVAL_TYPESCALAR") == 0)
      return RefString("Number");
    if (strcmp(key, "STR_EVAL_TYPEBOOL") == 0)
      return RefString("Bool");
    if (strcmp(key, "STR_EVAL_TYPESTRING") == 0)
      return RefString("String");
    if (strcmp(key, "STR_EVAL_TYPEARRAY") == 0)
      return RefString("Array");
    return RefString(key);
  }
  const char *typeText = "Type %s, expected %s";
};

class EvalErrorTest : public ::testing::Test {
protected:
  void SetUp() override {
    _previous = LocalizeHook;
    LocalizeHook = &_table;
  }
  void TearDown() override { LocalizeHook = _previous; }
  TableLocalize _table;
  LocalizeStringFunctions *_previous = nullptr;
  GameState _state;
  testkit::RecordingLog _log;
};

TEST(EvalErrorNameTest, Table) {
  EXPECT_STREQ(GetEvalErrorName(0), "OK");
  EXPECT_STREQ(GetEvalErrorName(22), "DIM");
  EXPECT_STREQ(GetEvalErrorName(31), "STACK OVERFLOW");
  EXPECT_STREQ(GetEvalErrorName(32), "HANDLED");
  EXPECT_STREQ(GetEvalErrorName(33), "");
  EXPECT_STREQ(GetEvalErrorName(-1), "");
  EXPECT_EQ(EvalErrorNames[33].code, -1);
  for (int32_t i = 0; i < 33; ++i)
    EXPECT_EQ(EvalErrorNames[i].code, i);
}

TEST(EvalErrorFormatTest, TemplatesFromDataAreChecked) {
  struct Case {
    const char *format;
    std::vector<EvalErrorArg> args;
    const char *want;
  } cases[] = {
      {"%d of %d", {EvalErrorArg(int32_t(3)), EvalErrorArg(int32_t(2))}, "3 of 2"},
      {"%s, expected %s", {EvalErrorArg("a"), EvalErrorArg("b")}, "a, expected b"},
      {"100%% %s", {EvalErrorArg("x")}, "100% x"},
      {"%s%s%s%n", {EvalErrorArg("a"), EvalErrorArg("b")}, "%s%s%s%n"},
      {"%s", {EvalErrorArg(int32_t(1))}, "%s"},
      {"%*d", {EvalErrorArg(int32_t(1))}, "%*d"},
      {"%s %s", {EvalErrorArg("a")}, "%s %s"},
      {"plain", {EvalErrorArg("unused")}, "plain"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_STREQ(FormatEvalErrorText(c.format, c.args.data(), int32_t(c.args.size())), c.want);
  }
  std::string longText(2000, 'x');
  EvalErrorArg arg(longText.c_str());
  EXPECT_EQ(FormatEvalErrorText("%s", &arg, 1).GetLength(), 1022);
}

TEST_F(EvalErrorTest, FirstErrorWinsUntilHandled) {
  _state.SetError(EvalDivZero);
  _state.SetError(EvalDim, 3, 2);
  EXPECT_EQ(_state.GetLastError(), EvalDivZero);
  EXPECT_STREQ(_state.GetLastErrorText(), "Zero divisor");
  _state.SetError(EvalHandled);
  EXPECT_EQ(_state.GetLastError(), EvalHandled);
  EXPECT_TRUE(_state.GetLastErrorText().IsNull());
  _state.SetError(EvalOK);
  _state.SetError(EvalDim, 3, 2);
  EXPECT_STREQ(_state.GetLastErrorText(), "3 of 2");
  _state.SetError(EvalOK);

  _table.typeText = "%s%s%s%n";
  _state.SetError(EvalType, "a", "b");
  EXPECT_STREQ(_state.GetLastErrorText(), "%s%s%s%n");
  _state.SetError(EvalOK);

  std::string longText(2000, 'y');
  _state.SetError(EvalForeign, longText.c_str());
  EXPECT_EQ(_state.GetLastErrorText().GetLength(), 1022);
}

TEST_F(EvalErrorTest, SetErrorAtStoresThePosition) {
  SourceDocPos position{RefString("x.sqf"), 3, RefString("a = 1 / 0"), 6};
  _state.SetErrorAt(position, EvalDivZero);
  const SourceDocPos &stored = _state.GetLastErrorSource();
  EXPECT_STREQ(stored.fileName, "x.sqf");
  EXPECT_EQ(stored.line, 3);
  EXPECT_STREQ(stored.sourceText, "a = 1 / 0");
  EXPECT_EQ(_state.GetLastErrorPosition("a = 1 / 0"), 6);
  EXPECT_EQ(_state.GetLastErrorPosition("other"), 0);
  EXPECT_STREQ(_state.GetLastErrorText(), "Zero divisor");
}

TEST_F(EvalErrorTest, TypeErrors) {
  _state.TypeError(GameScalar, GameBool);
  EXPECT_STREQ(_state.GetLastErrorText(), "Type Bool, expected Number");
  _state.SetError(EvalOK);
  _state.TypeError(GameScalar, GameBool, "floor");
  EXPECT_STREQ(_state.GetLastErrorText(), "floor: Type Bool, expected Number");
  _state.SetError(EvalOK);
  // The name goes in front of an earlier error's text too.
  _state.SetError(EvalDivZero);
  _state.TypeError(GameScalar, GameBool, "floor");
  EXPECT_EQ(_state.GetLastError(), EvalDivZero);
  EXPECT_STREQ(_state.GetLastErrorText(), "floor: Zero divisor");
  _state.SetError(EvalOK);

  _state.UnaryTypeError("count", GameString, GameStringOrArray);
  EXPECT_EQ(_state.GetLastError(), EvalGen);
  _state.SetError(EvalOK);
  _state.UnaryTypeError("count", GameBool, GameStringOrArray);
  EXPECT_EQ(_state.GetLastError(), EvalType);
  EXPECT_STREQ(_state.GetLastErrorText(), "count: Type Bool, expected Array,String");
  _state.SetError(EvalOK);

  _state.BinaryTypeError("set", GameBool, GameBool, GameArray, GameArray);
  EXPECT_STREQ(_state.GetLastErrorText(), "set: Type Bool, expected Array");
  _state.SetError(EvalOK);
  _state.BinaryTypeError("set", GameArray, GameString, GameArray, GameScalar);
  EXPECT_STREQ(_state.GetLastErrorText(), "set: Type String, expected Number");
  _state.SetError(EvalOK);
  _state.BinaryTypeError("set", GameArray, GameScalar, GameArray, GameScalar);
  EXPECT_EQ(_state.GetLastError(), EvalGen);
  _state.SetError(EvalOK);
}

TEST_F(EvalErrorTest, ReportMarksThePosition) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += char('a' + i % 26);
  SourceDocPos position{RefString("x.sqf"), 3, RefString(text.c_str()), 30};
  _state.SetShowErrorsOnScreen(true);
  _state.SetErrorAt(position, EvalDivZero);
  _state.ShowError();
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Report),
            (std::vector<std::string>{"Error in expression <" + text.substr(0, 70) + ">",
                                      "  Error position: <" + text.substr(30, 40) + ">",
                                      "  Error Zero divisor", "File x.sqf, line 3"}));
  // The marked window fits one 80-character screen line; the message goes on the next.
  std::vector<std::string> screen;
  for (const auto &entry : _log.Entries())
    if (entry.channel == testkit::LogChannel::ShowDiag) {
      EXPECT_EQ(entry.durationMs, 10000);
      screen.push_back(entry.text);
    }
  EXPECT_EQ(screen, (std::vector<std::string>{"'" + text.substr(0, 30) + "|#|" +
                                                  text.substr(30, 40) + "...'",
                                              "Error Zero divisor", "File x.sqf, line 3"}));

  for (int32_t code : {EvalOK, EvalHandled}) {
    _log.Clear();
    _state.SetError(code);
    _state.ShowError();
    EXPECT_TRUE(_log.Entries().empty());
  }
}

} // namespace
