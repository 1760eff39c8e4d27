// Simple expressions: configuration formulas over run-time inputs (particle sizes, light
// brightness, ambient-life probabilities). A text is compiled once, through the interpreter
// instance ExpressionGameState, into a short float step program that evaluates without the
// interpreter and without allocating. The owner of the configuration value owns the expression.
// Compile on the main thread; Evaluate from any thread that owns the object (random steps
// share the program-wide generator, which is main-thread only).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

enum class ExpressionStepKind : uint8_t {
  PushInput,    // push inputs[argument]
  PushConstant, // push the float whose bits are argument
  Add,
  Subtract,
  Multiply,
  Divide, // no zero test: a zero divisor makes the result non-finite
  Minimum,
  Maximum,
  Factor,      // x a b -> ramp 0 at a, 1 at b
  Interpolate, // x a b va vb -> va at a, vb at b (1 - that for falling bounds)
  Negate,      // flips the sign bit
  RandomScale, // top times the next value in [0, 1) of GRandGen
};

struct ExpressionStep {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  ExpressionStepKind kind = ExpressionStepKind::PushConstant;
  uint32_t argument = 0; // input index or float bits; ignored by the operator steps

  static ExpressionStep Input(int32_t index);
  static ExpressionStep Constant(float value);
  static ExpressionStep Operator(ExpressionStepKind kind) { return ExpressionStep{kind, 0}; }
  float GetConstant() const;
};

using ExpressionSteps = AutoArray<ExpressionStep>;

// How many values a step takes from the stack and how many it leaves (push steps take none).
int32_t ExpressionStepPops(ExpressionStepKind kind);

// The two ramps of the factor and interpolate steps, in wider precision, rounded once.
float ExpressionFactor(float x, float a, float b);
float ExpressionInterpolate(float x, float a, float b, float va, float vb);

class SimpleExpression {
public:
  // Stack depth evaluated in place; a deeper program allocates once per evaluation.
  static constexpr int32_t InlineStack = 32;

  SimpleExpression() = default;

  // Compiles text with the given input names (any letter case matches; a later duplicate wins).
  // False for an empty text, a script error (shown by the interpreter) or a result that is
  // neither a number nor an expression; the program is then empty and the input count 0.
  bool Compile(const char *text, const RefString *names, int32_t nameCount);
  // The value for inputs[0..count); false with out 0 when count is below InputCount() or the
  // program is empty or malformed; false with out holding the value when it is not finite.
  bool Evaluate(float &out, const float *inputs, int32_t count) const;
  // The program becomes one constant; used inputs and input count stay as they are.
  void SetConstant(float value);
  // Replaces the program by steps and derives the used inputs and the input count; a program
  // that takes more values than its stack holds, or does not end with one, is refused (false,
  // empty program).
  bool SetSteps(const ExpressionSteps &steps);

  const ExpressionSteps &GetSteps() const { return _steps; }
  const AutoArray<int32_t> &GetUsedInputs() const { return _usedInputs; }
  int32_t InputCount() const { return _inputCount; }
  // The deepest stack the program reaches (0 for an empty or malformed one).
  int32_t MaxStackDepth() const { return _maxDepth; }

private:
  void Clear();

  ExpressionSteps _steps;
  AutoArray<int32_t> _usedInputs;
  int32_t _inputCount = 0;
  int32_t _maxDepth = 0;
};
