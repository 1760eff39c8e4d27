// The one clock of the program: wall-clock microseconds, a monotonic reading for durations,
// local calendar time and sleeping.
// Every time read and every sleep goes through it so that tests can install a fake clock that
// advances on sleep. Callable from any thread.
#pragma once

#include <cstdint>

struct tm;

class IClock {
public:
  // Microseconds since 1970-01-01 UTC.
  virtual int64_t Now() = 0;
  // Microseconds from an arbitrary origin that never steps back (durations and timers); a
  // clock without one of its own answers its wall time.
  virtual int64_t Monotonic() { return Now(); }
  // Waits `ms` milliseconds; 0 only yields the processor.
  virtual void Sleep(uint32_t ms) = 0;
  // The local calendar time of `seconds` since 1970.
  virtual void LocalTime(int64_t seconds, tm &out) = 0;

protected:
  ~IClock() = default;
};

// The clock in use (the real one unless a test installed another).
IClock *CurrentClock();

// Wall-clock time: seconds * 1000000 + microseconds. For display and calendar use.
int64_t TimeMicroseconds();
// The monotonic reading: what every duration and timer is measured on, so that a step of the
// wall clock neither stops nor fires them.
int64_t MonotonicMicroseconds();
// 0 only yields; any other value waits that many milliseconds.
void SleepMs(uint32_t ms);
// The local calendar time of the clock's current second.
void LocalTimeNow(tm &out);
