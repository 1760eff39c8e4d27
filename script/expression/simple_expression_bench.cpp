// Evaluation of compiled simple expressions of 1, 5 and 20 steps, beside the same formula as a
// native lambda and as a muparser expression (the outside reference). "allocs" counts the
// allocations made while the loop ran.
#include <algorithm>
#include <cstdio>

#include <benchmark/benchmark.h>
#include <muParser.h>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "script/expression/expression_game_state.h"
#include "script/expression/simple_expression.h"
#include "testing/counting_allocator.h"

namespace {

struct Formula {
  const char *ours;
  const char *muparser;
  int32_t steps;
  float (*native)(float a, float b);
};

const Formula Formulas[] = {
    {"a", "a", 1, [](float a, float) { return a; }},
    {"a * b + 0.5", "a*b+0.5", 5, [](float a, float b) { return a * b + 0.5f; }},
    {"-((a * b + a / b - 0.5) * (b - a) + (a max b) * b)", "-((a*b+a/b-0.5)*(b-a)+max(a,b)*b)", 20,
     [](float a, float b) { return -((a * b + a / b - 0.5f) * (b - a) + std::max(a, b) * b); }},
};

void InitOnce() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitCoreStatics();
  InitConfigStatics();
  InitExpressionGameState();
}

// Inputs that change every evaluation, so nothing folds away.
inline float Next(float &a) {
  a += 0.001f;
  if (a > 2.0f)
    a = 0.5f;
  return a;
}

void BM_SimpleExpression_Evaluate(benchmark::State &run) {
  InitOnce();
  const Formula &formula = Formulas[run.range(0)];
  SimpleExpression expression;
  const RefString names[] = {RefString("a"), RefString("b")};
  if (!expression.Compile(formula.ours, names, 2) ||
      expression.GetSteps().Size() != formula.steps) {
    run.SkipWithError("formula did not compile to the expected steps");
    return;
  }
  float inputs[] = {0.5f, 1.5f};
  testkit::CountingAllocator counting;
  for (auto _ : run) {
    Next(inputs[0]);
    float out;
    expression.Evaluate(out, inputs, 2);
    benchmark::DoNotOptimize(out);
  }
  run.counters["allocs"] = double(counting.Allocations());
  run.counters["steps"] = double(formula.steps);
}

void BM_NativeLambda_Evaluate(benchmark::State &run) {
  const Formula &formula = Formulas[run.range(0)];
  float a = 0.5f;
  // Called through a pointer, as a formula chosen at run time would be.
  float (*volatile native)(float, float) = formula.native;
  for (auto _ : run) {
    float out = native(Next(a), 1.5f);
    benchmark::DoNotOptimize(out);
  }
}

void BM_MuParser_Evaluate(benchmark::State &run) {
  const Formula &formula = Formulas[run.range(0)];
  double a = 0.5, b = 1.5;
  mu::Parser parser;
  parser.DefineVar("a", &a);
  parser.DefineVar("b", &b);
  parser.SetExpr(formula.muparser);
  parser.Eval(); // compiles to bytecode on first use
  float next = 0.5f;
  for (auto _ : run) {
    a = Next(next);
    double out = parser.Eval();
    benchmark::DoNotOptimize(out);
  }
}

} // namespace

BENCHMARK(BM_SimpleExpression_Evaluate)->DenseRange(0, 2)->Iterations(10000000);
BENCHMARK(BM_NativeLambda_Evaluate)->DenseRange(0, 2)->Iterations(10000000);
BENCHMARK(BM_MuParser_Evaluate)->DenseRange(0, 2)->Iterations(10000000);
