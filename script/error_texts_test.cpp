// The English texts of the script errors as shipped in the core string table, and the error
// behaviour that users see through them.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/stringtable/stringtable.h"
#include "config/stringtable/stringtable_files.h"
#include "files/fileserver/file_server.h"
#include "script/array_commands.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

class ShippedErrorTextsTest : public ::testing::Test {
protected:
  ShippedErrorTextsTest() {
    if (GFileServer == nullptr)
      InitFileServer();
    InstallCPreprocessorFunctions();
    InitStringtables();
    // File names are confined below the working folder: the fixture's root stands in for the
    // game folder while the table loads.
    char previous[4096];
    if (getcwd(previous, sizeof previous) && chdir(testkit::FixturePath("f1").c_str()) == 0) {
      _loaded = LoadStringtable("Global", "bin\\stringtable.csv", 0, true);
      EXPECT_EQ(chdir(previous), 0);
    }
  }
  ~ShippedErrorTextsTest() override {
    ExitStringtables();
    InstallDefaultConfigHooks();
    GFileServer->Clear();
  }

  static std::string Shipped(const std::string &key) {
    RefString context;
    RefString text = FindStringWithContext(key.c_str(), context);
    return context.IsNull() ? "(missing)" : text.Data();
  }

  bool _loaded = false;
  testkit::RecordingLog _log;
  GameState _state;
};

// The conversions of a printf template in order ('s', 'd', or '?' for anything else).
std::string Conversions(const std::string &format) {
  std::string kinds;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%')
      continue;
    if (++i >= format.size()) {
      kinds += '?';
      break;
    }
    if (format[i] != '%')
      kinds += format[i] == 's' || format[i] == 'd' ? format[i] : '?';
  }
  return kinds;
}

TEST_F(ShippedErrorTextsTest, EveryTextConsumesExactlyItsCodesArguments) {
  ASSERT_TRUE(_loaded);
  // The arguments each code is raised with: texts 's', integers 'd'.
  auto argumentsOf = [](int32_t code) -> std::string {
    switch (code) {
    case EvalVar:
    case EvalForeign:
    case EvalUnhandledException:
      return "s";
    case EvalType:
      return "ss";
    case EvalDim:
      return "dd";
    case EvalScopeNameDefinedTwice:
      return "d";
    default:
      return "";
    }
  };
  for (int32_t code = EvalOK; code <= EvalHandled; ++code) {
    std::string key = std::string("STR_EVAL_") + GetEvalErrorName(code).Data();
    SCOPED_TRACE(key);
    std::string text = Shipped(key);
    ASSERT_NE(text, "(missing)");
    ASSERT_FALSE(text.empty());
    std::string kinds = argumentsOf(code);
    EXPECT_EQ(Conversions(text), kinds);
    if (code == EvalOK || code == EvalHandled)
      continue;

    // Raised with its arguments, the text is the filled template, not the raw one.
    char expected[1024];
    _state.SetError(EvalOK);
    if (kinds == "s") {
      _state.SetError(code, "thing");
      snprintf(expected, sizeof expected, text.c_str(), "thing");
    } else if (kinds == "ss") {
      _state.SetError(code, "Bool", "Number");
      snprintf(expected, sizeof expected, text.c_str(), "Bool", "Number");
    } else if (kinds == "dd") {
      _state.SetError(code, int32_t(3), int32_t(2));
      snprintf(expected, sizeof expected, text.c_str(), 3, 2);
    } else if (kinds == "d") {
      _state.SetError(code, int32_t(0));
      snprintf(expected, sizeof expected, text.c_str(), 0);
    } else {
      _state.SetError(code);
      snprintf(expected, sizeof expected, "%s", text.c_str());
    }
    EXPECT_EQ(_state.GetLastError(), code);
    EXPECT_STREQ(_state.GetLastErrorText(), expected);
  }
  _state.SetError(EvalOK);

  // The key of code 31 holds a blank.
  EXPECT_EQ(Shipped("STR_EVAL_STACK OVERFLOW"), "Stack overflow");
}

TEST_F(ShippedErrorTextsTest, TypeTexts) {
  ASSERT_TRUE(_loaded);
  const char *keys[] = {"STR_EVAL_TYPESCALAR",   "STR_EVAL_TYPEBOOL",    "STR_EVAL_TYPEARRAY",
                        "STR_EVAL_TYPESTRING",   "STR_EVAL_TYPENOTHING", "STR_EVAL_TYPEANY",
                        "STR_EVAL_TYPENAMESPACE"};
  for (const char *key : keys) {
    SCOPED_TRACE(key);
    std::string text = Shipped(key);
    EXPECT_NE(text, "(missing)");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Conversions(text), "");
  }
  EXPECT_STREQ(_state.GetTypeDisplayName(GameStringOrArray), "Array,String");
  _state.TypeError(GameScalar, GameStringOrArray, "floor");
  EXPECT_STREQ(_state.GetLastErrorText(), "floor: Type Array,String, expected Number");
}

TEST_F(ShippedErrorTextsTest, FirstErrorWinsAndHandledSilencesTheReport) {
  ASSERT_TRUE(_loaded);
  GameValue array(new GameDataArray());
  GameArrayType three;
  for (int i = 0; i < 3; ++i)
    three.Add(GameValue(float(i)));
  GameValue operand(three);

  // A 3-element operand of set formats 22 with 3 and 2.
  ArraySet(_state, array, operand);
  EXPECT_EQ(_state.GetLastError(), EvalDim);
  EXPECT_STREQ(_state.GetLastErrorText(), "3 elements provided, 2 expected");
  _state.SetError(EvalOK);

  // 6 then 22: the first stays with its text.
  _state.SetError(EvalDivZero);
  ArraySet(_state, array, operand);
  EXPECT_EQ(_state.GetLastError(), EvalDivZero);
  EXPECT_STREQ(_state.GetLastErrorText(), "Zero divisor");

  // 32 after 6: code 32, no text, and the report stays silent.
  _state.SetError(EvalHandled);
  EXPECT_EQ(_state.GetLastError(), EvalHandled);
  EXPECT_STREQ(_state.GetLastErrorText(), "");
  _log.Clear();
  _state.SetShowErrorsOnScreen(true);
  _state.ShowError();
  EXPECT_TRUE(_log.Entries().empty());
  // Handled also wins over a later error.
  _state.SetError(EvalDim, int32_t(1), int32_t(2));
  EXPECT_EQ(_state.GetLastError(), EvalHandled);
}

TEST_F(ShippedErrorTextsTest, SetThroughTheRegistryReportsTheCounts) {
  ASSERT_TRUE(_loaded);
  GameVarSpace local(false);
  _state.BeginContext(&local);
  _log.Clear();
  _state.EvaluateMultiple("_a = []; _a set [0, 1, 2]", DefaultEvalFlags, nullptr);
  EXPECT_EQ(_state.GetLastError(), EvalDim);
  EXPECT_STREQ(_state.GetLastErrorText(), "3 elements provided, 2 expected");
  std::vector<std::string> report = _log.Lines(LogChannel::Report);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[2], "  Error 3 elements provided, 2 expected");
  _state.EndContext();
}

TEST_F(ShippedErrorTextsTest, WindowAtTheStartOfTheText) {
  ASSERT_TRUE(_loaded);
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += char('0' + i % 10);
  SourceDocPos position;
  position.sourceText = RefString(text.c_str());
  position.offset = 10;
  _state.SetShowErrorsOnScreen(true);
  _state.SetErrorAt(position, EvalDivZero);
  _state.ShowError();
  // Characters 0 to 49: nothing cut at the start, "..." only at the end on screen.
  EXPECT_EQ(_log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Error in expression <" + text.substr(0, 50) + ">",
                                      "  Error position: <" + text.substr(10, 40) + ">",
                                      "  Error Zero divisor"}));
  std::string screen;
  for (const auto &entry : _log.Entries())
    if (entry.channel == LogChannel::ShowDiag)
      screen += entry.text + "\n";
  EXPECT_EQ(screen,
            "'" + text.substr(0, 10) + "|#|" + text.substr(10, 40) + "...'\nError Zero divisor\n");
  _state.SetError(EvalOK);
}

} // namespace
