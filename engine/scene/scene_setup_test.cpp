// The scene's set-up for a world: the landscape it keeps, the core models of "CfgCoreData" with
// their load flags and special flags, the sprite checks, the sky without a landscape, the
// object lists, the release order of the models, the main light it owns, and the release of
// every model at exit, over model files of the generator's fixtures copied into a working
// folder.
#include "engine/scene/scene_setup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "core/containers/llink.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/light/sun_moon_light.h"
#include "engine/material/material_bank.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/scene/shape_bank_test_support.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;

std::string ToLower(std::string text) {
  for (char &c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The sprite loader's reports among the reader's.
std::vector<std::string> SpriteReports(const testkit::RecordingLog &log) {
  std::vector<std::string> lines;
  for (const std::string &line : log.Lines(LogChannel::Report))
    if (line.find("sprite") != std::string::npos)
      lines.push_back(line);
  return lines;
}

void ExpectColor(const Color &expected, const Color &actual) {
  EXPECT_FLOAT_EQ(expected.r, actual.r);
  EXPECT_FLOAT_EQ(expected.g, actual.g);
  EXPECT_FLOAT_EQ(expected.b, actual.b);
  EXPECT_FLOAT_EQ(expected.a, actual.a);
}

// A landscape with weather the scene clears; it counts the setter calls.
class TestLandscape final : public ISceneLandscape {
public:
  Color SkyColor(float) const override { return BlackColor; }
  float IntersectWithGround(const Vector3 &, const Vector3 &, float limit) const override {
    return limit;
  }
  void ObjectCollisionLine(CollisionBuffer &, const Object *, const Vector3 &,
                           const Vector3 &) const override {}
  float Overcast() const override { return overcast; }
  float Fog() const override { return fog; }
  void SetOvercast(float value, bool) override {
    overcast = value;
    ++overcastSets;
  }
  void SetFog(float value, bool) override {
    fog = value;
    ++fogSets;
  }
  float overcast = 0.5f;
  float fog = 0.0005f;
  int overcastSets = 0;
  int fogSets = 0;
};

// The keys of "CfgCoreData" the scene reads for models.
const char *const ModelKeys[] = {
    "craterShell",    "craterBullet",    "slopBlood",       "cloudletBasic",  "cloudletFire",
    "cloudletFireD",  "cloudletWater",   "cloudletMissile", "cobraLight",     "sphereLight",
    "halfLight",      "marker",          "footStepL",       "footStepR",      "paperCarModel",
    "halfSpaceModel", "forceArrowModel", "sphereModel",     "rectangleModel", "rayModel",
    "gunLightModel",  "collisionShape"};

class SceneSetupTest : public testkit::ShapeBankFixture {
protected:
  void SetUp() override {
    ShapeBankFixture::SetUp();
    // Each key names a file of its own, missing unless a test copies one there.
    core = GlobalConfig().AddClass("CfgCoreData");
    for (const char *key : ModelKeys)
      core->Add(key, (std::string(key) + ".p3d").c_str());
    core->Add("textureTIConversion", "");
  }

  ParamClass *core = nullptr;
};

TEST_F(SceneSetupTest, TheSameLandscapeTwiceKeepsOneReferenceAndTheModelsLoadOnce) {
  Ref<TestLandscape> landscape = new TestLandscape();
  {
    SceneManager scene;
    scene.Init(GEngine, landscape, "", "");
    EXPECT_EQ(2, landscape->RefCounter());
    EXPECT_EQ(landscape.GetRef(), scene.GetLandscape());
    // The overcast differs by more than 0.001 and is cleared; the fog does not.
    EXPECT_EQ(1, landscape->overcastSets);
    EXPECT_EQ(0.0f, landscape->overcast);
    EXPECT_EQ(0, landscape->fogSets);
    const size_t reads = Reads();
    EXPECT_EQ(std::size(ModelKeys), reads);
    LODShapeWithShadow *crater = scene.GetCoreModel(CoreModel::CraterShell);
    ASSERT_NE(nullptr, crater);

    scene.Init(GEngine, landscape, "", "");
    EXPECT_EQ(2, landscape->RefCounter());
    EXPECT_EQ(reads, Reads());
    EXPECT_EQ(crater, scene.GetCoreModel(CoreModel::CraterShell));

    // Another landscape replaces the first; the models stay.
    Ref<TestLandscape> other = new TestLandscape();
    scene.Init(GEngine, other, "", "");
    EXPECT_EQ(1, landscape->RefCounter());
    EXPECT_EQ(2, other->RefCounter());
    EXPECT_EQ(reads, Reads());
  }
  EXPECT_EQ(1, landscape->RefCounter());
}

TEST_F(SceneSetupTest, CoreModelsGetTheFlagsOfTheirKind) {
  // One file under several keys: the load flags keep the bank entries apart.
  Copy("mlod_tri.p3d", "tri.p3d");
  Copy("mlod_point_flags.p3d", "quad.p3d");
  for (const char *key : {"craterShell", "footStepL", "sphereModel", "paperCarModel"})
    core->Add(key, "tri.p3d");
  core->Add("cloudletBasic", "quad.p3d");
  Ref<TestLandscape> landscape = new TestLandscape();
  SceneManager scene;
  scene.Init(GEngine, landscape, "", "");

  struct Case {
    CoreModel which;
    uint32_t loadFlags;
    uint32_t specialFlags;
  };
  const Case cases[] = {
      {CoreModel::CraterShell, 0x20, 0x28C132},
      {CoreModel::CraterBullet, 0x20, 0x28C132},
      {CoreModel::FootStepL, 0x20, 0x280132},
      {CoreModel::FootStepR, 0x20, 0x280132},
      {CoreModel::PaperCar, 3, 0},
      {CoreModel::Sphere, 0, 0x280100},
      {CoreModel::Ray, 0, 0x280100},
      {CoreModel::CloudletBasic, 0x40, 0x28C130},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int32_t(c.which));
    LODShapeWithShadow *model = scene.GetCoreModel(c.which);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(c.loadFlags, model->BankFlags());
    EXPECT_EQ(c.specialFlags, model->GetSpecialFlags() & c.specialFlags);
  }
  LODShapeWithShadow *crater = scene.GetCoreModel(CoreModel::CraterShell);
  EXPECT_NE(crater, scene.GetCoreModel(CoreModel::Sphere));
  EXPECT_NE(crater, scene.GetCoreModel(CoreModel::PaperCar));
  // The crater is a decal: never occluded, its level marked.
  EXPECT_FALSE(crater->canBeOccluded);
  ASSERT_NE(nullptr, crater->LevelShape(0));
  EXPECT_NE(0u, crater->LevelShape(0)->GetSpecialFlags() & 0x100);
  // The collision marker is a coloured object over the collision model.
  ASSERT_NE(nullptr, scene.GetCollisionMarker());
  ASSERT_NE(nullptr, scene.GetCollisionMarker()->GetShape());
  EXPECT_EQ(std::string("collisionshape.p3d"),
            scene.GetCollisionMarker()->GetShape()->GetName().Data());
  EXPECT_EQ(0x280100u, scene.GetCollisionMarker()->GetShape()->GetSpecialFlags() & 0x280100u);
  // The sprites whose files are missing failed their check and stay empty.
  EXPECT_EQ(nullptr, scene.GetCoreModel(CoreModel::CloudletFire));
  // No diagnostic line model until the terrain queries make one.
  EXPECT_EQ(nullptr, scene.GetCoreModel(CoreModel::DiagLine));
}

TEST_F(SceneSetupTest, LightModelsGetAMaterialOfTheirBrightness) {
  Copy("mlod_tri.p3d", "tri.p3d");
  core->Add("sphereLight", "tri.p3d");
  core->Add("cobraLight", "tri.p3d");
  Ref<TestLandscape> landscape = new TestLandscape();
  SceneManager scene;
  scene.Init(GEngine, landscape, "", "");
  // Both keys name one file with one flag set: the model is prepared twice, the later (dim,
  // then bright) material wins; the marker's file is missing, so it stays as it is.
  LODShapeWithShadow *bright = scene.GetLightModel(LightModel::Sphere);
  ASSERT_EQ(bright, scene.GetLightModel(LightModel::Cobra));
  EXPECT_EQ(0x8028C930u, bright->GetSpecialFlags() & 0x8028C930u);
  Shape *level = bright->LevelShape(0);
  ASSERT_NE(nullptr, level);
  ASSERT_EQ(1, level->NSections());
  const TexMaterial *material = level->GetSection(0).GetMaterial();
  ASSERT_NE(nullptr, material);
  ExpectColor(Color(1, 1, 1, 1), material->emissive);
  ExpectColor(Color(0, 0, 0, 1), material->ambient);
  ExpectColor(Color(0, 0, 0, 1), material->diffuse);
  LODShapeWithShadow *marker = scene.GetLightModel(LightModel::Marker);
  ASSERT_NE(nullptr, marker);
  EXPECT_EQ(0, marker->NLevels());
  EXPECT_EQ(0u, marker->GetSpecialFlags() & 0x80000000u);
}

TEST_F(SceneSetupTest, ASpriteMustHaveOneLevelOneSectionAndFourVertices) {
  Copy("mlod_point_flags.p3d", "quad.p3d");
  Copy("mlod_three_levels.p3d", "levels.p3d");
  Copy("odol52_parts.p3d", "parts.p3d");
  Copy("mlod_tri.p3d", "tri.p3d");
  struct Case {
    const char *name;
    const char *message; // null: a sprite
  };
  const Case cases[] = {
      {"quad.p3d", nullptr},
      {"levels.p3d", "Error: Model levels.p3d cannot be used as a sprite - it has not just one "
                     "LOD level"},
      {"parts.p3d",
       "Error: Model parts.p3d cannot be used as a sprite - it has not just 1 section"},
      {"tri.p3d", "Error: Model tri.p3d cannot be used as a sprite - it has not just 4 vertices"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Ref<LODShapeWithShadow> model;
    EXPECT_EQ(c.message == nullptr, LoadSpriteModel(c.name, 0, model, true));
    if (c.message == nullptr) {
      ASSERT_TRUE(model.NotNull());
      EXPECT_EQ(ShapeSprite, model->BankFlags());
      EXPECT_TRUE(SpriteReports(log).empty());
    } else {
      EXPECT_TRUE(model.IsNull());
      EXPECT_EQ(std::vector<std::string>{c.message}, SpriteReports(log));
    }
  }
  // Not as a sprite: no flag added, no check.
  Ref<LODShapeWithShadow> plain;
  EXPECT_TRUE(LoadSpriteModel("tri.p3d", 2, plain, false));
  ASSERT_TRUE(plain.NotNull());
  EXPECT_EQ(2u, plain->BankFlags());
}

TEST_F(SceneSetupTest, WithoutLandscapeOrSkyTextureTheSkyIsWhite) {
  SceneManager scene;
  scene.SetSkyColors(BlackColor, BlackColor);
  scene.Init(GEngine, nullptr, "", "");
  ExpectColor(WhiteColor, scene.SkyColor());
  ExpectColor(WhiteColor, scene.SkyTopColor());
  EXPECT_EQ(nullptr, scene.GetSkyTexture());
  EXPECT_EQ(nullptr, scene.GetSkyTextureReflected());
  // Nothing of "CfgCoreData" is read without a landscape.
  EXPECT_EQ(0u, Reads());
  EXPECT_EQ(nullptr, scene.GetCoreModel(CoreModel::CraterShell));
}

// An object that counts as drawn while it has a draw entry.
Ref<Object> MakeObject() { return new ObjectPlain(nullptr, ObjectIds()); }

TEST_F(SceneSetupTest, DrawEntriesAreRemovedByIdentityAndClearAllEmptiesTheLists) {
  SceneManager scene;
  Ref<SortObject> entries[3] = {new SortObject(), new SortObject(), new SortObject()};
  Ref<Object> objects[3] = {MakeObject(), MakeObject(), MakeObject()};
  for (int i = 0; i < 3; ++i) {
    entries[i]->object = objects[i];
    objects[i]->SetDrawEntry(entries[i]);
    scene.DrawList().Add(entries[i]);
  }
  Ref<SortObject> stranger = new SortObject();
  EXPECT_FALSE(scene.RemoveDrawEntry(stranger));
  EXPECT_EQ(3, scene.DrawList().Size());
  EXPECT_TRUE(scene.RemoveDrawEntry(entries[1]));
  ASSERT_EQ(2, scene.DrawList().Size());
  EXPECT_EQ(entries[0].GetRef(), scene.DrawList()[0].GetRef());
  EXPECT_EQ(entries[2].GetRef(), scene.DrawList()[1].GetRef());
  EXPECT_FALSE(scene.RemoveDrawEntry(entries[1]));

  scene.DiagObjects().Add(MakeObject());
  scene.DiagLabels().Add(DiagLabel());
  scene.SetObjectRay(objects[0], true, Vector3(), Vector3(0, 0, 1));
  ASSERT_EQ(1, scene.ObjectRays().Size());
  scene.ClearAll();
  EXPECT_EQ(0, scene.DrawList().Size());
  EXPECT_EQ(0, scene.DiagObjects().Size());
  EXPECT_EQ(0, scene.DiagLabels().Size());
  EXPECT_EQ(0, scene.ObjectRays().Size());
  // The objects forgot their entries; the one removed by hand keeps its own.
  EXPECT_EQ(nullptr, objects[0]->GetDrawEntry());
  EXPECT_EQ(nullptr, objects[2]->GetDrawEntry());
  EXPECT_EQ(entries[1].GetRef(), objects[1]->GetDrawEntry());
}

TEST_F(SceneSetupTest, DestructionReleasesTheModelsLastToFirst) {
  // The sprites pass their checks, so every reference but the line model's is held.
  for (const char *key :
       {"cloudletBasic", "cloudletFire", "cloudletFireD", "cloudletWater", "cloudletMissile"})
    Copy("mlod_point_flags.p3d", ToLower(key) + ".p3d");
  Ref<TestLandscape> landscape = new TestLandscape();
  std::vector<const LODShapeWithShadow *> expected;
  {
    SceneManager scene;
    scene.Init(GEngine, landscape, "", "");
    // The collision model goes with its marker, before the model references.
    expected.push_back(scene.GetCollisionMarker()->GetShape());
    for (int32_t i = int32_t(CoreModel::Count) - 1; i >= 0; --i)
      if (LODShapeWithShadow *model = scene.GetCoreModel(CoreModel(i)))
        expected.push_back(model);
    for (int32_t i = int32_t(LightModel::Count) - 1; i >= 0; --i)
      expected.push_back(scene.GetLightModel(LightModel(i)));
    ASSERT_EQ(22u, expected.size()); // 21 loaded references and the collision model
    EXPECT_EQ(0, bank->ModelList().Count(2));
  }
  // Each model entered the cache as its last reference went: oldest first.
  std::vector<const LODShapeWithShadow *> released;
  for (const LODShapeWithShadow *model = bank->ModelList().Oldest(); model != nullptr;
       model = bank->ModelList().Younger(model))
    released.push_back(model);
  EXPECT_EQ(expected, released);
}

TEST_F(SceneSetupTest, TheSceneOwnsItsMainLightAndInstallsIt) {
  SunMoonLight *before = GetMainLight();
  {
    SceneManager scene;
    auto *light = new SunMoonLight();
    scene.SetMainLight(light);
    EXPECT_EQ(light, scene.MainLight());
    EXPECT_EQ(light, GetMainLight());
    // Recalculated once, as a light recalculated for the same (absent) World.
    SunMoonLight reference;
    reference.Recalculate(nullptr);
    EXPECT_EQ(reference.GetSunDirection(), light->GetSunDirection());
    EXPECT_EQ(reference.GetMainLightDirection(), light->GetMainLightDirection());
  }
  EXPECT_EQ(nullptr, GetMainLight());
  SetMainLight(before);
}

TEST_F(SceneSetupTest, ShutdownDeletesUnreferencedLoadsAndKeepsHeldModels) {
  Copy("mlod_tri.p3d", "tri.p3d");
  // A load nobody took (count 0, not cached) and a held model.
  LLink<LODShapeWithShadow> untaken = bank->LoadShape("tri.p3d", 0);
  Ref<LODShapeWithShadow> held = bank->LoadShape("tri.p3d", 2);
  // A released model waits in the cache.
  LLink<LODShapeWithShadow> cached;
  {
    Ref<LODShapeWithShadow> once = bank->LoadShape("tri.p3d", 3);
    cached = once.GetRef();
  }
  ASSERT_NE(nullptr, untaken.GetLink());
  ASSERT_NE(nullptr, cached.GetLink());
  ShutdownShapes();
  EXPECT_EQ(nullptr, untaken.GetLink());
  EXPECT_EQ(nullptr, cached.GetLink());
  EXPECT_EQ(0, bank->Index().Size());
  EXPECT_EQ(ShapeBankIndex::InitialBucketCount, bank->Index().BucketCount());
  EXPECT_TRUE(bank->ModelList().IsEmpty());
  // The held model is whole, no longer in the map; its last release deletes it.
  EXPECT_EQ(1, held->NLevels());
  EXPECT_EQ(nullptr, bank->FindLoaded("tri.p3d", 2));
  LLink<LODShapeWithShadow> heldLink = held.GetRef();
  held = nullptr;
  EXPECT_EQ(nullptr, heldLink.GetLink());
  EXPECT_TRUE(bank->ModelList().IsEmpty());
}

} // namespace
