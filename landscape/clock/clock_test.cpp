#include "landscape/clock/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_hooks.h"
#include "config/config_test_fixture.h"
#include "core/containers/ref_string.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

// Saves the global clock and puts it back after each test.
class ClockTest : public ::testing::Test {
protected:
  ~ClockTest() override { GClock = _saved; }

  Clock _saved = GClock;
};

struct Date {
  int32_t year, mon, mday, hour, min, sec, wday, yday;
};

Date DateOf(const Clock &clock) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  clock.GetDate(t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
          t.tm_min,         t.tm_sec,     t.tm_wday, t.tm_yday};
}

void ExpectDate(const Clock &clock, const Date &want) {
  const Date got = DateOf(clock);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.mon, want.mon);
  EXPECT_EQ(got.mday, want.mday);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.min, want.min);
  EXPECT_EQ(got.sec, want.sec);
  EXPECT_EQ(got.wday, want.wday);
  EXPECT_EQ(got.yday, want.yday);
}

void ExpectInRange(const Clock &clock) {
  EXPECT_GE(clock.GetTimeInYear32(), 0);
  EXPECT_LT(clock.GetTimeInYear32(), ClockTicksPerYear);
  EXPECT_EQ(clock.GetTimeInYear(), float(clock.GetTimeInYear32()) / 1576800000.0f);
}

// The 16-byte record of the four words, little-endian.
AutoArray<uint8_t> Record(float timeInYear, int32_t ticks, float changeTime, float timeOfDay) {
  AutoArray<uint8_t> out;
  auto put = [&out](uint32_t word) {
    for (int i = 0; i < 4; ++i)
      out.Add(uint8_t(word >> (8 * i)));
  };
  uint32_t bits;
  std::memcpy(&bits, &timeInYear, 4);
  put(bits);
  put(uint32_t(ticks));
  std::memcpy(&bits, &changeTime, 4);
  put(bits);
  std::memcpy(&bits, &timeOfDay, 4);
  put(bits);
  return out;
}

void Load(Clock &clock, float timeInYear, int32_t ticks, float changeTime, float timeOfDay) {
  AutoArray<uint8_t> record = Record(timeInYear, ticks, changeTime, timeOfDay);
  int32_t pos = 0;
  ASSERT_TRUE(clock.ReadFrom(record.Data(), record.Size(), pos));
}

TEST(Calendar, MonthLengthsYearFractionsAndParsedDates) {
  struct Case {
    int32_t year, days;
  };
  const Case february[] = {{2000, 29}, {1900, 28}, {2004, 29}, {2001, 28}};
  for (const Case &c : february) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(DaysInMonth(c.year, 1), c.days);
  }
  EXPECT_EQ(DaysInMonth(2001, 0), 31);
  EXPECT_EQ(DaysInMonth(2001, 11), 31);
  EXPECT_EQ(DaysInMonth(2001, 12), 0);

  EXPECT_EQ(DateToYearFraction(1985, 3, 1, 0, 0), 59 * 0.002739726f + 1.5854898e-8f);
  EXPECT_EQ(DateToYearFraction(2000, 3, 1, 0, 0), 60 * 0.002739726f + 1.5854898e-8f);
  EXPECT_EQ(DateToYearFraction(1985, 5, 1, 10, 30),
            10 * 0.00011415526f + 30 * 1.9025877e-6f + 120 * 0.002739726f + 1.5854898e-8f);

  struct Parsed {
    const char *date, *time;
    int32_t year;
    float fraction;
  };
  const Parsed parsed[] = {
      // A month past December counts as December.
      {"1/13/2000", "0:00", 2000, DateToYearFraction(2000, 12, 1, 0, 0)},
      {"1/12/2000", "0:00", 2000, 335 * 0.002739726f + 1.5854898e-8f},
      // Day 0 gives the day index -1.
      {"0/1/2000", "0:00", 2000, -1 * 0.002739726f + 1.5854898e-8f},
      {"15/6/1985", "7:45", 1985, DateToYearFraction(1985, 6, 15, 7, 45)},
      {"garbage", "x", 0, -1 * 0.002739726f + 1.5854898e-8f},
      {"3/2", "", 0, DateToYearFraction(0, 2, 3, 0, 0)},
  };
  for (const Parsed &p : parsed) {
    SCOPED_TRACE(p.date);
    int32_t year = -5;
    EXPECT_EQ(ParseDateTime(p.date, p.time, year), p.fraction);
    EXPECT_EQ(year, p.year);
  }
}

TEST_F(ClockTest, StartsOnTheFirstOfMayAtTen) {
  InitClockStatics();
  EXPECT_EQ(GClock.GetYear(), 1985);
  ExpectInRange(GClock);
  // Wednesday, day 120 of the year.
  ExpectDate(GClock, {1985, 5, 1, 10, 0, 0, 3, 120});
  EXPECT_GE(GClock.GetTimeOfDay(), 10.0f / 24);
}

TEST_F(ClockTest, TimeOfDayBreaksIntoWholeHoursMinutesAndSeconds) {
  Clock clock;
  clock.SetTime(0, 0, 2001);
  Load(clock, 0, 3 * 50 * 3600, 0, 0.125f);
  ExpectDate(clock, {2001, 1, 1, 3, 0, 0, 1, 0});
}

TEST_F(ClockTest, SmallStepsCarryTheirRemainder) {
  Clock clock;
  clock.SetTime(0, 0.5f, 1985);
  const int32_t ticks = clock.GetTimeInYear32();
  const float before = clock.GetTimeOfDay();
  EXPECT_FALSE(clock.AdvanceTime(0.6f * ClockQuarterSecond));
  EXPECT_EQ(clock.GetTimeInYear32(), ticks);
  EXPECT_GT(clock.GetTimeOfDay(), before);
  EXPECT_TRUE(clock.AdvanceTime(0.6f * ClockQuarterSecond));
  EXPECT_EQ(clock.GetTimeInYear32(), ticks + 15); // 1.2 quarter seconds = 15 ticks of 20 ms
  EXPECT_LE(std::fabs(clock.GetChangeTime()), ClockQuarterSecond);
  ExpectInRange(clock);
  // A step that is not a number is ignored.
  EXPECT_FALSE(clock.AdvanceTime(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(clock.GetTimeInYear32(), ticks + 15);
}

TEST_F(ClockTest, YearsWrapForwardAndBack) {
  Clock clock;
  clock.SetTime(23 * ClockOneHour, 364 * ClockOneDay, 1985);
  EXPECT_TRUE(clock.AdvanceTime(2 * ClockOneHour));
  EXPECT_EQ(clock.GetYear(), 1986);
  ExpectInRange(clock);
  ExpectDate(clock, {1986, 1, 1, 1, 0, 0, 3, 0});

  clock.SetTime(1 * ClockOneHour, 0, 1985);
  EXPECT_TRUE(clock.AdvanceTime(-2 * ClockOneHour));
  EXPECT_EQ(clock.GetYear(), 1984);
  ExpectInRange(clock);
  // The clock's year has 365 days: its last day reads as 30 December of the leap year 1984.
  ExpectDate(clock, {1984, 12, 30, 23, 0, 0, 0, 364});

  // Steps of many years stay within the year's ticks.
  clock.SetTime(12 * ClockOneHour, 100 * ClockOneDay, 1985);
  EXPECT_TRUE(clock.AdvanceTime(3.0f));
  EXPECT_EQ(clock.GetYear(), 1988);
  ExpectInRange(clock);
  EXPECT_TRUE(clock.AdvanceTime(-1e6f));
  EXPECT_EQ(clock.GetYear(), 1988 - 1000000);
  ExpectInRange(clock);
  EXPECT_LE(std::fabs(clock.GetChangeTime()), ClockQuarterSecond);

  // SetTime wraps the same way.
  clock.SetTime(0, 2.5f, 1990);
  EXPECT_EQ(clock.GetYear(), 1992);
  ExpectInRange(clock);
  clock.SetTime(-1 * ClockOneHour, 0, 1990);
  EXPECT_EQ(clock.GetYear(), 1989);
  ExpectInRange(clock);
  // Dates far beyond the tick range stay in range; dates that are not numbers are ignored.
  clock.SetTime(0, 1e12f, 1985);
  EXPECT_GT(clock.GetYear(), 600000000);
  ExpectInRange(clock);
  EXPECT_LE(std::fabs(clock.GetChangeTime()), ClockQuarterSecond);
  clock.SetTime(0, 0.5f, 1985);
  clock.SetTime(std::numeric_limits<float>::quiet_NaN(), 0, 2000);
  EXPECT_EQ(clock.GetYear(), 1985);
  EXPECT_EQ(clock.GetTimeInYear32(), 788400000);
}

// The remainder may lift the last tick of a year past midnight, or put the first tick before
// it; the date follows into the neighbouring year.
void ExpectYearEdges() {
  Clock clock;
  clock.SetTime(0, 0, 1985);
  Load(clock, 0.9999999f, ClockTicksPerYear - 1, 3e-9f,
       float(ClockTicksPerDay - 1) / float(ClockTicksPerDay) + 3e-9f * 365);
  EXPECT_GT(clock.GetTimeOfDay(), 1.0f);
  ExpectDate(clock, {1986, 1, 1, 0, 0, 0, 3, 0});
  Load(clock, 0, 0, -3e-9f, -3e-9f * 365);
  EXPECT_LT(clock.GetTimeOfDay(), 0.0f);
  ExpectDate(clock, {1984, 12, 31, 23, 59, 59, 1, 365});
  // Leap days of the calendar: 29 February 2000 is a Tuesday.
  clock.SetTime(0, (31 + 28) * ClockOneDay, 2000);
  ExpectDate(clock, {2000, 2, 29, 0, 0, 0, 2, 59});
}

TEST_F(ClockTest, DatesAtTheYearsEdgesWhateverTheTimeZone) {
  const char *saved = std::getenv("TZ");
  const std::string savedZone = saved != nullptr ? saved : "";
  for (const char *zone : {"UTC", "Pacific/Auckland"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    ExpectYearEdges();
  }
  if (saved != nullptr)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ClockTest, WeekdaysAndDaysOfTheYearMatchTheCalendarAtNoon) {
  // Oracle: the C library in UTC at noon, for the first of every month over several years.
  const char *saved = std::getenv("TZ");
  const std::string savedZone = saved != nullptr ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  Clock clock;
  for (int32_t year : {1900, 1970, 1985, 2000, 2023, 2100}) {
    int32_t dayIndex = 0;
    for (int32_t month = 0; month < 12; ++month) {
      SCOPED_TRACE(testing::Message() << year << "-" << month + 1);
      clock.SetTime(12 * ClockOneHour, float(dayIndex) * ClockOneDay, year);
      struct tm want;
      std::memset(&want, 0, sizeof want);
      want.tm_year = year - 1900;
      want.tm_mon = month;
      want.tm_mday = 1;
      want.tm_hour = 12;
      (void)timegm(&want);
      const Date got = DateOf(clock);
      EXPECT_EQ(got.mon, month + 1);
      EXPECT_EQ(got.mday, 1);
      EXPECT_EQ(got.wday, want.tm_wday);
      EXPECT_EQ(got.yday, want.tm_yday);
      dayIndex += DaysInMonth(year, month);
    }
  }
  if (saved != nullptr)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ClockTest, NetworkRecordIsSixteenLittleEndianBytes) {
  Clock clock;
  clock.SetTime(0, 0.5f, 1985);
  AutoArray<uint8_t> out;
  clock.WriteTo(out);
  const uint8_t want[ClockRecordSize] = {0x00, 0x00, 0x00, 0x3F, 0x80, 0x07, 0xFE, 0x2E,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F};
  ASSERT_EQ(out.Size(), ClockRecordSize);
  EXPECT_EQ(std::memcmp(out.Data(), want, sizeof want), 0);

  Clock read;
  read.SetTime(0, 0, 1990);
  int32_t pos = 0;
  EXPECT_TRUE(read.ReadFrom(out.Data(), out.Size(), pos));
  EXPECT_EQ(pos, 16);
  EXPECT_EQ(read.GetTimeInYear(), 0.5f);
  EXPECT_EQ(read.GetTimeInYear32(), 788400000);
  EXPECT_EQ(read.GetChangeTime(), 0.0f);
  EXPECT_EQ(read.GetTimeOfDay(), 0.5f);
  EXPECT_EQ(read.GetYear(), 1990);

  // Nine bytes: two words are read, the rest stays.
  AutoArray<uint8_t> other = Record(0.25f, 394200000, 1e-10f, 0.75f);
  Clock shortRead;
  shortRead.SetTime(0, 0, 1990);
  pos = 0;
  EXPECT_FALSE(shortRead.ReadFrom(other.Data(), 9, pos));
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(shortRead.GetTimeInYear(), 0.25f);
  EXPECT_EQ(shortRead.GetTimeInYear32(), 394200000);
  EXPECT_EQ(shortRead.GetChangeTime(), 0.0f);
  EXPECT_EQ(shortRead.GetTimeOfDay(), 0.0f);

  // Any finite time of day is taken; the date keeps to the clock's face.
  Clock far;
  far.SetTime(0, 0, 1985);
  Load(far, 0, 100, 0, 5.0f);
  ExpectDate(far, {1985, 1, 2, 23, 59, 59, 3, 1});
  Load(far, 0, 100, 0, -3.0f);
  ExpectDate(far, {1984, 12, 31, 0, 0, 0, 1, 365});

  // A record outside the year or with a float that is not a number changes nothing.
  struct Bad {
    const char *name;
    AutoArray<uint8_t> bytes;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bad bad[] = {
      {"ticks -1", Record(0.5f, -1, 0, 0.5f)},
      {"ticks a year", Record(0.5f, ClockTicksPerYear, 0, 0.5f)},
      {"NaN time of day", Record(0.5f, 100, 0, nan)},
      {"NaN fraction", Record(nan, 100, 0, 0.5f)},
      {"infinite remainder", Record(0.5f, 100, std::numeric_limits<float>::infinity(), 0.5f)}};
  for (Bad &b : bad) {
    SCOPED_TRACE(b.name);
    Clock kept = clock;
    pos = 0;
    EXPECT_FALSE(kept.ReadFrom(b.bytes.Data(), b.bytes.Size(), pos));
    EXPECT_EQ(kept.GetTimeInYear32(), clock.GetTimeInYear32());
    EXPECT_EQ(kept.GetTimeInYear(), clock.GetTimeInYear());
    EXPECT_EQ(kept.GetTimeOfDay(), clock.GetTimeOfDay());
    EXPECT_EQ(kept.GetChangeTime(), clock.GetChangeTime());
  }
}

class ClockSaveTest : public configtest::ConfigTest {
protected:
  ClockSaveTest() { InstallParamClassDbHook(); }

  std::string SavedText(ParamArchiveSave &save) {
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, false));
    return std::string(out.GetData(), out.GetLength());
  }
};

TEST_F(ClockSaveTest, KeysInOrderAndTicksFromOldArchives) {
  Clock clock;
  clock.SetTime(6 * ClockOneHour, 200 * ClockOneDay, 1999);
  clock.AdvanceTime(0.5f * ClockQuarterSecond);
  ParamArchiveSave save(1);
  ASSERT_EQ(clock.Serialize(save), 0);
  const std::string text = SavedText(save);
  size_t at = 0;
  for (const char *key : {"timeInYear=", "timeInYear32=", "changeTime=", "timeOfDay=", "year="}) {
    SCOPED_TRACE(key);
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << text;
    at = found + 1;
  }

  ParamArchiveLoad load(save);
  load.SetPass(1);
  Clock loaded;
  ASSERT_EQ(loaded.Serialize(load), 0);
  EXPECT_EQ(loaded.GetTimeInYear32(), clock.GetTimeInYear32());
  EXPECT_EQ(loaded.GetTimeInYear(), clock.GetTimeInYear());
  EXPECT_EQ(loaded.GetChangeTime(), clock.GetChangeTime());
  EXPECT_EQ(loaded.GetTimeOfDay(), clock.GetTimeOfDay());
  EXPECT_EQ(loaded.GetYear(), 1999);

  // An archive written before the ticks were saved.
  const std::string old = "version=1;timeInYear=0.5;changeTime=0;timeOfDay=0.5;year=1990;";
  QIStrStream in(old.data(), int(old.size()));
  ParamArchiveLoad oldLoad;
  ASSERT_TRUE(oldLoad.Load(in));
  oldLoad.SetPass(1);
  Clock fromOld;
  ASSERT_EQ(fromOld.Serialize(oldLoad), 0);
  EXPECT_EQ(fromOld.GetTimeInYear32(), 788400000);
  EXPECT_EQ(fromOld.GetYear(), 1990);
  ExpectDate(fromOld, {1990, 7, 2, 12, 0, 0, 1, 182});

  // A missing key ends the load with its code.
  const std::string broken = "version=1;timeInYear=0.5;";
  QIStrStream brokenIn(broken.data(), int(broken.size()));
  ParamArchiveLoad brokenLoad;
  ASSERT_TRUE(brokenLoad.Load(brokenIn));
  brokenLoad.SetPass(1);
  EXPECT_EQ(Clock().Serialize(brokenLoad), ParamArchive::NoEntryCode());
  ParamArchive::CancelError();
}

// A string table of English names for the formatter's keys.
class NamesTable final : public LocalizeStringFunctions {
public:
  RefString Localize(const char *key) override {
    static const char *const pairs[][2] = {
        {"STR_SUNDAY", "Sunday"},   {"STR_WEDNESDAY", "Wednesday"}, {"STR_MAY", "May"},
        {"STR_JANUARY", "January"}, {"STR_DECEMBER", "December"},
    };
    for (const auto &pair : pairs)
      if (std::strcmp(pair[0], key) == 0)
        return RefString(pair[1]);
    return RefString();
  }
};

TEST_F(ClockSaveTest, FormatDateTimeCodes) {
  NamesTable names;
  LocalizeHook = &names;
  struct tm date;
  std::memset(&date, 0, sizeof date);
  date.tm_year = 85;
  date.tm_mon = 4;
  date.tm_mday = 1;
  date.tm_wday = 3;
  date.tm_hour = 9;
  date.tm_min = 5;
  date.tm_sec = 5;
  struct Case {
    const char *format;
    int32_t year, hour;
    const char *text;
  };
  const Case cases[] = {
      {"%y", 85, 9, "85"},      {"%y", 135, 9, "135"},
      {"%H", 85, 9, " 9"},      {"%H:%M:%S", 85, 9, " 9:05:05"},
      {"%H", 85, 23, " 23"},    {"a%Qb", 85, 9, "ab"},
      {"end %", 85, 9, "end "}, {"%a %d %b", 85, 9, "Wednesday 1 May"},
      {"100%%", 85, 9, "100"},  {"", 85, 9, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    date.tm_year = c.year;
    date.tm_hour = c.hour;
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    FormatDateTime(c.format, buffer, sizeof buffer, date);
    EXPECT_STREQ(buffer, c.text);
  }

  // A name missing from the table gives nothing; indices outside the tables too.
  date.tm_wday = 4;
  date.tm_mon = 12;
  char buffer[64];
  FormatDateTime("[%a][%b]", buffer, sizeof buffer, date);
  EXPECT_STREQ(buffer, "[][]");

  // A small buffer gets what fits and the zero; nothing is written past it.
  char small[12];
  std::memset(small, 'x', sizeof small);
  date.tm_wday = 3;
  date.tm_mon = 4;
  FormatDateTime("%a %d %b %y", small, 8, date);
  EXPECT_STREQ(small, "Wednesd");
  EXPECT_EQ(small[8], 'x');
  FormatDateTime("%y", small, 1, date);
  EXPECT_STREQ(small, "");

  // The clock formats its own date.
  Clock clock;
  clock.SetTime(10 * ClockOneHour, 120 * ClockOneDay, 1985);
  clock.Format("%a %d %b %y,%H:%M", buffer, sizeof buffer);
  // The hour's format keeps a blank for the sign, also before two digits.
  EXPECT_STREQ(buffer, "Wednesday 1 May 85, 10:00");
}

} // namespace
