// What the instruction loop reuses to save allocations (ended evaluation contexts, the memory of
// ended body levels) comes back as a new one would: no variables, error or flags of its last use.
#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/control_test_fixture.h"

namespace {

class VMReuseTest : public ctltest::ControlTest {};

TEST_F(VMReuseTest, BodiesStartWithoutTheVariablesOfTheLastBody) {
  static const struct {
    const char *text, *result;
  } cases[] = {
      // _t is made in each body's own space, so every body finds it undefined.
      {"_n = 0; for '_i' from 1 to 3 do {if (isNil '_t') then {_n = _n + 1}; _t = _i}; _n", "3"},
      {"_n = 0; _i = 0; while {_i < 4} do {if (isNil '_t') then {_n = _n + 1}; _t = 1; "
       "_i = _i + 1}; _n",
       "4"},
      {"_n = 0; {if (isNil '_t') then {_n = _n + 1}; _t = _x} forEach [1, 2]; _n", "2"},
      // Bodies inside bodies: the inner loop's bodies reuse what the outer one's left.
      {"_n = 0; for '_i' from 1 to 3 do {for '_j' from 1 to 2 do {if (isNil '_t') then "
       "{_n = _n + 1}; _t = _j}}; _n",
       "6"},
      // A body's value survives it.
      {"_r = 0; for '_i' from 1 to 3 do {_r = call {_i * 10}}; _r", "30"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text), c.result);
    EXPECT_EQ(state.GetLastError(), EvalOK);
  }
  EXPECT_EQ(state.ContextCount(), 2);
}

TEST_F(VMReuseTest, AContextBegunAfterAnotherEndedHoldsNoneOfItsState) {
  GameVarSpace first(false), second(false);
  state.BeginContext(&first, true);
  state.SetCheckMode(true);
  state.SetError(EvalGen);
  ASSERT_EQ(state.GetLastError(), EvalGen);
  state.EndContext();
  state.BeginContext(&second);
  EXPECT_EQ(state.GetLocalVariables(), &second);
  EXPECT_FALSE(state.IsCheckMode());
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_STREQ(state.GetLastErrorText(), "");
  EXPECT_EQ(state.GetLastErrorSource().offset, 0);
  EXPECT_STREQ(state.GetLastErrorSource().sourceText, "");
  state.EndContext();
}

} // namespace
