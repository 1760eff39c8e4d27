#include "core/log/clock_helpers.h"

#include "core/log/clock.h"

int64_t TimeMicrosecondsNow() { return MonotonicMicroseconds(); }

float ClockSecondsSince(int64_t stamp) {
  uint64_t elapsed = static_cast<uint64_t>(TimeMicrosecondsNow()) - static_cast<uint64_t>(stamp);
  return static_cast<float>(elapsed) * 0.000001f;
}

bool ClockElapsedAtLeast(int64_t stamp, float seconds) {
  return ClockSecondsSince(stamp) >= seconds;
}
