#include "engine/material/tex_material.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "engine/material/material_types.h"
#include "engine/material/texture_extension.h"
#include "engine/texture/texture_test_support.h"
#include "testing/temp_dir.h"

namespace {

using materialtest::MaterialFixture;
using materialtest::TextureName;

class TexMaterialTest : public MaterialFixture {};

TEST_F(TexMaterialTest, DefaultMaterialHoldsTheTableDefaults) {
  Ref<TexMaterial> m(new TexMaterial());
  EXPECT_EQ(m->GetLoadState(), 2);
  EXPECT_EQ(m->texGenCount, 1);
  EXPECT_EQ(m->texGens[0].uvSource, UVTex);
  EXPECT_FALSE(m->stages[0].texture);
  EXPECT_EQ(m->stages[0].filter, 3);
  EXPECT_EQ(m->stages[0].texGen, 0);
  EXPECT_EQ(m->emissive.a, 1.0f);
  EXPECT_EQ(m->ambient.r, 1.0f);
  EXPECT_EQ(m->forcedDiffuse.a, 0.0f);
  EXPECT_EQ(m->specular.a, 1.0f);
  EXPECT_EQ(m->mainLight, 1);
  EXPECT_EQ(m->fogMode, 1);
  EXPECT_TRUE(m->filtersResolved);
  EXPECT_EQ(m->GetType(), NormalMaterialType());
}

TEST_F(TexMaterialTest, GetColorsCopiesOwnColoursOfAnEmissiveMaterialElseCombines) {
  Ref<TexMaterial> m(new TexMaterial());
  m->ambient = Color(0.5f, 0.5f, 0.5f, 1);
  m->specularPower = 7.9f;
  MaterialLighting in;
  in.ambient = Color(2, 2, 2, 1);
  in.specularPower = 1;
  in.flags = 5;
  MaterialLighting out;
  m->GetColors(out, in);
  EXPECT_EQ(out.ambient.r, 1.0f);
  EXPECT_EQ(out.specularPower, 8);
  EXPECT_EQ(out.flags, 5u);

  m->emissive = Color(0.01f, 0, 0, 1);
  m->GetColors(out, in);
  EXPECT_EQ(out.ambient.r, 0.5f);
  EXPECT_EQ(out.specularPower, 7);
  EXPECT_EQ(out.flags, 0u);
}

TEST_F(TexMaterialTest, VertexNeedsAddsSecondCoordinatesForTex1) {
  Ref<TexMaterial> m(new TexMaterial());
  m->texGens[0].uvSource = UVTex1;
  EXPECT_EQ(m->VertexNeeds(), 15);
  m->texGens[0].uvSource = UVTex;
  m->vertexShader = VSDummy3;
  EXPECT_EQ(m->VertexNeeds(), 0);
  m->vertexShader = VSTerrain;
  EXPECT_EQ(m->VertexNeeds(), 1063);
}

TEST_F(TexMaterialTest, ShaderClassQueriesFollowTheirLists) {
  const std::set<int> through = {1, 3, 58, 60, 61, 107, 108, 109, 114, 115, 116, 117, 120};
  const std::set<int> trees = {11, 18, 19, 20, 25, 26, 27, 28, 31, 32};
  Ref<TexMaterial> m(new TexMaterial());
  for (int ps = 0; ps < PixelShaderCount; ++ps) {
    SCOPED_TRACE(ps);
    m->pixelShader = ps;
    EXPECT_EQ(m->IsLightThrough(), through.count(ps) == 1);
  }
  for (int vs = 0; vs < VertexShaderCount; ++vs) {
    SCOPED_TRACE(vs);
    m->vertexShader = vs;
    EXPECT_EQ(m->HasThroughOrTreeShader(), trees.count(vs) == 1);
  }
}

TEST_F(TexMaterialTest, NameTablesRoundTripWithoutRegardToCase) {
  struct Table {
    const EnumName *rows;
    int count;
  };
  const Table tables[] = {
      {PixelShaderIDNames, 122}, {VertexShaderIDNames, 33}, {UVSourceNames, 9}, {TexFilterNames, 8},
      {RenderFlagNames, 12},     {MainLightModeNames, 9},   {FogModeNames, 4}};
  for (const Table &table : tables) {
    int rows = 0;
    while (table.rows[rows].name[0])
      ++rows;
    EXPECT_EQ(rows, table.count);
    EXPECT_EQ(table.rows[rows].value, -1);
    for (int id = 0; id < rows; ++id) {
      SCOPED_TRACE(table.rows[id].name);
      std::string upper = table.rows[id].name;
      for (char &c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(GetEnumValue(table.rows, upper.c_str()), id);
      EXPECT_STREQ(GetEnumName(table.rows, id), table.rows[id].name);
    }
  }
  EXPECT_STREQ(PixelShaderName(75), "TerrainGrass7");
  EXPECT_STREQ(PixelShaderName(121), "SpriteExtTi");
  EXPECT_STREQ(GetEnumName(VertexShaderIDNames, 32), "TreeAdvTrunk");
}

TEST_F(TexMaterialTest, DerivedCopyOfTheSameTypeKeepsTheShaders) {
  Ref<TexMaterial> source(new TexMaterial());
  source->pixelShader = PSNormal;
  source->stages[1].texture = LoadTextureByName("a_co.paa");
  source->lastStage = 1;
  Ref<TexMaterial> copy(new TexMaterial(TexMaterialKey(SharedString("x"), nullptr), source));
  EXPECT_EQ(copy->pixelShader, PSNormal);
  EXPECT_EQ(copy->stages[1].texture.GetRef(), source->stages[1].texture.GetRef());
  EXPECT_EQ(copy->lastStage, 1);
  EXPECT_EQ(copy->GetLoadState(), 2);
  copy->SetName(SharedString());
}

TEST_F(TexMaterialTest, CompareOrdersByShadersThenStageTextures) {
  Ref<TexMaterial> a(new TexMaterial());
  Ref<TexMaterial> b(new TexMaterial());
  EXPECT_EQ(TexMaterial::Compare(a, b), 0);
  b->pixelShader = 5;
  EXPECT_LT(TexMaterial::Compare(a, b), 0);
  a->vertexShader = 1;
  EXPECT_GT(TexMaterial::Compare(a, b), 0);
  a->vertexShader = 0;
  a->pixelShader = 5;
  a->stages[2].texture = LoadTextureByName("t.paa");
  EXPECT_NE(TexMaterial::Compare(a, b), 0);
  EXPECT_EQ(TexMaterial::Compare(a, b), -TexMaterial::Compare(b, a));
}

TEST_F(TexMaterialTest, TextureExtensionMapsOnlyTgaAndPng) {
  EXPECT_STREQ(MapTextureExtension("a\\b.tga").Data(), "a\\b.paa");
  EXPECT_STREQ(MapTextureExtension("a\\b.png").Data(), "a\\b.paa");
  EXPECT_STREQ(MapTextureExtension("a\\b.tga.bak").Data(), "a\\b.tga.bak");
  EXPECT_STREQ(MapTextureExtension("a.tga\\b").Data(), "a.tga\\b");
  EXPECT_STREQ(MapTextureExtension("c:b.png").Data(), "c:b.paa");
  EXPECT_STREQ(MapTextureExtension("b.TGA").Data(), "b.TGA");
}

// Types.

TEST_F(TexMaterialTest, GrassConversionUsesTheGrassShaders) {
  Ref<TexMaterialType> grass(new TexMaterialTypeGrassTerrain(NormalMaterialType(), ZeroVector));
  struct Case {
    int ps, vs, wantPs, wantVs;
    size_t debugLines;
  };
  const Case cases[] = {
      {41 + 6, VSTerrain, 75, VSTerrainGrass, 0}, // TerrainSimple7
      {26 + 6, VSTerrain, 75, VSTerrainGrass, 0}, // Terrain7
      {PSTerrainX, VSTerrain, PSTerrainGrassX, VSTerrainGrass, 0},
      {PSTerrainGrassX, VSTerrain, PSTerrainGrassX, VSTerrainGrass, 1},
      {26 + 6, VSBasic, 75, VSBasic, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ps);
    _log.Clear();
    Ref<TexMaterial> m(new TexMaterial());
    m->pixelShader = c.ps;
    m->vertexShader = c.vs;
    grass->Convert(m);
    EXPECT_EQ(m->pixelShader, c.wantPs);
    EXPECT_EQ(m->vertexShader, c.wantVs);
    EXPECT_EQ(Debugs().size(), c.debugLines);
  }
  Ref<TexMaterial> m(new TexMaterial());
  m->vertexShader = VSBasic;
  m->pixelShader = PSTerrainX;
  _log.Clear();
  grass->Convert(m);
  ASSERT_EQ(Debugs().size(), 1u);
  EXPECT_EQ(Debugs()[0], "Unknown terrain vertex shader during conversion to grass");
}

TEST_F(TexMaterialTest, ModelSpaceTurnsWorldPositionsIntoModelPositions) {
  Ref<TexMaterialType> space(
      new TexMaterialTypeModelSpace(NormalMaterialType(), Vector3(100, 0, 200)));
  Ref<TexMaterial> m(new TexMaterial());
  m->texGenCount = 2;
  m->texGens[0].uvSource = UVWorldPos;
  m->texGens[1].uvSource = UVTex;
  space->Convert(m);
  EXPECT_EQ(m->texGens[0].uvSource, UVPos);
  EXPECT_EQ(m->texGens[0].uvTransform.Position(), Vector3(100, 0, 200));
  EXPECT_EQ(m->texGens[1].uvSource, UVTex);
  EXPECT_EQ(m->texGens[1].uvTransform.Position(), ZeroVector);
}

TEST_F(TexMaterialTest, TypeEqualityNeedsTheSameClassBaseAndOffset) {
  TexMaterialType *normal = NormalMaterialType();
  Ref<TexMaterialType> a(new TexMaterialTypeModelSpace(normal, Vector3(1, 2, 3)));
  Ref<TexMaterialType> b(new TexMaterialTypeModelSpace(normal, Vector3(1, 2, 3)));
  Ref<TexMaterialType> c(new TexMaterialTypeModelSpace(normal, Vector3(1, 2, 4)));
  Ref<TexMaterialType> simple(new TexMaterialTypeSimpleTerrain(normal, Vector3(1, 2, 3)));
  Ref<TexMaterialType> normal2(new TexMaterialTypeNormal());
  EXPECT_TRUE(a->IsEqual(b));
  EXPECT_FALSE(a->IsEqual(c));
  EXPECT_FALSE(a->IsEqual(simple));
  EXPECT_FALSE(simple->IsEqual(a));
  EXPECT_TRUE(normal->IsEqual(normal2));
  EXPECT_FALSE(normal->IsEqual(RoadMaterialType()));
  Ref<TexMaterialType> road2(new TexMaterialTypeRoad(normal2));
  EXPECT_TRUE(RoadMaterialType()->IsEqual(road2));
}

TEST_F(TexMaterialTest, RoadConversionAddsFlatStagesAndRoadShaders) {
  TexMaterialType *road = RoadMaterialType();
  Ref<TexMaterial> m(new TexMaterial());
  road->Convert(m);
  EXPECT_EQ(TextureName(m->stages[1]), "#(argb,1,1,1)color(0.5,0.5,1,1)");
  EXPECT_EQ(TextureName(m->stages[2]), "#(argb,1,1,1)color(0.5,0.5,0.5,1)");
  EXPECT_EQ(TextureName(m->stages[3]), "#(argb,1,1,1)color(1,1,1,1)");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(m->stages[i].filter, TFTrilinear);
    EXPECT_EQ(m->stages[i].texGen, i);
    EXPECT_EQ(m->texGens[i].uvSource, UVTex);
  }
  EXPECT_EQ(m->lastStage, 3);
  EXPECT_EQ(m->texGenCount, 4);
  EXPECT_EQ(m->pixelShader, PSRoad);
  EXPECT_EQ(m->vertexShader, VSTerrain);

  Ref<TexMaterial> specular(new TexMaterial());
  specular->pixelShader = PSNormalMapSpecularMap;
  specular->stages[2].texture = LoadTextureByName("s_smdi.paa");
  specular->stages[2].filter = 6;
  specular->texGens[2].uvSource = UVTex1;
  road->Convert(specular);
  EXPECT_EQ(TextureName(specular->stages[3]), "s_smdi.paa");
  EXPECT_EQ(specular->stages[3].filter, 6);
  EXPECT_EQ(specular->stages[3].texGen, 3);
  EXPECT_EQ(specular->texGens[3].uvSource, UVTex1);
  EXPECT_EQ(TextureName(specular->stages[2]), "#(argb,1,1,1)color(0.5,0.5,0.5,1)");
  EXPECT_EQ(specular->texGens[2].uvSource, UVTex);
  EXPECT_EQ(specular->lastStage, 3);

  Ref<TexMaterial> alpha(new TexMaterial());
  alpha->pixelShader = PSAlphaShadow;
  road->Convert(alpha);
  EXPECT_EQ(alpha->pixelShader, PSRoad2Pass);
  EXPECT_EQ(alpha->vertexShader, VSTerrain);
  EXPECT_FALSE(alpha->stages[1].texture);

  _log.Clear();
  Ref<TexMaterial> detail(new TexMaterial());
  detail->pixelShader = 6;
  road->Convert(detail);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Warning: Pixel shader Detail not supported for roads.");
  EXPECT_EQ(detail->pixelShader, PSRoad);
  EXPECT_EQ(detail->vertexShader, VSTerrain);
}

// Preparation.

TEST_F(TexMaterialTest, NumberedTerrainLayersBecomeTheLayeredForm) {
  Ref<TexMaterial> m(new TexMaterial());
  m->pixelShader = 26 + 4; // Terrain5: layers 0 and 2
  std::string names[9];
  for (int i = 0; i <= 8; ++i) {
    names[i] = "l" + std::to_string(i) + "_co.paa";
    m->stages[i].texture = LoadTextureByName(names[i].c_str());
  }
  m->lastStage = 8;
  m->CompactTerrainLayers();
  EXPECT_EQ(m->pixelShader, PSTerrainX);
  EXPECT_EQ(m->terrainLayerMask, 5);
  EXPECT_EQ(m->lastStage, 14);
  const char *want[15] = {"l0_co.paa", "l1_co.paa", "l2_co.paa", "l3_co.paa", "l4_co.paa",
                          "",          "",          "l6_co.paa", "l7_co.paa", "",
                          "",          "",          "",          "",          ""};
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextureName(m->stages[i]), want[i]);
  }

  Ref<TexMaterial> layered(new TexMaterial());
  layered->pixelShader = PSTerrainGrassX;
  layered->lastStage = 10;
  layered->stages[4].texture = LoadTextureByName("a_co.paa");
  layered->stages[8].texture = LoadTextureByName("b_co.paa");
  layered->CompactTerrainLayers();
  EXPECT_EQ(layered->terrainLayerMask, 5);
  EXPECT_EQ(layered->lastStage, 10);
}

TEST_F(TexMaterialTest, AutomaticFiltersResolveByShaderAndTextureType) {
  struct Case {
    int ps;
    const char *texture;
    int want;
  };
  const Case cases[] = {
      {PSRoad, "r_co.paa", 7},    {PSRoad2Pass, "r_dt.paa", 2}, {PSNormal, "r_mask.paa", 2},
      {PSRoad, "r_mask.paa", 2},  {PSNormal, "r_nohq.paa", 4},  {PSNormalMapThrough, "r_co.paa", 4},
      {PSNormal, "r_sky.paa", 5},
  };
  // A texture's type comes from its source: each name is a real texture file here, read
  // through the source factories, the file server and the bank list.
  struct TextureServices {
    TextureServices() {
      InitTextureSourceFactories();
      if (GFileServer == nullptr) {
        InitFileServer();
        server = true;
      }
      if (GetBankList() == nullptr) {
        InitBanks();
        banks = true;
      }
    }
    ~TextureServices() {
      if (banks)
        ExitBanks();
      if (server)
        ExitFileServer();
      DoneTextureSourceFactories();
    }
    bool server = false, banks = false;
  } services;
  testkit::ScopedWorkingDir dir;
  const std::string bytes = texturetest::ReadFileBytes(texturetest::Fixture("a_co.paa"));
  for (const Case &c : cases)
    ASSERT_TRUE(dir.Dir().Write(c.texture, bytes));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.texture);
    Ref<TexMaterial> m(new TexMaterial());
    m->pixelShader = c.ps;
    m->lastStage = 1;
    m->stages[1].texture = LoadTextureByName(c.texture);
    m->filtersResolved = false;
    m->ResolveFilters();
    EXPECT_EQ(m->stages[1].filter, c.want);
    EXPECT_EQ(m->stages[0].filter, c.ps == PSRoad        ? 7
                                   : c.ps == PSRoad2Pass ? 2
                                   : c.ps == 3           ? 4
                                                         : 5);
    EXPECT_EQ(m->stages[2].filter, 3);
    EXPECT_TRUE(m->filtersResolved);
  }

  Ref<TexMaterial> terrain(new TexMaterial());
  terrain->pixelShader = PSTerrainX;
  terrain->lastStage = 5;
  terrain->stages[3].filter = 1;
  terrain->ResolveFilters();
  EXPECT_EQ(terrain->stages[0].filter, 3);
  EXPECT_EQ(terrain->stages[1].filter, 6);
  EXPECT_EQ(terrain->stages[2].filter, 5);
  for (int i = 3; i <= 6; ++i)
    EXPECT_EQ(terrain->stages[i].filter, 5) << i;
  EXPECT_EQ(terrain->stages[7].filter, 3);
}

TEST_F(TexMaterialTest, SuperMaterialsRepairStagesWithoutSource) {
  Ref<TexMaterial> m(new TexMaterial());
  m->SetName(SharedString("sup"));
  m->pixelShader = PSSuper;
  for (int i : {0, 3, 6}) {
    m->stages[i].texture = LoadTextureByName(("s" + std::to_string(i) + ".paa").c_str());
    m->stages[i].texGen = i;
    m->texGens[i].uvSource = UVNone;
  }
  m->CheckStageSources();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Bad uvSource None in sup stage 3 (Super, tex s3.paa)");
  EXPECT_EQ(m->texGens[0].uvSource, UVTex);
  EXPECT_EQ(m->texGens[3].uvSource, UVTex);
  EXPECT_EQ(m->texGens[6].uvSource, UVNone);
  m->SetName(SharedString());
}

TEST_F(TexMaterialTest, PrepareTexturesAnswersFalseBeforeLoading) {
  Ref<TexMaterial> m(new TexMaterial());
  m->SetLoadState(0);
  float out = 1;
  EXPECT_FALSE(m->PrepareTextures(1, 1, 1, &out));
  EXPECT_EQ(out, 0.0f);
  m->SetLoadState(2);
  m->stages[0].texture = LoadTextureByName("p_co.paa");
  m->filtersResolved = false;
  out = 1;
  EXPECT_TRUE(m->PrepareTextures(1, 1, 1, &out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(m->filtersResolved);
  EXPECT_EQ(m->stages[0].filter, 5);
}

} // namespace
