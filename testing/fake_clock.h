// Test-only fake clock: constructing it installs it as the program's clock, destroying it puts
// the previous clock back. Time stands still until a test moves it or someone sleeps: SleepMs
// advances it by the sleep (0 advances nothing). Its local time is UTC, so calendar tests do
// not depend on the machine's time zone. Its monotonic reading moves with the time, except
// for `StepWallClock`, which moves the wall time alone. Usable from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/log/clock.h"

namespace testkit {

class FakeClock final : public IClock {
public:
  // 1,000,000,000 seconds after 1970 (2001-09-09 01:46:40 UTC).
  static constexpr int64_t DefaultStart = 1000000000LL * 1000000;

  explicit FakeClock(int64_t startMicroseconds = DefaultStart);
  ~FakeClock();
  FakeClock(const FakeClock &) = delete;
  FakeClock &operator=(const FakeClock &) = delete;

  // Sets both readings to the value (undoes earlier wall-clock steps).
  void Set(int64_t microseconds) {
    _wallShift.store(0);
    _now.store(microseconds);
  }
  void Advance(int64_t microseconds) { _now.fetch_add(microseconds); }
  void AdvanceMs(int64_t ms) { Advance(ms * 1000); }
  // Moves the wall time alone (an operator or time service setting the clock).
  void StepWallClock(int64_t microseconds) { _wallShift.fetch_add(microseconds); }
  // Sets the time to a calendar moment (month 1-12), read back as local time.
  void SetLocalTime(int year, int month, int day, int hour, int minute, int second,
                    int64_t microseconds = 0);

  // Every sleep asked for, in order.
  std::vector<uint32_t> Sleeps() const;
  // Runs after each sleep has advanced the clock (on the sleeping thread).
  void SetSleepHook(std::function<void(uint32_t ms)> hook);

  int64_t Now() override { return _now.load() + _wallShift.load(); }
  int64_t Monotonic() override { return _now.load(); }
  void Sleep(uint32_t ms) override;
  void LocalTime(int64_t seconds, tm &out) override;

private:
  std::atomic<int64_t> _now;
  std::atomic<int64_t> _wallShift{0};
  mutable std::mutex _lock;
  std::vector<uint32_t> _sleeps;
  std::function<void(uint32_t)> _hook;
  IClock *_previous;
};

} // namespace testkit
