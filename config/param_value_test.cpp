#include "config/param_value.h"

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/evaluator.h"
#include "config/param_file.h"
#include "config/sum_calculator.h"

namespace {

using configtest::ConfigTest;
using testkit::LogChannel;

using Strings = std::vector<std::string>;

// Keys come back in angle brackets.
class BracketLocalize final : public LocalizeStringFunctions {
public:
  RefString Localize(const char *key) override {
    return RefString(("<" + std::string(key) + ">").c_str());
  }
};

// Answers every expression with fixed results and records the calls.
class RecordingEvaluator final : public Evaluator {
public:
  explicit RecordingEvaluator(std::vector<std::string> *calls) : _calls(calls) {}
  void BeginContext() override { _calls->push_back("begin"); }
  void EndContext() override { _calls->push_back("end"); }
  float EvaluateFloat(const char *expression) override {
    _calls->push_back(std::string("float ") + expression);
    return 42.5f;
  }
  RefString EvaluateString(const char *expression) override {
    _calls->push_back(std::string("string ") + expression);
    return RefString("evaluated");
  }

private:
  std::vector<std::string> *_calls;
};

class ParamValueTest : public ConfigTest {};

TEST_F(ParamValueTest, TextConversionTable) {
  struct Case {
    const char *text;
    int32_t asInt;
    double asFloat;
    bool number;
  };
  const Case cases[] = {
      {"10", 10, 10.0, true},   {"10.5", 11, 10.5, true},        {"db-6", 1, 0.50118723, true},
      {"db-20", 0, 0.1, true},  {"db6", 2, 1.9952623, true},     {"dbase", 1, 1.0, true},
      {"0x10", 16, 16.0, true}, {"0x1F", 31, 31.0, true},        {"2.5", 3, 2.5, true},
      {"-2.5", -2, -2.5, true}, {"1e10", INT32_MAX, 1e10, true}, {"inf", INT32_MAX, INFINITY, true},
      {"0x1G", 0, 0.0, false},  {"0x", 0, 0.0, false},           {"10abc", 0, 0.0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    ParamValueText value("v");
    value.SetValue(c.text);
    EXPECT_EQ(value.GetInt(), c.asInt);
    EXPECT_EQ(value.GetInteger(), c.asInt);
    const float f = value.GetFloat();
    if (std::isinf(c.asFloat)) {
      EXPECT_EQ(f, float(c.asFloat));
    } else {
      EXPECT_NEAR(f, c.asFloat, 1e-6 * (1.0 + std::fabs(c.asFloat)));
    }
    EXPECT_STREQ(value.GetValue().Data(), c.text);
    EXPECT_STREQ(value.GetValueRaw().Data(), c.text);
    const std::string noFile = "Cannot evaluate '" + std::string(c.text) + "' - no file";
    EXPECT_EQ(Lines(LogChannel::Report), (c.number ? Strings{} : Strings{noFile, noFile, noFile}));
  }
  ParamValueText notANumber("v");
  notANumber.SetValue("nan");
  EXPECT_EQ(notANumber.GetInt(), 0);
  EXPECT_TRUE(std::isnan(notANumber.GetFloat()));
}

TEST_F(ParamValueTest, NumbersReadAsTextsAndRoundToInts) {
  ParamValueFloat half("f");
  half.SetValue(2.5f);
  EXPECT_EQ(half.GetInt(), 3);
  EXPECT_STREQ(half.GetValue().Data(), "2.5");
  EXPECT_TRUE(half.GetBool());
  ParamValueFloat huge("g");
  huge.SetValue(1e10f);
  EXPECT_EQ(huge.GetInt(), INT32_MAX);
  half.SetValue(NAN);
  EXPECT_EQ(half.GetInt(), 0);
  ParamValueInt number("i");
  number.SetValue(-12);
  EXPECT_STREQ(number.GetValueRaw().Data(), "-12");
  EXPECT_EQ(number.GetFloat(), -12.0f);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamValueTest, StrTextsAreLocalisedThroughTheHookButRawTextsStay) {
  BracketLocalize localize;
  LocalizeHook = &localize;
  struct Case {
    const char *text;
    const char *value;
  };
  const Case cases[] = {
      {"$STR_HELLO", "<STR_HELLO>"},
      {"$str_hello", "$str_hello"},
      {"$ST", "$ST"},
      {"STR_HELLO", "STR_HELLO"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ParamValueText value("v");
    value.SetValue(c.text);
    EXPECT_STREQ(value.GetValue().Data(), c.value);
    EXPECT_STREQ(value.GetValueText().Data(), c.value);
    EXPECT_STREQ(value.GetValueRaw().Data(), c.text);
    ParamArray array("a");
    array.AddValue(c.text);
    EXPECT_STREQ(array[0].GetValue().Data(), c.value);
    EXPECT_STREQ(array[0].GetValueRaw().Data(), c.text);
  }
}

TEST_F(ParamValueTest, TextsThatAreNoNumbersGoToTheFilesEvaluator) {
  std::vector<std::string> calls;
  ParamFile file;
  ParamValueText value("v");
  value.SetValue("12abc");
  value.SetFile(&file);
  // A file without an evaluator answers 0 silently.
  EXPECT_EQ(value.GetInt(), 0);
  EXPECT_EQ(value.GetFloat(), 0.0f);
  file.SetEvaluator(new RecordingEvaluator(&calls));
  EXPECT_EQ(value.GetFloat(), 42.5f);
  EXPECT_EQ(value.GetInt(), 43);
  // Numbers never reach the evaluator.
  ParamValueText number("n");
  number.SetValue("7");
  number.SetFile(&file);
  EXPECT_EQ(number.GetFloat(), 7.0f);
  EXPECT_EQ(calls, (Strings{"float 12abc", "float 12abc"}));
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamValueTest, ExpressionsAreComputedInsideTheEvaluatorsScope) {
  std::vector<std::string> calls;
  ParamFile file;
  ParamValueExpression expression("e");
  expression.SetValue("1+2");
  EXPECT_TRUE(expression.IsExpression());
  EXPECT_TRUE(expression.IsTextValue());
  // Without a file: neutral answers, and the expression is never read as a number.
  EXPECT_STREQ(expression.GetValue().Data(), "");
  EXPECT_EQ(expression.GetFloat(), 0.0f);
  expression.SetValue("5");
  EXPECT_EQ(expression.GetInt(), 0);
  expression.SetFile(&file);
  file.SetEvaluator(new RecordingEvaluator(&calls));
  EXPECT_STREQ(expression.GetValue().Data(), "evaluated");
  EXPECT_EQ(expression.GetInt(), 43);
  EXPECT_STREQ(expression.GetValueRaw().Data(), "5");
  EXPECT_EQ(calls, (Strings{"begin", "string 5", "end", "begin", "float 5", "end"}));
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamValueTest, SetMatrix) {
  struct Case {
    const char *name;
    std::function<ParamEntry *()> make;
    std::function<void(ParamEntry &)> set;
    const char *raw;
    Strings transcript;
  };
  auto text = [](const char *initial) {
    return [initial]() -> ParamEntry * {
      auto *entry = new ParamValueText("t");
      entry->SetValue(initial);
      return entry;
    };
  };
  auto integer = [](int32_t initial) {
    return [initial]() -> ParamEntry * {
      auto *entry = new ParamValueInt("i");
      entry->SetValue(initial);
      return entry;
    };
  };
  auto real = [](float initial) {
    return [initial]() -> ParamEntry * {
      auto *entry = new ParamValueFloat("f");
      entry->SetValue(initial);
      return entry;
    };
  };
  const Case cases[] = {
      {"text into int",
       integer(4),
       [](ParamEntry &e) { e.SetValue("abc"); },
       "4",
       {"Report: Int value set as string abc", "Debug: Int set as string"}},
      {"2.6 into int", integer(4), [](ParamEntry &e) { e.SetValue(2.6f); }, "3", {}},
      {"-2.5 into int", integer(4), [](ParamEntry &e) { e.SetValue(-2.5f); }, "-2", {}},
      {"7 into text", text("x"), [](ParamEntry &e) { e.SetValue(7); }, "7", {}},
      {"1.5 into text", text("x"), [](ParamEntry &e) { e.SetValue(1.5f); }, "1.500000", {}},
      {"text into text", text("x"), [](ParamEntry &e) { e.SetValue("y"); }, "y", {}},
      {"text into float",
       real(0.5f),
       [](ParamEntry &e) { e.SetValue("y"); },
       "0.5",
       {"Debug: Float value set as string"}},
      {"3 into float", real(0.5f), [](ParamEntry &e) { e.SetValue(3); }, "3", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ParamEntry> entry(c.make());
    log.Clear();
    c.set(*entry);
    EXPECT_STREQ(entry->GetValueRaw().Data(), c.raw);
    EXPECT_EQ(log.Transcript(), c.transcript);
  }
}

TEST_F(ParamValueTest, ClonesKeepKindNameAndValueButNoFile) {
  ParamFile file;
  ParamValueText text("t");
  text.SetValue("shared");
  text.SetFile(&file);
  std::unique_ptr<ParamEntry> copy(text.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsTextValue());
  EXPECT_STREQ(copy->GetName().Data(), "t");
  EXPECT_EQ(copy->GetValueRaw().GetBlock(), text.GetValueRaw().GetBlock());
  EXPECT_EQ(static_cast<ParamValueText &>(*copy).GetFile(), nullptr);
  ParamValueInt number("n");
  number.SetValue(9);
  std::unique_ptr<ParamEntry> numberCopy(number.Clone());
  EXPECT_TRUE(numberCopy->IsIntValue());
  EXPECT_EQ(numberCopy->GetInt(), 9);
}

class ParamArrayTest : public ConfigTest {
protected:
  static Strings Items(const ParamEntry &array) {
    Strings items;
    for (int32_t i = 0; i < array.GetSize(); ++i) {
      const IParamArrayValue &item = array[i];
      items.push_back(std::string(item.IsTextValue()  ? "t:"
                                  : item.IsIntValue() ? "i:"
                                                      : "f:") +
                      item.GetValueRaw().Data());
    }
    return items;
  }
};

TEST_F(ParamArrayTest, SetValueByIndexTable) {
  struct Case {
    const char *name;
    Strings before;
    std::function<void(ParamArray &)> set;
    Strings after;
    Strings transcript;
  };
  const Case cases[] = {
      {"pads an empty array",
       {},
       [](ParamArray &a) { a.SetValue(3, "x"); },
       {"t:", "t:", "t:", "t:x"},
       {}},
      {"int into a text item",
       {"t:a", "t:b"},
       [](ParamArray &a) { a.SetValue(1, 5); },
       {"t:a", "t:5.000000"},
       {}},
      {"int at the end makes a float item",
       {"t:a"},
       [](ParamArray &a) { a.SetValue(1, 5); },
       {"t:a", "f:5"},
       {}},
      {"float into an int item", {"i:1"}, [](ParamArray &a) { a.SetValue(0, 2.6f); }, {"i:3"}, {}},
      {"text into a float item",
       {"f:1"},
       [](ParamArray &a) { a.SetValue(0, "t"); },
       {"f:1"},
       {"Debug: Float value set as string"}},
      {"negative index",
       {"t:a"},
       [](ParamArray &a) { a.SetValue(-1, "x"); },
       {"t:a"},
       {"Debug: Array index out of range"}},
      {"index far past the end",
       {"t:a"},
       [](ParamArray &a) { a.SetValue(1 + ParamRawArray::MaxPaddingItems + 1, 2.0f); },
       {"t:a"},
       {"Debug: Array index out of range"}},
      {"huge index",
       {},
       [](ParamArray &a) { a.SetValue(INT32_MAX, 1); },
       {},
       {"Debug: Array index out of range"}},
      {"delete in the middle",
       {"t:a", "t:b", "t:c"},
       [](ParamArray &a) { a.DeleteValue(1); },
       {"t:a", "t:c"},
       {}},
      {"delete past the end", {"t:a"}, [](ParamArray &a) { a.DeleteValue(5); }, {"t:a"}, {}},
      {"delete negative",
       {"t:a"},
       [](ParamArray &a) { a.DeleteValue(-1); },
       {"t:a"},
       {"Debug: Array index out of range"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamArray array("arr");
    for (const std::string &item : c.before) {
      if (item[0] == 't')
        array.AddValue(item.c_str() + 2);
      else if (item[0] == 'i')
        array.AddValue(int32_t(std::stoi(item.substr(2))));
      else
        array.AddValue(std::stof(item.substr(2)));
    }
    log.Clear();
    c.set(array);
    EXPECT_EQ(Items(array), c.after);
    EXPECT_EQ(log.Transcript(), c.transcript);
  }
}

TEST_F(ParamArrayTest, PaddingUpToTheLimitIsAllowed) {
  ParamArray array("arr");
  array.SetValue(ParamRawArray::MaxPaddingItems, 1);
  EXPECT_EQ(array.GetSize(), ParamRawArray::MaxPaddingItems + 1);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamArrayTest, IndexPastTheEndWarnsAndGivesTheSharedEmptyItem) {
  ParamArray array("arr");
  array.AddValue(1);
  array.AddValue(2);
  const IParamArrayValue &missing = array[2];
  EXPECT_EQ(&missing, &EmptyParamArrayItem());
  EXPECT_EQ(missing.GetInt(), 0);
  EXPECT_EQ(log.Transcript(), (Strings{"WarningLevel: Config: 'arr' array does not have 3 entries.",
                                       "Report: Cannot evaluate '' - no file"}));
  log.Clear();
  (void)array[-1];
  (void)array[INT32_MAX];
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (Strings{"Config: 'arr' array does not have 0 entries.",
                     "Config: 'arr' array does not have 2147483647 entries."}));
}

TEST_F(ParamArrayTest, NestedArraysAndValueItems) {
  ParamArray array("arr");
  array.AddValue(1.5f);
  ParamArrayValueArray *nested = array.AddArrayValue();
  ASSERT_NE(nested, nullptr);
  nested->AddValue("a");
  nested->AddValue(2);
  ParamArrayValueArray *inner = nested->AddArrayValue();
  ASSERT_NE(inner, nullptr);
  const IParamArrayValue &item = array[1];
  EXPECT_TRUE(item.IsArrayValue());
  EXPECT_EQ(item.GetSize(), 3);
  EXPECT_EQ(item.GetFloat(), 0.0f);
  EXPECT_STREQ(item.GetValue().Data(), "");
  EXPECT_STREQ(item[0]->GetValue().Data(), "a");
  EXPECT_EQ(item[1]->GetInt(), 2);
  // Past the end of a nested array: the empty item, without a warning.
  EXPECT_EQ(item[7], &EmptyParamArrayItem());
  EXPECT_TRUE(log.Entries().empty());
  // Array operations on a value item.
  const IParamArrayValue &value = array[0];
  EXPECT_EQ(value[0], nullptr);
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(value.GetSize(), 0);
  IParamArrayValue &mutableValue = const_cast<IParamArrayValue &>(value);
  mutableValue.AddValue(1);
  EXPECT_EQ(mutableValue.AddArrayValue(), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (Strings{"Value not an array.", "Value not an array.", "Value not an array."}));
}

TEST_F(ParamArrayTest, AssignedItemsAreTheSameObjects) {
  ParamArray source("a");
  source.AddValue("x");
  source.AddValue(3);
  ParamArray target("b");
  target.AddValue("old");
  target.AssignItems(source);
  ASSERT_EQ(target.GetSize(), 2);
  EXPECT_EQ(&target[0], &source[0]);
  EXPECT_EQ(&target[1], &source[1]);
  EXPECT_EQ(source[0].RefCounter(), 2);
}

TEST_F(ParamArrayTest, FileReachesEveryTextItem) {
  std::vector<std::string> calls;
  ParamFile file;
  file.SetEvaluator(new RecordingEvaluator(&calls));
  ParamArray array("arr");
  array.AddValue("x1");
  array.AddArrayValue()->AddValue("x2");
  array.SetFile(&file);
  EXPECT_EQ(array[0].GetFloat(), 42.5f);
  EXPECT_EQ((*array[1][0]).GetFloat(), 42.5f);
  EXPECT_EQ(calls, (Strings{"float x1", "float x2"}));
}

TEST_F(ParamArrayTest, ExpressionItemsAreComputedByTheFilesEvaluator) {
  std::vector<std::string> calls;
  ParamFile file;
  ParamArray array("arr");
  array.AddExpressionValue("1+2");
  ParamArrayValueArray *nested = array.AddArrayValue();
  ASSERT_NE(nested, nullptr);
  nested->AddExpressionValue("5");
  ASSERT_EQ(array.GetSize(), 2);
  const IParamArrayValue &item = array[0];
  const IParamArrayValue &inner = *array[1][0];
  for (const IParamArrayValue *expression : {&item, &inner}) {
    EXPECT_TRUE(expression->IsExpression());
    EXPECT_TRUE(expression->IsTextValue());
    EXPECT_FALSE(expression->IsIntValue() || expression->IsFloatValue() ||
                 expression->IsArrayValue());
  }
  // Without a file: neutral answers, and "5" is never read as a number.
  EXPECT_EQ(inner.GetInt(), 0);
  EXPECT_EQ(inner.GetFloat(), 0.0f);
  EXPECT_STREQ(inner.GetValue().Data(), "");
  EXPECT_STREQ(inner.GetValueRaw().Data(), "5");
  EXPECT_TRUE(log.Entries().empty());

  file.SetEvaluator(new RecordingEvaluator(&calls));
  array.SetFile(&file);
  EXPECT_STREQ(item.GetValue().Data(), "evaluated");
  EXPECT_EQ(item.GetFloat(), 42.5f);
  EXPECT_EQ(inner.GetInt(), 43);
  EXPECT_TRUE(inner.GetBool());
  EXPECT_STREQ(item.GetValueRaw().Data(), "1+2");
  EXPECT_EQ(calls, (Strings{"begin", "string 1+2", "end", "begin", "float 1+2", "end", "begin",
                            "float 5", "end", "begin", "float 5", "end"}));

  // Numbers set into an expression item are stored as its text; it stays an expression.
  IParamArrayValue &changed = const_cast<IParamArrayValue &>(item);
  changed.SetValue(1.5f);
  EXPECT_STREQ(changed.GetValueRaw().Data(), "1.500000");
  array.SetValue(0, int32_t(7));
  EXPECT_STREQ(changed.GetValueRaw().Data(), "7.000000");
  changed.SetValue(int32_t(7));
  EXPECT_STREQ(changed.GetValueRaw().Data(), "7");
  EXPECT_TRUE(changed.IsExpression());

  // The sum takes the stored text, as for a text item.
  ParamArray texts("arr");
  texts.AddValue("7");
  texts.AddArrayValue()->AddValue("5");
  CRCSumCalculator expressionSum;
  CRCSumCalculator textSum;
  expressionSum.Reset();
  textSum.Reset();
  array.CalculateSum(expressionSum);
  texts.CalculateSum(textSum);
  EXPECT_EQ(expressionSum.GetResult(), textSum.GetResult());

  // A value item is no array.
  changed.AddExpressionValue("x");
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel), (Strings{"Value not an array."}));
}

TEST_F(ParamArrayTest, ClearReleasesItems) {
  ParamArray array("arr");
  array.AddValue(1);
  Ref<IParamArrayValue> kept(const_cast<IParamArrayValue *>(&array[0]));
  array.Clear();
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(kept->RefCounter(), 1);
}

TEST_F(ParamValueTest, WrongKindAccessesWarnWithTheContextPath) {
  ParamFile file;
  file.SetName("cfg");
  ParamClass *tank = file.AddClass("Tank");
  tank->Add("speed", 10);
  ParamEntryRef speed = tank->FindEntry("speed");
  ParamEntryRef arr = tank->AddArray("arr");
  struct Case {
    const char *name;
    std::function<void()> call;
    const char *warning;
  };
  const Case cases[] = {
      {"class value", [&] { (void)tank->GetValue(); }, "'cfg/Tank/' is not a value"},
      {"class int", [&] { (void)tank->GetInt(); }, "'cfg/Tank/' is not a value"},
      {"class set", [&] { tank->SetValue(1.0f); }, "'cfg/Tank/' is not a value"},
      {"class clone", [&] { (void)tank->Clone(); }, "'cfg/Tank/' is not a value"},
      {"value add", [&] { speed->Add("x", 1); }, "'speed/' is not a class ('x' accessed)"},
      {"value lookup", [&] { (void)(*speed >> "x"); }, "'speed/' is not a class ('x' accessed)"},
      {"value path", [&] { (void)speed->FindEntryPath("a/b"); },
       "'speed/' is not a class ('' accessed)"},
      {"value parent", [&] { (void)speed->GetParent(); }, "'speed/' is not a class ('' accessed)"},
      {"value count", [&] { (void)speed->GetEntryCount(); }, "'speed/' is not a class."},
      {"value entry", [&] { (void)speed->GetEntry(0); }, "'speed/' is not a class."},
      {"value index", [&] { speed->OptimizeFind(); }, "'speed/' is not a class."},
      {"value add item", [&] { speed->AddValue(1); }, "'speed/' is not an array."},
      {"value clear", [&] { speed->Clear(); }, "'speed/' is not an array."},
      {"class item", [&] { (void)(*tank)[0]; }, "[]: 'cfg/Tank/' not an array"},
      {"class size", [&] { (void)tank->GetSize(); }, "Size: 'cfg/Tank/' not an array"},
      {"class set item", [&] { tank->SetValue(0, 1); }, "SetValue: 'cfg/Tank/' not an array"},
      {"class delete item", [&] { tank->DeleteValue(0); }, "DeleteValue: 'cfg/Tank/' not an array"},
      {"array value", [&] { (void)arr->GetFloat(); }, "'arr/' is not a value"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    c.call();
    EXPECT_EQ(log.Transcript(), Strings{std::string("WarningLevel: ") + c.warning});
  }
  EXPECT_EQ(&(*tank)[0], &EmptyParamNonArrayItem());
  EXPECT_EQ(speed->GetInt(), 10);
}

} // namespace
