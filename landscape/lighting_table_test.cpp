#include "landscape/lighting_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "files/streams/input_stream.h"
#include "landscape/clock/clock.h"
#include "testing/recording_log.h"

namespace {

void ExpectColour(const Color &actual, const Color &expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

bool Finite(const Color &c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

Color Grey(float v) { return Color(v, v, v, 1); }

class LightingTest : public ::testing::Test {
protected:
  LightingTest() { InitConfigStatics(); }

  void Parse(const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(_file, in, ParamParseOptions()), ParamParseOk);
  }

  ParamFile _file;
  testkit::RecordingLog _log;
};

TEST_F(LightingTest, RowsFromTheConfiguration) {
  Parse("class Table { overcast = 0.25; name = \"x\"; class Sub {};"
        "  a[] = {30, {1,1,1}, {0.4,0.4,0.4}, {0.5,0.5,0.5}, {1,1,1}, {0.2,0.3,0.4},"
        "         {0.1,0.1,0.1,0.5}, 0.7};"
        "  b[] = {90, {1,0.5,0}};"
        "};");
  LightingTable table;
  table.rows.Add(LightingEntry());
  ReadLightingTable(table, *(_file >> "Table"));
  EXPECT_EQ(table.overcast, 0.25f);
  ASSERT_EQ(table.rows.Size(), 2);
  EXPECT_EQ(table.rows.Capacity(), 2);
  const LightingEntry &row = table.rows[0];
  EXPECT_NEAR(row.key, 0.5f, 1e-6f);
  ExpectColour(row.aClear, Grey(0.4f));
  ExpectColour(row.bClear, Grey(0.6f));
  ExpectColour(row.aOvercast, Grey(1));
  // B overcast is 0.5 - 1: clamped to 0.
  ExpectColour(row.bOvercast, Grey(0));
  ExpectColour(row.c, Color(0.2f, 0.3f, 0.4f, 1));
  ExpectColour(row.d, Grey(0.1f));
  EXPECT_EQ(row.value, 0.7f);
  // A short row: the missing colours are white, the missing value 0.
  const LightingEntry &shortRow = table.rows[1];
  EXPECT_NEAR(shortRow.key, 1.0f, 1e-6f);
  ExpectColour(shortRow.aClear, Grey(1));
  // B clear: (1, 0.5, 0) less white, clamped.
  ExpectColour(shortRow.bClear, Grey(0));
  EXPECT_EQ(shortRow.value, 0.0f);
}

TEST_F(LightingTest, ColoursWithABrightness) {
  Parse("c[] = {{{1,0.5,0},1}, {{0,0,0},2}, {1,0.5,0,0.5}, 7, {{1,1,1}}, {{1,1,1},-1}};");
  const ParamEntry &array = *(_file >> "c");
  struct Case {
    const char *name;
    bool ok;
    Color colour;
  };
  const float f = 2 / 0.5925f;
  const Case cases[] = {
      {"scaled to luminance 2", true, Color(f, 0.5f * f, 0, f)},
      {"black stays black", true, Color(0, 0, 0, 1)},
      {"plain colour", true, Color(1, 0.5f, 0, 0.5f)},
      {"a number reads white", false, WhiteColor},
      {"one item reads white", false, WhiteColor},
      {"half the luminance", true, Color(0.5f, 0.5f, 0.5f, 0.5f)},
  };
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].name);
    Color colour(9, 9, 9, 9);
    EXPECT_EQ(ReadLightingColour(colour, array[i]), cases[i].ok);
    ExpectColour(colour, cases[i].colour, 1e-4f);
  }
  Color scaled;
  ReadLightingColour(scaled, array[0]);
  ExpectColour(scaled, Color(3.3755f, 1.6878f, 0, 3.3755f), 1e-3f);
}

LightingEntry Row(float key, float a, float b, float aOver, float bOver, float c, float d,
                  float value) {
  LightingEntry row;
  row.key = key;
  row.aClear = Grey(a);
  row.bClear = Grey(b);
  row.aOvercast = Grey(aOver);
  row.bOvercast = Grey(bOver);
  row.c = Grey(c);
  row.d = Grey(d);
  row.value = value;
  return row;
}

TEST(LightingTable, LookupBySunHeight) {
  LightingTable table;
  table.rows.Add(Row(-0.2f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1));
  table.rows.Add(Row(0.2f, 0.5f, 0.6f, 0.7f, 0.8f, 0.3f, 0.1f, 2));
  table.rows.Add(Row(1.0f, 0.9f, 0.8f, 0.6f, 0.5f, 0.2f, 0.9f, 4));
  struct Case {
    float key, h;
    float a, b, e, value;
  };
  const Case cases[] = {
      // Beyond the ends: the end rows, E their B clear.
      {-1, 0, 0.1f, 0.2f, 0.2f, 1},
      {-0.2f, 1, 0.3f, 0.4f, 0.2f, 1},
      {2, 0, 0.9f, 0.8f, 0.8f, 4},
      {2, 1, 0.6f, 0.5f, 0.8f, 4},
      {2, 0.5f, 0.75f, 0.65f, 0.8f, 4},
      // Halfway between the first two rows: B clear 0.4 is above D 0.35.
      {0, 0, 0.3f, 0.4f, 0.4f, 1.5f},
      {0, 1, 0.5f, 0.6f, 0.4f, 1.5f},
      // A quarter of the way from the first row to the second: D 0.475 is above B clear 0.3.
      {-0.1f, 0, 0.2f, 0.3f, 0.475f, 1.25f},
      // A quarter from the second row to the third: B clear 0.65 is above D 0.3.
      {0.4f, 0, 0.6f, 0.65f, 0.65f, 2.5f},
      // Three quarters: D 0.7 against B clear 0.75.
      {0.8f, 0, 0.8f, 0.75f, 0.75f, 3.5f},
      // A NaN key reads the first row.
      {NAN, 0, 0.1f, 0.2f, 0.2f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " h " << c.h);
    Color a, b, e;
    EXPECT_NEAR(table.Lookup(c.key, c.h, a, b, e), c.value, 1e-5f);
    ExpectColour(a, Grey(c.a), 1e-5f);
    ExpectColour(b, Grey(c.b), 1e-5f);
    ExpectColour(e, Grey(c.e), 1e-5f);
  }
  // Between the rows E is never darker than the interpolated D.
  for (float key = -0.15f; key < 0.99f; key += 0.05f) {
    SCOPED_TRACE(key);
    Color a, b, e, c, d;
    table.Lookup(key, 0.3f, a, b, e);
    table.SkyColors(key, c, d);
    EXPECT_GE(e.r, d.r - 1e-6f);
  }
  // Without rows: white and 1.
  Color a, b, e;
  EXPECT_EQ(LightingTable().Lookup(0.3f, 0.5f, a, b, e), 1.0f);
  ExpectColour(a, WhiteColor);
  ExpectColour(b, WhiteColor);
  ExpectColour(e, WhiteColor);
}

TEST(LightingTable, RowsWithOneKeyGiveNoNaN) {
  LightingTable table;
  table.rows.Add(Row(0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1));
  table.rows.Add(Row(0.5f, 0.5f, 0.6f, 0.7f, 0.8f, 0.3f, 0.1f, 2));
  table.rows.Add(Row(0.5f, 0.9f, 0.8f, 0.6f, 0.5f, 0.2f, 0.9f, 4));
  for (float key : {0.0f, 0.5f, 0.50001f, 1.0f}) {
    SCOPED_TRACE(key);
    Color a, b, e, c, d;
    EXPECT_TRUE(std::isfinite(table.Lookup(key, 0.5f, a, b, e)));
    table.SkyColors(key, c, d);
    EXPECT_TRUE(Finite(a) && Finite(b) && Finite(e) && Finite(c) && Finite(d));
  }
}

TEST(LightingTable, SkyColoursBySunHeight) {
  LightingTable table;
  table.rows.Add(Row(0, 0, 0, 0, 0, 0.2f, 0.4f, 0));
  table.rows.Add(Row(1, 0, 0, 0, 0, 0.6f, 0.0f, 0));
  Color c, d;
  table.SkyColors(0.25f, c, d);
  ExpectColour(c, Grey(0.3f), 1e-6f);
  ExpectColour(d, Grey(0.3f), 1e-6f);
  table.SkyColors(-1, c, d);
  ExpectColour(c, Grey(0.2f));
  table.SkyColors(5, c, d);
  ExpectColour(d, Grey(0));
  LightingTable().SkyColors(0.5f, c, d);
  ExpectColour(c, WhiteColor);
  ExpectColour(d, WhiteColor);
}

AutoArray<LightingTable> TwoTables(float low, float high) {
  AutoArray<LightingTable> tables;
  LightingTable t0, t1;
  t0.overcast = low;
  t0.rows.Add(Row(0, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.1f, 1));
  t1.overcast = high;
  t1.rows.Add(Row(0, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.1f, 3));
  tables.Add(t0);
  tables.Add(t1);
  return tables;
}

TEST(LightingTable, TablesBlendByTheLightingOvercast) {
  const AutoArray<LightingTable> tables = TwoTables(0.2f, 0.6f);
  struct Case {
    float g, colour, value;
  };
  const Case cases[] = {
      {0, 0.2f, 1},    {0.2f, 0.2f, 1}, {0.3f, 0.3f, 1.5f}, {0.5f, 0.5f, 2.5f},
      {0.6f, 0.6f, 3}, {1, 0.6f, 3},    {NAN, 0.2f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.g);
    Color a, b, e, sky, d;
    EXPECT_NEAR(LookupLighting(tables, c.g, 0.3f, 0.5f, a, b, e), c.value, 1e-5f);
    ExpectColour(a, Grey(c.colour), 1e-5f);
    ExpectColour(b, Grey(c.colour), 1e-5f);
    ExpectColour(e, Grey(c.colour), 1e-5f);
    LookupSkyColors(tables, c.g, 0.3f, sky, d);
    ExpectColour(sky, Grey(c.colour), 1e-5f);
    ExpectColour(d, Grey(0.1f), 1e-5f);
  }
  // Tables of one overcast never divide by zero.
  const AutoArray<LightingTable> same = TwoTables(0.5f, 0.5f);
  for (float g : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(g);
    Color a, b, e, c, d;
    EXPECT_TRUE(std::isfinite(LookupLighting(same, g, 0.3f, 0.5f, a, b, e)));
    LookupSkyColors(same, g, 0.3f, c, d);
    EXPECT_TRUE(Finite(a) && Finite(b) && Finite(e) && Finite(c) && Finite(d));
  }
  // No tables: white.
  Color a, b, e, c, d;
  EXPECT_EQ(LookupLighting(AutoArray<LightingTable>(), 0.5f, 0.3f, 0.5f, a, b, e), 1.0f);
  ExpectColour(a, WhiteColor);
  LookupSkyColors(AutoArray<LightingTable>(), 0.5f, 0.3f, c, d);
  ExpectColour(d, WhiteColor);
}

AutoArray<float> Months(std::initializer_list<float> values) {
  AutoArray<float> months;
  for (float v : values)
    months.Add(v);
  return months;
}

TEST(Temperatures, MonthlyCurves) {
  const AutoArray<float> year = Months({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_FLOAT_EQ(MonthlyTemperature(year, 0.5f / 12), 1);
  EXPECT_FLOAT_EQ(MonthlyTemperature(year, 0), 6.5f);
  EXPECT_FLOAT_EQ(MonthlyTemperature(year, 1.5f / 12), 2);
  EXPECT_FLOAT_EQ(MonthlyTemperature(year, 1.0f / 12), 1.5f);
  EXPECT_FLOAT_EQ(MonthlyTemperature(year, 11.5f / 12), 12);
  EXPECT_NEAR(MonthlyTemperature(year, 0.99999f), 6.5f, 0.01f);
  EXPECT_EQ(MonthlyTemperature(AutoArray<float>(), 0.3f), 0.0f);
  // Any count of at least one works.
  const AutoArray<float> eleven = Months({0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110});
  EXPECT_FLOAT_EQ(MonthlyTemperature(eleven, 0.5f / 11), 0);
  EXPECT_FLOAT_EQ(MonthlyTemperature(eleven, 0), 55);
  EXPECT_FLOAT_EQ(MonthlyTemperature(Months({7}), 0.3f), 7);
}

TEST(Temperatures, AirAndSurfaces) {
  const AutoArray<float> dayMax = Months({30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30});
  const AutoArray<float> dayMin = Months({20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20});
  const AutoArray<float> nightMax = Months({15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15});
  const AutoArray<float> nightMin = Months({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
  TemperatureCurves curves;
  curves.dayMax = &dayMax;
  curves.dayMin = &dayMin;
  curves.nightMax = &nightMax;
  curves.nightMin = &nightMin;
  curves.overcastFactor = 1;
  curves.blackDelta = 8;
  curves.whiteDelta = 2;
  struct Case {
    const char *name;
    float overcast, timeOfDay, dayOffset, air, black, white;
  };
  const Case cases[] = {
      // Clear midnight with the full factor: the night's low.
      {"clear midnight", 0, 0, 0, 5, 5, 5},
      // Clear noon: the day's high, the surfaces warmer in the sun.
      {"clear noon", 0, 0.5f, 0, 30, 38, 32},
      // Overcast: the mean of the bounds, no sun on the surfaces.
      {"overcast noon", 1, 0.5f, 0, 25, 25, 25},
      {"overcast midnight", 1, 0, 0, 10, 10, 10},
      // Half a day ahead of midnight is noon.
      {"offset to noon", 0, 0, 0.5f, 30, 38, 32},
      // Six in the morning: C = 0.5, not sunny; U = 12.5, W = 22.5, U' = 17.5, W' = 20.
      {"clear morning", 0, 0.25f, 0, 18.75f, 18.75f, 18.75f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float air, black, white;
    ComputeTemperatures(air, black, white, curves, c.overcast, 0.3f, c.timeOfDay, c.dayOffset);
    EXPECT_NEAR(air, c.air, 1e-4f);
    EXPECT_NEAR(black, c.black, 1e-4f);
    EXPECT_NEAR(white, c.white, 1e-4f);
  }
  // Empty curves give 0.
  float air = -1, black = -1, white = -1;
  ComputeTemperatures(air, black, white, TemperatureCurves(), 1, 0.3f, 0.5f, 0);
  EXPECT_EQ(air, 0.0f);
  EXPECT_EQ(black, 0.0f);

  // The game clock's moment.
  const Clock saved = GClock;
  GClock.SetTime(0, 0.5f, 1985);
  float clockAir, clockBlack, clockWhite;
  ComputeTemperatures(clockAir, clockBlack, clockWhite, curves, 0, 0);
  ComputeTemperatures(air, black, white, curves, 0, GClock.GetTimeInYear(), GClock.GetTimeOfDay(),
                      0);
  EXPECT_EQ(clockAir, air);
  EXPECT_EQ(clockBlack, black);
  EXPECT_EQ(clockWhite, white);
  EXPECT_NEAR(clockAir, 30, 1e-4f);
  GClock = saved;
}

} // namespace
