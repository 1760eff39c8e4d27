#include "script/expression/simple_expression.h"

#include <bit>
#include <cmath>

#include "script/base/random_generator.h"
#include "script/expression/expression_game_state.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"

ExpressionStep ExpressionStep::Input(int32_t index) {
  return ExpressionStep{ExpressionStepKind::PushInput, uint32_t(index)};
}

ExpressionStep ExpressionStep::Constant(float value) {
  return ExpressionStep{ExpressionStepKind::PushConstant, std::bit_cast<uint32_t>(value)};
}

float ExpressionStep::GetConstant() const { return std::bit_cast<float>(argument); }

int32_t ExpressionStepPops(ExpressionStepKind kind) {
  switch (kind) {
  case ExpressionStepKind::PushInput:
  case ExpressionStepKind::PushConstant:
    return 0;
  case ExpressionStepKind::Negate:
  case ExpressionStepKind::RandomScale:
    return 1;
  case ExpressionStepKind::Factor:
    return 3;
  case ExpressionStepKind::Interpolate:
    return 5;
  default:
    return 2;
  }
}

// Comparisons are strict, so a value at a bound takes the formula (which gives the bound's
// value there); the fraction is the distance from the lower bound times the span's reciprocal.
float ExpressionFactor(float x, float a, float b) {
  if (b > a) {
    if (x < a)
      return 0.0f;
    if (x > b)
      return 1.0f;
    return float((double(x) - a) * (1.0 / (double(b) - a)));
  }
  if (x < b)
    return 1.0f;
  if (x > a)
    return 0.0f;
  return float(1.0 - (double(x) - b) * (1.0 / (double(a) - b)));
}

// With the bounds in falling order the result is one minus the interpolated value.
float ExpressionInterpolate(float x, float a, float b, float va, float vb) {
  if (b > a) {
    if (x < a)
      return va;
    if (x > b)
      return vb;
    return float(va + (double(x) - a) * (1.0 / (double(b) - a)) * (double(vb) - va));
  }
  if (x < b)
    return float(1.0 - vb);
  if (x > a)
    return float(1.0 - va);
  return float(1.0 - (vb + (double(x) - b) * (1.0 / (double(a) - b)) * (double(va) - vb)));
}

void SimpleExpression::Clear() {
  _steps.Clear();
  _usedInputs.Clear();
  _inputCount = 0;
  _maxDepth = 0;
}

bool SimpleExpression::SetSteps(const ExpressionSteps &steps) {
  Clear();
  // A program never takes more than the stack holds, reads only inputs it counts, and ends
  // with one value.
  int32_t depth = 0, deepest = 0, inputCount = 0;
  for (const ExpressionStep &step : steps) {
    int32_t pops = ExpressionStepPops(step.kind);
    if (depth < pops)
      return false;
    if (step.kind == ExpressionStepKind::PushInput) {
      if (step.argument >= uint32_t(INT32_MAX))
        return false;
      if (int32_t(step.argument) + 1 > inputCount)
        inputCount = int32_t(step.argument) + 1;
    }
    depth += pops == 0 ? 1 : 1 - pops;
    if (depth > deepest)
      deepest = depth;
  }
  if (depth != 1)
    return false;
  _steps = steps;
  _maxDepth = deepest;
  _inputCount = inputCount;
  for (const ExpressionStep &step : _steps) {
    if (step.kind != ExpressionStepKind::PushInput)
      continue;
    int32_t index = int32_t(step.argument);
    bool seen = false;
    for (int32_t used : _usedInputs)
      seen = seen || used == index;
    if (!seen)
      _usedInputs.Add(index);
  }
  return true;
}

void SimpleExpression::SetConstant(float value) {
  _steps.Clear();
  _steps.Add(ExpressionStep::Constant(value));
  _maxDepth = 1;
}

bool SimpleExpression::Compile(const char *text, const RefString *names, int32_t nameCount) {
  Clear();
  GameState *state = ExpressionGameState;
  if (!state || !text)
    return false;
  GameValue result;
  {
    Ref<GameDataNamespace> globals(new GameDataNamespace(nullptr, RefString(), false, false));
    GameVarSpace inputs(false);
    state->BeginContext(&inputs, false);
    for (int32_t i = 0; i < nameCount; ++i) {
      auto *input = new GameDataExpression();
      input->GetSteps().Add(ExpressionStep::Input(i));
      state->VarSetLocal(names[i], GameValue(input), true, true);
    }
    result = state->Evaluate(text, StrictEvalFlags, globals);
    state->EndContext();
  }
  if (!result.HasData() || result.IsNil())
    return false;
  const GameType type = result.GetType();
  if (type == GameScalar) {
    SetConstant(result.GetScalar());
    return true;
  }
  if (!(type == GameType(&GTypeExpression)))
    return false;
  return SetSteps(static_cast<const GameDataExpression *>(result.GetData())->GetSteps());
}

namespace {

// Runs the program on stack (room for the program's deepest stack); the final height.
int32_t RunSteps(const ExpressionStep *step, const ExpressionStep *end, const float *inputs,
                 float *stack) {
  float *top = stack; // one past the top value
  for (; step != end; ++step) {
    switch (step->kind) {
    case ExpressionStepKind::PushInput:
      *top++ = inputs[step->argument];
      break;
    case ExpressionStepKind::PushConstant:
      *top++ = std::bit_cast<float>(step->argument);
      break;
    case ExpressionStepKind::Add:
      --top, top[-1] = top[-1] + top[0];
      break;
    case ExpressionStepKind::Subtract:
      --top, top[-1] = top[-1] - top[0];
      break;
    case ExpressionStepKind::Multiply:
      --top, top[-1] = top[-1] * top[0];
      break;
    case ExpressionStepKind::Divide:
      --top, top[-1] = top[-1] / top[0];
      break;
    case ExpressionStepKind::Minimum:
      --top, top[-1] = top[0] > top[-1] ? top[-1] : top[0];
      break;
    case ExpressionStepKind::Maximum:
      --top, top[-1] = top[-1] > top[0] ? top[-1] : top[0];
      break;
    case ExpressionStepKind::Factor:
      top -= 2, top[-1] = ExpressionFactor(top[-1], top[0], top[1]);
      break;
    case ExpressionStepKind::Interpolate:
      top -= 4, top[-1] = ExpressionInterpolate(top[-1], top[0], top[1], top[2], top[3]);
      break;
    case ExpressionStepKind::Negate:
      top[-1] = std::bit_cast<float>(std::bit_cast<uint32_t>(top[-1]) ^ 0x80000000u);
      break;
    case ExpressionStepKind::RandomScale:
      top[-1] = top[-1] * GRandGen.RandomValue();
      break;
    }
  }
  return int32_t(top - stack);
}

} // namespace

bool SimpleExpression::Evaluate(float &out, const float *inputs, int32_t count) const {
  out = 0.0f;
  if (count < _inputCount || _maxDepth <= 0)
    return false;
  float inlineStack[InlineStack];
  float *stack = inlineStack;
  AutoArray<float> deeper;
  if (_maxDepth > InlineStack) {
    deeper.Resize(_maxDepth);
    stack = deeper.Data();
  }
  if (RunSteps(_steps.begin(), _steps.end(), inputs, stack) != 1)
    return false;
  out = stack[0];
  return std::isfinite(out);
}
