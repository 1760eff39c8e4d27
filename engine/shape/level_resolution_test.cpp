#include "engine/shape/level_resolution.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LevelResolution, NamesOfCodesAndNumbers) {
  struct Case {
    float resolution;
    const char *name;
  };
  const Case cases[] = {
      {1000.5f, "VIEW_GUNNER"},
      {999.1f, "VIEW_GUNNER"},
      {998.9f, "998.9"},
      {1101.0f, "VIEW_PILOT"},
      {1201.1f, "VIEW_CARGO"},
      {950.0f, "950"},
      {0.5f, "0.5"},
      {1e13f * 1.0009f, "geometry"},
      {1e13f * 1.0011f, "1.0011e+13"},
      {1e15f, "memory"},
      {2e15f, "landContact"},
      {3e15f, "roadway"},
      {4e15f, "paths"},
      {5e15f, "hitpoints"},
      {6e15f, "geometryView"},
      {7e15f, "geometryFire"},
      {8e15f, "geometryViewCargo"},
      {1.3e16f, "geometryViewPilot"},
      {1.5e16f, "geometryViewGunner"},
      {2.1e16f, "wreck"},
      {10000.0f, "10000"},
      {11010.0f, "11010"},
      {1.8e16f, "1.8e+16"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.name, LevelResolutionName(c.resolution).Text());
  }
}

TEST(LevelResolution, SecondNameLeavesTheFirstAlone) {
  const LevelResolutionText first = LevelResolutionName(950.0f);
  const LevelResolutionText second = LevelResolutionName(1e15f);
  EXPECT_STREQ("950", first);
  EXPECT_STREQ("memory", second);
}

TEST(LevelResolution, DataClassAndKinds) {
  struct Case {
    float resolution;
    int32_t dataClass;
    bool shadowVolume; // range or further code
    bool shadowBuffer;
    bool view;
  };
  const Case cases[] = {
      {0.0f, 0, false, false, false},           {900.0f, 0, false, false, false},
      {1000.0f, 0, false, false, true},         {1100.9f, 0, false, false, true},
      {1198.9f, 0, false, false, true},         {1198.7f, 0, false, false, false},
      {1e13f, 3, false, false, false},          {1e15f, 3, false, false, false},
      {2e15f, 3, false, false, false},          {3e15f, 3, false, false, false},
      {4e15f, 3, false, false, false},          {5e15f, 3, false, false, false},
      {6e15f, 3, false, false, false},          {7e15f, 3, false, false, false},
      {8e15f, 3, false, false, false},          {1.3e16f, 3, false, false, false},
      {1.5e16f, 3, false, false, false},        {2.1e16f, 0, false, false, false},
      {9999.998f, 0, false, false, false},      {10000.0f, 2, true, false, false},
      {10999.0f, 2, true, false, false},        {11000.0f, 1, false, true, false},
      {11999.0f, 1, false, true, false},        {12000.0f, 0, false, false, false},
      {1.8e16f, 2, true, false, false},         {1.9e16f, 2, true, false, false},
      {2e16f * 1.0009f, 2, true, false, false}, {2e16f * 1.0011f, 0, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.resolution);
    EXPECT_EQ(c.dataClass, LevelDataClass(c.resolution));
    EXPECT_EQ(c.shadowVolume,
              IsShadowVolumeRange(c.resolution) || IsShadowVolumeCode(c.resolution));
    EXPECT_EQ(c.shadowBuffer, IsShadowBufferRange(c.resolution));
    EXPECT_EQ(c.view, IsViewResolution(c.resolution));
  }
}

TEST(LevelResolution, CountInRangeHasOpenBoundsAThousandthWide) {
  const float resolutions[] = {1.0f, 2.0f, 2.0009f, 3.0f, 3.0011f, 10000.0f, 10010.0f};
  struct Case {
    float low, high;
    int32_t first, count;
  };
  const Case cases[] = {
      {2.0f, 3.0f, 1, 3},     {1.9985f, 2.9985f, 1, 2},   {3.0011f, 3.0011f, 4, 1},
      {4.0f, 9000.0f, -1, 0}, {10000.0f, 10999.0f, 5, 2}, {1.0011f, 1.9989f, -1, 0},
      {0.0f, 1e6f, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    int32_t count = -5;
    EXPECT_EQ(c.first, CountResolutionsInRange(resolutions, 7, count, c.low, c.high));
    EXPECT_EQ(c.count, count);
  }
}

} // namespace
