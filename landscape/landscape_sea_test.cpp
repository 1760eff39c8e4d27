#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "core/math/matrix3.h"
#include "engine/engine_dummy.h"
#include "landscape/landscape.h"
#include "landscape/water_animation.h"
#include "mission/locations/locations_test_fixture.h"
#include "script/base/random_generator.h"
#include "testing/fake_clock.h"

namespace {

using testkit::LogChannel;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// An engine that draws animated water, with or without a water coordinate scale.
class WaterEngine : public EngineDummy {
public:
  bool AnimatesWater() override { return true; }
  bool WaterCoordScale(int32_t gridSize, float &scale, float &offset) override {
    lastGridSize = gridSize;
    if (!coordScale)
      return false;
    scale = 2.0f;
    offset = 0.5f;
    return true;
  }
  bool coordScale = false;
  int32_t lastGridSize = 0;
};

// A landscape whose weather has waves of a given height.
class WavyLandscape : public Landscape {
public:
  float WaveHeight() const override { return waveHeight; }
  float waveHeight = 2.0f;
};

// The sea surface with waves as a double computation of its definition, t in milliseconds,
// wave coordinates (u, v) of the point.
double ExpectedWave(double seaLevel, double amplitude, double u, double v, uint32_t t) {
  const double pi = 3.14159265358979;
  const double c = v * 50 * 0.02 + (t % 80000) * 0.0001;
  const double g =
      0.2 * std::sin(2 * pi * 0.25 * c - pi) + 0.12 * std::sin(2 * pi * 0.375 * c - pi);
  const double phi = 2 * pi * (50 * u * 0.04 + (t % 5000) * 0.0002 + g) - pi;
  return seaLevel + amplitude / 2 * std::sin(phi) + amplitude / 2 * std::sin(2 * pi * c - pi);
}

class SeaTest : public locationstest::LocationsFixture {
protected:
  SeaTest() { _clock.Set(int64_t(160000) * 1000); }

  testkit::FakeClock _clock;
};

TEST_F(SeaTest, WithoutAnimatedWaterTheSeaStandsAtItsLevel) {
  Landscape land;
  ASSERT_TRUE(land.SetDimensions(16, 16, 16, 16, 50));
  // Without an engine and with the server's engine alike.
  for (Engine *engine : {static_cast<Engine *>(nullptr), static_cast<Engine *>(_engine.get())}) {
    land.engine = engine;
    for (float level : {0.0f, -3.5f, 1.2f}) {
      land.seaLevel = level;
      EXPECT_EQ(land.MaxSeaSurfaceHeight(), level);
      for (float x : {0.0f, 12.5f, -400.0f, 1e30f, NaN, Inf})
        for (float z : {0.0f, 799.9f, -Inf}) {
          SCOPED_TRACE(testing::Message() << x << ", " << z << " at level " << level);
          EXPECT_EQ(land.SeaSurfaceHeight(x, z), level);
        }
    }
  }
}

TEST_F(SeaTest, AnimatedWaterWaves) {
  WaterEngine engine;
  WavyLandscape land;
  ASSERT_TRUE(land.SetDimensions(16, 16, 16, 16, 50));
  land.engine = &engine;
  land.seaLevel = 0.5f;
  EXPECT_FLOAT_EQ(land.MaxSeaSurfaceHeight(), 2.5f);
  struct Case {
    float x, z;
    int64_t timeMs;
  };
  const Case cases[] = {
      {0, 0, 160000},    {12.5f, 0, 160000}, {0, 12.5f, 160000},  {333, 71, 161234},
      {-40, 900, 99999}, {5, 5, 3},          {700, 700, 4999999},
  };
  float lowest = 10, highest = -10;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << " at " << c.timeMs << " ms");
    _clock.Set(c.timeMs * 1000);
    const float height = land.SeaSurfaceHeight(c.x, c.z);
    // Without a water coordinate scale the wave coordinates are x and z in 50 m units.
    EXPECT_NEAR(height, ExpectedWave(0.5, 2.0, c.x * 0.02, c.z * 0.02, uint32_t(c.timeMs)), 2e-4);
    EXPECT_LE(height, land.MaxSeaSurfaceHeight());
    EXPECT_GE(height, 0.5f - 2.0f);
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
  }
  EXPECT_LT(lowest, highest);
  // The water grid size of a landscape without a land cache is the land cache's default.
  EXPECT_EQ(engine.lastGridSize, 8);

  // With a water coordinate scale the waves run around the map centre.
  engine.coordScale = true;
  _clock.Set(int64_t(161234) * 1000);
  float radius = 0, angle = 0;
  land.PolarAroundCentre(radius, angle, 333 * 0.02f, 71 * 0.02f);
  EXPECT_NEAR(land.SeaSurfaceHeight(333, 71), ExpectedWave(0.5, 2.0, radius, angle, 161234), 2e-3);
}

TEST_F(SeaTest, LowGroundTakesTheHighestSeaNotTheLocalWave) {
  WaterEngine engine;
  WavyLandscape land;
  ASSERT_TRUE(land.SetDimensions(16, 16, 16, 16, 50));
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i)
      land.heights(i, j) = i < 8 ? 1.0f : 1.8f;
  land.engine = &engine;
  land.seaLevel = 0.0f;
  const float highest = land.MaxSeaSurfaceHeight();
  ASSERT_FLOAT_EQ(highest, 2.0f);
  int32_t belowHighest = 0;
  for (float x = 10; x < 350; x += 7.3f) {
    SCOPED_TRACE(x);
    const float wave = land.SeaSurfaceHeight(x, 120);
    belowHighest += wave < highest - 0.1f;
    EXPECT_EQ(land.SurfaceHeightOrSeaLevel(x, 120), highest);
    EXPECT_FLOAT_EQ(land.SurfaceHeightAboveWater(x, 120), std::max(1.0f, wave));
  }
  EXPECT_GT(belowHighest, 0);
  // Ground at 1.80 m never looks at the sea.
  EXPECT_FLOAT_EQ(land.SurfaceHeightOrSeaLevel(600, 120), 1.8f);
  EXPECT_FLOAT_EQ(land.SurfaceHeightAboveWater(600, 120), 1.8f);
}

TEST_F(SeaTest, WaterCoordinates) {
  WaterEngine engine;
  Landscape land;
  ASSERT_TRUE(land.SetDimensions(32, 32, 32, 32, 50)); // centre (800 m, 800 m) = (16, 16)
  float radius = 0, angle = 0;
  land.PolarAroundCentre(radius, angle, 19, 20);
  EXPECT_FLOAT_EQ(radius, 5.0f);
  EXPECT_FLOAT_EQ(angle, std::atan2(3.0f, 4.0f) * 79.57747f);
  land.PolarAroundCentre(radius, angle, 16, 10);
  EXPECT_FLOAT_EQ(radius, 6.0f);
  EXPECT_FLOAT_EQ(angle, 3.14159265f * 79.57747f);

  struct Case {
    Engine *engine;
    bool scale;
    float u, v;         // WaterTexCoords
    float waveU, waveV; // WaveCoords
  };
  const float polarAngle = std::atan2(3.0f, 4.0f) * 79.57747f;
  const Case cases[] = {
      {nullptr, false, 19, 20, 19, 20},
      {_engine.get(), false, 19, 20, 19, 20},
      {&engine, false, 19, 20, 19, 20},
      {&engine, true, 5 * 2.0f + 0.5f, polarAngle * 2.0f + 0.5f, 5, polarAngle},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << ", scale " << c.scale);
    land.engine = c.engine;
    engine.coordScale = c.scale;
    float u = 0, v = 0;
    land.WaterTexCoords(u, v, 19, 20, 4);
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
    land.WaveCoords(u, v, 19, 20, 4);
    EXPECT_FLOAT_EQ(u, c.waveU);
    EXPECT_FLOAT_EQ(v, c.waveV);
  }
  EXPECT_EQ(engine.lastGridSize, 4);
}

TEST_F(SeaTest, WaveParametersAndTextureAnimation) {
  WavyLandscape land;
  land.waveHeight = 3.0f;
  float speed1 = 0, speed2 = 0, amplitude = 0;
  land.WaveParameters(speed1, speed2, amplitude);
  EXPECT_EQ(speed1, 0.04f);
  EXPECT_EQ(speed2, 0.02f);
  EXPECT_EQ(amplitude, 1.5f);
  Landscape plain;
  EXPECT_EQ(plain.WaveHeight(), 0.0f);
  EXPECT_EQ(plain.GetRain(), 0.0f);

  _clock.Set(int64_t(12345) * 1000);
  WaterTextureAnimation animation;
  Matrix4P first, second, third;
  first.SetIdentity();
  second.SetIdentity();
  third.SetIdentity();
  // Columns whose x-z parts have lengths 5 (first) and 2 (second).
  Matrix3 stretched;
  stretched.SetColumn(0, Vector3(3, 7, 4));
  stretched.SetColumn(1, Vector3(0, 1, 2));
  stretched.SetColumn(2, Vector3(0, 0, 1));
  second.SetOrientation(stretched);
  second.SetPosition(Vector3(1, 2, 3));
  land.AnimateWaterTextures(animation, first, second, third);
  EXPECT_EQ(animation.firstScale, 2.0f);
  EXPECT_EQ(animation.secondScale, 1.0f);
  EXPECT_FLOAT_EQ(animation.fastPhase, 2345 * 0.0002f);
  EXPECT_FLOAT_EQ(animation.slowPhase, 12345 * 0.0001f);
  EXPECT_EQ(animation.offset, 0.0f);
  const double seconds = 12.345;
  const double slow = 0.1 * (0.1 * seconds + 0.03 * std::sin(0.5 * seconds));
  const double p = 10 * (slow - std::floor(slow));
  // The identity's second column has no x-z part: no shift along z.
  EXPECT_NEAR(first.Position().x, p * 1 * 0.3, 1e-5);
  EXPECT_NEAR(first.Position().y, 0.0, 1e-6);
  EXPECT_NEAR(first.Position().z, 0.0, 1e-6);
  EXPECT_NEAR(second.Position().x, 1 + p * 5 * 0.2, 1e-5);
  EXPECT_NEAR(second.Position().y, 2.0, 1e-6);
  EXPECT_NEAR(second.Position().z, 3 + p * 2 * 0.3, 1e-5);
  EXPECT_NEAR(third.Position().x, p * 0.1, 1e-5);
  EXPECT_NEAR(third.Position().z, 0.0, 1e-6);
}

// ---- Environment values ------------------------------------------------------------------

class EnvironmentTest : public locationstest::LocationsFixture {
protected:
  EnvironmentTest() { EXPECT_TRUE(land.SetDimensions(8, 8, 8, 8, 50)); }

  void Fill(uint8_t byte) {
    for (int32_t z = 0; z < 8; ++z)
      for (int32_t x = 0; x < 8; ++x)
        land.landLayers.Set(x, z, byte);
  }
  // The centre of land square (x, z).
  static Vector3 Centre(int32_t x, int32_t z) {
    return Vector3((x + 0.5f) * 50, 0, (z + 0.5f) * 50);
  }

  Landscape land;
};

TEST_F(EnvironmentTest, LevelsInterpolateBetweenSquareCentres) {
  // Sea 3, trees 1, open land 2, houses 0 everywhere; trees 3 on square (4, 4) alone.
  Fill(0x03 | 1 << 2 | 2 << 4);
  land.landLayers.Set(4, 4, 0x03 | 3 << 2 | 2 << 4);
  struct Case {
    const char *what;
    Vector3 pos;
    int32_t index;
    float value;
  };
  const Case cases[] = {
      {"centre of a sea square among sea squares", Centre(2, 3), 0, 1.0f},
      {"its trees", Centre(2, 3), 1, 1.0f / 3},
      {"its open land", Centre(2, 3), 2, 2.0f / 3},
      {"its houses", Centre(2, 3), 3, 0.0f},
      {"the forest square's centre", Centre(4, 4), 1, 1.0f},
      {"the forest square's corner: a quarter of it", Vector3(200, 0, 200), 1, 0.5f},
      {"halfway from the forest's centre to the next one's", Vector3(250, 0, 225), 1, 2.0f / 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(land.EnvironmentValue(c.pos, c.index), c.value);
  }
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});
}

TEST_F(EnvironmentTest, OutsideTheMapOnlySeaAndOpenLandRemain) {
  Fill(0);
  for (int32_t i = 0; i < 8; ++i) {
    land.landLayers.Set(0, i, 0xFF);
    land.landLayers.Set(7, i, 0xFF);
    land.landLayers.Set(i, 0, 0xFF);
    land.landLayers.Set(i, 7, 0xFF);
  }
  for (const Vector3 &pos :
       {Vector3(-500, 0, 100), Vector3(100, 0, 5000), Vector3(-1e30f, 0, 1e30f),
        Vector3(1e9f, 0, -3), Vector3(-5000, 0, Inf)}) {
    SCOPED_TRACE(testing::Message() << pos.x << ", " << pos.z);
    EXPECT_FLOAT_EQ(land.EnvironmentValue(pos, 0), 1.0f);
    EXPECT_FLOAT_EQ(land.EnvironmentValue(pos, 1), 0.0f);
    EXPECT_FLOAT_EQ(land.EnvironmentValue(pos, 2), 1.0f);
    EXPECT_FLOAT_EQ(land.EnvironmentValue(pos, 3), 0.0f);
  }
  // A coordinate that is not a number counts as 0: the corner square.
  land.landLayers.Set(0, 0, 0x42);
  EXPECT_FLOAT_EQ(land.EnvironmentValue(Vector3(NaN, 0, NaN), 3), 1.0f / 3);
}

TEST_F(EnvironmentTest, BadIndexWritesOneLinePerSquare) {
  Fill(0xFF);
  for (int32_t index : {4, -1, 1000}) {
    SCOPED_TRACE(index);
    _log.Clear();
    EXPECT_EQ(land.EnvironmentValue(Centre(3, 3), index), 0.0f);
    EXPECT_EQ(_log.Lines(LogChannel::Debug), std::vector<std::string>(4, "Bad EnvType"));
    EXPECT_EQ(_log.Entries().size(), 4u);
  }
}

TEST_F(EnvironmentTest, LandLayersClampedUsesTheLandGridsEdge) {
  // A terrain grid four times finer than the land grid: clamping by the terrain grid's mask
  // would read beyond the land grid.
  ASSERT_TRUE(land.SetDimensions(8, 8, 32, 32, 50));
  for (int32_t z = 0; z < 8; ++z)
    for (int32_t x = 0; x < 8; ++x)
      land.landLayers.Set(x, z, uint8_t(0xC0 | x << 2 | (z & 3)));
  struct Case {
    int32_t x, z;
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 0, 0xC0},
      {5, 6, 0xC0 | 5 << 2 | 2},
      {-1, 6, 0x02},
      {20, 3, (0xC0 | 7 << 2 | 3) & 0x33},
      {8, 8, (0xC0 | 7 << 2 | 3) & 0x33},
      {INT32_MIN, INT32_MAX, (0xC0 | 0 << 2 | 3) & 0x33},
      {3, -7, (0xC0 | 3 << 2) & 0x33},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(land.LandLayersClamped(c.x, c.z), c.expected);
  }
}

TEST(LandscapeRandomTest, RandomHelpers) {
  Landscape land;
  for (int32_t id : {0, 5, 63, 64, 1000, -7})
    for (int32_t salt : {0, 3, 17}) {
      SCOPED_TRACE(testing::Message() << id << ", " << salt);
      EXPECT_EQ(land.ObjectRandom(id, salt),
                RandomGenerator::RandomValueSeed(RandomGenerator::Interleave(id, salt)));
    }
  // Only the six lowest bits of each count.
  EXPECT_EQ(land.ObjectRandom(5, 3), land.ObjectRandom(5 + 64, 3 + 128));
  EXPECT_EQ(Landscape::Random3(10, -20, 0),
            RandomGenerator::RandomValueSeed(RandomGenerator::Mix(10, -20, 0)));
  float u = 0, v = 0;
  Landscape::RotateDirection(1, 2, 3, 4, u, v);
  EXPECT_EQ(u, 2.0f);
  EXPECT_EQ(v, 11.0f);
  EXPECT_EQ(land.FindClutterIndex("grass"), -1);
}

} // namespace
