#include "script/array_commands.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_value_test_util.h"
#include "script/game_variable.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

using scripttest::Arr;
GameValue Num(float x) { return GameValue(x); }
GameValue Str(const char *text) { return GameValue(RefString(text)); }

class ArrayCommandsTest : public ::testing::Test {
protected:
  // The error left by the last command; the context is cleared for the next one.
  int32_t TakeError() {
    int32_t error = _state.GetLastError();
    _state.SetError(EvalOK);
    return error;
  }

  testkit::RecordingLog _log;
  GameState _state;
};

TEST(ArrayIndex, RoundsHalvesToEvenBelowTwoToThe22) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    bool ok;
    int32_t index;
  } cases[] = {{0.0f, true, 0},
               {2.5f, true, 2},
               {3.5f, true, 4},
               {-0.5f, true, 0},
               {-0.6f, true, -1},
               {0.4999f, true, 0},
               {1.5f, true, 2},
               {4194303.0f, true, 4194303},
               {-4194303.0f, true, -4194303},
               {4194304.0f, false, 0},
               {-4194304.0f, false, 0},
               {1e30f, false, 0},
               {nan, false, 0},
               {inf, false, 0},
               {-inf, false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    int32_t index = 12345;
    EXPECT_EQ(ArrayIndexFromScalar(c.x, index), c.ok);
    if (c.ok) {
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST_F(ArrayCommandsTest, SetGrowsAndRoundsTheIndex) {
  GameValue array = Arr({});
  EXPECT_FALSE(ArraySet(_state, array, Arr({Num(5), Str("v")})).HasData());
  EXPECT_EQ(TakeError(), EvalOK);
  EXPECT_STREQ(array.GetText(), "[<null>,<null>,<null>,<null>,<null>,\"v\"]");

  const struct {
    float index;
    int32_t error;
    const char *text;
  } cases[] = {{2.5f, EvalOK, "[0,1,9,3]"},
               {-0.5f, EvalOK, "[9,1,2,3]"},
               {-0.6f, EvalDivZero, "[0,1,2,3]"},
               {3.5f, EvalOK, "[0,1,2,3,9]"},
               {4194304.0f, EvalDivZero, "[0,1,2,3]"},
               {1e30f, EvalDivZero, "[0,1,2,3]"},
               {std::numeric_limits<float>::quiet_NaN(), EvalDivZero, "[0,1,2,3]"},
               {std::numeric_limits<float>::infinity(), EvalDivZero, "[0,1,2,3]"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    GameValue target = Arr({Num(0), Num(1), Num(2), Num(3)});
    ArraySet(_state, target, Arr({Num(c.index), Num(9)}));
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_STREQ(target.GetText(), c.text);
  }
}

TEST_F(ArrayCommandsTest, SetFailures) {
  GameValue array = Arr({Num(1)});
  ArraySet(_state, array, Arr({Num(0), Num(1), Num(2)}));
  EXPECT_EQ(TakeError(), EvalDim);
  ArraySet(_state, array, Arr({Str("0"), Num(1)}));
  EXPECT_EQ(TakeError(), EvalType);
  ArraySet(_state, array, Arr({GameValue(), Num(1)}));
  EXPECT_EQ(TakeError(), EvalType);
  EXPECT_STREQ(array.GetText(), "[1]");

  // Read-only: the number is tested first, then the mark.
  array.GetData()->SetReadOnly(true);
  ArraySet(_state, array, Arr({Num(-1), Num(5)}));
  EXPECT_EQ(TakeError(), EvalDivZero);
  ArraySet(_state, array, Arr({Num(0), Num(5)}));
  EXPECT_EQ(TakeError(), EvalBadVar);
  EXPECT_STREQ(array.GetText(), "[1]");
}

TEST_F(ArrayCommandsTest, RecursiveSetIsRefusedAfterGrowing) {
  GameValue array = Arr({Num(1)});
  GameValue holder = Arr({Num(0), array});
  for (const GameValue &value : {array, holder, Arr({Arr({holder})})}) {
    SCOPED_TRACE(value.GetText().Data());
    _log.Clear();
    GameValue target = array;
    ArraySet(_state, target, Arr({Num(2), value}));
    EXPECT_EQ(TakeError(), EvalDim);
    EXPECT_EQ(_log.Lines(LogChannel::Report), std::vector<std::string>{"Recursive array"});
    EXPECT_EQ(array.GetArray().Size(), 3);
    EXPECT_FALSE(array.GetArray()[2].HasData());
  }
  // The pair may be the array itself: [2, 7] set [2, 7] stores 7 at index 2.
  GameValue pair = Arr({Num(2), Num(7)});
  ArraySet(_state, pair, pair);
  EXPECT_EQ(TakeError(), EvalOK);
  EXPECT_STREQ(pair.GetText(), "[2,7,7]");
}

TEST_F(ArrayCommandsTest, SetOverWidelySharedArraysStaysLinear) {
  // 2^40 paths lead through these 41 arrays; each is visited once.
  GameValue a = Arr({});
  for (int i = 0; i < 40; ++i)
    a = Arr({a, a});
  GameValue target = Arr({});
  ArraySet(_state, target, Arr({Num(0), a}));
  EXPECT_EQ(TakeError(), EvalOK);
  EXPECT_EQ(target.GetArray().Size(), 1);
  // And the other way round: the target deep inside is still found.
  GameValue inner = Arr({});
  GameValue b = Arr({inner});
  for (int i = 0; i < 40; ++i)
    b = Arr({b, b});
  ArraySet(_state, inner, Arr({Num(0), b}));
  EXPECT_EQ(TakeError(), EvalDim);
}

TEST_F(ArrayCommandsTest, Resize) {
  const struct {
    float count;
    bool readOnly;
    int32_t error;
    const char *text;
  } cases[] = {{0, false, EvalOK, "[]"},
               {1.5f, false, EvalOK, "[1,2]"},
               {4, false, EvalOK, "[1,2,3,<null>]"},
               {-1, false, EvalDivZero, "[1,2,3]"},
               {4194304.0f, false, EvalDivZero, "[1,2,3]"},
               {1e30f, false, EvalDivZero, "[1,2,3]"},
               {std::numeric_limits<float>::quiet_NaN(), false, EvalDivZero, "[1,2,3]"},
               {-std::numeric_limits<float>::infinity(), false, EvalDivZero, "[1,2,3]"},
               {-1, true, EvalBadVar, "[1,2,3]"},
               {1, true, EvalBadVar, "[1,2,3]"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << (c.readOnly ? " read-only" : ""));
    GameValue array = Arr({Num(1), Num(2), Num(3)});
    array.GetData()->SetReadOnly(c.readOnly);
    EXPECT_FALSE(ArrayResize(_state, array, Num(c.count)).HasData());
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_STREQ(array.GetText(), c.text);
  }
}

TEST_F(ArrayCommandsTest, Select) {
  GameValue array = Arr({Num(10), Num(11), Num(12)});
  const struct {
    GameValue index;
    int32_t error;
    const char *text;
  } cases[] = {{Num(0), EvalOK, "10"},
               {Num(0.5f), EvalOK, "10"},
               {Num(1.5f), EvalOK, "12"},
               {Num(3), EvalOK, "<null>"},
               {Num(4), EvalDivZero, "<null>"},
               {Num(-1), EvalDivZero, "<null>"},
               {Num(4194304.0f), EvalDivZero, "<null>"},
               {Num(1e30f), EvalDivZero, "<null>"},
               {Num(std::numeric_limits<float>::quiet_NaN()), EvalDivZero, "<null>"},
               {Num(std::numeric_limits<float>::infinity()), EvalDivZero, "<null>"},
               {GameValue(true), EvalOK, "11"},
               {GameValue(false), EvalOK, "10"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index.GetText().Data());
    EXPECT_STREQ(ArraySelect(_state, array, c.index).GetText(), c.text);
    EXPECT_EQ(TakeError(), c.error);
  }
  // The element is shared, not copied.
  GameValue inner = Arr({});
  EXPECT_EQ(ArraySelect(_state, Arr({inner}), Num(0)).GetData(), inner.GetData());
  // true on a one-element array is the index equal to the count.
  EXPECT_FALSE(ArraySelect(_state, Arr({Num(1)}), GameValue(true)).HasData());
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(ArrayCommandsTest, CountFindIn) {
  GameValue inner = Arr({Num(1)});
  GameValue array = Arr({Str("ABC"), Num(2), inner, Num(2), GameValue(true)});
  EXPECT_EQ(ArrayCount(_state, array).GetScalar(), 5.0f);
  EXPECT_EQ(ArrayCount(_state, GameValue()).GetScalar(), 0.0f);
  const struct {
    GameValue value;
    float index;
  } cases[] = {{Str("ABC"), 0},     {Str("abc"), -1},     {Num(2), 1},       {inner, -1},
               {Arr({Num(1)}), -1}, {GameValue(true), 4}, {GameValue(), -1}, {GameValue(1.0f), -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value.GetText().Data());
    EXPECT_EQ(ArrayFind(_state, array, c.value).GetScalar(), c.index);
    EXPECT_EQ(ArrayIn(_state, c.value, array).GetBool(), c.index >= 0);
  }
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(ArrayCommandsTest, PlusMinusAndCopy) {
  GameValue inner = Arr({Num(1)});
  GameValue sum = ArrayPlus(_state, Arr({Num(1), inner}), Arr({Str("x")}));
  EXPECT_STREQ(sum.GetText(), "[1,[1],\"x\"]");
  EXPECT_EQ(sum.GetArray()[1].GetData(), inner.GetData());
  EXPECT_STREQ(ArrayPlus(_state, Arr({Num(1)}), Arr({})).GetText(), "[1]");
  EXPECT_STREQ(ArrayPlus(_state, Arr({}), Arr({})).GetText(), "[]");

  EXPECT_STREQ(ArrayMinus(_state, Arr({Num(1), Num(2), Num(2), Num(3)}), Arr({Num(2)})).GetText(),
               "[1,3]");
  EXPECT_STREQ(
      ArrayMinus(_state, Arr({inner, Str("a"), Str("A")}), Arr({inner, Str("a")})).GetText(),
      "[[1],\"A\"]");

  // A copy is independent at every depth; a shared holder is not.
  GameValue deep = Arr({Num(0), Arr({Num(1), Arr({Num(2)})})});
  GameValue copy = ArrayCopy(_state, deep);
  GameValue shared = deep;
  GameValue level2 = copy.GetArray()[1].GetArray()[1];
  ArraySet(_state, level2, Arr({Num(0), Str("changed")}));
  ArraySet(_state, copy, Arr({Num(0), Str("top")}));
  EXPECT_STREQ(deep.GetText(), "[0,[1,[2]]]");
  EXPECT_STREQ(copy.GetText(), "[\"top\",[1,[\"changed\"]]]");
  ArraySet(_state, shared, Arr({Num(0), Str("both")}));
  EXPECT_STREQ(deep.GetText(), "[\"both\",[1,[2]]]");
  EXPECT_FALSE(copy.GetData()->IsReadOnly());
  EXPECT_FALSE(ArrayCopy(_state, GameValue()).HasData());
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(ArrayCommandsTest, ToArrayDecodesUtf8) {
  const struct {
    std::string text;
    std::vector<float> codes;
  } cases[] = {{"", {}},
               {"Hi", {72, 105}},
               {"\xC3\xA9", {233}},
               {"a\xE2\x82\xAC"
                "b",
                {97, 8364, 98}},
               {"\xF0\x9F\x98\x80", {128512}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    GameValue result = ArrayToArray(_state, Str(c.text.c_str()));
    ASSERT_EQ(result.GetArray().Size(), int32_t(c.codes.size()));
    for (size_t i = 0; i < c.codes.size(); ++i)
      EXPECT_EQ(result.GetArray()[int32_t(i)].GetScalar(), c.codes[i]);
  }
  // Beyond the working buffer's 1024 characters.
  std::string longText;
  for (int i = 0; i < 1500; ++i)
    longText += "\xC3\xA9";
  GameValue result = ArrayToArray(_state, Str(longText.c_str()));
  ASSERT_EQ(result.GetArray().Size(), 1500);
  EXPECT_EQ(result.GetArray()[1499].GetScalar(), 233.0f);
  EXPECT_EQ(ArrayToArray(_state, GameValue()).GetArray().Size(), 0);
}

} // namespace

namespace {

// The array commands as scripts reach them: compiled, dispatched through the registry and run.
class ArrayScriptTest : public ::testing::Test {
protected:
  ArrayScriptTest() { _state.BeginContext(&_local); }
  ~ArrayScriptTest() override { _state.EndContext(); }

  // Runs the statements; answers the text of the last value and the error, then clears it.
  std::string Run(const char *text, int32_t *error = nullptr) {
    GameValue value = _state.EvaluateMultiple(text, DefaultEvalFlags, nullptr);
    if (error)
      *error = _state.GetLastError();
    _state.SetError(EvalOK);
    return value.GetText().Data();
  }

  testkit::RecordingLog _log;
  GameState _state;
  GameVarSpace _local{false};
};

TEST_F(ArrayScriptTest, Commands) {
  const struct {
    const char *run;
    int32_t error;
    const char *check; // evaluated afterwards
    const char *want;
  } cases[] = {
      {"_a = []; _a set [5, 1]", EvalOK, "_a", "[<null>,<null>,<null>,<null>,<null>,1]"},
      {"_a = [0,1,2,3]; _a set [2.5, 9]", EvalOK, "_a", "[0,1,9,3]"},
      {"_a = [0,1,2,3]; _a set [-0.5, 9]", EvalOK, "_a", "[9,1,2,3]"},
      {"_a = [0,1,2,3]; _a set [-0.6, 9]", EvalDivZero, "_a", "[0,1,2,3]"},
      {"_a = [0,1]; _a set [4194304, 9]", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a set [1e30, 9]", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a set [1e39, 9]", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a set [sqrt -1, 9]", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize 4194304", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize 1e30", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize -1e39", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize (sqrt -1)", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize -1", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a resize 3", EvalOK, "_a", "[0,1,<null>]"},
      {"_a = [0,1]; _a select 4194304", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a select 1e30", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a select 1e39", EvalDivZero, "_a", "[0,1]"},
      {"_a = [0,1]; _a select (sqrt -1)", EvalDivZero, "_a", "[0,1]"},
      {"[1,2,3] select 3", EvalOK, "[1,2,3] select 3", "<null>"},
      {"[1,2,3] select 1.5", EvalOK, "[1,2,3] select 1.5", "3"},
      {"[1,2] select true", EvalOK, "[1,2] select true", "2"},
      {"_a = [1,2,2,3] - [2]", EvalOK, "_a", "[1,3]"},
      {"_a = [1] + []", EvalOK, "_a", "[1]"},
      {"_a = [1,[2,[3]]]; _b = +_a; ((_b select 1) select 1) set [0, 5]", EvalOK, "_a",
       "[1,[2,[3]]]"},
      {"_a = [1,[2]]; _b = +_a; (_b select 1) set [0, 5]", EvalOK, "_b", "[1,[5]]"},
      {"_a = [1,[2]]; _c = _a; (_c select 1) set [0, 7]", EvalOK, "_a", "[1,[7]]"},
      {"_a = [\"ABC\"] find \"abc\"", EvalOK, "_a", "-1"},
      {"_a = \"abc\" in [\"abc\"]", EvalOK, "_a", "true"},
      {"_a = toArray \"\xC3\xA9\"", EvalOK, "_a", "[233]"},
      {"_a = count [1,[2,3]]", EvalOK, "_a", "2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.run);
    int32_t error = -1;
    Run(c.run, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Run(c.check, &error), c.want);
    EXPECT_EQ(error, EvalOK);
  }
}

TEST_F(ArrayScriptTest, RecursiveSetAndWideSharing) {
  int32_t error = 0;
  _log.Clear();
  Run("_a = [1]; _a set [2, [0, _a]]", &error);
  EXPECT_EQ(error, EvalDim);
  std::vector<std::string> report = _log.Lines(LogChannel::Report);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "Recursive array");
  EXPECT_EQ(Run("count _a"), "3");

  // 2^40 paths through 41 arrays: the recursion test visits each array once.
  Run("_a = []; for \"_i\" from 1 to 40 do { _a = [_a, _a] }; _b = []; _b set [0, _a]", &error);
  EXPECT_EQ(error, EvalOK);
  EXPECT_EQ(Run("count _b"), "1");
}

} // namespace
