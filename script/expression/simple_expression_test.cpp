#include "script/expression/simple_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "script/expression/expression_game_state.h"
#include "script/game_state.h"
#include "testing/counting_allocator.h"

namespace {

using Steps = std::vector<std::pair<ExpressionStepKind, float>>;

class SimpleExpressionTest : public configtest::ConfigTest {
protected:
  SimpleExpressionTest() { InitExpressionGameState(); }
  ~SimpleExpressionTest() override { ExitExpressionGameState(); }

  // Compiles with the inputs "a" and "b" (or the given names).
  bool Compile(SimpleExpression &expression, const char *text,
               std::vector<const char *> names = {"a", "b"}) {
    std::vector<RefString> refs;
    for (const char *name : names)
      refs.emplace_back(name);
    return expression.Compile(text, refs.data(), int32_t(refs.size()));
  }
  // The program as (kind, constant or input index) pairs.
  static Steps StepsOf(const SimpleExpression &expression) {
    Steps steps;
    for (const ExpressionStep &step : expression.GetSteps()) {
      float argument = 0;
      if (step.kind == ExpressionStepKind::PushConstant)
        argument = step.GetConstant();
      else if (step.kind == ExpressionStepKind::PushInput)
        argument = float(step.argument);
      steps.emplace_back(step.kind, argument);
    }
    return steps;
  }
  std::vector<std::string> ShownErrors() const {
    std::vector<std::string> shown;
    for (const std::string &line : log.Lines(testkit::LogChannel::Report))
      if (line.rfind("Error in expression", 0) == 0)
        shown.push_back(line);
    return shown;
  }
};

TEST_F(SimpleExpressionTest, ConstantTextCompilesToOneConstant) {
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, "2 * 3 * 0.5 + (random 0)", {}));
  EXPECT_EQ(StepsOf(expression), (Steps{{ExpressionStepKind::PushConstant, 3.0f}}));
  EXPECT_EQ(expression.InputCount(), 0);
  EXPECT_EQ(expression.GetUsedInputs().Size(), 0);
  float out = -1;
  EXPECT_TRUE(expression.Evaluate(out, nullptr, 0));
  EXPECT_EQ(out, 3.0f);
}

TEST_F(SimpleExpressionTest, InputsAreCountedUpToTheHighestUsed) {
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, "NIGHT", {"Rain", "Night"}));
  EXPECT_EQ(StepsOf(expression), (Steps{{ExpressionStepKind::PushInput, 1}}));
  ASSERT_EQ(expression.GetUsedInputs().Size(), 1);
  EXPECT_EQ(expression.GetUsedInputs()[0], 1);
  EXPECT_EQ(expression.InputCount(), 2);
  const float inputs[] = {0.25f, 0.75f};
  float out = -1;
  EXPECT_FALSE(expression.Evaluate(out, inputs, 1));
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(expression.Evaluate(out, inputs, 2));
  EXPECT_EQ(out, 0.75f);

  ASSERT_TRUE(Compile(expression, "night * rain + night", {"Rain", "Night"}));
  ASSERT_EQ(expression.GetUsedInputs().Size(), 2);
  EXPECT_EQ(expression.GetUsedInputs()[0], 1);
  EXPECT_EQ(expression.GetUsedInputs()[1], 0);
  EXPECT_EQ(StepsOf(expression), (Steps{{ExpressionStepKind::PushInput, 1},
                                        {ExpressionStepKind::PushInput, 0},
                                        {ExpressionStepKind::Multiply, 0},
                                        {ExpressionStepKind::PushInput, 1},
                                        {ExpressionStepKind::Add, 0}}));
}

TEST_F(SimpleExpressionTest, OperatorsEvaluateAsTheScriptWould) {
  struct Case {
    const char *text;
    float a, b, value;
  } cases[] = {
      {"a + b", 2, 3, 5},         {"a - b", 2, 3, -1},
      {"a * b", 2, 3, 6},         {"a / b", 3, 2, 1.5f},
      {"a min b", 2, 3, 2},       {"a max b", 2, 3, 3},
      {"b min a", 2, 3, 2},       {"b max a", 2, 3, 3},
      {"10 - a", 2, 3, 8},        {"a - 10", 2, 3, -8},
      {"12 / a", 2, 3, 6},        {"a / 4", 2, 3, 0.5f},
      {"5 min a", 2, 3, 2},       {"a max 5", 2, 3, 5},
      {"-a", 2, 3, -2},           {"+a", 2, 3, 2},
      {"a + b * 2", 2, 3, 8},     {"(a + b) * 2", 2, 3, 10},
      {"-(a * b) + 1", 2, 3, -5}, {"a * (2 + 3)", 2, 3, 10},
      {"A + B", 1, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SimpleExpression expression;
    ASSERT_TRUE(Compile(expression, c.text));
    const float inputs[] = {c.a, c.b};
    float out = 0;
    EXPECT_TRUE(expression.Evaluate(out, inputs, 2));
    EXPECT_FLOAT_EQ(out, c.value);
  }
}

TEST_F(SimpleExpressionTest, RampsAndNonFiniteResults) {
  struct Case {
    const char *text;
    float a;
    bool ok;
    float value;
  } cases[] = {
      {"a factor [0.2, 0.6]", 0.4f, true, 0.5f},
      {"a factor [0.6, 0.2]", 0.4f, true, 0.5f},
      {"a factor [0.6, 0.2]", 0.1f, true, 1.0f},
      {"a factor [0.6, 0.2]", 0.7f, true, 0.0f},
      {"a factor [0.2, 0.6]", 0.1f, true, 0.0f},
      {"a factor [0.2, 0.6]", 0.7f, true, 1.0f},
      {"a factor [0.2, 0.6]", 0.6f, true, 1.0f},
      {"a factor [0.5, 0.5]", 0.4f, true, 1.0f},
      {"a factor [0.5, 0.5]", 0.6f, true, 0.0f},
      {"a factor [0.5, 0.5]", 0.5f, false, NAN},
      {"a interpolate [0, 1, 10, 20]", 0.5f, true, 15},
      {"a interpolate [0, 1, 10, 20]", -1, true, 10},
      {"a interpolate [0, 1, 10, 20]", 2, true, 20},
      {"a interpolate [1, 0, 10, 20]", 0.5f, true, -14},
      {"a interpolate [1, 0, 10, 20]", 2, true, -9},
      {"a interpolate [1, 0, 10, 20]", -1, true, -19},
      {"1 / a", 0, false, INFINITY},
      {"0 / a", 0, false, NAN},
      {"a / 0", 1, false, INFINITY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.a));
    SimpleExpression expression;
    ASSERT_TRUE(Compile(expression, c.text));
    const float inputs[] = {c.a, 0};
    float out = 0;
    EXPECT_EQ(expression.Evaluate(out, inputs, 2), c.ok);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(out));
    else
      EXPECT_FLOAT_EQ(out, c.value);
  }
}

TEST_F(SimpleExpressionTest, NegatingZeroGivesAFiniteNegativeZero) {
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, "-a"));
  const float inputs[] = {0.0f, 0.0f};
  float out = 1;
  EXPECT_TRUE(expression.Evaluate(out, inputs, 2));
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(std::signbit(out));
}

TEST_F(SimpleExpressionTest, FailuresLeaveAnEmptyProgram) {
  struct Case {
    const char *text;
    bool shown; // the interpreter reports a script error
  } cases[] = {
      {"", false},
      {"a factor [1, 2, 3]", true},
      {"a interpolate [1, 2]", true},
      {"a factor [1, \"x\"]", true},
      {"sin a", true},
      {"unknownName * 2", true},
      {"a +", true},
      {"\"text\"", false},
      {"[a]", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    SimpleExpression expression;
    ASSERT_TRUE(Compile(expression, "a + 1"));
    EXPECT_FALSE(Compile(expression, c.text));
    EXPECT_EQ(expression.GetSteps().Size(), 0);
    EXPECT_EQ(expression.InputCount(), 0);
    EXPECT_EQ(expression.GetUsedInputs().Size(), 0);
    float out = 1;
    EXPECT_FALSE(expression.Evaluate(out, nullptr, 0));
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(ShownErrors().size(), c.shown ? 1u : 0u);
  }
  EXPECT_EQ(ExpressionGameState->ContextCount(), 1);
}

TEST_F(SimpleExpressionTest, FactorWithThreeItemsIsADimensionError) {
  SimpleExpression expression;
  EXPECT_FALSE(Compile(expression, "a factor [1,2,3]"));
  EXPECT_EQ(ExpressionGameState->GetLastError(), 0); // the context of the compile has ended
  std::vector<std::string> lines = log.Lines(testkit::LogChannel::Report);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Error in expression <a factor [1,2,3]>");
  EXPECT_EQ(lines[1], "  Error position: <factor [1,2,3]>");
  EXPECT_EQ(lines[2], "  Error STR_EVAL_DIM");
}

TEST_F(SimpleExpressionTest, RandomIsFixedAtCompileTimeWhileRandomGenDrawsEachTime) {
  SimpleExpression fixed, drawn;
  ASSERT_TRUE(Compile(fixed, "random 10", {}));
  ASSERT_EQ(fixed.GetSteps().Size(), 1);
  EXPECT_EQ(fixed.GetSteps()[0].kind, ExpressionStepKind::PushConstant);
  ASSERT_TRUE(Compile(drawn, "randomGen 10", {}));
  EXPECT_EQ(StepsOf(drawn),
            (Steps{{ExpressionStepKind::PushConstant, 10}, {ExpressionStepKind::RandomScale, 0}}));
  float first = 0, out = 0;
  ASSERT_TRUE(fixed.Evaluate(first, nullptr, 0));
  bool differs = false;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(fixed.Evaluate(out, nullptr, 0));
    EXPECT_EQ(out, first);
  }
  float previous = -1;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(drawn.Evaluate(out, nullptr, 0));
    EXPECT_GE(out, 0.0f);
    EXPECT_LT(out, 10.0f);
    differs = differs || (previous >= 0 && out != previous);
    previous = out;
  }
  EXPECT_TRUE(differs);

  SimpleExpression scaled;
  ASSERT_TRUE(Compile(scaled, "randomGen a"));
  EXPECT_EQ(StepsOf(scaled),
            (Steps{{ExpressionStepKind::PushInput, 0}, {ExpressionStepKind::RandomScale, 0}}));
}

TEST_F(SimpleExpressionTest, EvaluationDoesNotAllocate) {
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, "(a interpolate [0, 1, 10, 20]) * (b factor [0.2, 0.6]) - a"));
  const float inputs[] = {0.5f, 0.4f};
  float sum = 0, out = 0;
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  for (int i = 0; i < 100000; ++i) {
    expression.Evaluate(out, inputs, 2);
    sum += out;
  }
  EXPECT_EQ(counting.Allocations(), 0);
  EXPECT_FLOAT_EQ(out, 7.0f);
  EXPECT_GT(sum, 0.0f);
}

// Deeper than the inline stack: one allocation per evaluation and the right value.
TEST_F(SimpleExpressionTest, DeepProgramsUseAStackOfTheirOwn) {
  std::string text = "a";
  for (int i = 0; i < 40; ++i)
    text = "a + (" + text + ")";
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, text.c_str()));
  EXPECT_EQ(expression.MaxStackDepth(), 41);
  const float inputs[] = {1.0f, 0.0f};
  float out = 0;
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  EXPECT_TRUE(expression.Evaluate(out, inputs, 2));
  EXPECT_EQ(counting.Allocations(), 1);
  EXPECT_EQ(out, 41.0f);
}

TEST_F(SimpleExpressionTest, StepListsAreCheckedBeforeTheyRun) {
  auto c = [](float v) { return ExpressionStep::Constant(v); };
  auto op = [](ExpressionStepKind k) { return ExpressionStep::Operator(k); };
  struct Case {
    const char *name;
    std::vector<ExpressionStep> steps;
    bool ok;
    int32_t inputCount;
  } cases[] = {
      {"empty", {}, false, 0},
      {"underflow", {c(1), op(ExpressionStepKind::Add)}, false, 0},
      {"two left", {c(1), c(2)}, false, 0},
      {"factor short", {c(1), c(2), op(ExpressionStepKind::Factor)}, false, 0},
      {"input", {ExpressionStep::Input(4), op(ExpressionStepKind::Negate)}, true, 5},
      {"bad input", {ExpressionStep{ExpressionStepKind::PushInput, 0xFFFFFFFFu}}, false, 0},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    ExpressionSteps steps;
    for (const ExpressionStep &step : cs.steps)
      steps.Add(step);
    SimpleExpression expression;
    EXPECT_EQ(expression.SetSteps(steps), cs.ok);
    EXPECT_EQ(expression.InputCount(), cs.inputCount);
    float out = 0;
    const float inputs[5] = {};
    EXPECT_EQ(expression.Evaluate(out, inputs, 5), cs.ok);
  }
  SimpleExpression expression;
  ASSERT_TRUE(Compile(expression, "b"));
  expression.SetConstant(2.5f);
  EXPECT_EQ(expression.InputCount(), 2);
  float out = 0;
  EXPECT_FALSE(expression.Evaluate(out, nullptr, 0));
  const float inputs[] = {0, 0};
  EXPECT_TRUE(expression.Evaluate(out, inputs, 2));
  EXPECT_EQ(out, 2.5f);
}

TEST_F(SimpleExpressionTest, ExpressionStateRegistersItsTypeAndOperators) {
  GameState &state = *ExpressionGameState;
  EXPECT_EQ(state.TypeCount(), 15);
  EXPECT_EQ(state.FindType("expression"), &GTypeExpression);
  int32_t unary = 0, binary = 0;
  for (const char *name : {"+", "-", "randomgen"})
    for (const GameFunction &f : *state.FindFunctions(name))
      unary += f.GetOperator()->GetRetType() == GameType(&GTypeExpression);
  for (const char *name : {"/", "*", "+", "-", "min", "max", "factor", "interpolate"})
    for (const GameOperator &op : *state.FindOperators(name))
      if (op.GetOperator()->GetRetType() == GameType(&GTypeExpression)) {
        ++binary;
        EXPECT_EQ(op.GetPriority(), name[0] == '/' || name[0] == '*'   ? 7
                                    : name[0] == 'f' || name[0] == 'i' ? 4
                                                                       : 6);
      }
  EXPECT_EQ(unary, 4);
  EXPECT_EQ(binary, 20);
  // The core commands are all there too.
  EXPECT_EQ(state.FindNular("pi") != nullptr, true);
  EXPECT_EQ(state.FindFunctions("for")->Size(), 2);
}

TEST_F(SimpleExpressionTest, ExpressionValues) {
  ExpressionSteps steps;
  steps.Add(ExpressionStep::Input(3));
  GameValue value(new GameDataExpression(steps));
  EXPECT_STREQ(value.GetText().Data(), "Simple expression code");
  EXPECT_STREQ(value.GetString().Data(), "Simple expression code");
  EXPECT_STREQ(value.GetData()->GetTypeName(), "expression");
  EXPECT_TRUE(value.GetType() == GameType(&GTypeExpression));
  GameValue copy;
  copy.Duplicate(value);
  ASSERT_NE(copy.GetData(), value.GetData());
  auto *copied = static_cast<GameDataExpression *>(copy.GetData());
  ASSERT_EQ(copied->GetSteps().Size(), 1);
  EXPECT_EQ(copied->GetSteps()[0].argument, 3u);
  EXPECT_FALSE(copy.IsEqualTo(value));
  EXPECT_TRUE(value.IsEqualTo(value));
  GameData *made = ExpressionGameState->CreateGameData(GameType(&GTypeExpression), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<GameDataExpression *>(made)->GetSteps().Size(), 0);
  GameValue holder(made);
}

TEST_F(SimpleExpressionTest, ReInitReplacesTheStateAndExitClearsIt) {
  GameState *first = ExpressionGameState;
  ASSERT_NE(first, nullptr);
  InitExpressionGameState();
  EXPECT_NE(ExpressionGameState, nullptr);
  ExitExpressionGameState();
  EXPECT_EQ(ExpressionGameState, nullptr);
  SimpleExpression expression;
  EXPECT_FALSE(Compile(expression, "1"));
  InitExpressionGameState();
}

} // namespace
