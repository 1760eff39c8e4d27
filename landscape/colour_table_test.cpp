#include "landscape/colour_table.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

void ExpectColour(const Color &actual, const Color &expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

ColourTable MakeTable(std::initializer_list<ColourTableEntry> entries) {
  ColourTable table;
  for (const ColourTableEntry &entry : entries)
    table.entries.Add(entry);
  return table;
}

const Color Red(1, 0, 0, 1);
const Color Blue(0, 0, 1, 0.5f);
const Color Grey(0.2f, 0.4f, 0.6f, 0.8f);
const Color Green(0, 1, 0, 0);

TEST(ColourTableTest, EmptyTableGivesTheDefaultColour) {
  Color first(0, 0, 0, 0), second(0, 0, 0, 0);
  ColourTable::Lookup(ColourTable(), 0.3f, first, second);
  ExpectColour(first, Color(1, 1, 1, 1));
  ExpectColour(second, Color(1, 1, 1, 1));
  ColourTableSet::Lookup2(ColourTableSet(), 0.5f, 0.3f, first, second);
  ExpectColour(first, Color(1, 1, 1, 1));
  ExpectColour(second, Color(1, 1, 1, 1));
}

TEST(ColourTableTest, OneEntryAnswersForEveryKey) {
  const ColourTable table = MakeTable({{0.5f, Red, Blue}});
  for (float t : {-100.0f, 0.0f, 0.5f, 0.7f, 1e30f, INFINITY, -INFINITY, NAN}) {
    SCOPED_TRACE(t);
    Color first, second;
    ColourTable::Lookup(table, t, first, second);
    ExpectColour(first, Red);
    ExpectColour(second, Blue);
  }
}

TEST(ColourTableTest, KeysBetweenEntriesBlendLinearly) {
  const ColourTable table = MakeTable({{0.0f, Red, Blue}, {1.0f, Blue, Grey}, {3.0f, Grey, Green}});
  struct Case {
    float t;
    Color first;
    Color second;
  };
  const Case cases[] = {
      {-1.0f, Red, Blue},
      {0.0f, Red, Blue},
      // Halfway between two keys: the mean of their colours.
      {0.5f, Color(0.5f, 0, 0.5f, 0.75f), Color(0.1f, 0.2f, 0.8f, 0.65f)},
      {1.0f, Blue, Grey},
      {2.5f, Color(0.15f, 0.3f, 0.7f, 0.725f), Color(0.05f, 0.85f, 0.15f, 0.2f)},
      {3.0f, Grey, Green},
      {7.0f, Grey, Green},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    Color first, second;
    ColourTable::Lookup(table, c.t, first, second);
    ExpectColour(first, c.first);
    ExpectColour(second, c.second);
  }
}

TEST(ColourTableTest, OuterTableBlendsTheInnerTablesAroundTheWeatherValue) {
  ColourTableSet set;
  ColourTableSetEntry clear;
  clear.k = 0.2f;
  clear.table = MakeTable({{0.0f, Red, Red}, {1.0f, Blue, Blue}});
  ColourTableSetEntry overcast;
  overcast.k = 0.6f;
  overcast.table = MakeTable({{0.0f, Green, Grey}});
  set.entries.Add(clear);
  set.entries.Add(overcast);
  struct Case {
    float d;
    float t;
    Color first;
    Color second;
  };
  const Case cases[] = {
      {0.0f, 0.5f, Color(0.5f, 0, 0.5f, 0.75f), Color(0.5f, 0, 0.5f, 0.75f)},
      {NAN, 1.0f, Blue, Blue},
      {0.6f, 0.5f, Green, Grey},
      {0.9f, 0.0f, Green, Grey},
      {0.4f, 0.0f, Color(0.5f, 0.5f, 0, 0.5f), Color(0.6f, 0.2f, 0.3f, 0.9f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << ", t " << c.t);
    Color first, second;
    ColourTableSet::Lookup2(set, c.d, c.t, first, second);
    ExpectColour(first, c.first);
    ExpectColour(second, c.second);
  }
}

TEST(WeatherRecordsTest, ValueChangesOnlyByVisibleSteps) {
  WeatherValue value;
  struct Case {
    float x;
    float stored;
  };
  const Case cases[] = {
      {0.0005f, 0.0f}, {0.001f, 0.001f}, {0.5f, 0.5f},  {0.5009f, 0.5f}, {0.4985f, 0.4985f},
      {2.0f, 1.0f},    {1.5f, 1.0f},     {-3.0f, 0.0f}, {NAN, 0.0f},     {INFINITY, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    value.SetClamped(c.x);
    EXPECT_EQ(value.value, c.stored);
  }
}

TEST(WeatherRecordsTest, TargetClampsItsValuesAndKeepsItsIntegers) {
  WeatherTarget target;
  target.Set(1.5f, -0.5f, -7, 0.25f, 123456, -1);
  EXPECT_EQ(target.a, 1.0f);
  EXPECT_EQ(target.b, 0.0f);
  EXPECT_EQ(target.i1, -7);
  EXPECT_EQ(target.c, 0.25f);
  EXPECT_EQ(target.i2, 123456);
  EXPECT_EQ(target.i3, -1);
  target.Set(NAN, 0.5f, 0, 2.0f, 0, 0);
  EXPECT_EQ(target.a, 0.0f);
  EXPECT_EQ(target.b, 0.5f);
  EXPECT_EQ(target.c, 1.0f);
}

TEST(WeatherRecordsTest, SkyPointBecomesPLevelQOne) {
  SkyPoint point;
  point.Init(3.0f, 0.25f, 0.75f, -2.0f);
  EXPECT_EQ(point.p, 3.0f);
  EXPECT_EQ(point.level, 0.5f);
  EXPECT_EQ(point.q, -2.0f);
  EXPECT_EQ(point.weight, 1.0f);
}

} // namespace
