#include "script/expression/expression_game_state.h"

#include <iterator>

#include "core/log/frame_functions.h"
#include "core/platform/init_functions.h"
#include "script/game_state.h"
#include "script/registry.h"
#include "script/vm/vm_init.h"

namespace {

GameData *CreateExpression(ParamArchive *) { return new GameDataExpression(); }

// Order after every core and game-object type record.
constexpr int32_t ExpressionTypeOrder = 1000;

GameDataExpression *NewExpression() { return new GameDataExpression(); }

void AppendSteps(GameDataExpression *to, const GameValue &from) {
  const auto *source = static_cast<const GameDataExpression *>(from.GetData());
  for (const ExpressionStep &step : source->GetSteps())
    to->GetSteps().Add(step);
}

GameValue UnaryPlus(GameState &, const GameValue &arg) { return arg; }

GameValue UnaryMinus(GameState &, const GameValue &arg) {
  GameDataExpression *result = NewExpression();
  AppendSteps(result, arg);
  result->GetSteps().Add(ExpressionStep::Operator(ExpressionStepKind::Negate));
  return GameValue(result);
}

GameValue RandomGenNumber(GameState &, const GameValue &arg) {
  GameDataExpression *result = NewExpression();
  result->GetSteps().Add(ExpressionStep::Constant(arg.GetScalar()));
  result->GetSteps().Add(ExpressionStep::Operator(ExpressionStepKind::RandomScale));
  return GameValue(result);
}

GameValue RandomGenExpression(GameState &, const GameValue &arg) {
  GameDataExpression *result = NewExpression();
  AppendSteps(result, arg);
  result->GetSteps().Add(ExpressionStep::Operator(ExpressionStepKind::RandomScale));
  return GameValue(result);
}

// One body per operator step and operand form.
template <ExpressionStepKind Kind>
GameValue BothExpressions(GameState &, const GameValue &left, const GameValue &right) {
  GameDataExpression *result = NewExpression();
  AppendSteps(result, left);
  AppendSteps(result, right);
  result->GetSteps().Add(ExpressionStep::Operator(Kind));
  return GameValue(result);
}

template <ExpressionStepKind Kind>
GameValue ExpressionNumber(GameState &, const GameValue &left, const GameValue &right) {
  GameDataExpression *result = NewExpression();
  AppendSteps(result, left);
  result->GetSteps().Add(ExpressionStep::Constant(right.GetScalar()));
  result->GetSteps().Add(ExpressionStep::Operator(Kind));
  return GameValue(result);
}

template <ExpressionStepKind Kind>
GameValue NumberExpression(GameState &, const GameValue &left, const GameValue &right) {
  GameDataExpression *result = NewExpression();
  result->GetSteps().Add(ExpressionStep::Constant(left.GetScalar()));
  AppendSteps(result, right);
  result->GetSteps().Add(ExpressionStep::Operator(Kind));
  return GameValue(result);
}

// The left steps, one constant per number of the array (exactly `Items` of them), the step.
template <ExpressionStepKind Kind, int32_t Items>
GameValue WithNumbers(GameState &state, const GameValue &left, const GameValue &right) {
  const GameArrayType &items = right.GetArray();
  if (items.Size() != Items) {
    state.SetError(EvalDim, items.Size(), Items);
    return GameValue();
  }
  for (const GameValue &item : items) {
    if (!(item.GetType() == GameScalar)) {
      state.TypeError(GameScalar, item.GetType());
      return GameValue();
    }
  }
  GameDataExpression *result = NewExpression();
  AppendSteps(result, left);
  for (const GameValue &item : items)
    result->GetSteps().Add(ExpressionStep::Constant(item.GetScalar()));
  result->GetSteps().Add(ExpressionStep::Operator(Kind));
  return GameValue(result);
}

struct OperatorName {
  const char *name;
  int32_t priority;
  BinaryFunction both, expressionNumber, numberExpression;
};

template <ExpressionStepKind Kind>
constexpr OperatorName Named(const char *name, int32_t priority) {
  return OperatorName{name, priority, BothExpressions<Kind>, ExpressionNumber<Kind>,
                      NumberExpression<Kind>};
}

void RegisterExpressionCommands(GameState &state) {
  const GameType expression(&GTypeExpression);
  state.AddType(&GTypeExpression);
  const GameFunction unary[] = {
      GameFunction(expression, "+", UnaryPlus, expression),
      GameFunction(expression, "-", UnaryMinus, expression),
      GameFunction(expression, "randomGen", RandomGenNumber, GameScalar),
      GameFunction(expression, "randomGen", RandomGenExpression, expression),
  };
  state.AddUnaryOperators(unary, int32_t(std::size(unary)));
  static constexpr OperatorName names[] = {
      Named<ExpressionStepKind::Divide>("/", 7),    Named<ExpressionStepKind::Multiply>("*", 7),
      Named<ExpressionStepKind::Add>("+", 6),       Named<ExpressionStepKind::Subtract>("-", 6),
      Named<ExpressionStepKind::Minimum>("min", 6), Named<ExpressionStepKind::Maximum>("max", 6),
  };
  for (const OperatorName &op : names)
    state.AddBinaryOperator(
        MakeBinaryOperator(expression, op.name, op.priority, op.both, expression, expression));
  for (const OperatorName &op : names)
    state.AddBinaryOperator(MakeBinaryOperator(expression, op.name, op.priority,
                                               op.expressionNumber, expression, GameScalar));
  for (const OperatorName &op : names)
    state.AddBinaryOperator(MakeBinaryOperator(expression, op.name, op.priority,
                                               op.numberExpression, GameScalar, expression));
  state.AddBinaryOperator(MakeBinaryOperator(
      expression, "factor", 4, WithNumbers<ExpressionStepKind::Factor, 2>, expression, GameArray));
  state.AddBinaryOperator(MakeBinaryOperator(expression, "interpolate", 4,
                                             WithNumbers<ExpressionStepKind::Interpolate, 4>,
                                             expression, GameArray));
}

constinit InitFunctionsRecord ExpressionGameStateInit(2, InitExpressionGameState);

} // namespace

const GameTypeType GTypeExpression{"EXPRESSION", CreateExpression, "Expression",
                                   ExpressionTypeOrder};

GameState *ExpressionGameState = nullptr;

GameDataExpression::~GameDataExpression() = default;

RefString GameDataExpression::GetString() const { return RefString("Simple expression code"); }

RefString GameDataExpression::GetText() const { return RefString("Simple expression code"); }

int32_t GameDataExpression::Serialize(ParamArchive &archive) {
  (void)archive;
  DebugLog("Not implemented");
  return 0;
}

void InitExpressionGameState() {
  delete ExpressionGameState;
  ExpressionGameState = new GameState();
  InitScriptMachine(*ExpressionGameState);
  RegisterExpressionCommands(*ExpressionGameState);
  ExpressionGameState->Compact();
}

void RegisterExpressionGameStateInit() { RegisterInitFunctions(&ExpressionGameStateInit); }

void ExitExpressionGameState() {
  delete ExpressionGameState;
  ExpressionGameState = nullptr;
}
