#include "core/log/clock.h"

#include <atomic>
#include <ctime>
#include <sched.h>
#include <sys/select.h>
#include <sys/time.h>

#include "core/log/clock_testing.h"

namespace {

// The system's clock: gettimeofday, CLOCK_MONOTONIC for durations, select for waits, localtime_r
// for the calendar.
class RealClock final : public IClock {
public:
  constexpr RealClock() = default;

  int64_t Now() override {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + static_cast<int64_t>(now.tv_usec);
  }

  int64_t Monotonic() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + static_cast<int64_t>(now.tv_nsec / 1000);
  }

  void Sleep(uint32_t ms) override {
    if (ms == 0) {
      sched_yield();
      return;
    }
    timeval timeout;
    timeout.tv_sec = static_cast<time_t>(ms / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    select(0, nullptr, nullptr, nullptr, &timeout);
  }

  void LocalTime(int64_t seconds, tm &out) override {
    time_t t = static_cast<time_t>(seconds);
    localtime_r(&t, &out);
  }
};

constinit RealClock RealObject;
constinit std::atomic<IClock *> ClockPointer{&RealObject};

} // namespace

IClock *CurrentClock() { return ClockPointer.load(std::memory_order_acquire); }

IClock *SetClockForTesting(IClock *clock) {
  return ClockPointer.exchange(clock ? clock : &RealObject, std::memory_order_acq_rel);
}

int64_t TimeMicroseconds() { return CurrentClock()->Now(); }

int64_t MonotonicMicroseconds() { return CurrentClock()->Monotonic(); }

void SleepMs(uint32_t ms) { CurrentClock()->Sleep(ms); }

void LocalTimeNow(tm &out) {
  IClock *clock = CurrentClock();
  int64_t now = clock->Now();
  // Floor division, so a time before 1970 still names the second it lies in.
  int64_t seconds = now / 1000000 - (now % 1000000 < 0 ? 1 : 0);
  clock->LocalTime(seconds, out);
}
