// Compiled code keeps the command groups it found; registrations after compiling rebuild the
// tables and Compact trims them, and the code must still run on the same groups.
#include <cstdio>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/instruction.h"
#include "script/registry.h"
#include "script/source_doc.h"
#include "script/vm/vm_init.h"
#include "testing/recording_log.h"

namespace {

GameValue Unused(GameState &, const GameValue &) { return GameValue(); }
GameValue UnusedBinary(GameState &, const GameValue &, const GameValue &) { return GameValue(); }

TEST(RegistryStabilityTest, CompiledCodeSurvivesLaterRegistrationAndCompact) {
  testkit::RecordingLog log;
  GameState state;
  InitScriptMachine(state);
  SourceDoc doc(RefString(), RefString("(sin 90) + (1 max 2) * (count [1,2])"));
  SourceDocPos pos(doc);
  AutoArray<Ref<GameInstruction>> code;
  ASSERT_TRUE(state.CompileMultiple(doc, pos, code, false, nullptr));

  char name[32];
  for (int32_t i = 0; i < 5000; ++i) {
    snprintf(name, sizeof name, "later%d", int(i));
    if (i % 2)
      state.AddUnaryOperator(GameFunction(GameScalar, name, Unused, GameScalar));
    else
      state.AddBinaryOperator(
          MakeBinaryOperator(GameScalar, name, 4, UnusedBinary, GameScalar, GameScalar));
  }
  for (int32_t i = 0; i < 50; ++i) {
    state.AddUnaryOperator(GameFunction(GameScalar, "sin", Unused, GameNothing));
    state.AddBinaryOperator(
        MakeBinaryOperator(GameScalar, "max", 6, UnusedBinary, GameNothing, GameNothing));
  }
  state.Compact();

  GameValue result = state.EvaluateCompiled(doc.content, code, DefaultEvalFlags, nullptr);
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_FLOAT_EQ(result.GetScalar(), 5.0f);
}

} // namespace
