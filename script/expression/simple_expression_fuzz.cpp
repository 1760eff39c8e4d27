// Simple expressions over arbitrary text: a compile either fails with an empty program or gives
// a program whose stack depth and input count hold, and that evaluates with exactly its input
// count; the interpreter's context stack is left as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "script/expression/expression_game_state.h"
#include "script/expression/simple_expression.h"
#include "script/game_state.h"

namespace {

const RefString *Names() {
  static const RefString names[] = {RefString("rain"), RefString("night"), RefString("sea")};
  return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  InitExpressionGameState();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 12))
    return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const int32_t contexts = ExpressionGameState->ContextCount();
  SimpleExpression expression;
  const bool compiled = expression.Compile(text.c_str(), Names(), 3);
  if (ExpressionGameState->ContextCount() != contexts)
    __builtin_trap();
  if (!compiled) {
    if (expression.GetSteps().Size() != 0 || expression.InputCount() != 0)
      __builtin_trap();
    return 0;
  }
  if (expression.InputCount() > 3 || expression.MaxStackDepth() < 1)
    __builtin_trap();
  const float inputs[] = {0.5f, 0.0f, -2.0f};
  float out = 0;
  expression.Evaluate(out, inputs, expression.InputCount());
  if (expression.InputCount() > 0 && expression.Evaluate(out, inputs, expression.InputCount() - 1))
    __builtin_trap();
  return 0;
}
