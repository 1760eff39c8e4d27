// The core commands as scripts meet them: the flow commands, the variable commands, a few bodies
// whose value a failing run hides, and the command tables the interpreter registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "script/core_commands.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/internal/core_command_bodies.h"
#include "script/text_table_test_util.h"
#include "script/vm/vm_init.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

constexpr scripttest::TextEntry ArgumentTexts[] = {
    {"STR_EVAL_TYPE", "Type %s, expected %s"},
    {"STR_EVAL_DIM", "Dim %d, expected %d"},
    {"STR_EVAL_SCOPE_NAME_DEFINED_TWICE", "Scope name twice %d"},
    {"STR_EVAL_TYPESCALAR", "Number"},
    {"STR_EVAL_TYPESTRING", "String"},
    {"STR_EVAL_TYPEARRAY", "Array"},
    {"STR_EVAL_TYPEBOOL", "Bool"},
};

// Whether "_this" in the running block's scope is marked read-only.
GameValue ThisReadOnly(GameState &state, const GameValue &) {
  GameVarSpace *local = state.GetLocalVariables();
  const GameVariable *variable = local ? local->Find("_this") : nullptr;
  return GameValue(variable != nullptr && variable->_readOnly);
}

class ConformanceTest : public ::testing::Test {
protected:
  ConformanceTest() : _local(nullptr, false) {
    InitConfigStatics();
    _previousTexts = LocalizeHook;
    LocalizeHook = &_texts;
    InitScriptMachine(state);
    state.AddUnaryOperator(GameFunction(GameBool, "testThisReadOnly", ThisReadOnly, GameAny));
    state.BeginContext(&_local);
    ns = new GameDataNamespace(&state, RefString("conformance"), false, false);
    _local.VarSet("_ns", GameValue(ns.GetRef()), false);
  }
  ~ConformanceTest() override {
    state.EndContext();
    LocalizeHook = _previousTexts;
  }

public:
  struct Result {
    std::string text; // "<null>" without data
    int32_t error;
    std::string errorText;
  };
  // Runs statements in the test's local space, from a clean error state.
  Result Run(const char *text) {
    state.SetError(EvalOK);
    GameValue value = state.EvaluateMultiple(text, DefaultEvalFlags, nullptr);
    Result result{value.GetText().Data(), state.GetLastError(),
                  state.GetLastErrorText().Data() ? state.GetLastErrorText().Data() : ""};
    state.SetError(EvalOK);
    return result;
  }
  bool Declared(const char *name) { return _local.GetVariables().Find(name) != nullptr; }

  testkit::RecordingLog log;
  GameState state;
  Ref<GameDataNamespace> ns;

private:
  scripttest::TableTexts _texts{ArgumentTexts};
  LocalizeStringFunctions *_previousTexts;
  GameVarSpace _local;
};

struct Case {
  const char *text;
  const char *value;
  int32_t error;
  const char *errorText = nullptr; // checked when given
};

void RunCases(ConformanceTest *test, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ConformanceTest::Result result = test->Run(c.text);
    EXPECT_EQ(result.text, c.value);
    EXPECT_EQ(result.error, c.error);
    if (c.errorText) {
      EXPECT_EQ(result.errorText, c.errorText);
    }
  }
}

TEST_F(ConformanceTest, FlowCommands) {
  RunCases(this,
           {
               // Only the first matching case chooses: the state is no longer 0 afterwards.
               {"_r = \"\"; switch (2) do { case 1: {_r = _r + \"a\"}; case 2: {_r = _r + \"b\"}; "
                "case 2: {_r = _r + \"c\"}; }; _r",
                "\"b\"", 0},
               // A case without a block hands the match to the next block.
               {"_r = \"\"; switch (1) do { case 1; case 2: {_r = \"x\"}; }; _r", "\"x\"", 0},
               {"_r = \"\"; switch (5) do { case 1: {_r = \"a\"}; default {_r = \"d\"}; }; _r",
                "\"d\"", 0},
               {"_r = \"\"; switch (5) do { case 1: {_r = \"a\"}; }; _r", "\"\"", 0},
               // Cases compare by value equality, which is case-sensitive for texts.
               {"_r = \"\"; switch (\"B\") do { case \"b\": {_r = \"b\"}; case \"B\": {_r = "
                "\"B\"}; }; _r",
                "\"B\"", 0},
               // Outside a switch body neither does anything.
               {"case 1", "<null>", 0},
               {"default {1}", "<null>", 0},
               {"for [{}, {}]", "<null>", EvalDim, "Dim 2, expected 3"},
               {"for [{}, {}, 1]", "<null>", EvalType, "Type Number, expected code"},
               {"_s = 0; for [{_i = 0}, {_i < 3}, {_i = _i + 1}] do {_s = _s + _i}; _s", "3", 0},
               // from, to and step change the one FOR value they are given (an assignment stores a
               // copy, so "_g" below is another one).
               {"_f = for \"_i\"; _f from 1; _f to 3; _f step 2; _g = _f; _g to 9; _s = 0; "
                "_f do {_s = _s + _i}; _s",
                "4", 0},
               {"_this = 5; _r = [1, 2] call {_this set [0, 9]; _this = 7; _this}; [_r, _this]",
                "[7,5]", 0},
               {"[1] call {testThisReadOnly 0}", "true", 0},
               {"[1] call {_this = 2; testThisReadOnly 0}", "false", 0},
               {"_a = [1]; _a call {_this set [0, 3]}; _a", "[3]", 0},
               {"scopeName \"main\"; scopeName \"MAIN\"; 1", "1", 0},
               {"scopeName \"main\"; scopeName \"other\"; 1", "<null>", EvalScopeNameDefinedTwice,
                "Scope name twice 0"},
               {"_r = 0; if (false) exitWith {_r = 1}; _r", "0", 0},
               {"_r = 0; call {if (true) exitWith {_r = 1}; _r = 2}; _r", "1", 0},
               {"halt", "<null>", EvalHaltFunction},
               {"assert false", "<null>", EvalAssertationFailed},
               {"assert true", "true", 0},
               {"_r = 0; try {throw 5} catch {_r = _exception}; _r", "5", 0},
               {"_r = 0; while {_r < 4} do {_r = _r + 1}; _r", "4", 0},
               {"_r = 0; {_r = _r + _x} forEach [1, 2, 3]; _r", "6", 0},
           });
}

// Bodies whose value the failing run replaces by nil.
TEST_F(ConformanceTest, FailingBodiesStillAnswerTheirValue) {
  state.SetError(EvalOK);
  EXPECT_FALSE(state.FindNular("halt")->GetOperator()->Evaluate(state).GetBool());
  EXPECT_EQ(state.GetLastError(), EvalHaltFunction);
  state.SetError(EvalOK);
  EXPECT_EQ(CmdDivide(state, GameValue(7.0f), GameValue(0.0f)).GetScalar(), 0.0f);
  EXPECT_EQ(state.GetLastError(), EvalDivZero);
  state.SetError(EvalOK);
  EXPECT_EQ(CmdModulo(state, GameValue(7.0f), GameValue(0.0f)).GetScalar(), 0.0f);
  EXPECT_EQ(state.GetLastError(), EvalDivZero);
  state.SetError(EvalOK);
  // The text of a nil of ANY, as "str" gives it when it is called on one.
  EXPECT_STREQ(CmdStr(state, GetGlobalNil()).GetString().Data(), "any");
  EXPECT_STREQ(CmdStr(state, GameValue()).GetString().Data(), "<null>");
  EXPECT_EQ(state.FindNular("pi")->GetOperator()->Evaluate(state).GetScalar(), 3.1415927f);
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(ConformanceTest, CaseReadsTheSwitchFromLocalSpacesOnly) {
  GameValue value = state.EvaluateMultiple("switch 1", DefaultEvalFlags, nullptr);
  ASSERT_TRUE(value.GetType() == GameSwitch);
  GetDefaultNamespace()->VarSet("___switch", value, false);
  EXPECT_EQ(Run("case 1").text, "<null>");
  EXPECT_EQ(Run("default {2}").text, "<null>");
  GetDefaultNamespace()->VarDelete("___switch");
}

TEST_F(ConformanceTest, VariableCommands) {
  RunCases(this, {
                     {"_ns setVariable [\"a\", 1, 2]; _ns getVariable \"a\"", "<null>", EvalDim,
                      "Dim 3, expected 2"},
                     {"_ns setVariable [1, 2]", "<null>", EvalType, "Type Number, expected String"},
                     {"_ns setVariable [\"Abc\", 5]; _ns getVariable \"ABC\"", "5", 0},
                     {"_ns getVariable \"missing\"", "<null>", 0},
                     {"_r = false; with _ns do {_r = isNil \"missing\"}; _r", "true", 0},
                     {"_r = true; with _ns do {_r = isNil \"abc\"}; _r", "false", 0},
                     {"isNil \"abc\"", "true", 0},
                     {"isNil {undefinedVar}", "true", 0},
                     {"isNil {1}", "false", 0},
                     {"ISNIL \"undefinedVar\"", "true", 0},
                 });
  GameValue value;
  EXPECT_FALSE(ns->VarGet("a", value));
  EXPECT_TRUE(ns->VarGet("abc", value));

  Result typed = Run("private [\"_a\", 1, \"_b\"]");
  EXPECT_EQ(typed.error, EvalType);
  EXPECT_EQ(typed.errorText, "Type Number, expected String");
  EXPECT_TRUE(Declared("_a"));
  EXPECT_FALSE(Declared("_b"));

  Result global = Run("private [\"_c\", \"b\", \"_d\"]");
  EXPECT_EQ(global.error, EvalNamespace);
  EXPECT_TRUE(Declared("_c"));
  EXPECT_FALSE(Declared("b"));
  EXPECT_FALSE(Declared("_d"));

  EXPECT_EQ(Run("private \"e\"").error, EvalNamespace);
  EXPECT_EQ(Run("_v = 1; call {private \"_v\"; _v = 2}; _v").text, "1");
  EXPECT_EQ(Run("_w = 1; call {_w = 2}; _w").text, "2");
}

// The tables as the core registers them.
TEST_F(ConformanceTest, TableCensusOrderAndPriorities) {
  GameState plain;
  EXPECT_EQ(plain.TypeCount(), 14);
  EXPECT_EQ(plain.CallStackItemKindCount(), 12);
  EXPECT_EQ(plain.NularCount(), 6);
  AutoArray<const GameFunctions *> functions;
  plain.GetFunctionGroups(functions);
  int32_t unary = 0;
  for (const GameFunctions *group : functions)
    unary += group->Size();
  EXPECT_EQ(unary, 56);
  AutoArray<const GameOperators *> operators;
  plain.GetOperatorGroups(operators);
  int32_t binary = 0;
  for (const GameOperators *group : operators)
    binary += group->Size();
  EXPECT_EQ(binary, 49);

  // Registration order and priority of every binary command, read back per name.
  struct Binary {
    const char *name;
    int32_t priority;
    const GameType *left, *right;
  };
  const Binary order[] = {
      {"^", 9, &GameScalar, &GameScalar},
      {"*", 7, &GameScalar, &GameScalar},
      {"/", 7, &GameScalar, &GameScalar},
      {"%", 7, &GameScalar, &GameScalar},
      {"mod", 7, &GameScalar, &GameScalar},
      {"atan2", 7, &GameScalar, &GameScalar},
      {"+", 6, &GameScalar, &GameScalar},
      {"-", 6, &GameScalar, &GameScalar},
      {">=", 3, &GameScalar, &GameScalar},
      {"<=", 3, &GameScalar, &GameScalar},
      {">", 3, &GameScalar, &GameScalar},
      {"<", 3, &GameScalar, &GameScalar},
      {"==", 3, &GameScalar, &GameScalar},
      {"!=", 3, &GameScalar, &GameScalar},
      {"==", 3, &GameString, &GameString},
      {"!=", 3, &GameString, &GameString},
      {"+", 6, &GameString, &GameString},
      {"+", 6, &GameArray, &GameArray},
      {"-", 6, &GameArray, &GameArray},
      {"&&", 2, &GameBool, &GameBool},
      {"and", 2, &GameBool, &GameBool},
      {"||", 1, &GameBool, &GameBool},
      {"or", 1, &GameBool, &GameBool},
      {"select", 4, &GameArray, &GameScalar},
      {"select", 4, &GameArray, &GameBool},
      {"set", 4, &GameArray, &GameArray},
      {"resize", 4, &GameArray, &GameScalar},
      {"count", 4, &GameCode, &GameArray},
      {"forEach", 4, &GameCode, &GameArray},
      {"in", 4, &GameAny, &GameArray},
      {"find", 4, &GameArray, &GameAny},
      {"then", 4, &GameIf, &GameCode},
      {"then", 4, &GameIf, &GameArray},
      {"else", 5, &GameCode, &GameCode},
      {"do", 4, &GameWhile, &GameCode},
      {"do", 4, &GameWith, &GameCode},
      {"exitWith", 4, &GameIf, &GameCode},
      {"call", 4, &GameAny, &GameCode},
      {"from", 4, &GameFor, &GameScalar},
      {"to", 4, &GameFor, &GameScalar},
      {"step", 4, &GameFor, &GameScalar},
      {"do", 4, &GameFor, &GameCode},
      {":", 4, &GameSwitch, &GameCode},
      {"do", 4, &GameSwitch, &GameCode},
      {"catch", 4, &GameException, &GameCode},
      {"min", 6, &GameScalar, &GameScalar},
      {"max", 6, &GameScalar, &GameScalar},
      {"setVariable", 4, &GameNamespace, &GameArray},
      {"getVariable", 4, &GameNamespace, &GameString},
  };
  ASSERT_EQ(std::size(order), 49u);
  std::vector<std::pair<std::string, int32_t>> seen; // name and overloads met so far
  for (const Binary &b : order) {
    SCOPED_TRACE(b.name);
    int32_t index = 0;
    for (auto &s : seen)
      if (s.first == b.name)
        index = ++s.second;
    if (index == 0)
      seen.emplace_back(b.name, 0);
    RefString key = MakeCommandKey(RefString(b.name));
    const GameOperators *group = plain.FindOperators(key);
    ASSERT_GT(group->Size(), index);
    const GameOperator &entry = (*group)[index];
    EXPECT_STREQ(entry.GetName(), b.name);
    EXPECT_EQ(entry.GetPriority(), b.priority);
    EXPECT_TRUE(entry.GetOperator()->GetLeftType() == *b.left);
    EXPECT_TRUE(entry.GetOperator()->GetRightType() == *b.right);
  }
  for (const auto &s : seen)
    EXPECT_EQ(plain.FindOperators(MakeCommandKey(RefString(s.first.c_str())))->Size(), s.second + 1)
        << s.first;

  const GameFunctions *isNil = plain.FindFunctions("isnil");
  ASSERT_EQ(isNil->Size(), 1);
  EXPECT_STREQ((*isNil)[0].GetName(), "isNil");
  EXPECT_EQ(plain.FindFunctions("isNil")->Size(), 0); // keys are lower case
  const GameFunctions *forGroup = plain.FindFunctions("for");
  ASSERT_EQ(forGroup->Size(), 2);
  EXPECT_TRUE((*forGroup)[0].GetOperator()->GetArgType() == GameString);
  EXPECT_TRUE((*forGroup)[1].GetOperator()->GetArgType() == GameArray);
}

TEST_F(ConformanceTest, FreeIdentifiersAndNameLists) {
  struct Case {
    const char *name;
    bool free;
  } cases[] = {{"sin", false}, {"_", true},       {"1abc", false}, {"myVar", true},
               {"_x1", true},  {"isnil", false},  {"pi", false},   {"a-b", false},
               {"", false},    {"select", false}, {"x_y_9", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state.IsFreeIdentifier(c.name), c.free);
  }
  AutoArray<RefString> names;
  state.ListFunctionNames(names, [](const char *name) { return strcmp(name, "for") == 0; });
  ASSERT_EQ(names.Size(), 1);
  EXPECT_STREQ(names[0], "for");
  names.Clear();
  state.ListFunctionNames(names, [](const char *) { return true; });
  int32_t isNilCount = 0;
  for (const RefString &name : names)
    isNilCount += strcmp(name, "isNil") == 0;
  EXPECT_EQ(isNilCount, 1);
  EXPECT_EQ(names.Size(), state.FunctionGroupCount());
  names.Clear();
  state.ListOperatorNames(names, [](const char *name) { return strcmp(name, "do") == 0; });
  EXPECT_EQ(names.Size(), 1);
  names.Clear();
  state.ListNularNames(names, [](const char *) { return true; });
  EXPECT_EQ(names.Size(), 6);
}

// Compact leaves every overload array and the level kinds exactly as large as they are full.
TEST_F(ConformanceTest, CompactTrimsToTheCounts) {
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  GameState built;
  built.AddUnaryOperator(GameFunction(GameScalar, "extraOne", CmdSin, GameScalar));
  built.Compact();
  AutoArray<const GameFunctions *> functions;
  built.GetFunctionGroups(functions);
  for (const GameFunctions *group : functions) {
    SCOPED_TRACE(group->GetKey().Data());
    EXPECT_EQ(counting.BlockSize(group->begin()), int64_t(group->Size() * sizeof(GameFunction)));
  }
  AutoArray<const GameOperators *> operators;
  built.GetOperatorGroups(operators);
  for (const GameOperators *group : operators) {
    SCOPED_TRACE(group->GetKey().Data());
    EXPECT_EQ(counting.BlockSize(group->begin()), int64_t(group->Size() * sizeof(GameOperator)));
  }
  EXPECT_EQ(counting.BlockSize(&built.GetCallStackItemKind(0)),
            int64_t(built.CallStackItemKindCount() * sizeof(CallStackItemKind)));
}

} // namespace
