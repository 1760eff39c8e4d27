// The game clock: the world's one date and time of day in `GClock`, read by the sun and moon,
// the lights and the animation sources. Stand-in until the clock and calendar subsystem builds
// the class here: the year, the time of the year and the time of the day are plain values that
// tests and the World set; nothing advances them yet. Main thread only.
#pragma once

#include <cstdint>

class Clock {
public:
  constexpr Clock() = default;

  // The calendar year; 0 until the clock subsystem sets the start date.
  int32_t GetYear() const { return _year; }
  // The time since the start of the year as a fraction of the year, 0 .. 1.
  float GetTimeInYear() const { return _timeInYear; }
  // The time of the day as a fraction of the day, 0 .. 1.
  float GetTimeOfDay() const { return _timeOfDay; }

  // Sets the three values as given (no wrapping, no check).
  void SetYear(int32_t year) { _year = year; }
  void SetTimeInYear(float fraction) { _timeInYear = fraction; }
  void SetTimeOfDay(float fraction) { _timeOfDay = fraction; }
  // All three at once.
  void Set(int32_t year, float timeInYear, float timeOfDay);

private:
  int32_t _year = 0;
  float _timeInYear = 0;
  float _timeOfDay = 0;
};

// The one game clock (constant-initialised: usable before `main`).
extern Clock GClock;
