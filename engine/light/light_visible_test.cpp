#include "engine/light/light_visible.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape_bank.h"
#include "files/streams/input_stream.h"
#include "settings/mod_files.h"

namespace {

// Records what the scene is handed.
struct RecordingScene final : ISceneLightDrawing {
  void DrawReflectorFlare(LODShapeWithShadow *, const Vector3 &, const Vector3 &, const Color &,
                          const Vector3 &) override {}
  void DrawFlare(LODShapeWithShadow *shape, const Color &color, const Vector3 &position,
                 float size) override {
    flares.push_back({shape, color, position, size});
  }
  void AddDrawObject(Object *object) override { objects.push_back(object); }
  struct Flare {
    LODShapeWithShadow *shape;
    Color color;
    Vector3 position;
    float size;
  };
  std::vector<Flare> flares;
  std::vector<Object *> objects;
};

// Installs the scene and a night-time main light for a test.
class VisibleLightTest : public configtest::ConfigTest {
protected:
  VisibleLightTest() {
    InstallParamClassDbHook();
    SetSceneLightDrawing(&scene);
    SetMainLight(&sun);
    Night();
  }
  ~VisibleLightTest() override {
    SetMainLight(nullptr);
    SetSceneLightDrawing(nullptr);
  }
  void Night() { sun.SetSunMoonDirections(Vector3(0, 1, 0), Vector3(0, -1, 0)); }
  void Noon() { sun.SetSunMoonDirections(Vector3(0, -1, 0), Vector3(0, 1, 0)); }

  RecordingScene scene;
  SunMoonLight sun;
};

TEST_F(VisibleLightTest, GlowIntensityFallsWithTheSquaredCameraDistance) {
  const struct {
    float size;
    Vector3 position;
    float intensity;
  } cases[] = {{1, {0, 0, 20}, 0.1f}, {2, {0, 10, 0}, 0.8f}, {0.5f, {3, 0, 4}, 0.8f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.intensity);
    scene.objects.clear();
    Ref<LightPointVisible> light =
        new LightPointVisible(nullptr, Color(1, 0.5f, 0.25f, 1), WhiteColor, true, c.size);
    light->SetPosition(c.position);
    light->DrawVisual(false);
    ASSERT_EQ(scene.objects.size(), 1u);
    EXPECT_EQ(scene.objects[0], light->GetGlow());
    EXPECT_NEAR(light->GetGlow()->GetIntensity(), c.intensity, 1e-6f);
    EXPECT_EQ(light->GetGlow()->GetTransform().Position(), c.position);
    EXPECT_FLOAT_EQ(light->GetGlow()->GetColor().g, 0.5f);
    EXPECT_TRUE(scene.flares.empty());
  }
  // A camera inside the light gives a finite intensity.
  Ref<LightPointVisible> inside = new LightPointVisible(true);
  inside->DrawVisual(false);
  EXPECT_TRUE(std::isfinite(inside->GetGlow()->GetIntensity()));
}

TEST_F(VisibleLightTest, NothingInDaylightOrWhenSkipped) {
  Ref<LightPointVisible> glow = new LightPointVisible(true);
  Ref<LightPointVisible> flare = new LightPointVisible(false);
  glow->SetPosition({0, 0, 5});
  glow->DrawVisual(true);
  flare->DrawVisual(true);
  Noon();
  ASSERT_LT(sun.GetLightsFactor(), 0.01f);
  glow->DrawVisual(false);
  flare->DrawVisual(false);
  EXPECT_TRUE(scene.objects.empty());
  EXPECT_TRUE(scene.flares.empty());
  Night();
  flare->DrawVisual(false);
  ASSERT_EQ(scene.flares.size(), 1u);
  EXPECT_FLOAT_EQ(scene.flares[0].size, 1);
  EXPECT_EQ(scene.flares[0].shape, nullptr);
}

// Records the shape requests.
class RecordingShapeBank final : public ShapeBank {
public:
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    calls.push_back(std::string(name) + "/" + std::to_string(flags));
    return model.GetRef();
  }
  Ref<LODShapeWithShadow> model;
  std::vector<std::string> calls;
};

TEST_F(VisibleLightTest, LoadReadsTheFlareShapeAndSize) {
  RecordingShapeBank bank;
  ShapeBank *previous = SetShapeBank(&bank);
  bank.model = ModelBuilder().Level(1).Point({0, 0, 0}).Build();
  ParamFile file;
  const std::string text = "class L { color[]={1,0,0}; ambient[]={0,0,0}; brightness=0.5;"
                           " shape=\"\\Data\\Flare\"; size=3; };";
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
  {
    Ref<LightPointVisible> light = new LightPointVisible(false);
    light->Load(*(file >> "L"));
    ASSERT_EQ(bank.calls.size(), 1u);
    EXPECT_EQ(bank.calls[0], std::string(GetShapeName("\\Data\\Flare").Data()) + "/0");
    EXPECT_EQ(light->GetFlareShape(), bank.model.GetRef());
    EXPECT_FLOAT_EQ(light->GetSize(), 3);
    EXPECT_FLOAT_EQ(light->GetBrightness(), 0.5f);
    EXPECT_EQ(bank.model->RefCounter(), 2);
    light->DrawVisual(false);
    ASSERT_EQ(scene.flares.size(), 1u);
    EXPECT_EQ(scene.flares[0].shape, bank.model.GetRef());
    EXPECT_FLOAT_EQ(scene.flares[0].color.r, 1);
  }
  EXPECT_EQ(bank.model->RefCounter(), 1);
  bank.model.Release();
  SetShapeBank(previous);
}

// Records the glows the landscape is asked to draw.
class GlowLandscape final : public ISceneLandscape {
public:
  Color SkyColor(float) const override { return Color(); }
  float IntersectWithGround(const Vector3 &, const Vector3 &, float limit) const override {
    return limit;
  }
  void ObjectCollisionLine(CollisionBuffer &, const Object *, const Vector3 &,
                           const Vector3 &) const override {}
  void DrawGlow(const Vector3 &position, float intensity, const Color &color) override {
    glows.push_back({position, intensity, color});
  }
  struct Glow {
    Vector3 position;
    float intensity;
    Color color;
  };
  std::vector<Glow> glows;
};

TEST_F(VisibleLightTest, PointLightHandsItsGlowToTheLandscape) {
  Ref<GlowLandscape> landscape = new GlowLandscape();
  ISceneLandscape *previous = SetSceneLandscape(landscape);
  Ref<PointLight> glow = new PointLight(nullptr, ObjectIds{});
  EXPECT_FLOAT_EQ(glow->GetIntensity(), 100);
  EXPECT_FLOAT_EQ(glow->GetColor().r, 1);
  EXPECT_FLOAT_EQ(glow->GetBoundingRadius(), 1000);
  EXPECT_FALSE(glow->HasInstancingShape());
  EXPECT_FALSE(glow->CanShadowBeInstanced(0));
  glow->SetPosition({1, 2, 3});
  glow->SetIntensity(0.5f);
  glow->Draw(0, nullptr);
  ASSERT_EQ(landscape->glows.size(), 1u);
  EXPECT_EQ(landscape->glows[0].position, Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(landscape->glows[0].intensity, 0.5f);
  SetSceneLandscape(previous);
}

} // namespace
