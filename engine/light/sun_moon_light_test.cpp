#include "engine/light/sun_moon_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/objects/object.h"
#include "engine/scene/lighting_material.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "landscape/clock/clock.h"

namespace {

constexpr float Degrees = 0.017453292f;

float Luma(const Color &c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

void ExpectColor(const Color &got, const Color &want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
  EXPECT_NEAR(got.a, want.a, tolerance);
}

void ExpectVector(const Vector3 &got, const Vector3 &want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Puts the game clock back after each test.
class SunMoon : public ::testing::Test {
protected:
  ~SunMoon() override { GClock = _saved; }

  Clock _saved = GClock;
  SunMoonLight _light;
};

TEST_F(SunMoon, SunFromLatitudeDateAndTime) {
  GClock.SetTime(0, 0.5f, 1985); // noon of 2 July
  _light.Recalculate(nullptr);   // latitude -40 degrees
  const Vector3 noon = _light.GetSunDirection();
  ExpectVector(noon, Vector3(0.015f, -0.954f, 0.300f), 0.002f);
  EXPECT_NEAR(std::asin(-noon.y) / Degrees, 72.6f, 0.1f);
  EXPECT_NEAR(noon.SquareSize(), 1.0f, 1e-5f);
  EXPECT_EQ(_light.GetSunDirectionCopy(), noon);
  // Day: the sun is the main light, too high for artificial lights.
  EXPECT_EQ(_light.GetMainLightDirection(), noon);
  EXPECT_EQ(_light.GetLightsFactor(), 0.0f);
  EXPECT_EQ(_light.GetNightFactor(), 0.0f);
  EXPECT_EQ(_light.GetShadowDirection(), noon);
  EXPECT_NEAR(_light.GetMoonDirection().SquareSize(), 1.0f, 1e-4f);
  EXPECT_GE(_light.GetMoonPhase(), 0.5f);
  EXPECT_LE(_light.GetMoonPhase(), 1.0f);

  GClock.AdvanceTime(-12 * ClockOneHour); // midnight before it
  _light.Recalculate(nullptr);
  EXPECT_NEAR(_light.GetSunDirection().y, 0.46f, 0.01f);
  EXPECT_EQ(_light.GetLightsFactor(), 1.0f);
  EXPECT_EQ(_light.GetNightFactor(), 1.0f);

  // The World's latitude is used when a World is given.
  struct Equator final : ISceneWorld {
    float GetLatitude() const override { return 0; }
    Vector3 GetCameraPosition() const override { return ZeroVector; }
    float GetViewDistance() const override { return 1600; }
    Object *GetCameraVehicle() const override { return nullptr; }
    float CameraVehicleIntersect(const Vector3 &, const Vector3 &, float limit) const override {
      return limit;
    }
    bool IsCameraVehicleTestOn() const override { return true; }
  } equator;
  GClock.SetTime(0, 0.5f, 1985);
  _light.Recalculate(&equator);
  EXPECT_GT(std::fabs(_light.GetSunDirection().y - noon.y), 0.01f);
}

Vector3 Elevated(float degrees) {
  // Above the horizon the light travels downwards: y is minus the sine of the elevation.
  return Vector3(std::cos(degrees * Degrees), -std::sin(degrees * Degrees), 0);
}

TEST_F(SunMoon, LightsAndNightFactors) {
  struct Case {
    float sunElevation;
    float lights, night;
  };
  const Case cases[] = {
      {-3, 1.0f, std::sin(3 * Degrees) / std::sin(10 * Degrees)}, // 0.30
      {-15, 1.0f, 1.0f},
      {2, 1.0f - std::sin(2 * Degrees) / std::sin(5 * Degrees), 0.0f}, // 0.60
      {6, 0.0f, 0.0f},
      {0, 1.0f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sunElevation);
    _light.SetSunMoonDirections(Elevated(c.sunElevation), Elevated(30));
    EXPECT_NEAR(_light.GetLightsFactor(), c.lights, 1e-5f);
    EXPECT_NEAR(_light.GetNightFactor(), c.night, 1e-5f);
  }
  _light.SetSunMoonDirections(Elevated(-3), Elevated(30));
  EXPECT_NEAR(_light.GetNightFactor(), 0.30f, 0.005f);
  _light.SetSunMoonDirections(Elevated(2), Elevated(30));
  EXPECT_NEAR(_light.GetLightsFactor(), 0.60f, 0.005f);
}

TEST_F(SunMoon, MoonPhaseAndColours) {
  // Opposite the sun: full moon, full alphas.
  const Vector3 moonHigh = Elevated(40);
  _light.SetSunMoonDirections(-moonHigh, moonHigh);
  EXPECT_NEAR(_light.GetMoonPhase(), 1.0f, 1e-3f);
  ExpectColor(_light.GetMoonColor(), _light.GetMoonColorFull());
  ExpectColor(_light.GetMoonHaloColor(), _light.GetMoonHaloColorFull());
  // Beside the sun: new moon, no alpha.
  _light.SetSunMoonDirections(moonHigh, moonHigh);
  EXPECT_NEAR(_light.GetMoonPhase(), 0.5f, 1e-3f);
  EXPECT_NEAR(_light.GetMoonColor().a, 0.0f, 1e-5f);
  EXPECT_NEAR(_light.GetMoonHaloColor().a, 0.0f, 1e-5f);

  // 10 degrees high with the sun straight below: each colour blends its own two keys.
  const Vector3 sun(0, 1, 0);
  const Vector3 moon = Elevated(10);
  _light.SetSunMoonDirections(sun, moon);
  const float f = 1 - std::sin(10 * Degrees) / std::sin(20 * Degrees);
  EXPECT_NEAR(f, 0.49f, 0.005f);
  const float c = -sun.Dot(moon);
  const Color full = _light.GetMoonColorFull(), set = _light.GetMoonsetColor();
  const Color haloFull = _light.GetMoonHaloColorFull(), haloSet = _light.GetMoonsetHaloColor();
  auto blend = [f](const Color &a, const Color &b, float alpha) {
    return Color(a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), alpha);
  };
  ExpectColor(_light.GetMoonColor(), blend(full, set, full.a * std::min(c + 1, 1.0f)));
  ExpectColor(_light.GetMoonHaloColor(), blend(haloFull, haloSet, haloFull.a * (c + 1) / 2));

  // Below the horizon: the moonset colours with the alphas of the phase.
  _light.SetSunMoonDirections(sun, Elevated(-5));
  const Color below = _light.GetMoonColor();
  EXPECT_EQ(below.r, set.r);
  EXPECT_EQ(below.g, set.g);
  EXPECT_EQ(_light.GetMoonHaloColor().b, haloSet.b);
  // The lit axis runs across the moon's face, square to the moon's direction.
  EXPECT_NEAR(_light.GetMoonLitAxis().Dot(Elevated(-5)), 0.0f, 1e-5f);
}

TEST_F(SunMoon, ShadowDirectionStaysBelowTheHorizonLimit) {
  _light.SetSunMoonDirections(Vector3(1, 0, 0), Elevated(30)); // day factor 1: the sun leads
  const Vector3 shadow = _light.GetShadowDirection();
  EXPECT_NEAR(shadow.y / shadow.x, -0.2f, 1e-5f); // y = -0.2 before normalising
  EXPECT_NEAR(shadow.SquareSize(), 1.0f, 1e-5f);
  _light.SetSunMoonDirections(Elevated(60), Elevated(30));
  EXPECT_EQ(_light.GetShadowDirection(), _light.GetSunDirection());
}

class SunMoonConfig : public configtest::ConfigTest {};

TEST_F(SunMoonConfig, DefaultsAndLoad) {
  SunMoonLight light;
  ExpectColor(light.GetGroundReflection(), Color(0.085f, 0.068f, 0.034f, 1));
  ExpectColor(light.GetMoonColorFull(), Color(0.9f, 0.9f, 1.0f, 0.7f));
  ExpectColor(light.GetMoonHaloColorFull(), Color(0.9f, 0.9f, 1.0f, 0.05f));
  ExpectColor(light.GetMoonsetColor(), Color(0.9f, 0.75f, 0.4f, 1.0f));
  ExpectColor(light.GetMoonsetHaloColor(), Color(0.9f, 0.5f, 0.2f, 1.0f));
  EXPECT_FLOAT_EQ(light.GetSunSunsetAngle(), 20 * Degrees);
  EXPECT_FLOAT_EQ(light.GetEndSunsetAngle(), 10 * Degrees);
  EXPECT_FLOAT_EQ(light.GetNightAngle(), 5 * Degrees);
  EXPECT_FLOAT_EQ(light.GetSinNightAngle(), std::sin(5 * Degrees));
  EXPECT_EQ(light.GetMoonPhase(), 0.0f);
  EXPECT_EQ(light.GetDayFactor(), 1.0f);
  ExpectColor(light.GetDiffuse(), WhiteColor);
  ExpectColor(light.GetAmbient(), WhiteColor);

  ParamFile file;
  const std::string text =
      "class Lighting { groundReflection[]={0.1,0.2,0.3}; moonObjectColorFull[]={1,0.5,0.25,0.5};"
      " moonHaloObjectColorFull[]={1,2}; moonsetObjectColor[]={0.5,0.5,0.5,1};"
      " moonsetHaloObjectColor[]={0.25,0.25,0.25}; sunSunset=30; endSunset=12; };";
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
  light.Load(*(file >> "Lighting"));
  ExpectColor(light.GetGroundReflection(), Color(0.1f, 0.2f, 0.3f, 1));
  ExpectColor(light.GetMoonColorFull(), Color(1, 0.5f, 0.25f, 0.5f));
  ExpectColor(light.GetMoonHaloColorFull(), WhiteColor);
  ExpectColor(light.GetMoonsetHaloColor(), Color(0.25f, 0.25f, 0.25f, 1));
  EXPECT_FLOAT_EQ(light.GetSunSunsetAngle(), 30 * Degrees);
  EXPECT_FLOAT_EQ(light.GetSinSunSunset(), std::sin(30 * Degrees));
  EXPECT_FLOAT_EQ(light.GetEndSunsetAngle(), 12 * Degrees);
  EXPECT_FLOAT_EQ(light.GetSinEndSunset(), std::sin(12 * Degrees));
  // The missing angle is reported and reads 0; the factors stay finite.
  EXPECT_EQ(light.GetNightAngle(), 0.0f);
  EXPECT_EQ(log.Lines(testkit::LogChannel::WarningLevel),
            std::vector<std::string>{"No entry '/Lighting.nightAngle'."});
  light.SetSunMoonDirections(Vector3(1, 0, 0), Elevated(0));
  EXPECT_EQ(light.GetLightsFactor(), 1.0f);
  EXPECT_FALSE(std::isnan(light.GetMoonColor().r));
}

TEST_F(SunMoon, SetLightingSharesTheMoonlight) {
  const Vector3 moon = Vector3(0, -0.1f, std::sqrt(0.99f));
  _light.SetSunMoonDirections(-moon, moon); // sun . moon = -1: full moon
  const Color ambient(0.2f, 0.3f, 0.4f, 0.5f), diffuse(0.5f, 0.6f, 0.7f, 1),
      sky(0.1f, 0.2f, 0.5f, 0.8f);
  _light.SetLighting(ambient, diffuse, sky, 0);
  ExpectColor(_light.GetAmbient(), Color(0.22f, 0.33f, 0.44f, 0.55f));
  ExpectColor(_light.GetDiffuse(), diffuse);
  EXPECT_EQ(_light.GetMainLightDirection(), _light.GetMoonDirection());
  ExpectColor(_light.GetSkyColorBright(), Color(0.12f, 0.24f, 0.6f, 0.8f));
  ExpectColor(_light.GetSkyColorDim(), Color(0.07f, 0.14f, 0.35f, 0.8f));
  EXPECT_EQ(_light.GetDayFactor(), 0.0f);

  _light.SetLighting(ambient, diffuse, sky, 0.5f);
  ExpectColor(_light.GetAmbient(), Color(0.21f, 0.315f, 0.42f, 0.525f));
  ExpectColor(_light.GetDiffuse(), diffuse);
  EXPECT_EQ(_light.GetMainLightDirection(), _light.GetSunDirection());

  // The moon near the horizon shares half of its light; below it none.
  const Vector3 low = Vector3(0, -0.032f, std::sqrt(1 - 0.032f * 0.032f));
  _light.SetSunMoonDirections(-low, low);
  _light.SetLighting(ambient, diffuse, sky, 0);
  ExpectColor(_light.GetDiffuse(), Color(0.25f, 0.3f, 0.35f, 0.5f), 1e-4f);
  const Vector3 set = Vector3(0, 0.01f, std::sqrt(1 - 0.0001f));
  _light.SetSunMoonDirections(-set, set);
  _light.SetLighting(ambient, diffuse, sky, 0);
  ExpectColor(_light.GetDiffuse(), Color(0, 0, 0, 0));
  ExpectColor(_light.GetAmbient(), Color(0.02f, 0.03f, 0.04f, 0.05f));
}

TEST_F(SunMoon, MaterialColours) {
  _light.SetLighting(Color(0.2f, 0.2f, 0.2f, 1), Color(0.5f, 0.5f, 0.5f, 1), BlackColor, 1);
  _light.SetSunMoonDirections(Vector3(0, -1, 0), Vector3(0, 1, 0));
  LightingMaterial material;
  material.ambient = Color(1, 0.5f, 1, 1);
  material.diffuse = Color(1, 1, 0, 1);
  material.forcedDiffuse = Color(0.2f, 0, 0, 0);
  // base = diffuse x forced + ambient x material ambient = (0.3, 0.1, 0.2, 1)
  const Color base(0.3f, 0.1f, 0.2f, 1);
  ExpectColor(_light.GetLitColor(Vector3(0, 1, 0), material), Color(0.8f, 0.6f, 0.2f, 2));
  ExpectColor(_light.GetLitColor(Vector3(0, -1, 0), material), base);
  ExpectColor(_light.GetDiffuseFor(Vector3(0, 1, 0), material), Color(0.6f, 0.5f, 0, 1));
  ExpectColor(_light.GetAmbientFor(material), Color(0.2f, 0.1f, 0.2f, 1));
  _light.PrepareMaterial(material, Color(2, 2, 2, 1));
  ExpectColor(_light.GetPreparedBase(), Color(0.6f, 0.2f, 0.4f, 1));
  ExpectColor(_light.GetPreparedColor(0.5f), Color(1.1f, 0.7f, 0.4f, 1.5f));
  ExpectColor(_light.GetColor(2), Color(1.2f, 1.2f, 1.2f, 3));
}

// The accommodation for a given (o, m), from the sky-free formula.
float Expected(const SunMoonLight &light, const Vector3 &v, float scale, float o, float m) {
  const Vector3 l = light.GetMainLightDirection();
  const float dot = l.Dot(v);
  const float f = std::max(0.0f, v.y * 0.6f / scale + 0.5f);
  const float q = 1.6f * -l.y;
  const float u = (q > 0 ? std::min(q, 1.0f) : 0.0f) * std::max(-dot, 0.0f);
  const float w = std::sqrt(1 - u + o * u);
  const float k = dot > 0 ? 0.34f * dot + 0.06f : 0.04f * (1 + dot) + 0.02f;
  const float b =
      (1 - f) * (m * k * 0.5f * Luma(light.GetDiffuse()) + 0.5f * Luma(light.GetAmbient()));
  return std::clamp(w / b, 0.0003f, 4.0f);
}

// A landscape whose ground lies at a set distance and whose segment hits are given.
struct FakeLandscape final : ISceneLandscape {
  Color SkyColor(float) const override { return BlackColor; }
  float IntersectWithGround(const Vector3 &, const Vector3 &, float limit) const override {
    return std::min(ground, limit);
  }
  void ObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore, const Vector3 &,
                           const Vector3 &) const override {
    ++collections;
    EXPECT_EQ(ignore, ignored);
    for (Object *hit : hits)
      buffer[buffer.Add()].object = hit;
  }
  float ground = 1e9f;
  std::vector<Object *> hits;
  const Object *ignored = nullptr;
  mutable int32_t collections = 0;
};

struct FakeWorld final : ISceneWorld {
  float GetLatitude() const override { return DefaultLatitude; }
  Vector3 GetCameraPosition() const override { return ZeroVector; }
  float GetViewDistance() const override { return 1600; }
  Object *GetCameraVehicle() const override { return vehicle; }
  float CameraVehicleIntersect(const Vector3 &, const Vector3 &, float limit) const override {
    return limit;
  }
  bool IsCameraVehicleTestOn() const override { return testOn; }
  Object *vehicle = nullptr;
  bool testOn = true;
};

TEST_F(SunMoon, AccommodationFromWhatCoversTheMainLight) {
  const Color ambient(2, 2, 2, 1), diffuse(0.8f, 0.8f, 0.8f, 1);
  _light.SetLighting(ambient, diffuse, BlackColor, 1);
  const float Scale = 4; // keeps the sky weight below 1 while looking up
  const Vector3 sun = Vector3(0, -0.8f, 0.6f);
  _light.SetSunMoonDirections(sun, Elevated(30));
  const Vector3 atSun = -sun; // looking into the sun: u = 1, so w = sqrt(o)

  // Without landscape and World: no hits, o = 0.1, m = 1.
  EXPECT_NEAR(_light.ComputeAccommodation(atSun, Scale, false),
              Expected(_light, atSun, Scale, 0.1f, 1), 1e-5f);
  // Skipping the tests: o = 1, m = 1.
  EXPECT_NEAR(_light.ComputeAccommodation(atSun, Scale, true), Expected(_light, atSun, Scale, 1, 1),
              1e-5f);
  EXPECT_NE(Expected(_light, atSun, Scale, 1, 1), Expected(_light, atSun, Scale, 0.1f, 1));

  // Terrain in the way: o = 0, so w = 0 and the result is the lower bound.
  FakeLandscape landscape;
  FakeWorld world;
  SetSceneLandscape(&landscape);
  SetSceneWorld(&world);
  landscape.ground = 1000; // below the view distance of 1600
  EXPECT_EQ(_light.ComputeAccommodation(atSun, Scale, false), 0.0003f);
  landscape.ground = 1e9f;

  // Objects are collected only with a camera vehicle and its test on.
  InitObjectStatics();
  {
    Ref<Object> vehicle = new ObjectPlain(nullptr, ObjectIds{});
    ModelBuilder builder("rock");
    builder.Level(1).Point({0, 0, 0}).Point({1, 0, 0}).Point({0, 0, 1}).Face({0, 1, 2});
    Ref<LODShapeWithShadow> shape = builder.Build();
    Ref<Object> rock = new ObjectPlain(shape, ObjectIds{});
    Ref<Object> ghost = new ObjectPlain(nullptr, ObjectIds{});
    landscape.hits = {rock.GetRef()};
    landscape.ignored = vehicle.GetRef();
    EXPECT_NEAR(_light.ComputeAccommodation(atSun, Scale, false),
                Expected(_light, atSun, Scale, 0.1f, 1), 1e-5f);
    EXPECT_EQ(landscape.collections, 0); // no camera vehicle
    world.vehicle = vehicle.GetRef();
    world.testOn = false;
    _light.ComputeAccommodation(atSun, Scale, false);
    EXPECT_EQ(landscape.collections, 0);
    world.testOn = true;
    // A hit with a shape: o = 1, m = 0.3.
    EXPECT_NEAR(_light.ComputeAccommodation(atSun, Scale, false),
                Expected(_light, atSun, Scale, 1, 0.3f), 1e-5f);
    EXPECT_EQ(landscape.collections, 1);
    // Hits without a shape: o = 0.1, m = 1.
    landscape.hits = {ghost.GetRef()};
    EXPECT_NEAR(_light.ComputeAccommodation(atSun, Scale, false),
                Expected(_light, atSun, Scale, 0.1f, 1), 1e-5f);
    world.vehicle = nullptr;
  }
  ExitObjectStatics();
  SetSceneLandscape(nullptr);
  SetSceneWorld(nullptr);

  // The sun below the horizon: o = 0, m = 1 whatever covers it.
  const Vector3 below = Vector3(0, 0.5f, 0.866f);
  _light.SetSunMoonDirections(below, Elevated(30));
  const Vector3 ahead(0, 0, 1);
  EXPECT_NEAR(_light.ComputeAccommodation(ahead, Scale, true), Expected(_light, ahead, Scale, 0, 1),
              1e-5f);

  // Hardly any light: the upper bound; none at all too.
  _light.SetSunMoonDirections(sun, Elevated(30));
  _light.SetLighting(Color(1e-4f, 1e-4f, 1e-4f, 1), Color(1e-4f, 1e-4f, 1e-4f, 1), BlackColor, 1);
  EXPECT_EQ(_light.ComputeAccommodation(atSun, Scale, true), 4.0f);
  _light.SetLighting(BlackColor, BlackColor, BlackColor, 1);
  EXPECT_EQ(_light.ComputeAccommodation(atSun, Scale, false), 4.0f);
  EXPECT_EQ(_light.ComputeAccommodation(ahead, Scale, true), 4.0f);
}

TEST(MainLight, InstalledLightIsAnswered) {
  EXPECT_EQ(GetMainLight(), nullptr);
  SunMoonLight light;
  EXPECT_EQ(SetMainLight(&light), nullptr);
  EXPECT_EQ(GetMainLight(), &light);
  EXPECT_EQ(SetMainLight(nullptr), &light);
}

} // namespace
