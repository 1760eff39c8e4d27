#include <gtest/gtest.h>

#include <string>

#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "testing/temp_dir.h"

namespace {

using materialtest::MaterialFixture;
using materialtest::TextureName;

class MaterialTextTest : public MaterialFixture {};

TEST_F(MaterialTextTest, CurrentLayoutReadsPresentAndMissingGenerators) {
  Ref<TexMaterial> m =
      FromText("class M { class texGen0 {}; class stage1 { texture = \"a_co.paa\"; }; };");
  EXPECT_EQ(m->texGens[0].uvSource, UVTex);
  EXPECT_EQ(m->texGens[0].uvTransform, Matrix4PIdentity);
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(m->texGens[i].uvSource, UVNone) << i;
  EXPECT_EQ(TextureName(m->stages[1]), "a_co.paa");
  EXPECT_EQ(m->stages[1].texGen, 1);
  EXPECT_EQ(m->stages[1].filter, 3);
  EXPECT_EQ(m->lastStage, 1);
  EXPECT_EQ(m->texGenCount, 2);
  EXPECT_FALSE(m->filtersResolved);
  EXPECT_EQ(m->GetLoadState(), 2);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MaterialTextTest, OlderLayoutKeepsGeneratorAndStageTogether) {
  Ref<TexMaterial> m = FromText("class M { class stage1 { texture = \"a_co.paa\"; }; };");
  EXPECT_EQ(m->texGens[1].uvSource, UVTex);
  EXPECT_EQ(m->texGens[0].uvSource, UVNone);
  EXPECT_EQ(m->stages[1].texGen, 1);
  for (int i = 8; i < 15; ++i)
    EXPECT_EQ(m->stages[i].texGen, 7) << i;
  EXPECT_EQ(m->lastStage, 1);
  EXPECT_EQ(m->texGenCount, 2);
}

TEST_F(MaterialTextTest, RenderFlagsSetKnownBitsAndReportUnknownNames) {
  Ref<TexMaterial> m =
      FromText("class M { renderFlags[] = {\"NoZWrite\", \"addblend\", \"Sparkle\"}; };");
  EXPECT_EQ(m->renderFlags, (1u << 1) | (1u << 6));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Unknown flag Sparkle");
}

TEST_F(MaterialTextTest, StageTextureNamesAreLowerCasedAndMapped) {
  Ref<TexMaterial> m = FromText("class M { class texGen0 {};"
                                " class stage1 { texture = \"Data\\Stone_CO.TGA\"; };"
                                " class stage2 { texture = \"Data\\Old.TGA.BAK\"; }; };");
  EXPECT_EQ(TextureName(m->stages[1]), "data\\stone_co.paa");
  EXPECT_EQ(TextureName(m->stages[2]), "data\\old.tga.bak");
}

TEST_F(MaterialTextTest, HashNamesReadCfgMaterialsClasses) {
  SetConfig("class CfgMaterials { class Base { pixelShaderID = \"NormalMap\"; };"
            " class Derived : Base { specularPower = 4; }; };");
  Ref<TexMaterial> found(new TexMaterial(TexMaterialKey(SharedString("#Derived"), nullptr)));
  EXPECT_EQ(found->GetLoadState(), 2);
  EXPECT_EQ(found->pixelShader, PSNormalMap);
  EXPECT_EQ(found->specularPower, 4.0f);
  _log.Clear();
  Ref<TexMaterial> missing(new TexMaterial(TexMaterialKey(SharedString("#Nothing"), nullptr)));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Material #Nothing not found in CfgMaterials");
  EXPECT_EQ(missing->GetLoadState(), 2);
  EXPECT_EQ(missing->pixelShader, 0);
  found->SetName(SharedString());
  missing->SetName(SharedString());
}

TEST_F(MaterialTextTest, NegativeVersionReadsNoShadersFlagsOrStages) {
  Ref<TexMaterial> m = FromText(
      "class M { version = -1; pixelShaderID = \"Road\"; vertexShaderID = \"Terrain\";"
      " mainLight = \"Sky\"; fogMode = \"Alpha\"; renderFlags[] = {\"NoZWrite\"};"
      " class texGen0 { uvSource = \"Pos\"; }; class stage1 { texture = \"a_co.paa\"; }; };");
  EXPECT_EQ(m->pixelShader, 0);
  EXPECT_EQ(m->vertexShader, 0);
  EXPECT_EQ(m->mainLight, 1);
  EXPECT_EQ(m->fogMode, 1);
  EXPECT_EQ(m->renderFlags, 0u);
  EXPECT_EQ(m->texGens[0].uvSource, UVTex);
  EXPECT_FALSE(m->stages[1].texture);
}

TEST_F(MaterialTextTest, BadNumbersAreReplacedWithOneLineEach) {
  Ref<TexMaterial> m = FromText("class M { pixelShaderID = \"Bogus\"; class texGen0 {};"
                                " class stage3 { texture = \"a_co.paa\"; texGen = 9; }; };");
  EXPECT_EQ(m->pixelShader, 0);
  EXPECT_EQ(m->stages[3].texGen, 3);
  EXPECT_EQ(m->texGenCount, 4);
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "/M.pixelShaderID: Unknown enum value Bogus");
  EXPECT_EQ(reports[1], "Material : bad texGen 9, using 3");
}

TEST_F(MaterialTextTest, ColoursOfFewerNumbersKeepTheDefaultRest) {
  Ref<TexMaterial> m =
      FromText("class M { ambient[] = {0.5}; diffuse[] = {}; emmisive[] = {0.1, 0.2, 0.3}; };");
  EXPECT_EQ(m->ambient.r, 0.5f);
  EXPECT_EQ(m->ambient.g, 1.0f);
  EXPECT_EQ(m->ambient.a, 1.0f);
  EXPECT_EQ(m->diffuse.r, 1.0f);
  EXPECT_EQ(m->emissive.b, 0.3f);
  EXPECT_EQ(m->emissive.a, 1.0f);
}

class MaterialFileTest : public MaterialFixture {
protected:
  configtest::BinFileLayer _files;
  testkit::ScopedWorkingDir _cwd;
};

TEST_F(MaterialFileTest, FileMaterialsLoadOnceOnDemand) {
  ASSERT_TRUE(_cwd.Dir().Write("good.rvmat", "pixelShaderID = \"Super\"; specularPower = 3;\n"));
  ASSERT_TRUE(_cwd.Dir().Write("bad.rvmat", "class { ;;\n"));
  Ref<TexMaterial> good(new TexMaterial(TexMaterialKey(SharedString("good.rvmat"), nullptr)));
  EXPECT_EQ(good->GetLoadState(), 0);
  good->Load();
  EXPECT_EQ(good->GetLoadState(), 2);
  EXPECT_EQ(good->pixelShader, PSSuper);
  EXPECT_EQ(good->specularPower, 3.0f);

  _log.Clear();
  Ref<TexMaterial> bad(new TexMaterial(TexMaterialKey(SharedString("bad.rvmat"), nullptr)));
  bad->specularPower = 9;
  bad->Load();
  EXPECT_EQ(bad->GetLoadState(), 2);
  EXPECT_EQ(bad->specularPower, 0.0f);
  const std::vector<std::string> reports = Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "Material bad.rvmat load failed");

  _log.Clear();
  Ref<TexMaterial> missing(new TexMaterial(TexMaterialKey(SharedString("none.rvmat"), nullptr)));
  EXPECT_EQ(missing->GetLoadState(), 2);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Cannot load material file none.rvmat");
  ASSERT_EQ(_log.Lines(testkit::LogChannel::WarningLevel).size(), 1u);
  EXPECT_EQ(_log.Lines(testkit::LogChannel::WarningLevel)[0],
            "Cannot load material file none.rvmat.");

  // A name reaching outside the data folders takes the same path.
  _log.Clear();
  Ref<TexMaterial> outside(
      new TexMaterial(TexMaterialKey(SharedString("..\\good.rvmat"), nullptr)));
  EXPECT_EQ(outside->GetLoadState(), 2);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Cannot load material file ..\\good.rvmat");

  // A load nested in a conversion finds the state 1 and returns at once.
  Ref<TexMaterial> nested(new TexMaterial());
  nested->SetName(SharedString("good.rvmat"));
  nested->SetLoadState(1);
  nested->Load();
  EXPECT_EQ(nested->GetLoadState(), 1);
  EXPECT_EQ(nested->pixelShader, 0);
  nested->SetLoadState(2);
  for (TexMaterial *m :
       {good.GetRef(), bad.GetRef(), missing.GetRef(), outside.GetRef(), nested.GetRef()})
    m->SetName(SharedString());
}

} // namespace
