#include "script/core_commands.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "script/base/random_generator.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_value_test_util.h"
#include "script/game_variable.h"
#include "script/text_table_test_util.h"
#include "testing/recording_log.h"

namespace {

using scripttest::Arr;

// The texts the commands below report with.
constexpr scripttest::TextEntry TestTexts[] = {
    {"STR_EVAL_DIM", "%d of %d"},
    {"STR_EVAL_FOREIGN", "%s"},
    {"STR_EVAL_TYPE", "Type %s, expected %s"},
    {"STR_EVAL_TYPESCALAR", "Number"},
    {"STR_EVAL_TYPEBOOL", "Bool"},
    {"STR_EVAL_TYPEARRAY", "Array"},
    {"STR_EVAL_TYPESTRING", "String"},
    {"STR_EVAL_TYPENOTHING", "Nothing"},
    {"STR_EVAL_TYPEANY", "Anything"},
    {"STR_EVAL_TYPENAMESPACE", "Namespace"},
};

// Captures what "echo" passes to the state.
class EchoState : public GameState {
public:
  void Echo(const char *text) override { echoed.push_back(text); }
  std::vector<std::string> echoed;
};

class CoreCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    _previous = LocalizeHook;
    LocalizeHook = &_texts;
  }
  void TearDown() override { LocalizeHook = _previous; }

  // Runs the first overload that fits the argument, as the machine picks it.
  GameValue Unary(const char *key, const GameValue &arg) {
    const GameFunction *entry =
        _state.FindFunctions(MakeCommandKey(RefString(key)))->FindOverload(arg.GetType());
    EXPECT_NE(entry, nullptr) << key;
    return entry ? entry->GetOperator()->Evaluate(_state, arg) : GameValue();
  }
  GameValue Binary(const GameValue &left, const char *key, const GameValue &right) {
    const GameOperator *entry = _state.FindOperators(MakeCommandKey(RefString(key)))
                                    ->FindOverload(left.GetType(), right.GetType());
    EXPECT_NE(entry, nullptr) << key;
    return entry ? entry->GetOperator()->Evaluate(_state, left, right) : GameValue();
  }
  GameValue Nular(const char *key) {
    const GameNular *entry = _state.FindNular(MakeCommandKey(RefString(key)));
    EXPECT_NE(entry, nullptr) << key;
    return entry ? entry->GetOperator()->Evaluate(_state) : GameValue();
  }
  int32_t TakeError() {
    int32_t error = _state.GetLastError();
    _state.SetError(EvalOK);
    return error;
  }
  static GameValue Num(float x) { return GameValue(x); }
  static GameValue Text(const char *text) { return GameValue(RefString(text)); }
  static std::vector<std::string> Lines(const GameValue &value) {
    std::vector<std::string> lines;
    for (const GameValue &item : value.GetArray())
      lines.push_back(item.GetString().Data());
    return lines;
  }

  scripttest::TableTexts _texts{TestTexts};
  LocalizeStringFunctions *_previous = nullptr;
  EchoState _state;
  testkit::RecordingLog _log;
};

TEST_F(CoreCommandsTest, NumbersThroughTheRegistry) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *what;
    GameValue result;
    float want;
    int32_t error;
  };
  Case cases[] = {
      {"round -2.5", Unary("round", Num(-2.5f)), -2.0f, 0},
      {"round 2.5", Unary("round", Num(2.5f)), 3.0f, 0},
      {"floor -2.5", Unary("floor", Num(-2.5f)), -3.0f, 0},
      {"ceil -2.5", Unary("ceil", Num(-2.5f)), -2.0f, 0},
      {"5 mod 0", Binary(Num(5), "mod", Num(0)), 0.0f, EvalDivZero},
      {"7 % 0", Binary(Num(7), "%", Num(0)), 0.0f, EvalDivZero},
      {"7 / 0", Binary(Num(7), "/", Num(0)), 0.0f, EvalDivZero},
      {"7 % 3", Binary(Num(7), "%", Num(3)), 1.0f, 0},
      {"-7 mod 3", Binary(Num(-7), "mod", Num(3)), -1.0f, 0},
      {"7 / 2", Binary(Num(7), "/", Num(2)), 3.5f, 0},
      {"pi", Nular("pi"), 3.1415927f, 0},
      {"sin 90", Unary("sin", Num(90)), 1.0f, 0},
      {"cos 0", Unary("cos", Num(0)), 1.0f, 0},
      {"tg 45", Unary("tg", Num(45)), 1.0f, 0},
      {"tan 45", Unary("tan", Num(45)), 1.0f, 0},
      {"asin 1", Unary("asin", Num(1)), 90.0f, 0},
      {"acos 0", Unary("acos", Num(0)), 90.0f, 0},
      {"atg 1", Unary("atg", Num(1)), 45.0f, 0},
      {"atan 1", Unary("atan", Num(1)), 45.0f, 0},
      {"1 atan2 0", Binary(Num(1), "atan2", Num(0)), 90.0f, 0},
      {"0 atan2 -1", Binary(Num(0), "atan2", Num(-1)), 180.0f, 0},
      {"deg pi", Unary("deg", Num(3.1415927f)), 180.0f, 0},
      {"rad 180", Unary("rad", Num(180)), 3.1415927f, 0},
      {"log 100", Unary("log", Num(100)), 2.0f, 0},
      {"ln 1", Unary("ln", Num(1)), 0.0f, 0},
      {"exp 0", Unary("exp", Num(0)), 1.0f, 0},
      {"sqrt 16", Unary("sqrt", Num(16)), 4.0f, 0},
      {"abs -3", Unary("abs", Num(-3)), 3.0f, 0},
      {"2 ^ 10", Binary(Num(2), "^", Num(10)), 1024.0f, 0},
      {"2 * 3", Binary(Num(2), "*", Num(3)), 6.0f, 0},
      {"2 + 3", Binary(Num(2), "+", Num(3)), 5.0f, 0},
      {"2 - 3", Binary(Num(2), "-", Num(3)), -1.0f, 0},
      {"- 4", Unary("-", Num(4)), -4.0f, 0},
      {"+ 4", Unary("+", Num(4)), 4.0f, 0},
      {"1 min 2", Binary(Num(1), "min", Num(2)), 1.0f, 0},
      {"1 max 2", Binary(Num(1), "max", Num(2)), 2.0f, 0},
      {"NaN min 2", Binary(Num(nan), "min", Num(2)), 2.0f, 0},
      {"no data + 2", Binary(GameValue(), "+", Num(2)), 2.0f, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.GetType(), GameScalar);
    EXPECT_FLOAT_EQ(c.result.GetScalar(), c.want);
  }
  // Errors were recorded while the table was built; check them one by one.
  EXPECT_EQ(TakeError(), EvalDivZero);
  struct ErrorCase {
    const char *op;
    float right;
    int32_t error;
  } errors[] = {{"mod", 0, EvalDivZero}, {"%", 0, EvalDivZero},     {"/", 0, EvalDivZero},
                {"/", nan, EvalOK},      {"/", -0.0f, EvalDivZero}, {"%", 2, EvalOK}};
  for (const ErrorCase &c : errors) {
    SCOPED_TRACE(c.op);
    GameValue result = Binary(Num(7), c.op, Num(c.right));
    EXPECT_EQ(TakeError(), c.error);
    if (c.error) {
      EXPECT_EQ(result.GetScalar(), 0.0f);
    }
  }
  EXPECT_TRUE(std::isnan(Binary(Num(1), "min", Num(nan)).GetScalar()));
  EXPECT_TRUE(std::isnan(Unary("sqrt", Num(-1)).GetScalar()));
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(CoreCommandsTest, ComparisonsLogicAndTruth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *what;
    GameValue result;
    bool want;
  } cases[] = {
      {"1 < 2", Binary(Num(1), "<", Num(2)), true},
      {"2 <= 2", Binary(Num(2), "<=", Num(2)), true},
      {"1 > 2", Binary(Num(1), ">", Num(2)), false},
      {"2 >= 3", Binary(Num(2), ">=", Num(3)), false},
      {"2 == 2", Binary(Num(2), "==", Num(2)), true},
      {"NaN == NaN", Binary(Num(nan), "==", Num(nan)), false},
      {"NaN != NaN", Binary(Num(nan), "!=", Num(nan)), true},
      {"abc == ABC", Binary(Text("abc"), "==", Text("ABC")), true},
      {"abc != ABC", Binary(Text("abc"), "!=", Text("ABC")), false},
      {"abc == abd", Binary(Text("abc"), "==", Text("abd")), false},
      {"true && false", Binary(GameValue(true), "&&", GameValue(false)), false},
      {"true and true", Binary(GameValue(true), "and", GameValue(true)), true},
      {"false || true", Binary(GameValue(false), "||", GameValue(true)), true},
      {"false or false", Binary(GameValue(false), "or", GameValue(false)), false},
      {"! true", Unary("!", GameValue(true)), false},
      {"not false", Unary("not", GameValue(false)), true},
      {"finite 1", Unary("finite", Num(1)), true},
      {"finite NaN", Unary("finite", Num(nan)), false},
      {"finite inf", Unary("finite", Num(std::numeric_limits<float>::infinity())), false},
      {"true", Nular("true"), true},
      {"false", Nular("false"), false},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.GetType(), GameBool);
    EXPECT_EQ(c.result.GetBool(), c.want);
  }
  // Texts compare ignoring case, array items do not.
  EXPECT_EQ(Binary(Arr({Text("ABC")}), "find", Text("abc")).GetScalar(), -1.0f);
  EXPECT_FALSE(Binary(Text("abc"), "in", Arr({Text("ABC")})).GetBool());
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(CoreCommandsTest, Texts) {
  struct Case {
    const char *what;
    GameValue result;
    const char *want;
  } cases[] = {
      {"toString [72,105]", Unary("toString", Arr({Num(72), Num(105)})), "Hi"},
      {"toString [-1,55296]", Unary("toString", Arr({Num(-1), Num(55296)})),
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"toString stops at 0", Unary("toString", Arr({Num(72), Num(0), Num(105)})), "H"},
      {"toString beyond U+10FFFF", Unary("toString", Arr({Num(1114112), Num(1e30f)})),
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"toString wide codes", Unary("toString", Arr({Num(0xE9), Num(0x20AC), Num(0x1F600)})),
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"toString halves to even", Unary("toString", Arr({Num(72.5f), Num(105.4f)})), "Hi"},
      {"toString bool", Unary("toString", Arr({GameValue(true)})), "\x01"},
      {"toString []", Unary("toString", Arr({})), ""},
      {"toUpper", Unary("toUpper", Text("abc-xyz \xC3\xA9")), "ABC-XYZ \xC3\xA9"},
      {"toLower", Unary("toLower", Text("ABC-XYZ \xC3\x89")), "abc-xyz \xC3\x89"},
      {"toLower empty", Unary("toLower", Text("")), ""},
      {"str 5", Unary("str", Num(5)), "5"},
      {"str 0.5", Unary("str", Num(0.5f)), "0.5"},
      {"str text", Unary("str", Text("a")), "\"a\""},
      {"str array", Unary("str", Arr({Num(1), Arr({Num(2)})})), "[1,[2]]"},
      {"str no data", Unary("str", GameValue()), "<null>"},
      {"typeName array", Unary("typeName", Arr({})), "ARRAY"},
      {"typeName number", Unary("typeName", Num(1)), "SCALAR"},
      {"typeName no data", Unary("typeName", GameValue()), "ANY"},
      {"a + b", Binary(Text("a"), "+", Text("b")), "ab"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.GetType(), GameString);
    EXPECT_EQ(std::string(c.result.GetString().Data()), c.want);
  }
  struct NumberCase {
    const char *text;
    float want;
  } numbers[] = {{"12.5abc", 12.5f}, {"abc", 0.0f},   {"1e3", 1000.0f}, {" -2", -2.0f},
                 {"", 0.0f},         {"0x10", 16.0f}, {"1,5", 1.0f}};
  for (const NumberCase &c : numbers) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(Unary("parseNumber", Text(c.text)).GetScalar(), c.want);
  }
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(CoreCommandsTest, RandomUsesTheProgramWideGenerator) {
  const int32_t saved = GRandGen.GetSeed();
  GRandGen.SetSeed(0, 0);
  EXPECT_FLOAT_EQ(Unary("random", Num(10)).GetScalar(), 10 * 5.74858859e-06f);
  EXPECT_FLOAT_EQ(Unary("random", Num(1)).GetScalar(), 0.655154049f);
  GRandGen.SetSeed(0, saved);
}

TEST_F(CoreCommandsTest, SmallCommands) {
  GameValue nil = Nular("nil");
  ASSERT_TRUE(nil.HasData());
  EXPECT_TRUE(nil.IsNil());
  EXPECT_TRUE(nil.GetType() == GameAny);
  EXPECT_NE(Nular("nil").GetData(), nil.GetData());

  GameValue halt = Nular("halt");
  EXPECT_EQ(TakeError(), EvalHaltFunction);
  EXPECT_EQ(halt.GetType(), GameBool);
  EXPECT_FALSE(halt.GetBool());

  EXPECT_TRUE(Unary("assert", GameValue(true)).GetBool());
  EXPECT_EQ(TakeError(), EvalOK);
  EXPECT_FALSE(Unary("assert", GameValue(false)).GetBool());
  EXPECT_EQ(TakeError(), EvalAssertationFailed);

  EXPECT_FALSE(Unary("echo", Text("hello")).HasData());
  EXPECT_FALSE(Unary("comment", Text("ignored")).HasData());
  EXPECT_EQ(_state.echoed, (std::vector<std::string>{"hello"}));

  // A unary "+" copies the value itself; no data stays no data.
  GameValue number = Num(3);
  GameValue copy = Unary("+", number);
  EXPECT_NE(copy.GetData(), number.GetData());
  EXPECT_FALSE(_state.FindFunctions("+")
                   ->FindOverload(GameScalar)
                   ->GetOperator()
                   ->Evaluate(_state, GameValue())
                   .HasData());
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(CoreCommandsTest, PrivateDeclaresLocalNames) {
  GameVarSpace outer(false);
  outer.VarSet("_a", Num(1), false);
  GameVarSpace inner(&outer, false);
  _state.BeginContext(&inner);

  Unary("private", Text("a"));
  EXPECT_EQ(TakeError(), EvalNamespace);

  Unary("private", Text("_A"));
  EXPECT_EQ(TakeError(), EvalOK);
  _state.VarSet("_a", Num(2), false, false, nullptr);
  GameValue value;
  ASSERT_TRUE(outer.VarGet("_a", value));
  EXPECT_EQ(value.GetScalar(), 1.0f); // the inner declaration hides the outer variable
  ASSERT_TRUE(inner.VarGet("_a", value));
  EXPECT_EQ(value.GetScalar(), 2.0f);

  // An array stops at the first bad item.
  Unary("private", Arr({Text("_b"), Text("c"), Text("_d")}));
  EXPECT_EQ(TakeError(), EvalNamespace);
  EXPECT_NE(inner.GetVariables().Find("_b"), nullptr);
  EXPECT_EQ(inner.GetVariables().Find("_d"), nullptr);

  Unary("private", Arr({Text("_e"), Num(1), Text("_f")}));
  EXPECT_EQ(TakeError(), EvalType);
  EXPECT_NE(inner.GetVariables().Find("_e"), nullptr);
  EXPECT_EQ(inner.GetVariables().Find("_f"), nullptr);
  _state.EndContext();

  // Without a local space even a good name has nowhere to go.
  Unary("private", Text("_g"));
  EXPECT_EQ(TakeError(), EvalNamespace);
}

TEST_F(CoreCommandsTest, PrivateTypeErrorNamesTheTypes) {
  GameVarSpace space(false);
  _state.BeginContext(&space);
  Unary("private", Arr({Num(1)}));
  EXPECT_EQ(_state.GetLastError(), EvalType);
  EXPECT_STREQ(_state.GetLastErrorText(), "Type Number, expected String");
  _state.EndContext();
}

TEST_F(CoreCommandsTest, NamespaceVariables) {
  Ref<GameDataNamespace> ns = new GameDataNamespace(nullptr, RefString("test"), false, false);
  GameValue space(ns.GetRef());

  EXPECT_FALSE(Binary(space, "setVariable", Arr({Text("Abc"), Num(5)})).HasData());
  EXPECT_EQ(TakeError(), EvalOK);
  EXPECT_EQ(Binary(space, "getVariable", Text("ABC")).GetScalar(), 5.0f);
  EXPECT_NE(ns->GetVariables().Find("abc"), nullptr);
  EXPECT_FALSE(Binary(space, "getVariable", Text("missing")).HasData());

  Binary(space, "setVariable", Arr({Text("x"), Num(1), Num(2)}));
  EXPECT_EQ(_state.GetLastError(), EvalDim);
  EXPECT_STREQ(_state.GetLastErrorText(), "3 of 2");
  TakeError();
  EXPECT_EQ(ns->GetVariables().Find("x"), nullptr);

  Binary(space, "setVariable", Arr({Num(1), Num(2)}));
  EXPECT_EQ(TakeError(), EvalType);
  EXPECT_EQ(ns->GetVariables().ItemCount(), 1);

  // A left operand that is no namespace does nothing.
  EXPECT_FALSE(Binary(GameValue(), "getVariable", Text("abc")).HasData());
  Binary(GameValue(), "setVariable", Arr({Text("y"), Num(1)}));
  EXPECT_EQ(TakeError(), EvalOK);

  // isNil looks in the current namespace.
  _state.SetNamespace(ns);
  EXPECT_TRUE(Unary("isNil", Text("missing")).GetBool());
  EXPECT_FALSE(Unary("isNil", Text("ABC")).GetBool());
  Binary(space, "setVariable", Arr({Text("n"), Nular("nil")}));
  EXPECT_TRUE(Unary("isNil", Text("n")).GetBool());
  _state.SetNamespace(nullptr);
  EXPECT_EQ(TakeError(), EvalOK);
}

TEST_F(CoreCommandsTest, IsNilSeesLocalVariablesFirst) {
  GameVarSpace space(false);
  space.VarSet("_a", Num(1), false);
  _state.BeginContext(&space);
  EXPECT_FALSE(Unary("isNil", Text("_A")).GetBool());
  EXPECT_TRUE(Unary("isNil", Text("_b")).GetBool());
  _state.EndContext();
  EXPECT_TRUE(Unary("isNil", Text("_a")).GetBool());
  EXPECT_EQ(TakeError(), EvalNamespace);
}

TEST_F(CoreCommandsTest, SupportInfoListing) {
  GameValue all = Unary("supportInfo", Text(""));
  std::vector<std::string> lines = Lines(all);
  ASSERT_EQ(lines.size(), size_t(14 + 49 + 56 + 6));
  EXPECT_EQ(lines[0], "t:SCALAR");
  EXPECT_EQ(lines[1], "t:BOOL");
  EXPECT_EQ(lines[2], "t:ARRAY");
  // Types, then binary, then unary, then nular lines.
  std::string kinds;
  for (const std::string &line : lines)
    if (kinds.empty() || kinds.back() != line[0])
      kinds += line[0];
  EXPECT_EQ(kinds, "tbun");

  struct Case {
    const char *mask;
    std::vector<std::string> want;
  } cases[] = {
      {"u:for*", {"u:for STRING", "u:for ARRAY"}},
      {"u:FOR*", {"u:for STRING", "u:for ARRAY"}},
      {"n:PI", {"n:pi"}},
      {"b:ARRAY select SCALAR", {"b:ARRAY select SCALAR"}},
      {"b:array SELECT scalar", {"b:ARRAY select SCALAR"}},
      {"b:select*", {"b:ARRAY select SCALAR", "b:ARRAY select BOOL"}},
      {"b:in*", {"b:ANY in ARRAY"}},
      {"u:private*", {"u:private ARRAY,STRING"}},
      {"u:isnil STRING", {}},
      {"t:scalar", {"t:SCALAR"}},
      {"t:scal*", {}},
      {"q:a", {}},
      {"n:nosuch", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    GameValue result = Unary("supportInfo", Text(c.mask));
    EXPECT_EQ(result.GetType(), GameArray);
    EXPECT_EQ(Lines(result), c.want);
    EXPECT_EQ(TakeError(), EvalOK);
  }
  EXPECT_EQ(Lines(Unary("supportInfo", Text("u:*"))).size(), 56u);
  EXPECT_EQ(Lines(Unary("supportInfo", Text("b:*"))).size(), 49u);
  EXPECT_EQ(Lines(Unary("supportInfo", Text("n:*"))).size(), 6u);
  EXPECT_EQ(Lines(Unary("supportInfo", Text("t:*"))).size(), 14u);

  for (const char *bad : {"x", "u:", "u;for*", "ab"}) {
    SCOPED_TRACE(bad);
    GameValue result = Unary("supportInfo", Text(bad));
    EXPECT_FALSE(result.HasData());
    EXPECT_EQ(_state.GetLastError(), EvalForeign);
    EXPECT_STREQ(_state.GetLastErrorText(), "Bad mask format");
    TakeError();
  }
}

GameValue Identity(GameState &, const GameValue &arg) { return arg; }

TEST_F(CoreCommandsTest, SupportInfoLinesAreCut) {
  std::string name(600, 'q');
  _state.AddUnaryOperator(GameFunction(GameScalar, name.c_str(), Identity, GameScalar));
  std::string mask = "u:" + name + "*";
  std::vector<std::string> lines = Lines(Unary("supportInfo", Text(mask.c_str())));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 511u);
  EXPECT_EQ(lines[0], "u:" + name.substr(0, 509));
}

TEST_F(CoreCommandsTest, TypeTexts) {
  EXPECT_STREQ(_state.GetTypeDisplayName(GameStringOrArray), "Array,String");
  EXPECT_STREQ(_state.GetTypeDisplayName(GameAny), "Anything");
  EXPECT_STREQ(_state.GetTypeDisplayName(GameNothing), "Nothing");
  EXPECT_STREQ(_state.GetTypeDisplayName(GameScalar | GameBool), "Number,Bool");
  EXPECT_STREQ(_state.GetTypeDisplayName(GameIf), "if");
  EXPECT_STREQ(_state.GetTypeDisplayName(GameType()), "");
  EXPECT_STREQ(_state.GetTypeNames(GameStringOrArray), "ARRAY,STRING");
  EXPECT_STREQ(_state.GetTypeNames(GameCodeOrString), "STRING,CODE");
}

} // namespace
