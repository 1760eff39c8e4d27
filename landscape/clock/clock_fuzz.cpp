// The clock's network record, the date parser and the formatter over arbitrary bytes: a record
// is taken only with its ticks inside the year and finite floats, the date always breaks into
// valid calendar fields, and the formatter never writes past its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "landscape/clock/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  Clock clock;
  clock.SetTime(10 * ClockOneHour, 120 * ClockOneDay, 1985);
  int32_t pos = 0;
  clock.ReadFrom(data, int32_t(size), pos);
  if (pos < 0 || pos > int32_t(size) || pos > ClockRecordSize)
    __builtin_trap();
  if (clock.GetTimeInYear32() < 0 || clock.GetTimeInYear32() >= ClockTicksPerYear)
    __builtin_trap();
  if (clock.AdvanceTime(clock.GetTimeInYear()) &&
      (clock.GetTimeInYear32() < 0 || clock.GetTimeInYear32() >= ClockTicksPerYear))
    __builtin_trap();
  struct tm date;
  std::memset(&date, 0, sizeof date);
  clock.GetDate(date);
  if (date.tm_mon < 0 || date.tm_mon > 11 || date.tm_mday < 1 || date.tm_mday > 31 ||
      date.tm_hour < 0 || date.tm_hour > 23 || date.tm_min < 0 || date.tm_min > 59 ||
      date.tm_sec < 0 || date.tm_sec > 59 || date.tm_wday < 0 || date.tm_wday > 6)
    __builtin_trap();

  // The rest as a format and as a date text.
  const std::string text(reinterpret_cast<const char *>(data) + pos, size - size_t(pos));
  char buffer[24];
  std::memset(buffer, 'x', sizeof buffer);
  const int32_t room = text.empty() ? 1 : 1 + int32_t(uint8_t(text[0]) % 16);
  FormatDateTime(text.c_str(), buffer, room, date);
  if (std::strlen(buffer) >= size_t(room))
    __builtin_trap();
  for (size_t i = size_t(room); i < sizeof buffer; ++i)
    if (buffer[i] != 'x')
      __builtin_trap();
  int32_t year = 0;
  (void)ParseDateTime(text.c_str(), text.c_str(), year);
  return 0;
}
