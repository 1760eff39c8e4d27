#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/param_class.h"
#include "engine/material/tex_material.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/scene/shape_bank_test_support.h"
#include "engine/shape/locked_level.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "files/fileserver/file_server.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"
#include "mission/locations/location.h"
#include "mission/locations/location_type.h"

namespace {

using landscapetest::LandscapeFixture;
using landscapetest::WorldClass;

constexpr float Pi = 3.14159265358979f;

class LandscapeInitTest : public LandscapeFixture {
protected:
  std::vector<std::string> Transcript() const { return _log.Transcript(); }
};

TEST_F(LandscapeInitTest, CompleteClassReportsNothingAndMissingKeysOneLineEach) {
  struct Case {
    const char *name;
    std::vector<std::string> omit;
    const char *missing; // the key whose "No entry" line is expected; null for none
  };
  const std::vector<Case> cases = {
      {"Complete", {}, nullptr},
      {"NoTerrainMaterial", {"terrainMaterial"}, "terrainMaterial"},
      {"NoSeaTexture", {"seaTexture"}, "seaTexture"},
      {"NoClutterDist", {"clutterDist"}, "clutterDist"},
      {"NoClouds", {"clouds"}, "clouds"},
  };
  std::string worlds;
  for (const Case &c : cases)
    worlds += WorldClass(c.name, c.omit);
  SetWorlds(worlds);
  Landscape landscape(GEngine, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _log.Clear();
    landscape.Init(*World(c.name));
    const std::vector<std::string> lines = Transcript();
    if (c.missing == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = std::string("/CfgWorlds/") + c.name + "." + c.missing + "'.";
    EXPECT_EQ(lines[0].rfind("WarningLevel: No entry '", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(tail), std::string::npos) << lines[0];
    // The rest of the class is read as usual.
    EXPECT_EQ(landscape.noDetailDist, 45.0f);
    EXPECT_EQ(landscape.materials.Size(), 1);
  }
}

TEST_F(LandscapeInitTest, NamesAreLowerCasedBeforeTheBanksLookThemUp) {
  // The materials are there already (no material file is read).
  Ref<TexMaterial> known[4];
  const char *const knownNames[4] = {"sea\\sea.rvmat", "sea\\shore.rvmat", "sea\\shorefoam.rvmat",
                                     "sea\\shorewet.rvmat"};
  for (int32_t i = 0; i < 4; ++i)
    known[i] =
        GetMaterialBank()->New(TexMaterialKey(SharedString(knownNames[i]), NormalMaterialType()));
  SetWorlds(WorldClass("Mixed",
                       {"midDetailTexture", "seaTexture", "seaMaterial", "shoreMaterial",
                        "shoreFoamMaterial", "shoreWetMaterial", "class Rain"},
                       R"(midDetailTexture = "Detail\Mid_MCO.PAA";
  seaTexture = "Sea\Water.PAA";
  seaMaterial = "Sea\Sea.RVMAT";
  shoreMaterial = "Sea\Shore.RVMAT";
  shoreFoamMaterial = "Sea\ShoreFoam.rvmat";
  shoreWetMaterial = "SEA\SHOREWET.RVMAT";
  class Rain { texture = "Rain\Drop.PAA"; };)"));
  Landscape landscape(GEngine, nullptr);
  _log.Clear();
  landscape.Init(*World("Mixed"));
  EXPECT_EQ(Transcript(), std::vector<std::string>{});
  ASSERT_TRUE(landscape.seaTexture.NotNull());
  EXPECT_STREQ(landscape.seaTexture->GetName().Data(), "sea\\water.paa");
  ASSERT_TRUE(landscape.midDetailTexture.NotNull());
  EXPECT_STREQ(landscape.midDetailTexture->GetName().Data(), "detail\\mid_mco.paa");
  ASSERT_TRUE(landscape.rainTexture.NotNull());
  EXPECT_STREQ(landscape.rainTexture->GetName().Data(), "rain\\drop.paa");
  const struct {
    TexMaterial *material;
    const char *name;
  } materials[] = {
      {landscape.seaMaterial, "sea\\sea.rvmat"},
      {landscape.shoreMaterial, "sea\\shore.rvmat"},
      {landscape.shoreFoamMaterial, "sea\\shorefoam.rvmat"},
      {landscape.shoreWetMaterial, "sea\\shorewet.rvmat"},
  };
  for (const auto &m : materials) {
    SCOPED_TRACE(m.name);
    ASSERT_NE(m.material, nullptr);
    EXPECT_STREQ(m.material->GetName().Data(), m.name);
    EXPECT_TRUE(m.material->GetType()->IsEqual(NormalMaterialType()));
    EXPECT_EQ(GetMaterialBank()->Find(m.material->GetKey()).GetRef(), m.material);
    EXPECT_EQ(m.material, known[&m - materials].GetRef());
  }
  // Empty names give no texture and no material.
  landscape.Init(*World("DefaultWorld"));
  EXPECT_TRUE(landscape.seaMaterial.IsNull());
  EXPECT_TRUE(landscape.shoreWetMaterial.IsNull());
  EXPECT_TRUE(landscape.seaTexture.IsNull());
  EXPECT_TRUE(landscape.midDetailTexture.IsNull());
  EXPECT_TRUE(landscape.rainTexture.IsNull());
}

TEST_F(LandscapeInitTest, NamedPlacesInFileOrderWithTheirTypesAnglesAndSpeech) {
  SetWorlds(WorldClass("Named", {}, R"(
  class Names {
    class First {
      name = "First"; position[] = {100, 200}; type = "Name"; angle = 450;
      radiusA = 30; radiusB = 20; speech[] = {"first", "place"};
      class SpeechVariants {
        class Dative { speech[] = {"firstem"}; };
        class Genitive { speech[] = {"firsts"}; };
      };
    };
    note = "a value among the classes counts for the importance";
    class Second { name = "Second"; position[] = {300, 400}; type = "Hill"; angle = -90; };
    class Third { name = "Third"; position[] = {500.4, 600.6}; };
  };
  minTreesInForestSquare = 7;
  minRocksInRockSquare = 3;)"));
  // A second variant of a name that is there (the parser never makes one; a class added
  // afterwards can).
  ParamEntryRef variants = World("Named") >> "Names" >> "First" >> "SpeechVariants";
  ParamClass *again = variants->AddClass("dative", true);
  ASSERT_NE(again, nullptr);
  again->AddArray("speech")->AddValue("other");
  ASSERT_EQ(variants->GetEntryCount(), 3);
  Landscape landscape(GEngine, nullptr);
  _log.Clear();
  landscape.Init(*World("Named"));
  EXPECT_EQ(Transcript(), std::vector<std::string>{});

  struct Expected {
    float x, z;
    const char *text;
    const char *type;
    float importance;
    float direction;
  };
  // Four entries: the value counts in N = 4 (j of the classes 0, 2, 3).
  const Expected expected[] = {
      {100, 200, "First", "Name", 4.0f / 4.0f, Pi / 2},
      {300, 400, "Second", "Hill", 2.0f / 4.0f + 0.5f, 3 * Pi / 2},
      {500.4f, 600.6f, "Third", "Name", 1.0f / 4.0f, 0},
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.text);
    Location *location = landscape.locations.Find(e.x, e.z, 0);
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(location->text.Data(), e.text);
    ASSERT_TRUE(location->type.NotNull());
    EXPECT_STREQ(location->type->name.Data(), e.type);
    EXPECT_FLOAT_EQ(location->importance, e.importance);
    EXPECT_NEAR(location->direction, e.direction, 1e-5f);
    EXPECT_EQ(location->position.y, 0.0f);
  }
  Location *first = landscape.locations.Find(100, 200, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->a, 30.0f);
  EXPECT_EQ(first->b, 20.0f);
  ASSERT_EQ(first->speech.Size(), 2);
  EXPECT_STREQ(first->speech[1].Data(), "place");
  // Two variants of one name (without regard to case) keep the first.
  ASSERT_EQ(first->speechVariants.Size(), 2);
  EXPECT_STREQ(first->speechVariants[0].name.Data(), "Dative");
  EXPECT_STREQ(first->speechVariants[0].speech[0].Data(), "firstem");
  EXPECT_STREQ(first->speechVariants[1].name.Data(), "Genitive");
  EXPECT_EQ(landscape.minTreesInForestSquare, 7);
  EXPECT_EQ(landscape.minRocksInRockSquare, 3);

  // A class without "Names" empties the index; the thresholds fall back to 0.
  landscape.Init(*World("DefaultWorld"));
  EXPECT_EQ(landscape.locations.Find(100, 200, 0), nullptr);
  EXPECT_EQ(landscape.minTreesInForestSquare, 0);
  EXPECT_EQ(landscape.minRocksInRockSquare, 0);
}

TEST_F(LandscapeInitTest, ImportanceCountsEveryEntryOfNames) {
  SetWorlds(WorldClass("Three", {}, R"(
  class Names {
    class A { name = "A"; position[] = {10, 10}; };
    class B { name = "B"; position[] = {20, 20}; type = "Hill"; };
    class C { name = "C"; position[] = {30, 30}; };
  };)"));
  Landscape landscape(GEngine, nullptr);
  landscape.Init(*World("Three"));
  const float expected[] = {1.0f, 2.0f / 3.0f + 0.5f, 1.0f / 3.0f};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Location *location = landscape.locations.Find(10.0f * float(i + 1), 10.0f * float(i + 1), 0);
    ASSERT_NE(location, nullptr);
    EXPECT_FLOAT_EQ(location->importance, expected[i]);
  }
}

TEST_F(LandscapeInitTest, DistancesThresholdsAndTheSeaSurface) {
  Landscape landscape(GEngine, nullptr);
  EXPECT_EQ(landscape.clutterGrid, 1.5f);
  EXPECT_EQ(landscape.clutterDist, 60.0f);
  EXPECT_EQ(landscape.noDetailDist, 45.0f);
  EXPECT_EQ(landscape.fullDetailDist, 4.0f);
  EXPECT_EQ(landscape.minTreesInForestSquare, 0);
  EXPECT_EQ(landscape.minRocksInRockSquare, 0);
  ASSERT_TRUE(landscape.waterSurface.NotNull());
  const SurfaceInfo &water = *landscape.waterSurface;
  EXPECT_STREQ(water.GetFiles().Data(), "sea_water_*");
  EXPECT_EQ(water.GetRough(), 0.25f);
  EXPECT_EQ(water.GetDust(), 0.75f);
  EXPECT_STREQ(water.GetSoundEnviron().Data(), "water");
  // Only those four fields: the surface is no water surface of the texture bank's.
  EXPECT_FALSE(water.IsWater());
  EXPECT_STREQ(water.GetImpact().Data(), "");
  // No world file, no clouds models, the noise texture made.
  EXPECT_EQ(landscape.vertexBlockFilePos, -1);
  EXPECT_FALSE(landscape.fileUsesLzo);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(landscape.clouds[i].NotNull());
    EXPECT_EQ(landscape.clouds[i]->GetShape(), nullptr);
  }
  EXPECT_TRUE(landscape.noiseTexture.NotNull());
}

TEST_F(LandscapeInitTest, SecondInitKeepsMaterialsAndNoiseAndEmptiesTheWorld) {
  SetWorlds(WorldClass("Island", {"seaMaterial", "shoreMaterial"},
                       R"(seaMaterial = "sea\sea.rvmat"; shoreMaterial = "sea\shore.rvmat";)"));
  Landscape landscape(GEngine, nullptr);
  landscape.Init(*World("Island"));
  Ref<TexMaterial> sea = landscape.seaMaterial;
  Ref<TexMaterial> shore = landscape.shoreMaterial;
  Ref<Texture> noise = landscape.noiseTexture;
  ASSERT_TRUE(sea.NotNull());
  ASSERT_TRUE(noise.NotNull());

  // What a world left: ids, materials, textures of squares, heights, an outside material, a
  // cell list with a world-file object, a placement.
  landscape.lastObjectID = 1200;
  landscape.initialObjectID = 1100;
  landscape.SetTexture(3, "");
  landscape.squareTextures.Set(2, 5, 3);
  landscape.heights(4, 4) = 17.0f;
  landscape.outsideMaterial = sea;
  landscape.vertexBlockFilePos = 4096;
  landscape.fileUsesLzo = true;
  auto *list = new ObjectListFull(1, 2);
  list->_lockCount = 2;
  Ref<Object> primary = new ObjectPlain(nullptr, ObjectIds{5, ObjectId(6)});
  primary->SetObjectType(TypePrimary);
  list->_objects.Add(primary);
  landscape.objectGrid.Set(1, 2, list);
  landscape.placements.Resize(1);
  landscape.placements[0].held = new RefCount();

  // Unused materials wait in the bank's cache: the second Init takes them back.
  sea = nullptr;
  shore = nullptr;
  TexMaterial *seaBefore = landscape.seaMaterial;
  TexMaterial *shoreBefore = landscape.shoreMaterial;
  landscape.outsideMaterial = nullptr;
  landscape.Init(*World("Island"));
  EXPECT_EQ(landscape.seaMaterial.GetRef(), seaBefore);
  EXPECT_EQ(landscape.shoreMaterial.GetRef(), shoreBefore);
  EXPECT_EQ(landscape.noiseTexture.GetRef(), noise.GetRef());

  EXPECT_EQ(landscape.lastObjectID, -1);
  EXPECT_EQ(landscape.initialObjectID, -1);
  ASSERT_EQ(landscape.materials.Size(), 1);
  EXPECT_TRUE(landscape.materials[0].IsNull());
  EXPECT_EQ(landscape.squareTextures.Get(2, 5), 0);
  EXPECT_EQ(landscape.heights(4, 4), 0.0f);
  EXPECT_EQ(landscape.outsideMaterial.GetRef(), nullptr);
  EXPECT_EQ(landscape.vertexBlockFilePos, -1);
  EXPECT_FALSE(landscape.fileUsesLzo);
  EXPECT_EQ(landscape.objectGrid.Get(1, 2), nullptr);
  EXPECT_EQ(landscape.placements.Size(), 0);
  EXPECT_EQ(landscape.outsideTerrain, nullptr);
  // The world file's object left its list; the list went with the grid.
  EXPECT_EQ(primary->RefCounter(), 1);
}

// With the shape bank, in a working folder holding one model file.
class LandscapeCloudsTest : public LandscapeInitTest {
protected:
  LandscapeCloudsTest() {
    InitFileServer();
    InitSkeletonBanks();
    InitShapeBank();
    EXPECT_TRUE(_folder.Dir().Write("cloud.p3d", testkit::ReadModelFixture("mlod_tri.p3d")));
  }
  ~LandscapeCloudsTest() override {
    ExitShapeBank();
    ExitSkeletonBanks();
    ExitFileServer();
  }

  testkit::ScopedWorkingDir _folder;
};

TEST_F(LandscapeCloudsTest, CloudModelsAreDrawnWithTheirOwnMaterial) {
  SetWorlds(WorldClass("Cloudy", {"clouds"}, R"(clouds[] = {"Cloud.p3d", "", "cloud.p3d"};)"));
  Landscape landscape(GEngine, nullptr);
  _log.Clear();
  landscape.Init(*World("Cloudy"));
  EXPECT_EQ(Transcript(), std::vector<std::string>{});

  LODShapeWithShadow *model = landscape.clouds[0]->GetShape();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(landscape.clouds[2]->GetShape(), model);
  // Item 1 is empty and item 3 missing: objects without a model.
  EXPECT_EQ(landscape.clouds[1]->GetShape(), nullptr);
  EXPECT_EQ(landscape.clouds[3]->GetShape(), nullptr);

  EXPECT_EQ(model->GetSpecialFlags() & 0x80110u, 0x80110u);
  EXPECT_EQ(model->AnimationKind(), 0);
  ASSERT_GT(model->NLevels(), 0);
  LockedLevel locked(model, 0);
  Shape *level = locked.level();
  ASSERT_NE(level, nullptr);
  ASSERT_GT(level->NSections(), 0);
  TexMaterial *material = level->GetSection(0).GetMaterial();
  ASSERT_NE(material, nullptr);
  for (int32_t i = 0; i < level->NSections(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(level->GetSection(i).GetMaterial(), material);
    EXPECT_EQ(level->GetSection(i).flags, 0x803Du);
  }
  EXPECT_EQ(material->pixelShader, 100);
  EXPECT_EQ(material->fogMode, 2);
  EXPECT_EQ(material->diffuse.r, 0.0f);
  EXPECT_EQ(material->diffuse.a, 1.0f);
}

} // namespace
