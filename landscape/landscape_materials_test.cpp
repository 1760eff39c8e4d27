#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core_data.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"

namespace {

using landscapetest::LandscapeFixture;
using landscapetest::WorldClass;

// A texture whose readiness the test sets; it counts the preload requests it gets.
class FakeTexture final : public Texture {
public:
  explicit FakeTexture(bool ready) : ready(ready) {}
  int32_t IsReady() override { return ready ? 1 : 0; }
  bool Preload(float distance, float areaFactor, bool mip, float *factor) override {
    ++preloads;
    return Texture::Preload(distance, areaFactor, mip, factor);
  }

  bool ready;
  int32_t preloads = 0;
};

void ExpectColor(const Color &actual, const Color &expected) {
  EXPECT_EQ(actual.r, expected.r);
  EXPECT_EQ(actual.g, expected.g);
  EXPECT_EQ(actual.b, expected.b);
  EXPECT_EQ(actual.a, expected.a);
}

class LandscapeMaterialsTest : public LandscapeFixture {
protected:
  // A material of the bank under that name, marked loaded (no material file is read).
  static Ref<TexMaterial> BankMaterial(const char *name) {
    Ref<TexMaterial> material =
        GetMaterialBank()->New(TexMaterialKey(SharedString(name), NormalMaterialType()));
    material->SetLoadState(2);
    return material;
  }
  std::vector<std::string> Reports() const { return _log.Lines(testkit::LogChannel::Report); }
};

TEST_F(LandscapeMaterialsTest, SetTextureEntries) {
  const std::string longName = std::string(505, 'a') + ".rvmat" + std::string(89, 'b');
  const std::string cutName = longName.substr(0, 511);
  Ref<TexMaterial> ground = BankMaterial("tiny\\ground.rvmat");
  Ref<TexMaterial> drive = BankMaterial("c:ground.rvmat");
  Ref<TexMaterial> cut = BankMaterial(cutName.c_str());
  Ref<TexMaterial> kept = BankMaterial("kept.rvmat");
  const char *const Reexport = "zvmpas no longer expected on terrain - reexport test.wrp";

  struct Case {
    const char *label;
    int32_t tableSize;
    int32_t index;
    std::string name;
    int32_t size;          // table size afterwards
    TexMaterial *material; // entry `index` afterwards (null: empty)
    const char *report;    // the one report line, or null
  };
  const std::vector<Case> cases = {
      {"index 0 on a table", 3, 0, "other.rvmat", 3, kept, nullptr},
      {"index 0 on an empty table", 0, 0, "other.rvmat", 1, nullptr, nullptr},
      {"no extension grows the table", 1, 3, "abc", 4, nullptr, nullptr},
      {"a dot in a folder is no extension", 1, 1, "dir.v\\ground", 2, nullptr, nullptr},
      {"a picture", 1, 2, "x.paa", 3, nullptr, Reexport},
      {"an empty name", 1, 1, "", 2, nullptr, Reexport},
      {"an extension that only starts as a material's", 1, 1, "ground.rvmatx", 2, nullptr,
       Reexport},
      {"upper case", 1, 1, "TINY\\GROUND.RVMAT", 2, ground, nullptr},
      {"a drive prefix", 1, 2, "C:Ground.rvmat", 3, drive, nullptr},
      {"a long name is cut", 1, 1, longName, 2, cut, nullptr},
      {"a negative index", 1, -1, "tiny\\ground.rvmat", 1, nullptr,
       "Bad texture index -1 in test.wrp"},
  };

  Landscape landscape(GEngine, nullptr);
  landscape.worldName = "test.wrp";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    landscape.materials.Clear();
    landscape.materials.Resize(c.tableSize);
    if (c.tableSize > 0)
      landscape.materials[0] = kept;
    _log.Clear();
    landscape.SetTexture(c.index, c.name.c_str());
    ASSERT_EQ(landscape.materials.Size(), c.size);
    if (c.index >= 0) {
      EXPECT_EQ(landscape.materials[c.index].GetRef(), c.material);
    }
    const std::vector<std::string> reports = Reports();
    if (c.report == nullptr) {
      EXPECT_TRUE(_log.Transcript().empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], c.report);
    }
  }
}

TEST_F(LandscapeMaterialsTest, TerrainMaterialGetsLandShadowAndTheDetailTexture) {
  Ref<TexMaterial> ground = BankMaterial("tiny\\ground.rvmat");
  Ref<Texture> stage0 = LoadTextureByName("tiny\\ground_co.paa");
  ground->stages[0].texture = stage0;
  Landscape landscape(GEngine, nullptr);

  // Without a mid-detail texture stage 2 takes core texture 1.
  landscape.SetTexture(1, "TINY\\GROUND.RVMAT");
  ASSERT_EQ(landscape.materials[1].GetRef(), ground.GetRef());
  EXPECT_EQ(ground->renderFlags & 4u, 4u);
  Texture *half = CoreTextureArray::Get(CoreTextureHalf);
  ASSERT_NE(half, nullptr);
  EXPECT_STREQ(half->GetName().Data(), "core\\half.paa");
  EXPECT_EQ(ground->stages[2].texture.GetRef(), half);
  EXPECT_EQ(ground->stages[0].texture.GetRef(), stage0.GetRef());

  landscape.midDetailTexture = LoadTextureByName("detail\\mid.paa");
  landscape.SetTexture(1, "tiny\\ground.rvmat");
  EXPECT_EQ(ground->stages[2].texture.GetRef(), landscape.midDetailTexture.GetRef());

  // A material that is not loaded yet is loaded; a missing file reports itself and the entry
  // still holds the material.
  _log.Clear();
  landscape.SetTexture(2, "missing.rvmat");
  ASSERT_TRUE(landscape.materials[2].NotNull());
  EXPECT_EQ(landscape.materials[2]->GetLoadState(), 2);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Cannot load material file missing.rvmat"});
}

TEST_F(LandscapeMaterialsTest, OutsideMaterialFromTheWorldClass) {
  SetWorlds(WorldClass("Synth", {}, R"(
  class OutsideTerrain {
    satellite = "Sat\Map_LCO.png";
    enableTerrainSynth = 1;
    class Layers {
      class Layer0 { nopx = "Layers\Grass_NOPX.TGA"; texture = "Layers\Grass_CO.jpg"; };
    };
  };)") + WorldClass("Flat", {}, R"(
  class OutsideTerrain {
    satellite = "sat\map.paa";
    enableTerrainSynth = 0;
    class Layers { class Layer0 { nopx = ""; texture = ""; }; };
  };)") + WorldClass("NoLayers", {}, R"(
  class OutsideTerrain { satellite = ""; enableTerrainSynth = 1; };)"));

  Ref<TexMaterial> base = BankMaterial("base.rvmat");
  base->emissive = Color(0.9f, 0.9f, 0.9f, 1);
  base->ambient = Color(0.1f, 0.2f, 0.3f, 1);
  base->diffuse = Color(0.4f, 0.5f, 0.6f, 1);
  base->forcedDiffuse = Color(0.01f, 0.02f, 0.03f, 0);
  base->specular = Color(0.7f, 0.7f, 0.8f, 1);
  base->specularPower = 12;
  for (int32_t i = 0; i < 4; ++i)
    base->texGens[i].uvTransform.SetPosition(Vector3(float(i + 1), 0, 0));

  Landscape landscape(GEngine, nullptr);
  landscape.midDetailTexture = LoadTextureByName("detail\\mid.paa");
  _log.Clear();
  bool synth = false;
  Ref<TexMaterial> material = landscape.MakeOutsideMaterial(*World("Synth"), base, synth);
  EXPECT_TRUE(_log.Transcript().empty());
  ASSERT_TRUE(material.NotNull());
  EXPECT_TRUE(synth);
  EXPECT_EQ(material->renderFlags & 4u, 4u);
  EXPECT_EQ(material->pixelShader, PSTerrainX);
  EXPECT_EQ(material->vertexShader, VSTerrain);
  EXPECT_EQ(material->fogMode, 1);
  EXPECT_EQ(material->lastStage, 4);
  EXPECT_EQ(material->terrainLayerMask, 1);
  EXPECT_STREQ(material->GetName().Data(), "");

  const struct {
    const char *texture;
    int32_t filter;
    int32_t texGen;
  } stages[5] = {
      {"sat\\map_lco.paa", TFAnizotropic, 3},     {"#(argb,1,1,1)color(0,0,0,1)", TFPoint, 4},
      {"detail\\mid.paa", TFAnizotropic, 0},      {"layers\\grass_nopx.paa", TFAnizotropic, 1},
      {"layers\\grass_co.jpg", TFAnizotropic, 2},
  };
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(material->stages[i].texture.NotNull());
    EXPECT_STREQ(material->stages[i].texture->GetName().Data(), stages[i].texture);
    EXPECT_EQ(material->stages[i].filter, stages[i].filter);
    EXPECT_EQ(material->stages[i].texGen, stages[i].texGen);
  }

  // The base material's colours but its emissive one.
  ExpectColor(material->emissive, Color(0, 0, 0, 1));
  ExpectColor(material->ambient, base->ambient);
  ExpectColor(material->diffuse, base->diffuse);
  ExpectColor(material->forcedDiffuse, base->forcedDiffuse);
  ExpectColor(material->specular, base->specular);
  EXPECT_EQ(material->specularPower, 12.0f);

  ASSERT_EQ(material->texGenCount, 5);
  const struct {
    int32_t uvSource;
    int32_t baseGenerator;
  } generators[5] = {{UVTex, 0}, {UVTex, 1}, {UVTex, 1}, {UVWorldPos, 3}, {UVWorldPos, 3}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(material->texGens[i].uvSource, generators[i].uvSource);
    EXPECT_EQ(material->texGens[i].uvTransform,
              base->texGens[generators[i].baseGenerator].uvTransform);
  }

  // Synthesis as configured; empty names give empty stages.
  Ref<TexMaterial> flat = landscape.MakeOutsideMaterial(*World("Flat"), base, synth);
  ASSERT_TRUE(flat.NotNull());
  EXPECT_FALSE(synth);
  EXPECT_STREQ(flat->stages[0].texture->GetName().Data(), "sat\\map.paa");
  EXPECT_TRUE(flat->stages[3].texture.IsNull());
  EXPECT_TRUE(flat->stages[4].texture.IsNull());

  // Missing layers are reported once; the material is still made.
  _log.Clear();
  Ref<TexMaterial> bare = landscape.MakeOutsideMaterial(*World("NoLayers"), base, synth);
  ASSERT_TRUE(bare.NotNull());
  EXPECT_TRUE(synth);
  const std::vector<std::string> lines = _log.Transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("OutsideTerrain.Layers'."), std::string::npos) << lines[0];
  EXPECT_TRUE(bare->stages[0].texture.IsNull());
  EXPECT_TRUE(bare->stages[3].texture.IsNull());

  // Without a base material the defaults stay.
  Ref<TexMaterial> plain = landscape.MakeOutsideMaterial(*World("Synth"), nullptr, synth);
  ASSERT_TRUE(plain.NotNull());
  ExpectColor(plain->ambient, Color(1, 1, 1, 1));
  EXPECT_EQ(plain->texGens[3].uvSource, UVWorldPos);
}

TEST_F(LandscapeMaterialsTest, WithoutOutsideTerrainTheSquareMaterialStandsOutside) {
  Ref<TexMaterial> ground = BankMaterial("ground.rvmat");
  Landscape landscape(GEngine, nullptr);
  bool synth = true;
  EXPECT_TRUE(landscape.MakeOutsideMaterial(*World("DefaultWorld"), ground, synth).IsNull());
  EXPECT_FALSE(synth);

  landscape.SetTexture(1, "ground.rvmat");
  landscape.squareTextures.Set(0, 0, 1);
  landscape.outsideMaterial = nullptr;
  landscape.DefaultOutsideMaterial();
  EXPECT_EQ(landscape.outsideMaterial.GetRef(), ground.GetRef());

  // An outside material that exists stays.
  Ref<TexMaterial> other = BankMaterial("other.rvmat");
  landscape.outsideMaterial = other;
  landscape.UpdateTerrainSettings(true);
  EXPECT_EQ(landscape.outsideMaterial.GetRef(), other.GetRef());
  landscape.outsideMaterial = nullptr;
  landscape.UpdateTerrainSettings(false);
  EXPECT_EQ(landscape.outsideMaterial.GetRef(), ground.GetRef());
}

class LandscapePreloadSeaTest : public LandscapeMaterialsTest {
protected:
  // Sea and shore materials whose animated stages 4 and 5 hold the given textures.
  void SetUpWater(Landscape &landscape, FakeTexture *sea4, FakeTexture *sea5) {
    landscape.seaTexture = seaTexture.GetRef();
    landscape.seaMaterial = BankMaterial("sea.rvmat");
    landscape.seaMaterial->stages[4].texture = sea4;
    landscape.seaMaterial->stages[5].texture = sea5;
    landscape.seaMaterial->lastStage = 3;
    landscape.shoreMaterial = BankMaterial("shore.rvmat");
    landscape.shoreMaterial->stages[0].texture = shoreTexture.GetRef();
    landscape.shoreFoamMaterial = nullptr;
    landscape.shoreWetMaterial = BankMaterial("wet.rvmat");
  }

  Ref<FakeTexture> seaTexture = new FakeTexture(true);
  Ref<FakeTexture> shoreTexture = new FakeTexture(true);
};

TEST_F(LandscapePreloadSeaTest, NotReadyWhileTheSeaTextureIsNot) {
  Landscape landscape(GEngine, nullptr);
  Ref<FakeTexture> a = new FakeTexture(true), b = new FakeTexture(true);
  SetUpWater(landscape, a, b);
  seaTexture->ready = false;
  EXPECT_FALSE(landscape.PreloadSea(100.0f, 1.0f));
  EXPECT_EQ(seaTexture->preloads, 1);
  seaTexture->ready = true;
  EXPECT_TRUE(landscape.PreloadSea(100.0f, 1.0f));
  // A shore texture that is not ready keeps the answer false.
  shoreTexture->ready = false;
  EXPECT_FALSE(landscape.PreloadSea(100.0f, 1.0f));
  shoreTexture->ready = true;
  landscape.seaTexture = nullptr;
  EXPECT_TRUE(landscape.PreloadSea(100.0f, 1.0f));
}

TEST_F(LandscapePreloadSeaTest, AReadyAnimatedStageStandsInForTheOtherDuringTheCheck) {
  struct Case {
    const char *label;
    bool ready4;
    bool ready5;
    bool result;
    int32_t preloads4; // requests each stage texture gets from the check
    int32_t preloads5;
  };
  const Case cases[] = {
      {"stage 4 ready", true, false, true, 2, 0},
      {"stage 5 ready", false, true, true, 0, 2},
      {"both ready", true, true, true, 1, 1},
      {"neither ready", false, false, false, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Landscape landscape(GEngine, nullptr);
    Ref<FakeTexture> stage4 = new FakeTexture(c.ready4), stage5 = new FakeTexture(c.ready5);
    SetUpWater(landscape, stage4, stage5);
    // The stand-in is asked for through the raised last stage index.
    landscape.seaMaterial->lastStage = 5;
    landscape.seaMaterial->filtersResolved = true;
    EXPECT_EQ(landscape.PreloadSea(100.0f, 1.0f), c.result);
    EXPECT_EQ(stage4->preloads, c.preloads4);
    EXPECT_EQ(stage5->preloads, c.preloads5);
    // Both stages and the last stage index are back as they were.
    EXPECT_EQ(landscape.seaMaterial->stages[4].texture.GetRef(), stage4.GetRef());
    EXPECT_EQ(landscape.seaMaterial->stages[5].texture.GetRef(), stage5.GetRef());
    EXPECT_EQ(landscape.seaMaterial->lastStage, 5);
    // A stand-in leaves the stages to be prepared again.
    EXPECT_EQ(landscape.seaMaterial->filtersResolved, c.ready4 == c.ready5);
  }

  // Below the animated stages the last stage index is raised for the check only.
  Landscape landscape(GEngine, nullptr);
  Ref<FakeTexture> stage4 = new FakeTexture(true), stage5 = new FakeTexture(false);
  SetUpWater(landscape, stage4, stage5);
  EXPECT_TRUE(landscape.PreloadSea(100.0f, 1.0f));
  EXPECT_EQ(stage4->preloads, 2);
  EXPECT_EQ(stage5->preloads, 0);
  EXPECT_EQ(landscape.seaMaterial->lastStage, 3);
  EXPECT_EQ(landscape.seaMaterial->stages[5].texture.GetRef(), stage5.GetRef());
}

} // namespace
