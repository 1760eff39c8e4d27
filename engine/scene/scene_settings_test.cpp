// The scene's quality settings: presets and their estimate, the profile's overrides and their
// saving, the fog of the view distance and its tables, and the detail tests.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "config/config_statics.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/scene/fog_table.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "settings/user_profile.h"

namespace {

// A World that keeps the view globals as the World stand-in does.
struct ViewWorld final : ISceneWorld {
  float GetLatitude() const override { return DefaultLatitude; }
  Vector3 GetCameraPosition() const override { return Vector3(); }
  float GetViewDistance() const override { return current; }
  Object *GetCameraVehicle() const override { return nullptr; }
  float CameraVehicleIntersect(const Vector3 &, const Vector3 &, float limit) const override {
    return limit;
  }
  bool IsCameraVehicleTestOn() const override { return true; }
  float GetBaseViewDistance() const override { return base; }
  void SetCurrentViewDistance(float distance) override { current = distance; }
  void ApplyViewDistance() override { RefreshViewGlobals(); }
  void RefreshViewGlobals() override {
    ++refreshes;
    if (GScene != nullptr)
      base = GScene->GetViewDistance();
    if (GScene != nullptr)
      GScene->UpdateFog();
  }
  float base = DefaultViewDistance;
  float current = DefaultViewDistance;
  int refreshes = 0;
};

// An engine that records the shadow detail it is given.
class ShadowEngine final : public EngineDummy {
public:
  void SetShadowDetail(int detail) override { shadowDetail = detail; }
  int GetDeviceLevel() override { return level; }
  int shadowDetail = -1;
  int level = 512;
};

class SceneSettingsTest : public ::testing::Test {
protected:
  SceneSettingsTest() {
    InitConfigStatics();
    InitGlobalConfig();
    // The profile is saved through the file server.
    if (GFileServer == nullptr) {
      InitFileServer();
      _server = true;
    }
    ParamClass *defaults = GlobalConfig().AddClass("CfgDefaultSettings");
    defaults->Add("defaultVisibility", 900.0f);
    defaults->Add("defaultTerrainGrid", 12.5f);
    _oldEngine = GEngine;
    GEngine = &engine;
    _oldWorld = SetSceneWorld(nullptr);
  }
  ~SceneSettingsTest() override {
    SetSceneWorld(_oldWorld);
    GEngine = _oldEngine;
    SetParseUserProfileFunction(nullptr);
    if (_server)
      ExitFileServer();
    ExitGlobalConfig();
  }

  ShadowEngine engine;

private:
  Engine *_oldEngine;
  ISceneWorld *_oldWorld;
  bool _server = false;
};

struct PresetCase {
  int32_t level;
  float view;
  float grid;
  int32_t shading;
  int32_t shadow;
  float complexity;
  int32_t estimate;
};

TEST_F(SceneSettingsTest, PresetsAndTheirEstimate) {
  const PresetCase cases[] = {
      {-1, 562.5f, 25.0f, 0, 0, 150000, 0},         {0, 562.5f, 25.0f, 0, 0, 150000, 0},
      {256, 675.0f, 12.5f, 3, 3, 200000, 256},      {512, 900.0f, 12.5f, 7, 3, 300000, 512},
      {768, 1350.0f, 12.5f, 10, 3, 300000, 768},    {1024, 2025.0f, 12.5f, 100, 3, 500000, 1280},
      {1280, 2025.0f, 12.5f, 100, 3, 500000, 1280},
  };
  SceneManager scene;
  scene.ReadQualitySettings(nullptr, nullptr);
  for (const PresetCase &c : cases) {
    SCOPED_TRACE(c.level);
    scene.ApplyPreset(c.level);
    EXPECT_FLOAT_EQ(scene.GetViewDistance(), c.view);
    EXPECT_FLOAT_EQ(scene.GetTerrainGrid(), c.grid);
    EXPECT_EQ(scene.GetShadingQuality(), c.shading);
    EXPECT_EQ(scene.GetShadowQuality(), c.shadow);
    EXPECT_FLOAT_EQ(scene.GetSceneComplexity(), c.complexity);
    EXPECT_EQ(scene.EstimatePresetLevel(), c.estimate);
  }
  // The device level of the server's engine.
  engine.level = 512;
  SceneManager server;
  server.ReadQualitySettings(nullptr, nullptr);
  EXPECT_FLOAT_EQ(server.GetViewDistance(), 900.0f);
  EXPECT_EQ(server.GetShadingQuality(), 7);
  EXPECT_EQ(engine.shadowDetail, 1);
}

void (*BuildProfile)(ParamFile &profile) = nullptr;
std::string ProfilePath;
bool FakeProfile(ParamFile &profile, IEvaluatorVariables *) {
  if (BuildProfile == nullptr)
    return false;
  profile.SetName(ProfilePath.c_str());
  BuildProfile(profile);
  return true;
}

TEST_F(SceneSettingsTest, ProfileOverridesAndSaving) {
  ProfilePath = ::testing::TempDir() + "scene_settings_profile.cfg";
  {
    ParamFile profile;
    profile.Add("viewDistance", 1200.0f);
    profile.Add("terrainGrid", 200.0f);
    profile.Add("shadowQuality", 5);
    SceneManager scene;
    scene.ReadQualitySettings(&profile, nullptr);
    EXPECT_FLOAT_EQ(scene.GetViewDistance(), 1200.0f);
    EXPECT_FLOAT_EQ(scene.GetTerrainGrid(), 100.0f);
    // Missing keys keep the preset.
    EXPECT_FLOAT_EQ(scene.GetSceneComplexity(), 300000.0f);
    EXPECT_EQ(scene.GetShadingQuality(), 7);
    EXPECT_EQ(scene.GetShadowQuality(), 5);
    EXPECT_EQ(engine.shadowDetail, 3);

    ParamClass saved("saved");
    scene.SaveQualitySettings(saved);
    const char *order[] = {"sceneComplexity", "shadingQuality", "shadowQuality", "viewDistance",
                           "terrainGrid"};
    ASSERT_EQ(saved.GetEntryCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_STREQ(saved.GetEntry(i)->GetName().Data(), order[i]);

    // A profile that does not parse is left alone.
    BuildProfile = nullptr;
    SetParseUserProfileFunction(FakeProfile);
  }
  std::FILE *absent = std::fopen(ProfilePath.c_str(), "rb");
  EXPECT_EQ(absent, nullptr);
  if (absent != nullptr)
    std::fclose(absent);
  {
    SceneManager scene;
    scene.ReadQualitySettings(nullptr, nullptr);
    scene.SetViewDistance(1500.0f);
    BuildProfile = [](ParamFile &profile) { profile.Add("other", 1); };
  }
  BuildProfile = nullptr;
  std::FILE *file = std::fopen(ProfilePath.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char text[512] = {};
  const size_t size = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  std::remove(ProfilePath.c_str());
  const std::string content(text, size);
  const size_t other = content.find("other");
  const size_t complexity = content.find("sceneComplexity");
  const size_t view = content.find("viewDistance=1500");
  const size_t grid = content.find("terrainGrid");
  EXPECT_NE(other, std::string::npos);
  EXPECT_LT(other, complexity);
  EXPECT_LT(complexity, view);
  EXPECT_LT(view, grid);
  EXPECT_NE(grid, std::string::npos);
}

TEST_F(SceneSettingsTest, FogFollowsTheFogDistance) {
  ViewWorld world;
  SetSceneWorld(&world);
  SceneManager scene;
  GScene = &scene;
  scene.SetViewDistance(1600.0f);
  EXPECT_FLOAT_EQ(world.base, 1600.0f);
  const int refreshes = world.refreshes;
  scene.SetFogDistance(500.0f, 902.0f);
  EXPECT_EQ(world.refreshes, refreshes);
  EXPECT_FLOAT_EQ(scene.GetFogDistance(), 900.0f);
  EXPECT_FLOAT_EQ(scene.GetWantedFogDistance(), 500.0f);
  scene.SetFogDistance(100.0f, 100.0f);
  EXPECT_EQ(world.refreshes, refreshes + 1);
  EXPECT_FLOAT_EQ(scene.GetCurrentViewDistance(), 120.0f);
  EXPECT_FLOAT_EQ(world.current, 120.0f);
  EXPECT_FLOAT_EQ(scene.GetFogEnd(), 100.0f);
  EXPECT_FLOAT_EQ(scene.GetFogStart(), 50.0f);
  EXPECT_EQ(scene.GetFogTable(1).Lookup(1e9f), 255);
  GScene = nullptr;
  SetSceneWorld(nullptr);
}

TEST(FogTest, ParametersForDistances) {
  struct Case {
    float distance, coefficient, start;
  };
  const Case cases[] = {
      {200, -3.218876f / 200, 100},  {250, (2.418876f * 0.5f - 3.218876f) / (200 + 4900), 125},
      {300, -0.00008f, 150},         {6000, -0.00008f, (4000 * 0.000125f * 0.4f + 0.5f) * 6000},
      {12000, -0.8f / 12000, 10800},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    const FogParameters fog = ComputeFogParameters(c.distance);
    EXPECT_FLOAT_EQ(fog.coefficient, c.coefficient);
    EXPECT_FLOAT_EQ(fog.start, c.start);
    EXPECT_FLOAT_EQ(fog.end, c.distance);
  }
  EngineProperties properties;
  EXPECT_FLOAT_EQ(properties.GetFogCoefficients(200).a, -3.218876f / 200);
}

TEST(FogTest, TableEntriesAndLookup) {
  FogTable fresh;
  EXPECT_FLOAT_EQ(fresh.Start2(), 0);
  EXPECT_FLOAT_EQ(fresh.End2(), 1);
  EXPECT_FLOAT_EQ(fresh.InvEnd2(), 255);
  FogTable table;
  // A curve that never reaches full fog still ends in 255.
  table.Build(1000, 1000, 0.0f);
  EXPECT_EQ(table.Entry(0), 0);
  EXPECT_EQ(table.Entry(254), 0);
  EXPECT_EQ(table.Entry(255), 255);
  table.Build(500, 1000, -0.00008f);
  EXPECT_FLOAT_EQ(table.End2(), 1e6f);
  EXPECT_FLOAT_EQ(table.Start2(), 250000);
  const float d = std::sqrt(100.0f / 255.0f * 1e6f);
  const int expected = int(std::lround(FogCurve(d, 500, 1000, -0.00008f) * 255));
  EXPECT_EQ(table.Entry(100), expected);
  EXPECT_EQ(table.Lookup(100.0f / 255.0f * 1e6f + 1), expected);
  EXPECT_EQ(table.Lookup(-5), table.Entry(0));
  EXPECT_EQ(table.Lookup(2e6f), 255);
  EXPECT_EQ(table.Lookup(NAN), 255);
  for (int i = 1; i < 256; ++i)
    EXPECT_GE(table.Entry(i), table.Entry(i - 1));
}

TEST_F(SceneSettingsTest, ComplexityFactorsAndDetailTests) {
  SceneManager scene;
  scene.SetSceneComplexity(1e6f);
  EXPECT_FLOAT_EQ(scene.ComplexityNear(), 1.0f);
  EXPECT_NEAR(scene.ComplexityMiddle(), 1.105f, 0.001f);
  EXPECT_NEAR(scene.ComplexityFar(), 2.33f, 0.005f);
  scene.SetSceneComplexity(4e6f);
  EXPECT_FLOAT_EQ(scene.ComplexityNear(), 1.0f);
  EXPECT_FLOAT_EQ(scene.ComplexityMiddle(), 1.0f);
  EXPECT_FLOAT_EQ(scene.ComplexityFar(), 1.0f);
  scene.SetSceneComplexity(100000.0f);
  EXPECT_FLOAT_EQ(scene.ComplexityNear(), 2.0f);

  // Near factor 2 up to 20 m: 400 * 4 * 0.9025 = 1444 against k * size.
  const float k =
      scene.GetCamera().InvFovLeft() * scene.GetCamera().InvFovTop() * scene.PixelCount();
  EXPECT_TRUE(scene.IsDetailVisible(400, 1444.0f / k));
  EXPECT_FALSE(scene.IsDetailVisible(400, 1443.0f / k));

  scene.SetViewDistance(1000.0f);
  EXPECT_EQ(scene.ViewCellCount(), 400);
  scene.SetViewDistance(1025.0f);
  EXPECT_EQ(scene.ViewCellCount(), 420);
  scene.SetLodFactor(0.2f);
  EXPECT_FLOAT_EQ(scene.LodDistanceScale(), 0.05f);
  scene.SetViewDistance(900.0f);
  EXPECT_FLOAT_EQ(scene.SuggestTerrainGrid(), 3.125f);
  scene.SetViewDistance(1e6f);
  EXPECT_FLOAT_EQ(scene.SuggestTerrainGrid(), 30.0f);
}

} // namespace
