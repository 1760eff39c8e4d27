#include "testing/fake_clock.h"

#include <ctime>

#include "core/log/clock_testing.h"

namespace testkit {

FakeClock::FakeClock(int64_t startMicroseconds) : _now(startMicroseconds) {
  _previous = SetClockForTesting(this);
}

FakeClock::~FakeClock() { SetClockForTesting(_previous); }

void FakeClock::SetLocalTime(int year, int month, int day, int hour, int minute, int second,
                             int64_t microseconds) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  Set(static_cast<int64_t>(timegm(&fields)) * 1000000 + microseconds);
}

std::vector<uint32_t> FakeClock::Sleeps() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _sleeps;
}

void FakeClock::SetSleepHook(std::function<void(uint32_t ms)> hook) {
  std::lock_guard<std::mutex> guard(_lock);
  _hook = std::move(hook);
}

void FakeClock::Sleep(uint32_t ms) {
  std::function<void(uint32_t)> hook;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _sleeps.push_back(ms);
    hook = _hook;
  }
  Advance(static_cast<int64_t>(ms) * 1000);
  if (hook)
    hook(ms);
}

void FakeClock::LocalTime(int64_t seconds, tm &out) {
  time_t t = static_cast<time_t>(seconds);
  gmtime_r(&t, &out);
}

} // namespace testkit
