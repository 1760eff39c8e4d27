#include "landscape/clock/clock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/config_hooks.h"
#include "core/containers/ref_string.h"

constinit Clock GClock;

namespace {

constexpr float TicksPerYearF = 1576800000.0f;
// Products beyond this many ticks (about 630 million years) are held there, so that the 64-bit
// tick and year arithmetic cannot overflow.
constexpr double MaxTickStep = 1e18;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Rounds a tick product to whole ticks: floor(x + 0.5), held within +-MaxTickStep.
int64_t RoundTicks(float x) {
  double rounded = std::floor(double(x + 0.5f));
  if (rounded > MaxTickStep)
    rounded = MaxTickStep;
  else if (rounded < -MaxTickStep)
    rounded = -MaxTickStep;
  return int64_t(rounded);
}

// Moves ticks into 0 .. ClockTicksPerYear - 1 by whole years (the year held within int32).
void WrapYears(int64_t ticks, int64_t year, int32_t &outTicks, int32_t &outYear) {
  const int64_t years = FloorDiv(ticks, ClockTicksPerYear);
  ticks -= years * ClockTicksPerYear;
  year += years;
  if (year > INT32_MAX)
    year = INT32_MAX;
  else if (year < INT32_MIN)
    year = INT32_MIN;
  outTicks = int32_t(ticks);
  outYear = int32_t(year);
}

// Days since 1 January 1970 of a proleptic Gregorian date (month 1 .. 12).
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t &y, int32_t &m, int32_t &d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int32_t(doy - (153 * mp + 2) / 5 + 1);
  m = int32_t(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

void PutWord(AutoArray<uint8_t> &out, uint32_t word) {
  for (int32_t i = 0; i < 4; ++i)
    out.Add(uint8_t(word >> (8 * i)));
}

uint32_t GetWord(const uint8_t *data) {
  return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
         uint32_t(data[3]) << 24;
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Appends text to the output while room for it and the terminating zero remains.
struct OutText {
  char *buffer;
  int32_t size;
  int32_t length = 0;

  void Put(const char *text) {
    for (; *text != 0 && length < size - 1; ++text)
      buffer[length++] = *text;
  }
};

const char *const WeekdayKeys[7] = {"STR_SUNDAY",   "STR_MONDAY", "STR_TUESDAY", "STR_WEDNESDAY",
                                    "STR_THURSDAY", "STR_FRIDAY", "STR_SATURDAY"};
const char *const MonthKeys[12] = {"STR_JANUARY",   "STR_FEBRUARY", "STR_MARCH",    "STR_APRIL",
                                   "STR_MAY",       "STR_JUNE",     "STR_JULY",     "STR_AUGUST",
                                   "STR_SEPTEMBER", "STR_OCTOBER",  "STR_NOVEMBER", "STR_DECEMBER"};

void PutLocalized(OutText &out, const char *const *keys, int32_t count, int32_t index) {
  if (index < 0 || index >= count)
    return;
  RefString text = LocalizeHook->Localize(keys[index]);
  if (text.Data() != nullptr)
    out.Put(text.Data());
}

} // namespace

void Clock::UpdateTimeOfDay() {
  _timeOfDay =
      float(_timeInYear32 % ClockTicksPerDay) / float(ClockTicksPerDay) + _changeTime * 365.0f;
}

void Clock::SetTime(float timeOfDayInYear, float dateInYear, int32_t year) {
  if (!std::isfinite(timeOfDayInYear) || !std::isfinite(dateInYear))
    return;
  const float a = dateInYear * TicksPerYearF;
  const float b = timeOfDayInYear * TicksPerYearF;
  const int64_t ra = RoundTicks(a);
  const int64_t rb = RoundTicks(b);
  WrapYears(ra + rb, year, _timeInYear32, _year);
  _changeTime = (float(double(a) - double(ra)) + float(double(b) - double(rb))) / TicksPerYearF;
  if (std::fabs(_changeTime) > ClockQuarterSecond)
    _changeTime = 0; // a date beyond the tick range: the remainder is not kept
  _timeInYear = float(_timeInYear32) / TicksPerYearF;
  UpdateTimeOfDay();
}

bool Clock::AdvanceTime(float yearFraction) {
  if (!std::isfinite(yearFraction))
    return false;
  _changeTime += yearFraction;
  bool added = false;
  if (std::fabs(_changeTime) > ClockQuarterSecond) {
    const float product = _changeTime * TicksPerYearF;
    const int64_t n = RoundTicks(product);
    WrapYears(int64_t(_timeInYear32) + n, _year, _timeInYear32, _year);
    _changeTime = float(double(product) - double(n)) / TicksPerYearF;
    if (!std::isfinite(_changeTime) || std::fabs(_changeTime) > ClockQuarterSecond)
      _changeTime = 0; // a step beyond the tick range: the remainder is not kept
    _timeInYear = float(_timeInYear32) / TicksPerYearF;
    added = true;
  }
  UpdateTimeOfDay();
  return added;
}

void Clock::GetDate(struct tm &out) const {
  int64_t day = _timeInYear32 / ClockTicksPerDay;
  float f = _timeOfDay;
  // The remainder may lift the time of day to 1 or above on the day's last tick: that reads as
  // the next day's start (never as 24:00).
  if (f >= 1) {
    f -= 1;
    ++day;
  }
  if (f < 0) {
    f += 1;
    --day;
  }
  // The day index may be -1 or one past the year's last day; the calendar moves it into the
  // neighbouring year, and gives the weekday and the day of the year (as at noon).
  const int64_t first = DaysFromCivil(_year, 1, 1);
  const int64_t absolute = first + day;
  int64_t y;
  int32_t m, d;
  CivilFromDays(absolute, y, m, d);
  out.tm_year = int32_t(y - 1900);
  out.tm_mon = m - 1;
  out.tm_mday = d;
  out.tm_yday = int32_t(absolute - DaysFromCivil(y, 1, 1));
  // 1 January 1970 was a Thursday (4).
  out.tm_wday = int32_t(((absolute % 7) + 7 + 4) % 7);
  out.tm_isdst = 0;

  // A record may carry any finite time of day; the fields stay on the clock's face.
  if (!(f >= 0))
    f = 0;
  else if (!(f < 1))
    f = std::nextafter(1.0f, 0.0f);
  const float hours = f * 24.0f;
  int32_t h = int32_t(std::floor(hours));
  const float minutes = (hours - float(h)) * 60.0f;
  int32_t mi = int32_t(std::floor(minutes));
  int32_t s = int32_t(std::floor((minutes - float(mi)) * 60.0f));
  h = h < 0 ? 0 : (h > 23 ? 23 : h);
  mi = mi < 0 ? 0 : (mi > 59 ? 59 : mi);
  s = s < 0 ? 0 : (s > 59 ? 59 : s);
  out.tm_hour = h;
  out.tm_min = mi;
  out.tm_sec = s;
}

void Clock::Format(const char *format, char *buffer, int32_t size) const {
  struct tm date;
  std::memset(&date, 0, sizeof date);
  GetDate(date);
  FormatDateTime(format, buffer, size, date);
}

int32_t Clock::Serialize(ParamArchive &archive) {
  int32_t result = archive.Serialize("timeInYear", _timeInYear, 1);
  if (result != 0)
    return result;
  result = archive.Serialize("timeInYear32", _timeInYear32, 1, int32_t(0));
  if (result != 0)
    return result;
  result = archive.Serialize("changeTime", _changeTime, 1);
  if (result != 0)
    return result;
  result = archive.Serialize("timeOfDay", _timeOfDay, 1);
  if (result != 0)
    return result;
  result = archive.Serialize("year", _year, 1);
  if (result != 0)
    return result;
  if (!archive.IsSaving()) {
    // Archives written before the ticks were saved hold only the fraction of the year.
    int64_t ticks = _timeInYear32;
    if (ticks == 0 && std::isfinite(_timeInYear))
      ticks = RoundTicks(_timeInYear * TicksPerYearF);
    // A damaged archive cannot put the clock outside its year.
    WrapYears(ticks, _year, _timeInYear32, _year);
    if (!std::isfinite(_changeTime) || std::fabs(_changeTime) > ClockQuarterSecond)
      _changeTime = 0;
    _timeInYear = float(_timeInYear32) / TicksPerYearF;
    if (!std::isfinite(_timeOfDay))
      UpdateTimeOfDay();
  }
  return 0;
}

void Clock::WriteTo(AutoArray<uint8_t> &out) const {
  PutWord(out, FloatBits(_timeInYear));
  PutWord(out, uint32_t(_timeInYear32));
  PutWord(out, FloatBits(_changeTime));
  PutWord(out, FloatBits(_timeOfDay));
}

bool Clock::ReadFrom(const uint8_t *data, int32_t size, int32_t &pos) {
  uint32_t words[4];
  int32_t read = 0;
  while (read < 4 && data != nullptr && pos >= 0 && size - pos >= 4) {
    words[read++] = GetWord(data + pos);
    pos += 4;
  }
  float timeInYear = _timeInYear;
  int32_t timeInYear32 = _timeInYear32;
  float changeTime = _changeTime;
  float timeOfDay = _timeOfDay;
  if (read > 0)
    timeInYear = BitsFloat(words[0]);
  if (read > 1)
    timeInYear32 = int32_t(words[1]);
  if (read > 2)
    changeTime = BitsFloat(words[2]);
  if (read > 3)
    timeOfDay = BitsFloat(words[3]);
  if (timeInYear32 < 0 || timeInYear32 >= ClockTicksPerYear || !std::isfinite(timeInYear) ||
      !std::isfinite(changeTime) || !std::isfinite(timeOfDay))
    return false;
  _timeInYear = timeInYear;
  _timeInYear32 = timeInYear32;
  _changeTime = changeTime;
  _timeOfDay = timeOfDay;
  return read == 4;
}

void InitClockStatics() { GClock.SetTime(10 * ClockOneHour, 120 * ClockOneDay, 1985); }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 0 || month > 11)
    return 0;
  if (month == 1 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
    return 29;
  return Days[month];
}

float DateToYearFraction(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
  month = month < 1 ? 1 : (month > 12 ? 12 : month);
  int64_t days = int64_t(day) - 1;
  for (int32_t i = 0; i < month - 1; ++i)
    days += DaysInMonth(year, i);
  return float(hour) * ClockOneHour + float(minute) * ClockOneMinute + float(days) * ClockOneDay +
         ClockHalfSecond;
}

float ParseDateTime(const char *date, const char *time, int32_t &year) {
  int day = 0, month = 0, y = 0, hour = 0, minute = 0;
  if (date != nullptr)
    (void)std::sscanf(date, "%d/%d/%d", &day, &month, &y);
  if (time != nullptr)
    (void)std::sscanf(time, "%d:%d", &hour, &minute);
  year = y;
  return DateToYearFraction(y, month, day, hour, minute);
}

void FormatDateTime(const char *format, char *buffer, int32_t size, const struct tm &date) {
  if (buffer == nullptr || size <= 0)
    return;
  OutText out{buffer, size};
  char number[16];
  for (const char *p = format != nullptr ? format : ""; *p != 0; ++p) {
    if (*p != '%') {
      const char one[2] = {*p, 0};
      out.Put(one);
      continue;
    }
    ++p;
    if (*p == 0)
      break;
    number[0] = 0;
    switch (*p) {
    case 'H':
      // "% 2d": a blank for the sign, so two-digit hours read " 10".
      std::snprintf(number, sizeof number, "% 2d", date.tm_hour);
      break;
    case 'M':
      std::snprintf(number, sizeof number, "%02d", date.tm_min);
      break;
    case 'S':
      std::snprintf(number, sizeof number, "%02d", date.tm_sec);
      break;
    case 'd':
      std::snprintf(number, sizeof number, "%d", date.tm_mday);
      break;
    case 'y':
      std::snprintf(number, sizeof number, "%d", date.tm_year);
      break;
    case 'a':
      PutLocalized(out, WeekdayKeys, 7, date.tm_wday);
      break;
    case 'b':
      PutLocalized(out, MonthKeys, 12, date.tm_mon);
      break;
    default:
      break;
    }
    out.Put(number);
  }
  buffer[out.length] = 0;
}
