#include "landscape/clock/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, HoldsTheValuesItIsGiven) {
  const Clock saved = GClock;
  EXPECT_EQ(Clock().GetYear(), 0);
  EXPECT_EQ(Clock().GetTimeOfDay(), 0.0f);
  GClock.Set(1985, 0.25f, 0.5f);
  EXPECT_EQ(GClock.GetYear(), 1985);
  EXPECT_EQ(GClock.GetTimeInYear(), 0.25f);
  EXPECT_EQ(GClock.GetTimeOfDay(), 0.5f);
  GClock.SetTimeOfDay(0.75f);
  EXPECT_EQ(GClock.GetTimeOfDay(), 0.75f);
  GClock = saved;
}

} // namespace
