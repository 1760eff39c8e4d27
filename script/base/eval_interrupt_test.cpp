#include "script/base/eval_interrupt.h"

#include <gtest/gtest.h>

#include <vector>

#include "script/base/global_alive.h"
#include "testing/fake_clock.h"

namespace {

TEST(EvalTimeInterrupt, BudgetAgainstTheInjectedClock) {
  testkit::FakeClock clock;
  // The first question reads the clock: a budget of 0 stops after the first statement.
  EvalTimeInterrupt none(0.0f);
  EXPECT_TRUE(none.ShouldInterrupt());

  EvalTimeInterrupt interrupt(0.003f);
  EXPECT_FALSE(interrupt.ShouldInterrupt());
  clock.Advance(2999);
  for (int i = 0; i < 100; ++i)
    ASSERT_FALSE(interrupt.ShouldInterrupt()) << i;

  EvalDoNotInterrupt never;
  clock.Advance(1000000000);
  EXPECT_FALSE(never.ShouldInterrupt());
}

// The budget runs out just after question `before`: a clock read per question would say yes at
// the next one; the answer comes at most ClockEvery - 1 questions later, never earlier, and
// stays yes.
TEST(EvalTimeInterrupt, RunOutIsSeenWithinTheDocumentedOvershoot) {
  const int cases[] = {1, 2, 17, 31, 32, 33, 34, 64, 65, 100};
  for (int before : cases) {
    SCOPED_TRACE(before);
    testkit::FakeClock clock;
    EvalTimeInterrupt interrupt(0.001f);
    for (int i = 1; i <= before; ++i)
      ASSERT_FALSE(interrupt.ShouldInterrupt()) << i;
    clock.Advance(1000);
    int question = before + 1;
    while (!interrupt.ShouldInterrupt() && question < before + 100)
      ++question;
    EXPECT_GE(question, before + 1);
    EXPECT_LE(question - (before + 1), EvalTimeInterrupt::ClockEvery - 1);
    EXPECT_TRUE(interrupt.ShouldInterrupt());
  }
}

std::vector<int> Calls;
GlobalAliveImplementation *Installed = nullptr;
void First() { Calls.push_back(1); }
void Second() { Calls.push_back(2); }
void Third() { Calls.push_back(3); }
// Removes the third callback while the list is being signalled.
void RemovesThird() {
  Calls.push_back(4);
  Installed->RemoveCallback(Third);
}

TEST(GlobalAliveImplementation, CallsInRegistrationOrderAndSkipsRemoved) {
  GlobalAliveImplementation alive;
  Installed = &alive;
  Calls.clear();
  EXPECT_EQ(alive.AddCallback(Second), 0);
  EXPECT_EQ(alive.AddCallback(First), 1);
  EXPECT_EQ(alive.AddCallback(Third), 2);
  EXPECT_EQ(alive.AddCallback(First), -1);
  alive.Alive();
  EXPECT_EQ(Calls, (std::vector<int>{2, 1, 3}));

  Calls.clear();
  EXPECT_TRUE(alive.RemoveCallback(First));
  EXPECT_FALSE(alive.RemoveCallback(First));
  alive.Alive();
  EXPECT_EQ(Calls, (std::vector<int>{2, 3}));

  // Installed as the current receiver; a callback removing a later one stops that call.
  Calls.clear();
  alive.RemoveCallback(Second);
  alive.RemoveCallback(Third);
  SetGlobalAliveInterface(&alive);
  RegisterGlobalAliveCallback(RemovesThird);
  RegisterGlobalAliveCallback(Third);
  GlobalAlive();
  EXPECT_EQ(Calls, (std::vector<int>{4}));
  EXPECT_EQ(alive.CallbackCount(), 1);
  SetGlobalAliveInterface(nullptr);
  Calls.clear();
  GlobalAlive();
  EXPECT_TRUE(Calls.empty());
}

} // namespace
