// The game clock: the world's one date and time of day in `GClock`, with the calendar helpers
// and the date formatter. The World step advances the clock; scripts, missions, saves and the
// network set it; the sun and moon, the lights, the animation sources and the temperatures
// read it. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"

// Ticks of 20 ms in the clock's year of 365 days, and in a day.
constexpr int32_t ClockTicksPerYear = 1576800000;
constexpr int32_t ClockTicksPerDay = 4320000;
// Fractions of a year as the program uses them (float constants).
constexpr float ClockOneHour = 0.00011415526f;
constexpr float ClockOneMinute = 1.9025877e-6f;
constexpr float ClockOneDay = 0.002739726f;
constexpr float ClockHalfSecond = 1.5854898e-8f;
constexpr float ClockQuarterSecond = 7.927449e-9f;
constexpr float ClockOneSecond = 3.1709796e-8f;
// Bytes of the network record.
constexpr int32_t ClockRecordSize = 16;

class Clock : public SerializeClass {
public:
  constexpr Clock() = default;

  int32_t GetYear() const { return _year; }
  // The time since 1 January 00:00 as a fraction of the year, 0 .. 1.
  float GetTimeInYear() const { return _timeInYear; }
  // The time of the day as a fraction of the day; may leave 0 .. 1 by under a quarter second.
  float GetTimeOfDay() const { return _timeOfDay; }
  // Ticks of 20 ms since 1 January 00:00, 0 .. ClockTicksPerYear - 1.
  int32_t GetTimeInYear32() const { return _timeInYear32; }
  // The signed remainder not yet turned into ticks, as a fraction of a year.
  float GetChangeTime() const { return _changeTime; }

  // Sets the whole clock; both floats are fractions of a year (time of day, date). Ticks
  // outside the year move into the neighbouring years, as many as needed.
  void SetTime(float timeOfDayInYear, float dateInYear, int32_t year);
  // Adds a fraction of a year (negative goes back). True when whole ticks were added (the sun,
  // the moon and the scene lighting are then due for a recomputation).
  bool AdvanceTime(float yearFraction);
  // The calendar date and time (proleptic Gregorian, weekday and day of the year filled).
  void GetDate(struct tm &out) const;
  // `GetDate` formatted by `FormatDateTime` into a buffer of `size` bytes.
  void Format(const char *format, char *buffer, int32_t size) const;

  // Keys "timeInYear", "timeInYear32", "changeTime", "timeOfDay", "year"; the first failing
  // key's code is answered. An archive without ticks derives them from "timeInYear".
  int32_t Serialize(ParamArchive &archive) override;

  // The 16-byte network record appended: timeInYear (float32), timeInYear32 (int32),
  // changeTime (float32), timeOfDay (float32), little-endian. The year is not sent.
  void WriteTo(AutoArray<uint8_t> &out) const;
  // Reads the record from `data` at `pos` (advanced by 4 per word read); a word is read only
  // while four bytes remain. A record with ticks outside the year or a float that is not
  // finite leaves the clock unchanged; false then and for a short record.
  bool ReadFrom(const uint8_t *data, int32_t size, int32_t &pos);

private:
  void UpdateTimeOfDay();

  int32_t _timeInYear32 = 0;
  float _timeInYear = 0;
  float _changeTime = 0;
  float _timeOfDay = 0;
  int32_t _year = 0;
};

// The one game clock (constant-initialised; `InitClockStatics` sets the start date).
extern Clock GClock;

// Sets `GClock` to 1 May 1985, 10:00:00 (start-up).
void InitClockStatics();

// Days of the 0-based month (0 January) in the year, February by the Gregorian leap rule.
int32_t DaysInMonth(int32_t year, int32_t month);
// A date (1-based month clamped to 1 .. 12, 1-based day taken as given) as a fraction of a
// year plus half a second.
float DateToYearFraction(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
// "day/month/year" and "hours:minutes" (missing numbers read 0) as `DateToYearFraction` gives
// them; the year goes to `year`.
float ParseDateTime(const char *date, const char *time, int32_t &year);
// Formats a broken-down date: %H hour (space-padded), %M and %S (zero-padded), %d day, %y years
// since 1900, %a and %b the localised weekday and month names; other codes give nothing, a
// "%" at the end ends the text. Writes at most `size` bytes including the terminating zero.
void FormatDateTime(const char *format, char *buffer, int32_t size, const struct tm &date);
