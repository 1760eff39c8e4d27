// Elapsed-time helpers over the program's monotonic clock: stamps taken with
// `TimeMicrosecondsNow` and measured with `ClockSecondsSince`. A step of the wall clock moves
// neither. Any thread.
#pragma once

#include <cstdint>

// Microseconds of the core clock's monotonic reading; only differences of two stamps mean
// anything.
int64_t TimeMicrosecondsNow();
// Seconds since the stamp: the difference read as unsigned 64 bits (a stamp in the future
// gives a huge value, never a negative one) times 0.000001, as a float.
float ClockSecondsSince(int64_t stamp);
// True once at least `seconds` have passed since the stamp (always for a future stamp).
bool ClockElapsedAtLeast(int64_t stamp, float seconds);
