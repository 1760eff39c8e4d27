#include "core/log/clock_helpers.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace {

TEST(ClockHelpers, SecondsSinceAStamp) {
  testkit::FakeClock clock;
  const int64_t stamp = TimeMicrosecondsNow();
  EXPECT_EQ(stamp, clock.Monotonic());
  EXPECT_FLOAT_EQ(ClockSecondsSince(stamp), 0.0f);
  EXPECT_TRUE(ClockElapsedAtLeast(stamp, 0.0f));
  EXPECT_FALSE(ClockElapsedAtLeast(stamp, 0.001f));
  clock.Advance(1000000);
  EXPECT_FLOAT_EQ(ClockSecondsSince(stamp), 1.0f);
  EXPECT_TRUE(ClockElapsedAtLeast(stamp, 1.0f));
  EXPECT_FALSE(ClockElapsedAtLeast(stamp, 1.01f));
  // A stamp in the future reads as a huge elapsed time, never a negative one.
  const int64_t future = TimeMicrosecondsNow() + 5;
  EXPECT_GT(ClockSecondsSince(future), 1.0e12f);
  EXPECT_TRUE(ClockElapsedAtLeast(future, 3600.0f));
}

TEST(ClockHelpers, WallClockStepsLeaveDurationsAlone) {
  testkit::FakeClock clock;
  const int64_t stamp = TimeMicrosecondsNow();
  clock.Advance(250000);
  clock.StepWallClock(-3600LL * 1000000);
  EXPECT_FLOAT_EQ(ClockSecondsSince(stamp), 0.25f);
  EXPECT_FALSE(ClockElapsedAtLeast(stamp, 1.0f));
  clock.StepWallClock(7200LL * 1000000);
  EXPECT_FLOAT_EQ(ClockSecondsSince(stamp), 0.25f);
}

TEST(ClockHelpers, RealMonotonicReadingNeverStepsBack) {
  int64_t last = TimeMicrosecondsNow();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = TimeMicrosecondsNow();
    ASSERT_GE(now, last);
    last = now;
  }
}

} // namespace
