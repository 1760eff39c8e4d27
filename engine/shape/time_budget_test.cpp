#include "engine/shape/time_budget.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace {

class TimeBudgetTest : public ::testing::Test {
protected:
  void SetUp() override { InitTimeBudget(); }
  testkit::FakeClock _clock;
  TimeBudget &_budget = GlobalTimeBudget();
};

TEST_F(TimeBudgetTest, ResetSplitsTheTotal) {
  _budget.Reset(0.05f);
  EXPECT_FLOAT_EQ(_budget.ownLeft[3], 0.008f);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.03f);
  EXPECT_FLOAT_EQ(_budget.capLeft[6], 0.0075f);
  EXPECT_FLOAT_EQ(_budget.Available(6), 0.0095f);
  EXPECT_FLOAT_EQ(_budget.TotalSpent(), 0);
}

TEST_F(TimeBudgetTest, ConsumingBeyondTheOwnBudgetDrawsOnTheCommonOne) {
  _budget.Reset(0.05f);
  _budget.Consume(6, 0.004f);
  EXPECT_FLOAT_EQ(_budget.ownLeft[6], 0);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.028f);
  EXPECT_FLOAT_EQ(_budget.capLeft[6], 0.0055f);

  _budget.Reset(0.05f);
  const float own = _budget.ownLeft[3];
  _budget.Consume(3, own);
  EXPECT_FLOAT_EQ(_budget.ownLeft[3], 0);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.03f);
  EXPECT_FLOAT_EQ(_budget.capLeft[3], 0.027f);

  _budget.Reset(0.05f);
  _budget.Consume(2, 1.0f);
  EXPECT_EQ(_budget.commonLeft, 0.0f);
  EXPECT_EQ(_budget.capLeft[2], 0.0f);
  EXPECT_EQ(_budget.Available(2), 0.0f);
}

TEST_F(TimeBudgetTest, ReleaseMovesOwnTimeToTheCommonBudget) {
  _budget.Reset(0.05f);
  const float capBefore = _budget.capLeft[0];
  _budget.Release(3, 0);
  EXPECT_FLOAT_EQ(_budget.ownLeft[3], 0);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.038f);
  EXPECT_FLOAT_EQ(_budget.capLeft[0], capBefore + 0.008f * 0.9f);
  _budget.Release(3, 0);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.038f);
}

TEST_F(TimeBudgetTest, OnlyTheOutermostScopeCharges) {
  _budget.Reset(0.05f);
  {
    TimeBudgetScope outer(4);
    _clock.Advance(1000);
    {
      TimeBudgetScope inner(5);
      EXPECT_EQ(_budget.openScope, &inner);
      _clock.Advance(2000);
    }
    EXPECT_EQ(_budget.openScope, &outer);
    EXPECT_FLOAT_EQ(_budget.ownLeft[5], 0.002f);
    EXPECT_NEAR(_budget.RemainingInScope(outer), _budget.Available(4) - 0.003f, 1e-6f);
  }
  EXPECT_EQ(_budget.openScope, nullptr);
  EXPECT_NEAR(_budget.ownLeft[4], 0.006f - 0.003f, 1e-6f);

  {
    TimeBudgetScope measure(TimeBudgetNoCharge);
    _clock.Advance(5000);
  }
  EXPECT_EQ(_budget.openScope, nullptr);
  EXPECT_NEAR(_budget.ownLeft[4], 0.003f, 1e-6f);
  EXPECT_FLOAT_EQ(_budget.commonLeft, 0.03f);
}

TEST_F(TimeBudgetTest, ElapsedSinceResetReadsTheFrameClock) {
  _budget.Reset(0.1f);
  _clock.AdvanceMs(250);
  EXPECT_NEAR(_budget.ElapsedSinceReset(), 0.25f, 0.0011f);
}

} // namespace
