#include "landscape/weather.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/param_entry.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/material/tex_material.h"
#include "engine/scene/scene_manager.h"
#include "engine/texture.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"
#include "script/base/random_generator.h"
#include "testing/fake_world.h"

namespace {

using landscapetest::LandscapeFixture;
using landscapetest::WorldClass;

// One overcast level with the keys the tests vary.
std::string Level(const char *name, float overcast, const std::string &extra) {
  return std::string("class ") + name + " { overcast = " + std::to_string(overcast) +
         "; sky = \"\"; skyR = \"\"; horizon = \"\"; alpha = 0.5; through = 0.5;"
         " cloudDiffuse = 1; waves = 0; lightingOvercast = 0; " +
         extra + " };";
}

const char *Months = "[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};";

// A "Weather" class with the overcast levels and the rest of the keys complete; `arrays`
// replaces the monthly arrays when given.
std::string WeatherText(const std::string &levels, const std::string &lighting = "",
                        const std::string &arrays = "") {
  const std::string bolt = " model = \"\"; soundFar[] = {\"far\", 1, 1, 100};"
                           " soundNear[] = {\"near\", 1, 1, 100}; ";
  std::string text = "class Weather { class Overcast { " + levels + " }; class Lighting { " +
                     (lighting.empty() ? "class L { overcast = 0; };" : lighting) +
                     " }; class ThunderboltNorm {" + bolt + "}; class ThunderboltHeavy {" + bolt +
                     "}; ";
  if (arrays.empty())
    text += std::string("temperatureDayMax") + Months + " temperatureDayMin" + Months +
            " temperatureNightMax" + Months + " temperatureNightMin" + Months;
  else
    text += arrays;
  return text + " overcastTemperatureFactor = 0.5; blackSurfaceTemperatureDelta = 2;"
                " whiteSurfaceTemperatureDelta = 1; };";
}

class WeatherTest : public LandscapeFixture {
protected:
  // A world "W" with the weather class given, loaded over a fresh weather.
  Ref<Weather> LoadWorld(const std::string &weatherText) {
    SetWorlds(WorldClass("W", {"class Weather"}, weatherText));
    Ref<Weather> weather = new Weather();
    _log.Clear();
    weather->Load(*(World("W") >> "Weather"));
    return weather;
  }
  std::vector<std::string> Reports() const { return _log.Lines(testkit::LogChannel::Report); }

  testkit::FakeGameWorld _world;
};

// ---- Configuration --------------------------------------------------------------------------

TEST_F(WeatherTest, ColumnsInterpolateBetweenLevelsAndHoldBeyondTheEnds) {
  Ref<Weather> weather = LoadWorld(WeatherText(Level("A", 0, "bright = 0.8; speed = 1;") +
                                               Level("B", 0.5, "bright = 0.5; speed = 3;") +
                                               Level("C", 1, "bright = 1.5; speed = 7;")));
  EXPECT_TRUE(Reports().empty());
  const WeatherTables &tables = weather->tables;
  ASSERT_EQ(tables.overcastEntries.Size(), 3);
  struct Case {
    float x, speed;
  } cases[] = {{0.25f, 2}, {1.2f, 7}, {-0.1f, 1}, {0.5f, 3}, {0.75f, 5}, {1.0f, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_FLOAT_EQ(tables.ValueAt(&OvercastEntry::speed, c.x), c.speed);
  }
  // "height" defaults to the brightness within 0.6 .. 1; "size" to 1.
  EXPECT_FLOAT_EQ(tables.overcastEntries[0].height, 0.8f);
  EXPECT_FLOAT_EQ(tables.overcastEntries[1].height, 0.6f);
  EXPECT_FLOAT_EQ(tables.overcastEntries[2].height, 1.0f);
  EXPECT_FLOAT_EQ(tables.overcastEntries[0].size, 1.0f);
}

TEST_F(WeatherTest, LevelsWithEqualKeysDoNotDivideByZero) {
  Ref<Weather> weather = LoadWorld(WeatherText(Level("A", 0.5, "bright = 1; speed = 1;") +
                                               Level("B", 0.5, "bright = 1; speed = 3;") +
                                               Level("C", 0.5, "bright = 1; speed = 5;")));
  EXPECT_FLOAT_EQ(weather->tables.ValueAt(&OvercastEntry::speed, 0.5f), 5.0f);
  const SkyChoice choice = weather->ChooseSky(0.5f);
  EXPECT_EQ(choice.blend, 0.0f);
}

TEST_F(WeatherTest, MissingLevelsAndLightingAreReportedAndReplacedByDefaults) {
  SetWorlds(WorldClass("W", {"class Weather"},
                       "class Weather { class Overcast {}; class Lighting {};"
                       " class ThunderboltNorm { model = \"\"; soundFar[] = {\"\", 1, 1, 1};"
                       " soundNear[] = {\"\", 1, 1, 1}; }; class ThunderboltHeavy {"
                       " model = \"\"; soundFar[] = {\"\", 1, 1, 1};"
                       " soundNear[] = {\"\", 1, 1, 1}; };"
                       " temperatureDayMax[] = {1,2,3,4,5,6,7,8,9,10,11};"
                       " temperatureDayMin[] = {1,2,3,\"warm\",5,6,7,8,9,10,\"cold\",12};"
                       " temperatureNightMax[] = {}; temperatureNightMin[] ="
                       " {1,2,3,4,5,6,7,8,9,10,11,12,13};"
                       " overcastTemperatureFactor = 0.5; blackSurfaceTemperatureDelta = 2;"
                       " whiteSurfaceTemperatureDelta = 1; };"));
  Ref<Weather> weather = new Weather();
  _log.Clear();
  weather->Load(*(World("W") >> "Weather"));
  const std::vector<std::string> lines = Reports();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("No weather defined in ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Overcast"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("No lighting defined in ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Warning: expected 12 values in the array temperatureDayMax, but only 11 "
                      "present");
  EXPECT_EQ(lines[3], "Error: unable to load content of the array temperatureDayMin");
  EXPECT_EQ(lines[4], "Warning: expected 12 values in the array temperatureNightMax, but only 0 "
                      "present");
  EXPECT_EQ(lines[5], "Warning: expected 12 values in the array temperatureNightMin, but only 13 "
                      "present");
  // One white level at 0.5, one empty lighting table at 0; the short array is used.
  ASSERT_EQ(weather->tables.overcastEntries.Size(), 1);
  const OvercastEntry &entry = weather->tables.overcastEntries[0];
  EXPECT_EQ(entry.overcast, 0.5f);
  EXPECT_EQ(entry.alpha, 0.5f);
  EXPECT_EQ(entry.height, 1.0f);
  EXPECT_EQ(entry.skyColorA.r, 1.0f);
  ASSERT_EQ(weather->tables.lightingTables.Size(), 1);
  EXPECT_EQ(weather->tables.lightingTables[0].overcast, 0.0f);
  EXPECT_EQ(weather->tables.lightingTables[0].rows.Size(), 0);
  EXPECT_EQ(weather->temperatureDayMax.Size(), 11);
  EXPECT_EQ(weather->temperatureDayMax[10], 11.0f);
  EXPECT_EQ(weather->temperatureNightMin.Size(), 13);
  EXPECT_FLOAT_EQ(weather->overcastTemperatureFactor, 0.5f);
  EXPECT_FLOAT_EQ(weather->blackSurfaceTemperatureDelta, 2.0f);
  EXPECT_FLOAT_EQ(weather->whiteSurfaceTemperatureDelta, 1.0f);
  EXPECT_EQ(weather->thunderboltNorm.model.GetRef(), nullptr);
}

TEST_F(WeatherTest, TheDefaultWorldsWeatherLoadsQuietly) {
  Ref<Weather> weather = new Weather();
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(weather->tables.overcastEntries.Size(), 2);
  EXPECT_EQ(weather->tables.lightingTables.Size(), 1);
  EXPECT_EQ(weather->temperatureDayMax.Size(), 12);
  EXPECT_EQ(weather->overcast, -1.0f);
  EXPECT_EQ(weather->skyOvercast, -1.0f);
  EXPECT_EQ(weather->nextThunderbolt, -1000);
}

TEST_F(WeatherTest, OvercastChangesBelowAThousandthAreIgnoredUnlessForced) {
  Ref<Weather> weather = LoadWorld(WeatherText(Level("A", 0, "bright = 0.2; speed = 1;") +
                                               Level("B", 1, "bright = 1; speed = 3;")));
  // The first setting after creation always applies.
  weather->SetOvercast(nullptr, 0.0f, false);
  EXPECT_EQ(weather->overcast, 0.0f);
  EXPECT_EQ(weather->skyOvercast, 0.0f);
  EXPECT_FLOAT_EQ(weather->cloudSpeed, 1.0f);
  weather->SetOvercast(nullptr, 0.5f, false);
  EXPECT_FLOAT_EQ(weather->cloudSpeed, 2.0f);
  EXPECT_FLOAT_EQ(weather->cloudBrightness, 0.6f);
  weather->cloudSpeed = 99;
  weather->SetOvercast(nullptr, 0.5004f, false);
  EXPECT_EQ(weather->overcast, 0.5f);
  EXPECT_EQ(weather->cloudSpeed, 99.0f);
  weather->SetOvercast(nullptr, 0.5004f, true);
  EXPECT_EQ(weather->overcast, 0.5004f);
  EXPECT_EQ(weather->skyOvercast, 0.5004f);
  EXPECT_FLOAT_EQ(weather->cloudSpeed, 2.0008f);
  // Clamped to 0 .. 1.
  weather->SetOvercast(nullptr, 3.0f, false);
  EXPECT_EQ(weather->overcast, 1.0f);
}

TEST_F(WeatherTest, TheSkyBlendsTheLevelsAroundTheOvercastAndTheSceneGetsItsColours) {
  Ref<Weather> weather = LoadWorld(WeatherText(Level("A", 0, "bright = 1; speed = 1;") +
                                               Level("B", 0.5, "bright = 1; speed = 1;") +
                                               Level("C", 1, "bright = 1; speed = 1;")));
  OvercastEntry *entries = weather->tables.overcastEntries.Data();
  entries[0].skyColorA = Color(0, 0, 0, 1);
  entries[1].skyColorA = Color(1, 0.5f, 0, 1);
  struct Case {
    float c;
    int32_t lower, upper;
    float blend;
  } cases[] = {
      {-0.1f, 0, 0, 0}, {0.25f, 0, 1, 0.5f}, {0.5f, 1, 2, 0}, {1.0f, 2, 2, 0}, {1.2f, 2, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.c);
    const SkyChoice choice = weather->ChooseSky(c.c);
    EXPECT_EQ(choice.lower, &entries[c.lower]);
    EXPECT_EQ(choice.upper, &entries[c.upper]);
    EXPECT_FLOAT_EQ(choice.blend, c.blend);
  }
  const SkyChoice half = weather->ChooseSky(0.25f);
  EXPECT_FLOAT_EQ(half.colorA.r, 0.5f);
  EXPECT_FLOAT_EQ(half.colorA.g, 0.25f);
}

// ---- Rain and wind --------------------------------------------------------------------------

class WeatherStepTest : public WeatherTest {
protected:
  void SetUp() override {
    GRandGen.SetSeed(0, 12345);
    _world.SetGameTime(100000);
    weather = new Weather();
    // No wind roll and no strike unless a test asks.
    weather->windLastChange = 100000;
    weather->nextThunderbolt = 100000 + 1000000000;
  }
  Ref<Weather> weather;
};

TEST_F(WeatherStepTest, RainFadesAtOneThirtiethPerSecondUpToOvercastSixTenths) {
  weather->SetOvercast(nullptr, 0.6f, false);
  weather->rainDensity = 0.5f;
  weather->SetRain(1.0f, 10.0f);
  weather->Simulate(3.0f, nullptr);
  EXPECT_EQ(weather->rainDensityWanted, 0.0f);
  EXPECT_NEAR(weather->rainDensity, 0.4f, 1e-5f);
  EXPECT_EQ(weather->rainNextChange, 100000 + 30000);
  for (int32_t i = 0; i < 20; ++i)
    weather->Simulate(1.0f, nullptr);
  EXPECT_EQ(weather->rainDensity, 0.0f);
}

TEST_F(WeatherStepTest, RandomRainTargetsFollowTheOvercast) {
  struct Case {
    float overcast;
    float zeroShare;
    float maximum;
  } cases[] = {{1.0f, 0.25f, 1.0f}, {0.7f, 13.0f / 16.0f, 0.25f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.overcast);
    weather->SetOvercast(nullptr, c.overcast, true);
    int32_t zeros = 0;
    float highest = 0;
    for (int32_t i = 0; i < 10000; ++i) {
      weather->rainDensity = weather->rainDensityWanted;
      weather->rainNextChange = 100000;
      weather->Simulate(0.001f, nullptr);
      zeros += weather->rainDensityWanted == 0.0f ? 1 : 0;
      highest = std::max(highest, weather->rainDensityWanted);
      EXPECT_GE(weather->rainDensitySpeed, 0.002f);
      EXPECT_LT(weather->rainDensitySpeed, 0.032f);
    }
    EXPECT_NEAR(zeros / 10000.0f, c.zeroShare, 0.02f);
    EXPECT_LE(highest, c.maximum);
    EXPECT_GT(highest, c.maximum * 0.9f);
  }
}

TEST_F(WeatherStepTest, AScriptsRainIsReachedAndHugeDurationsDoNotOverflow) {
  weather->SetOvercast(nullptr, 0.8f, false);
  weather->SetRain(0.5f, 0.0f);
  EXPECT_FLOAT_EQ(weather->rainDensitySpeed, 500.0f);
  EXPECT_EQ(weather->rainNextChange, 100001);
  weather->Simulate(0.02f, nullptr);
  EXPECT_EQ(weather->rainDensity, 0.5f);

  weather->SetRain(2.0f, 1.0e9f);
  EXPECT_EQ(weather->rainDensityWanted, 1.0f);
  EXPECT_EQ(weather->rainNextChange, int32_t(uint32_t(100000) + 2147483647u));
  weather->SetRain(0.3f, 2.5f);
  EXPECT_EQ(weather->rainNextChange, 102500);
}

TEST_F(WeatherStepTest, AZeroSecondStepKeepsRainAndWindsButSetsTheVisibility) {
  SceneManager scene;
  SceneManager *previous = GScene;
  GScene = &scene;
  weather->SetOvercast(nullptr, 0.8f, false);
  weather->rainDensity = 0.25f;
  weather->rainDensityWanted = 0.75f;
  weather->windBase = Vector3(3, 0, 0);
  weather->Simulate(0.0f, nullptr);
  EXPECT_EQ(weather->rainDensity, 0.25f);
  EXPECT_EQ(weather->windFast.x, 0.0f);
  EXPECT_EQ(weather->windSlow.x, 0.0f);
  EXPECT_FLOAT_EQ(scene.GetWantedFogDistance(), WeatherVisibility(1600, 1, 0.25f, 0));
  GScene = previous;
}

TEST_F(WeatherStepTest, TheSmoothedWindsApproachTheTargetAtTheirRates) {
  weather->SetOvercast(nullptr, 0.0f, false);
  weather->windManual = true;
  weather->windBase = Vector3(1, 0, 0);
  weather->Simulate(0.25f, nullptr);
  EXPECT_FLOAT_EQ(weather->windFast.x, 0.5f);
  EXPECT_FLOAT_EQ(weather->windSlow.x, 0.0625f);
  weather->Simulate(0.25f, nullptr);
  EXPECT_EQ(weather->windFast.x, 1.0f);
  for (int32_t i = 0; i < 13; ++i)
    weather->Simulate(0.25f, nullptr);
  EXPECT_LT(weather->windSlow.x, 1.0f);
  weather->Simulate(0.25f, nullptr);
  EXPECT_FLOAT_EQ(weather->windSlow.x, 1.0f);
}

TEST_F(WeatherStepTest, AManualWindIsTheTargetPlusAnActiveGust) {
  weather->SetOvercast(nullptr, 1.0f, false);
  weather->windManual = true;
  weather->windBase = Vector3(2, 0, -1);
  weather->gust = Vector3(0.5f, 0.25f, 0.5f);
  weather->gustUntil = 100000 + 1000;
  weather->Simulate(10.0f, nullptr);
  EXPECT_EQ(weather->windFast.x, 2.5f);
  EXPECT_EQ(weather->windFast.y, 0.25f);
  EXPECT_EQ(weather->windFast.z, -0.5f);
  // Without the manual flag the overcast adds (4, 0, 2) x overcast; the gust is over.
  weather->windManual = false;
  weather->gustUntil = 100000;
  weather->Simulate(10.0f, nullptr);
  EXPECT_EQ(weather->windFast.x, 6.0f);
  EXPECT_EQ(weather->windFast.z, 1.0f);
}

TEST_F(WeatherStepTest, TheWanderingWindStaysWithinItsBoundsAndRollsEveryFiveSeconds) {
  weather->SetOvercast(nullptr, 0.5f, false);
  int32_t now = 100000;
  for (int32_t i = 0; i < 2000; ++i) {
    now += 5001;
    _world.SetGameTime(now);
    weather->Simulate(0.0f, nullptr);
    ASSERT_EQ(weather->windLastChange, now);
    ASSERT_LE(std::fabs(weather->windBase.x), 3.0f);
    ASSERT_LE(std::fabs(weather->windBase.z), 3.0f);
    ASSERT_LE(std::fabs(weather->gust.x), 2.2f);
    ASSERT_LE(std::fabs(weather->gust.y), 0.6f);
  }
  // Reset starts the wandering again from zero.
  weather->windManual = true;
  weather->Reset();
  EXPECT_FALSE(weather->windManual);
  EXPECT_EQ(weather->windBase.x, 0.0f);
  EXPECT_EQ(weather->windLastChange, now - 5000);
}

TEST_F(WeatherStepTest, TheFiveSecondRollIsWrapSafe) {
  const int32_t last = 2147483647 - 2000;
  weather->windLastChange = last;
  _world.SetGameTime(int32_t(uint32_t(last) + 5000u));
  weather->Simulate(0.0f, nullptr);
  EXPECT_EQ(weather->windLastChange, last);
  _world.SetGameTime(int32_t(uint32_t(last) + 5001u));
  weather->Simulate(0.0f, nullptr);
  EXPECT_EQ(weather->windLastChange, int32_t(uint32_t(last) + 5001u));
}

TEST_F(WeatherStepTest, RainKeysRoundTripThroughTheArchive) {
  ParamArchiveSave save(1);
  weather->rainDensity = 0.25f;
  weather->rainDensityWanted = 0.75f;
  weather->rainDensitySpeed = 0.5f;
  weather->rainNextChange = 100000 + 5000;
  ASSERT_EQ(weather->SerializeRain(save), 0);
  ParamArchiveLoad load(save);
  Ref<Weather> loaded = new Weather();
  ASSERT_EQ(loaded->SerializeRain(load), 0);
  EXPECT_EQ(loaded->rainDensity, 0.25f);
  EXPECT_EQ(loaded->rainDensityWanted, 0.75f);
  EXPECT_EQ(loaded->rainDensitySpeed, 0.5f);
  EXPECT_EQ(loaded->rainNextChange, 105000);
}

// ---- The landscape's weather ----------------------------------------------------------------

int32_t MaintainCalls = 0;
void CountMaintain(RefCount &cache) {
  (void)cache;
  ++MaintainCalls;
}

TEST_F(WeatherTest, TheLandscapeStepSetsTideSeaLevelAndVisibilityAndForwardsItsSetters) {
  Landscape landscape(GEngine, nullptr);
  ASSERT_NE(landscape.GetWeather(), nullptr);
  EXPECT_TRUE(Reports().empty());
  SceneManager scene;
  SceneManager *previousScene = GScene;
  GScene = &scene;
  SunMoonLight light;
  light.SetSunMoonDirections(Vector3(0, -0.6f, 0.8f), Vector3(0.6f, -0.8f, 0));
  light.SetLighting(WhiteColor, Color(0.1f, 0.1f, 0.1f, 1), WhiteColor, 1);
  SunMoonLight *previousLight = SetMainLight(&light);
  const OperCacheMaintainHook previousHook = SetOperCacheMaintainHook(CountMaintain);
  landscape.operCache = new RefCount();
  MaintainCalls = 0;

  _world.SetGameTime(3125);
  landscape.SetOvercast(0.5f, false);
  landscape.SetFog(0.0f);
  landscape.SimulateWeather(0.0f);
  const float s = light.GetSunDirection().y;
  const float m = light.GetMoonDirection().y;
  EXPECT_FLOAT_EQ(landscape.seaLevelBase, (s * s + m * m) * 0.5f * 1.5f);
  // 3.125 s at 0.08 Hz is a quarter wave.
  EXPECT_NEAR(landscape.seaLevel, landscape.seaLevelBase + 0.25f, 1e-5f);
  EXPECT_EQ(MaintainCalls, 1);
  EXPECT_FLOAT_EQ(scene.GetWantedFogDistance(),
                  WeatherVisibility(1600, light.GetDiffuse().r, 0, 0));

  // The setters and readers go to the weather.
  landscape.SetFog(2.0f);
  EXPECT_EQ(landscape.Fog(), 1.0f);
  landscape.SetFog(0.9995f);
  EXPECT_EQ(landscape.Fog(), 1.0f);
  EXPECT_EQ(landscape.Overcast(), 0.5f);
  landscape.SetWind(Vector3(1, 0, 2), true);
  landscape.SimulateWeather(10.0f);
  // No wind roll yet (less than five seconds of game time), so no gust.
  EXPECT_EQ(landscape.GetWindFast().z, 2.0f);
  EXPECT_EQ(landscape.GetWindSlow().x, 1.0f);
  landscape.SetRain(0.5f, 0.0f);
  landscape.SimulateWeather(0.1f);
  EXPECT_EQ(landscape.GetRainDensity(), 0.0f); // overcast 0.5 lets no rain fall
  EXPECT_EQ(landscape.GetRain(), landscape.GetRainDensity());
  EXPECT_EQ(landscape.WaveHeight(), 0.0f);
  EXPECT_FLOAT_EQ(landscape.GetCloudAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(landscape.GetCloudDiffuse(), 1.0f);

  // A new weather starts over; the reset clears the wind.
  Weather *old = landscape.GetWeather();
  landscape.ResetWeather();
  EXPECT_FALSE(old->windManual);
  landscape.CreateWeather();
  EXPECT_NE(landscape.GetWeather(), old);
  EXPECT_EQ(landscape.GetWeather()->overcast, -1.0f);

  SetOperCacheMaintainHook(previousHook);
  SetMainLight(previousLight);
  GScene = previousScene;
}

TEST_F(WeatherTest, TheChosenSkyGoesToTheSkyMaterialsAndTheScene) {
  Landscape landscape(GEngine, nullptr);
  SceneManager scene;
  SceneManager *previousScene = GScene;
  GScene = &scene;
  landscape.skyMaterial = new TexMaterial();
  landscape.horizonMaterial = new TexMaterial();
  OvercastEntry *entries = landscape.GetWeather()->tables.overcastEntries.Data();
  ASSERT_EQ(landscape.GetWeather()->tables.overcastEntries.Size(), 2);
  Ref<Texture> clear = new Texture(), cloudy = new Texture(), low = new Texture();
  entries[0].sky = clear;
  entries[1].sky = cloudy;
  entries[0].horizon = low;
  entries[0].skyColorA = Color(0, 0, 0, 1);
  entries[1].skyColorA = Color(1, 1, 1, 1);
  entries[0].skyColorB = Color(1, 0, 0, 1);
  entries[1].skyColorB = Color(0, 0, 1, 1);
  landscape.SetOvercast(0.25f, false);
  EXPECT_EQ(landscape.skyMaterial->stages[0].texture.GetRef(), clear.GetRef());
  EXPECT_EQ(landscape.skyMaterial->stages[1].texture.GetRef(), cloudy.GetRef());
  EXPECT_EQ(landscape.horizonMaterial->stages[0].texture.GetRef(), low.GetRef());
  EXPECT_EQ(landscape.horizonMaterial->stages[1].texture.GetRef(), nullptr);
  EXPECT_FLOAT_EQ(scene.SkyColor().r, 0.25f);
  EXPECT_FLOAT_EQ(scene.SkyTopColor().r, 0.75f);
  EXPECT_FLOAT_EQ(scene.SkyTopColor().b, 0.25f);
  // Beyond the last level both stages show it.
  landscape.SetOvercast(1.0f, false);
  EXPECT_EQ(landscape.skyMaterial->stages[0].texture.GetRef(), cloudy.GetRef());
  EXPECT_EQ(landscape.skyMaterial->stages[1].texture.GetRef(), cloudy.GetRef());
  landscape.skyMaterial = nullptr;
  landscape.horizonMaterial = nullptr;
  GScene = previousScene;
}

TEST_F(WeatherTest, TheLandscapeLoadsAWorldsWeatherAndLooksUpItsLightingAtTheSkysOvercast) {
  SetWorlds(WorldClass(
      "W", {"class Weather"},
      WeatherText(Level("A", 0, "bright = 1; speed = 1;") + Level("B", 1, "bright = 1; speed = 5;"),
                  "class Dark { overcast = 0; r[] = {0, {0.2, 0.2, 0.2}, {0.1,"
                  " 0.1, 0.1}, {0.2, 0.2, 0.2}, {0.1, 0.1, 0.1}, {1, 1, 1},"
                  " {1, 1, 1}, 0.25}; }; class Bright { overcast = 1; r[] ="
                  " {0, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, {0.5, 0.5, 0.5},"
                  " {1, 1, 1}, {1, 1, 1}, 0.75}; };")));
  Landscape landscape(GEngine, nullptr);
  _log.Clear();
  landscape.LoadWeather(*World("W"));
  EXPECT_TRUE(Reports().empty());
  Weather &weather = *landscape.GetWeather();
  ASSERT_EQ(weather.tables.lightingTables.Size(), 2);
  // The levels' "lightingOvercast" is 0 (the test level's key), so every overcast reads the
  // dark table; then the bright level's key moves to 1.
  landscape.SetOvercast(1.0f, false);
  EXPECT_FLOAT_EQ(landscape.GetCloudAlpha(), 0.5f);
  Color a, b, e;
  EXPECT_FLOAT_EQ(landscape.GetLighting(a, b, e, 0.5f, 0), 0.25f);
  EXPECT_FLOAT_EQ(a.r, 0.1f);
  weather.tables.overcastEntries[1].lightingOvercast = 1;
  EXPECT_FLOAT_EQ(landscape.GetLighting(a, b, e, 0.5f, 0), 0.75f);
  landscape.SetOvercast(0.5f, false);
  EXPECT_FLOAT_EQ(landscape.GetLighting(a, b, e, 0.5f, 0), 0.5f);
  EXPECT_FLOAT_EQ(a.r, 0.3f);

  // Temperatures from the weather's curves and factors.
  float air = 0, black = 0, white = 0;
  landscape.GetTemperature(air, black, white, 0);
  TemperatureCurves curves{
      &weather.temperatureDayMax,          &weather.temperatureDayMin,
      &weather.temperatureNightMax,        &weather.temperatureNightMin,
      weather.overcastTemperatureFactor,   weather.blackSurfaceTemperatureDelta,
      weather.whiteSurfaceTemperatureDelta};
  float air2 = 0, black2 = 0, white2 = 0;
  ComputeTemperatures(air2, black2, white2, curves, 0.5f, 0);
  EXPECT_EQ(air, air2);
  EXPECT_EQ(black, black2);
  EXPECT_EQ(white, white2);
}

// ---- Visibility ------------------------------------------------------------------------------

TEST(WeatherVisibilityTest, FollowsViewDistanceNightRainAndFog) {
  struct Case {
    float view, light, rain, fog, expected;
  } cases[] = {
      {1600, 1, 0, 0, 1600}, {1600, 0.2f, 0, 0, 1280}, {1600, 0, 0, 0, 1200},
      {1600, 1, 1, 0, 350},  {1600, 1, 0.5f, 0, 975},  {3000000, 1, 0, 0, 1000000},
      {0, 1, 0, 0, 0.1f},    {1600, 1, 0, 1, 45},      {500, 1, 0, 1, 25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.view << " " << c.light << " " << c.rain << " " << c.fog);
    EXPECT_NEAR(WeatherVisibility(c.view, c.light, c.rain, c.fog), c.expected, c.expected * 1e-5f);
  }
  for (float fog = 0; fog <= 1.0f; fog += 0.05f) {
    const float g = WeatherVisibility(1600, 1, 0, fog);
    EXPECT_GE(g, 0.1f);
    EXPECT_LE(g, 1600.0f);
  }
  EXPECT_LE(WeatherVisibility(20000, 1, 0, 1), 45.001f);
}

// ---- Lightning -------------------------------------------------------------------------------

struct Strike {
  const ThunderboltConfig *config;
  SoundPars sound;
  Vector3 position;
};
std::vector<Strike> Strikes;
void RecordStrike(const ThunderboltConfig &config, const SoundPars &sound,
                  const Vector3 &position) {
  Strikes.push_back({&config, sound, position});
}

class LightningTest : public WeatherStepTest {
protected:
  void SetUp() override {
    WeatherStepTest::SetUp();
    Strikes.clear();
    _previousHook = SetThunderboltHook(RecordStrike);
    weather->nextThunderbolt = 99999;
    for (ThunderboltConfig *config : {&weather->thunderboltNorm, &weather->thunderboltHeavy}) {
      config->soundFar.name = RefString("far");
      config->soundNear.name = RefString("near");
    }
  }
  void TearDown() override { SetThunderboltHook(_previousHook); }
  ThunderboltHook _previousHook = nullptr;
};

TEST_F(LightningTest, NoStrikeBelowNineTenthsAndHalfTheBoltsAreHeavyAt095) {
  weather->SetOvercast(nullptr, 0.89f, false);
  for (int32_t i = 0; i < 10000; ++i) {
    _world.AdvanceGameTime(100);
    weather->Simulate(0.1f, nullptr);
  }
  EXPECT_TRUE(Strikes.empty());

  weather->SetOvercast(nullptr, 0.95f, false);
  int32_t heavy = 0;
  for (int32_t i = 0; i < 2000; ++i) {
    weather->StrikeLightning(
        50, [](const void *, float, float) { return 0.0f; }, nullptr);
    heavy += Strikes.back().config == &weather->thunderboltHeavy ? 1 : 0;
  }
  ASSERT_EQ(Strikes.size(), 2000u);
  EXPECT_GE(heavy, 900);
  EXPECT_LE(heavy, 1100);
}

TEST_F(LightningTest, TheHighestOfTenPointsWinsAndNearPointsArePushedOut) {
  SceneManager scene;
  SceneManager *previous = GScene;
  GScene = &scene;
  scene.GetCamera().SetPosition(Vector3(1000, 0, 2000));
  weather->SetOvercast(nullptr, 1.0f, false);
  // Heights rise to the north-east; the oracle repeats the draws.
  auto ramp = [](const void *, float x, float z) { return (x + z) * 0.01f - 25.0f; };
  for (int32_t round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const int32_t seed = GRandGen.GetSeed();
    weather->StrikeLightning(50, ramp, nullptr);
    RandomGenerator oracle(0, seed);
    oracle.RandomValue();
    Vector3 best(0, 0, 0);
    for (int32_t i = 0; i < 10; ++i) {
      const float x = (oracle.RandomValue() - 0.5f) * 3000.0f + 1000.0f;
      const float z = (oracle.RandomValue() - 0.5f) * 3000.0f + 2000.0f;
      const float h = ramp(nullptr, x, z);
      if (h > best.y)
        best = Vector3(x, h, z);
    }
    const Vector3 camera(1000, 0, 2000);
    float d2 = (best - camera).SquareSize();
    if (d2 < 90000.0f) {
      const Vector3 u = (best - camera) * (1.0f / std::sqrt(d2));
      best = Vector3(camera.x + u.x * 300, 0, camera.z + u.z * 300);
      best.y = ramp(nullptr, best.x, best.z);
      d2 = (best - camera).SquareSize();
    }
    const Strike &strike = Strikes.back();
    EXPECT_EQ(strike.position.x, best.x);
    EXPECT_EQ(strike.position.y, best.y);
    EXPECT_EQ(strike.position.z, best.z);
    EXPECT_STREQ(strike.sound.name.Data(), d2 > 1000000.0f ? "far" : "near");
  }

  // All heights at or below 0: the world origin, which is far from this camera.
  weather->StrikeLightning(
      50, [](const void *, float, float) { return -1.0f; }, nullptr);
  EXPECT_EQ(Strikes.back().position.x, 0.0f);
  EXPECT_EQ(Strikes.back().position.z, 0.0f);
  EXPECT_STREQ(Strikes.back().sound.name.Data(), "far");

  // A point on the camera's level 100 m away moves to 300 m; exactly 1 km is near.
  scene.GetCamera().SetPosition(Vector3(0, 0, 100));
  weather->StrikeLightning(
      50, [](const void *, float, float) { return -1.0f; }, nullptr);
  EXPECT_FLOAT_EQ(Strikes.back().position.z, 100.0f - 300.0f);
  EXPECT_EQ(Strikes.back().position.y, -1.0f);
  scene.GetCamera().SetPosition(Vector3(0, 0, 1000));
  weather->StrikeLightning(
      50, [](const void *, float, float) { return -1.0f; }, nullptr);
  EXPECT_STREQ(Strikes.back().sound.name.Data(), "near");
  GScene = previous;
}

TEST_F(LightningTest, TheNextStrikeTimeDoesNotDependOnTheHook) {
  weather->SetOvercast(nullptr, 0.95f, false);
  weather->Simulate(0.1f, nullptr);
  ASSERT_EQ(Strikes.size(), 1u);
  const int32_t withHook = weather->nextThunderbolt;
  const int32_t seedAfter = GRandGen.GetSeed();

  GRandGen.SetSeed(0, 12345);
  Ref<Weather> other = new Weather();
  other->windLastChange = 100000;
  other->nextThunderbolt = 99999;
  other->SetOvercast(nullptr, 0.95f, false);
  SetThunderboltHook(nullptr);
  other->Simulate(0.1f, nullptr);
  EXPECT_EQ(other->nextThunderbolt, withHook);
  EXPECT_EQ(GRandGen.GetSeed(), seedAfter);
  EXPECT_GE(withHook, 100000);
}

} // namespace
