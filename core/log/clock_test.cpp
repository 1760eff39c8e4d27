#include "core/log/clock.h"

#include <ctime>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "core/log/frame_functions.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

TEST(Clock, RealClockReadsTheWallClock) {
  timeval before;
  gettimeofday(&before, nullptr);
  int64_t now = TimeMicroseconds();
  timeval after;
  gettimeofday(&after, nullptr);
  EXPECT_GE(now, int64_t(before.tv_sec) * 1000000 + before.tv_usec);
  EXPECT_LE(now, int64_t(after.tv_sec) * 1000000 + after.tv_usec);

  SleepMs(0);
  int64_t start = TimeMicroseconds();
  SleepMs(3);
  EXPECT_GE(TimeMicroseconds() - start, 3000);
}

TEST(Clock, FakeClockStandsStillAndAdvancesOnSleep) {
  IClock *real = CurrentClock();
  {
    testkit::FakeClock clock;
    EXPECT_EQ(CurrentClock(), &clock);
    EXPECT_EQ(TimeMicroseconds(), testkit::FakeClock::DefaultStart);
    EXPECT_EQ(TimeMicroseconds(), testkit::FakeClock::DefaultStart);
    SleepMs(0);
    EXPECT_EQ(TimeMicroseconds(), testkit::FakeClock::DefaultStart);
    SleepMs(1500);
    EXPECT_EQ(TimeMicroseconds(), testkit::FakeClock::DefaultStart + 1500000);
    clock.Advance(7);
    EXPECT_EQ(TimeMicroseconds(), testkit::FakeClock::DefaultStart + 1500007);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{0, 1500}));

    int hooked = 0;
    clock.SetSleepHook([&](uint32_t ms) { hooked += static_cast<int>(ms); });
    SleepMs(10);
    EXPECT_EQ(hooked, 10);
    {
      testkit::FakeClock nested(5);
      EXPECT_EQ(TimeMicroseconds(), 5);
    }
    EXPECT_EQ(CurrentClock(), &clock);
  }
  EXPECT_EQ(CurrentClock(), real);
}

TEST(Clock, LocalTimeComesFromTheClock) {
  testkit::FakeClock clock;
  struct Case {
    int year, month, day, hour, minute, second;
    int64_t micro;
  } cases[] = {
      {2026, 12, 16, 9, 5, 7, 0}, {2026, 12, 16, 9, 5, 7, 999999}, {1970, 1, 1, 0, 0, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.micro);
    clock.SetLocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.micro);
    tm now{};
    LocalTimeNow(now);
    EXPECT_EQ(now.tm_year + 1900, c.year);
    EXPECT_EQ(now.tm_mon + 1, c.month);
    EXPECT_EQ(now.tm_mday, c.day);
    EXPECT_EQ(now.tm_hour, c.hour);
    EXPECT_EQ(now.tm_min, c.minute);
    EXPECT_EQ(now.tm_sec, c.second);
  }
  // Just before 1970 lies in the last second of 1969.
  clock.Set(-1);
  tm before{};
  LocalTimeNow(before);
  EXPECT_EQ(before.tm_year + 1900, 1969);
  EXPECT_EQ(before.tm_sec, 59);
}

TEST(Clock, RecordingSinkTickFollowsTheFakeClock) {
  testkit::FakeClock clock(0);
  testkit::RecordingLog log;
  EXPECT_EQ(GlobalTickCount(), 0u);
  clock.Set(1499);
  EXPECT_EQ(GlobalTickCount(), 1u);
  clock.Set(1500);
  EXPECT_EQ(GlobalTickCount(), 2u);
  // Kept to 32 bits: the tick wraps after 2^32 ms.
  clock.Set(int64_t(0x100000005) * 1000);
  EXPECT_EQ(GlobalTickCount(), 5u);
}

} // namespace
