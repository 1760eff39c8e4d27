#include "script/base/eval_interrupt.h"

#include <gtest/gtest.h>

#include <vector>

#include "script/base/global_alive.h"
#include "testing/fake_clock.h"

namespace {

TEST(EvalTimeInterrupt, BudgetAgainstTheInjectedClock) {
  testkit::FakeClock clock;
  EvalTimeInterrupt interrupt(0.003f);
  EXPECT_FALSE(interrupt.ShouldInterrupt());
  clock.Advance(2999);
  EXPECT_FALSE(interrupt.ShouldInterrupt());
  clock.Advance(1);
  EXPECT_TRUE(interrupt.ShouldInterrupt());
  clock.Advance(1000000);
  EXPECT_TRUE(interrupt.ShouldInterrupt());

  EvalTimeInterrupt none(0.0f);
  EXPECT_TRUE(none.ShouldInterrupt());

  EvalDoNotInterrupt never;
  clock.Advance(1000000000);
  EXPECT_FALSE(never.ShouldInterrupt());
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
