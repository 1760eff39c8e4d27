#include "landscape/clock/clock.h"

constinit Clock GClock;

void Clock::Set(int32_t year, float timeInYear, float timeOfDay) {
  _year = year;
  _timeInYear = timeInYear;
  _timeOfDay = timeOfDay;
}
