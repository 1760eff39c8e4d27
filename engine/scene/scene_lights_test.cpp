// The scene's light registers, light grid and lists, the main light's colours every step with
// the water cases, the main light's contrast, the object rays, the glow and flares of a light and
// the light objects' emissive colour.
#include "engine/scene/scene_lights.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/param_bin_test_util.h"
#include "engine/core_data.h"
#include "engine/engine_dummy.h"
#include "engine/light/light.h"
#include "engine/light/sun_moon_light.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/scene/object_light.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

// The dummy engine that records the sprites, visibility queries and batch flushes it is given.
class RecordingEngine final : public EngineDummy {
public:
  struct Sprite {
    Texture *texture;
    TexMaterial *material;
    float x, y, z, sizeX, sizeY;
    PackedColor color;
    uint32_t flags;
  };
  void DrawSprite(const MipInfo &mip, TexMaterial *material, float x, float y, float z, float sizeX,
                  float sizeY, PackedColor color, uint32_t flags) override {
    sprites.push_back({mip.texture, material, x, y, z, sizeX, sizeY, color, flags});
  }
  void VisibleRectangle(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight) override {
    queries.push_back({x, y, halfWidth, halfHeight});
  }
  void FlushFrameState() override { ++flushes; }

  std::vector<Sprite> sprites;
  std::vector<std::vector<int32_t>> queries;
  int32_t flushes = 0;
};

// A flat landscape whose water surface, sky and lighting answers the test chooses; it records
// what the lighting asked.
class WaterLandscape final : public ISceneLandscape {
public:
  Color SkyColor(float elevation) const override { return (void)elevation, BlackColor; }
  float IntersectWithGround(const Vector3 &, const Vector3 &, float limit) const override {
    return limit;
  }
  void ObjectCollisionLine(CollisionBuffer &, const Object *, const Vector3 &,
                           const Vector3 &) const override {}
  float GetSkyBrightness() const override { return 0.8f; }
  float SunlightFactor(const Vector3 &, const Vector3 &) const override { return 0.5f; }
  float GetLighting(Color &ambient, Color &diffuse, Color &sky, float key, float h) const override {
    askedKey = key;
    askedValue = h;
    ambient = Color(0.1f, 0.2f, 0.3f, 1);
    diffuse = Color(0.9f, 0.8f, 0.7f, 1);
    sky = WhiteColor;
    return 0.75f;
  }
  void GetSkyColors(Color &first, Color &second, float key) const override {
    (void)key;
    first = tint;
    second = WhiteColor;
  }
  float WaterSurfaceHeight(float x, float z) const override { return (void)x, (void)z, water; }

  float water = 0;
  Color tint = WhiteColor;
  mutable float askedKey = -99;
  mutable float askedValue = -99;
};

class SceneLightsTest : public ::testing::Test {
protected:
  void SetUp() override {
    _previous = GEngine;
    GEngine = &_engine;
    _scene.GetCamera().SetPerspective(1, 100, 1, 0.75f);
    _previousMain = ::SetMainLight(&_main);
  }
  void TearDown() override {
    ::SetMainLight(_previousMain);
    GEngine = _previous;
  }

  static Ref<Light> NewLight() { return Ref<Light>(new LightPoint(WhiteColor, WhiteColor)); }

  RecordingEngine _engine;
  Engine *_previous = nullptr;
  // The program's main light, which the scene lights.
  SunMoonLight _main;
  SunMoonLight *_previousMain = nullptr;
  SceneManager _scene;
};

TEST_F(SceneLightsTest, ADeadLightsSlotIsReusedAndTheListDoesNotGrow) {
  Ref<Light> first = NewLight();
  Ref<Light> kept = NewLight();
  _scene.AddLight(first);
  _scene.AddLight(kept);
  _scene.AddAggregatedLight(first);
  ASSERT_EQ(_scene.Lights().Size(), 2);
  first.Release();
  EXPECT_TRUE(_scene.Lights()[0].IsNull());
  EXPECT_TRUE(_scene.AggregatedLights()[0].IsNull());

  Ref<Light> second = NewLight();
  _scene.AddLight(second);
  _scene.AddAggregatedLight(second);
  ASSERT_EQ(_scene.Lights().Size(), 2);
  EXPECT_EQ(_scene.Lights()[0].GetLink(), second.GetRef());
  EXPECT_EQ(_scene.Lights()[1].GetLink(), kept.GetRef());
  ASSERT_EQ(_scene.AggregatedLights().Size(), 1);
  EXPECT_EQ(_scene.AggregatedLights()[0].GetLink(), second.GetRef());

  // Clearing unhooks every link: the lights have none left.
  _scene.ClearLights();
  EXPECT_EQ(_scene.Lights().Size(), 0);
  EXPECT_EQ(_scene.AggregatedLights().Size(), 0);
  EXPECT_EQ(second->FirstLink(), nullptr);
  EXPECT_EQ(kept->FirstLink(), nullptr);
}

TEST_F(SceneLightsTest, ActiveArraysAndCellListsHoldTheirLightsUntilReset) {
  Ref<Light> light = NewLight();
  LightList list;
  list.Add(light);
  _scene.SetActiveLights(list);
  _scene.SetActiveAggregatedLights(list);
  _scene.SetLightGridRect(LightGridRect{0, 0, 1, 1});
  _scene.GetCellLights(10, 10).Add(light);
  list.Clear();
  EXPECT_EQ(light->RefCounter(), 4);
  _scene.ResetLightLists();
  EXPECT_EQ(light->RefCounter(), 1);
  EXPECT_EQ(_scene.ActiveLights().Size(), 0);
  EXPECT_EQ(_scene.LightGridCellCount(), 4);
  EXPECT_EQ(_scene.GetCellLights(10, 10).Size(), 0);
}

TEST_F(SceneLightsTest, GridCellsClampIntoTheRectangle) {
  // Without cells every position answers the shared empty list.
  for (const float x : {-1e6f, 0.0f, 12345.0f})
    EXPECT_EQ(&_scene.GetCellLights(x, -x), &_scene.NoLights());

  // Cells -1 .. 1 in x and 0 .. 2 in z: three per row.
  _scene.SetLightGridRect(LightGridRect{-1, 0, 1, 2});
  ASSERT_EQ(_scene.LightGridCellCount(), 9);
  struct Case {
    float x, z;
    int32_t index;
  };
  const Case cases[] = {
      {-50, 0, 0},     {-0.01f, 49.9f, 0}, {0, 0, 1},         {49.99f, 50, 4}, {50, 149, 8},
      {-5000, 120, 6}, {5000, -3000, 2},   {-1e9f, -1e9f, 0}, {1e9f, 1e9f, 8}, {25, 75, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(_scene.LightCellIndex(c.x, c.z), c.index);
  }
  EXPECT_NE(&_scene.GetCellLights(0, 0), &_scene.NoLights());
  EXPECT_EQ(&_scene.GetCellLights(-1e9f, 0), &_scene.GetCellLights(-50, 0));

  // An empty rectangle leaves no cells.
  _scene.SetLightGridRect(LightGridRect{});
  EXPECT_EQ(&_scene.GetCellLights(0, 0), &_scene.NoLights());
}

TEST_F(SceneLightsTest, ListsCompareByCountThenAddresses) {
  Ref<Light> a = NewLight();
  Ref<Light> b = NewLight();
  Light *low = std::less<Light *>()(a.GetRef(), b.GetRef()) ? a.GetRef() : b.GetRef();
  Light *high = low == a.GetRef() ? b.GetRef() : a.GetRef();
  const auto make = [](std::initializer_list<Light *> lights) {
    LightList list;
    for (Light *light : lights)
      list.Add(Ref<Light>(light));
    return list;
  };
  struct Case {
    LightList first, second;
    int32_t compare;
    bool equal;
  };
  const Case cases[] = {
      {make({}), make({}), 0, true},
      {make({low}), make({}), 1, false},
      {make({low}), make({low, high, low}), -2, false},
      {make({high, low}), make({low, high}), 1, false},
      {make({low, low}), make({low, high}), -1, false},
      {make({low, high}), make({low, high}), 0, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LightList::Compare(cases[i].first, cases[i].second), cases[i].compare);
    EXPECT_EQ(LightList::Equals(cases[i].first, cases[i].second), cases[i].equal);
  }

  // Instances compare by their cells' lists: 0 within one cell.
  _scene.SetLightGridRect(LightGridRect{0, 0, 1, 0});
  _scene.GetCellLights(60, 0).Add(a);
  EXPECT_EQ(SceneManager::CompareCellLights(Vector3(1, 0, 1), Vector3(2, 0, 3), _scene), 0);
  EXPECT_EQ(SceneManager::CompareCellLights(Vector3(60, 0, 1), Vector3(2, 0, 3), _scene), 1);
  EXPECT_EQ(SceneManager::CompareCellLights(Vector3(2, 0, 1), Vector3(60, 0, 3), _scene), -1);
  _scene.ResetLightLists();
}

void ExpectColor(const Color &actual, const Color &expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f);
  EXPECT_NEAR(actual.g, expected.g, 1e-5f);
  EXPECT_NEAR(actual.b, expected.b, 1e-5f);
  EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

TEST_F(SceneLightsTest, UpdateLightingTurnsToWaterColoursBelowTheSurface) {
  const Color sky(0.5f, 0.6f, 0.7f, 0.3f);
  const Color top(0.9f, 0.8f, 0.4f, 0.2f);
  _scene.SetSkyColors(sky, top);
  WaterLandscape water;
  water.water = 2.0f;
  const Color w1(0.02f, 0.08f, 0.12f), w2(0.2f, 0.3f, 0.25f);
  const Color w3(0.01f, 0.06f, 0.14f), w4(0.1f, 0.18f, 0.22f);
  const auto mix = [](const Color &a, const Color &b, float t) {
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1);
  };
  struct Case {
    float cameraY;
    Color first, second;
  };
  const Case cases[] = {
      {2.3f, Color(sky.r, sky.g, sky.b), Color(top.r, top.g, top.b)}, // 0.3 m above
      {100.0f, Color(sky.r, sky.g, sky.b), Color(top.r, top.g, top.b)},
      {2.1f, mix(sky, w1, 0.5f), mix(top, w2, 0.5f)}, // 0.1 m above: half way
      {1.9f, w1, w2},                                 // 0.1 m below
      {-3.05f, mix(w1, w3, 0.5f), mix(w2, w4, 0.5f)}, // 5.05 m below
      {-8.0f, w3, w4},                                // 10 m below
      {-500.0f, w3, w4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cameraY);
    _scene.GetCamera().SetPosition(Vector3(10, c.cameraY, 20));
    _scene.UpdateLighting(1.0f, &water);
    ExpectColor(_engine.lightColorA, c.first);
    ExpectColor(_engine.lightColorB, c.second);
  }

  // The main light took the landscape's colours for k x d x factor; the first tint and the
  // engine's colour scale multiply both colours.
  EXPECT_FLOAT_EQ(water.askedValue, 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(water.askedKey, -_main.GetSunDirection().y);
  EXPECT_FLOAT_EQ(_main.GetDayFactor(), 0.75f);
  EXPECT_FLOAT_EQ(_main.GetDiffuse().g, 0.8f);
  water.tint = Color(0.5f, 1, 2, 0);
  _engine.effectiveLightColor = Color(2, 1, 1, 1);
  _scene.GetCamera().SetPosition(Vector3(0, 50, 0));
  _scene.UpdateLighting(0.5f, &water);
  EXPECT_FLOAT_EQ(water.askedValue, 0.8f * 0.5f * 0.5f);
  ExpectColor(_engine.lightColorA, Color(sky.r, sky.g, 2 * sky.b));
  ExpectColor(_engine.lightColorB, Color(top.r, top.g, 2 * top.b));

  // Without a landscape: the sky colours as they are, no water.
  _engine.effectiveLightColor = WhiteColor;
  _scene.GetCamera().SetPosition(Vector3(0, -50, 0));
  _scene.UpdateLighting(1.0f, nullptr);
  ExpectColor(_engine.lightColorA, Color(sky.r, sky.g, sky.b));
}

TEST_F(SceneLightsTest, ContrastFollowsTheDayFactorAndDarkness) {
  SunMoonLight &main = _main;
  // A sun direction 0.4 of the way into the end of sunset: darkness 0.4.
  const float y = 0.4f * main.GetSinEndSunset();
  main.SetSunMoonDirections(Vector3(std::sqrt(1 - y * y), y, 0), Vector3(0, -1, 0));
  ASSERT_NEAR(main.GetNightFactor(), 0.4f, 1e-5f);
  struct Case {
    float dayFactor, contrast;
    bool visible;
  };
  const Case cases[] = {
      {0.5f, 0.0f, false}, {1.0f, 0.6f, true},    {0.0f, 1.0f, true},
      {0.25f, 0.5f, true}, {0.51f, 0.02f, false}, {0.9f, 0.6f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dayFactor);
    main.SetLighting(WhiteColor, WhiteColor, WhiteColor, c.dayFactor);
    EXPECT_NEAR(_scene.MainLightContrast(), c.contrast, 1e-5f);
    EXPECT_EQ(_scene.IsMainLightContrastVisible(), c.visible);
  }

  // The engine's light colour, ambient and shadow factor from the main light.
  main.SetLighting(Color(0.1f, 0.1f, 0.1f, 1), Color(0.5f, 0.4f, 0.3f, 1), WhiteColor, 1.0f);
  _scene.ApplyMainLightToEngine();
  ExpectColor(_engine.colorE, main.GetDiffuse());
  ExpectColor(_engine.colorD, main.GetAmbient());
  EXPECT_NEAR(_engine.factorE, 0.6f, 1e-5f);
}

TEST_F(SceneLightsTest, ObjectRaysKeepOneEntryPerObject) {
  auto *a = reinterpret_cast<Object *>(uintptr_t(0x1000));
  auto *b = reinterpret_cast<Object *>(uintptr_t(0x2000));
  _scene.SetObjectRay(a, false, Vector3(1, 2, 3), Vector3(0, 0, 1));
  EXPECT_EQ(_scene.ObjectRays().Size(), 0);
  _scene.SetObjectRay(a, true, Vector3(), Vector3());
  _scene.SetObjectRay(b, true, Vector3(5, 0, 0), Vector3(1, 0, 0));
  _scene.SetObjectRay(a, true, Vector3(1, 2, 3), Vector3(0, 0, 1));
  ASSERT_EQ(_scene.ObjectRays().Size(), 2);
  EXPECT_EQ(_scene.ObjectRays()[0].object, a);
  EXPECT_FLOAT_EQ(_scene.ObjectRays()[0].position.y, 2);
  EXPECT_FLOAT_EQ(_scene.ObjectRays()[0].direction.z, 1);
  _scene.SetObjectRay(a, false, Vector3(), Vector3());
  ASSERT_EQ(_scene.ObjectRays().Size(), 1);
  EXPECT_EQ(_scene.ObjectRays()[0].object, b);
  _scene.SetObjectRay(a, false, Vector3(), Vector3());
  EXPECT_EQ(_scene.ObjectRays().Size(), 1);
  _scene.ClearObjectRays();
  EXPECT_EQ(_scene.ObjectRays().Size(), 0);
}

// The flare tests with the core textures and materials loaded from a small "CfgCoreData".
class LightFlareTest : public SceneLightsTest {
protected:
  void SetUp() override {
    SceneLightsTest::SetUp();
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitMaterials();
    ASSERT_EQ(configtest::ParseText(GlobalConfig(), "class CfgCoreData { eyeFlare = \"eye\"; "
                                                    "maskTextureFlare = \"flare%d\"; };"),
              0);
    // The other core keys are missing: the configuration's reports go to the recording log.
    LoadCoreData(true);
  }
  void TearDown() override {
    ReleaseCoreData();
    ExitMaterials();
    ExitGlobalConfig();
    SceneLightsTest::TearDown();
  }
  testkit::RecordingLog _log;
};

TEST_F(LightFlareTest, BehindTheCameraOrAtTheEdgeNothingIsDrawn) {
  struct Case {
    Vector3 position;
    float result;
  };
  // The camera at the origin looks along +z; fovLeft 1 and fovTop 0.75.
  const Case cases[] = {
      {Vector3(0, 0, -5), 0.0f},   {Vector3(0, 0, 0.05f), 0.0f}, {Vector3(10, 0, 10), 0.0f},
      {Vector3(-20, 0, 10), 0.0f}, {Vector3(0, 7.5f, 10), 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
    EXPECT_FLOAT_EQ(_scene.DrawLightFlare(WhiteColor, c.position, true, true), c.result);
  }
  EXPECT_TRUE(_engine.sprites.empty());
  EXPECT_TRUE(_engine.queries.empty());
  // A dark light is answered before anything is drawn.
  EXPECT_FLOAT_EQ(_scene.DrawLightFlare(Color(0, 0, 0, 1), Vector3(0, 0, 10), true, true), 0.0f);
  EXPECT_EQ(_engine.flushes, 0);
}

TEST_F(LightFlareTest, AVisibleLightDrawsItsGlowAndFlares) {
  // Centre of the screen: full intensity 0.9.
  EXPECT_NEAR(_scene.DrawLightFlare(WhiteColor, Vector3(0, 0, 10), true, true), 0.9f, 1e-5f);
  ASSERT_EQ(_engine.sprites.size(), 16u);
  EXPECT_EQ(_engine.sprites[0].texture, CoreTextureArray::Get(CoreTextureFlare0));
  EXPECT_EQ(_engine.sprites[15].texture, CoreTextureArray::Get(CoreTextureFlareLast));
  for (const RecordingEngine::Sprite &sprite : _engine.sprites) {
    EXPECT_EQ(sprite.material, CoreMaterialArray::Get(CoreMaterialFlare));
    EXPECT_FLOAT_EQ(sprite.x, 80);
    EXPECT_FLOAT_EQ(sprite.y, 60);
    EXPECT_FLOAT_EQ(sprite.z, 1);
    EXPECT_EQ(sprite.flags, 0x8C908u);
  }
  EXPECT_EQ(_engine.sprites[0].color, PackColor(Color(1, 1, 1, 0.9f)));
  EXPECT_EQ(_engine.sprites[1].color, PackColor(Color(1, 1, 1, 0.45f)));
  // The query covers 0.025 of the half sizes (80 x 1, -60 x 1 / 0.75).
  ASSERT_EQ(_engine.queries.size(), 1u);
  EXPECT_EQ(_engine.queries[0], (std::vector<int32_t>{80, 60, 2, -2}));
  EXPECT_EQ(_engine.flushes, 1);

  // Off centre, halfway into the edge fade on x; flares lie on the line through the centre.
  _engine.sprites.clear();
  const float r = _scene.DrawLightFlare(Color(1, 1, 1, 1), Vector3(8.75f, 0, 10), true, false);
  EXPECT_NEAR(r, 0.9f * 0.5f, 1e-5f);
  ASSERT_EQ(_engine.sprites.size(), 16u);
  const float x = 80 * (1 + 0.875f);
  EXPECT_FLOAT_EQ(_engine.sprites[0].x, x);
  EXPECT_FLOAT_EQ(_engine.sprites[1].x, x + (80 - x) * -0.2f);
  EXPECT_FLOAT_EQ(_engine.sprites[14].x, 80);
  EXPECT_EQ(_engine.sprites[0].material, CoreMaterialArray::Get(CoreMaterialNonTL));
  EXPECT_EQ(_engine.queries.size(), 1u);

  // Without flares only the eye glow is drawn.
  _engine.sprites.clear();
  _scene.DrawLightFlare(WhiteColor, Vector3(0, 0, 10), false, false);
  ASSERT_EQ(_engine.sprites.size(), 1u);
  EXPECT_EQ(_engine.sprites[0].texture, CoreTextureArray::Get(CoreTextureEyeFlare));
}

// A level reference that holds a loaded level and counts its locks.
class HeldRef final : public ShapeRef {
public:
  explicit HeldRef(Shape *level) : _level(level) { SetShape(level); }
  int32_t GetFaceCount() const override { return 0; }
  void Lock() override { ++locks; }
  void Unlock() override { --locks; }
  bool IsLocked() const override { return locks > 0; }
  bool IsLoaded() const override { return true; }
  bool Request(bool) override { return true; }
  void OnGeometryLoaded(Shape *) override {}
  int32_t locks = 0;

private:
  Ref<Shape> _level;
};

TEST_F(SceneLightsTest, ALightObjectLendsItsColourToTheMaterialAndGivesItBack) {
  Ref<TexMaterial> material(new TexMaterial());
  material->emissive = Color(0.5f, 0.4f, 1.0f, 1.0f);
  Ref<Shape> level(new Shape);
  FaceProperties properties;
  properties.SetMaterial(material);
  level->SetSingleSection(properties);
  Ref<LODShapeWithShadow> model(new LODShapeWithShadow());
  auto *ref = new HeldRef(level);
  model->SetLevelRef(0, ref, 1.0f);

  Ref<ObjectLight> light(new ObjectLight(model, ObjectIds{}));
  light->SetConstantColor(Color(1, 0.5f, 0.25f, 1));
  AnimationContext context;
  // Without the flag nothing changes.
  light->Animate(context, 0, false, nullptr, 0);
  ExpectColor(material->emissive, Color(0.5f, 0.4f, 1.0f, 1.0f));
  light->Animate(context, 0, true, nullptr, 0);
  ExpectColor(material->emissive, Color(0.5f, 0.2f, 0.25f, 1.0f));
  ExpectColor(light->SavedEmissive(), Color(0.5f, 0.4f, 1.0f, 1.0f));
  EXPECT_EQ(ref->locks, 0);
  light->Deanimate(0, true);
  ExpectColor(material->emissive, Color(0.5f, 0.4f, 1.0f, 1.0f));
  EXPECT_EQ(ref->locks, 0);
  // A level that does not exist changes nothing.
  light->Animate(context, 3, true, nullptr, 0);
  light->Deanimate(3, true);
  EXPECT_FLOAT_EQ(ObjectLight::LightBrightness(1.0f), 0.5f);
  EXPECT_FLOAT_EQ(ObjectLight::LightBrightness(3.0f), 1.0f);
}

} // namespace
