#include "engine/shape/testing/model_builder.h"

#include <gtest/gtest.h>

#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/shape/shape.h"
#include "engine/texture.h"
#include "settings/global_config.h"

namespace {

class ModelBuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitGlobalConfig();
    InitEngine();
    InitMaterials();
  }
  void TearDown() override {
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
  }
};

TEST_F(ModelBuilderTest, BuildsLevelsWithEverythingAReaderFills) {
  Matrix4P place;
  place.SetRotationY(0.5f);
  place.SetPosition(Vector3(1, 2, 3));
  ModelBuilder builder("data\\crate.p3d");
  builder.Level(1)
      .Point(Vector3(-1, 0, -1), 0x100)
      .Point(Vector3(1, 0, -1), 0x100)
      .Point(Vector3(1, 2, 1), 0x100)
      .Point(Vector3(-1, 2, 1), 0x100)
      .Face({0, 1, 2}, "data\\wood.paa", "data\\wood.rvmat")
      .Face({0, 2, 3}, "data\\wood.paa", "data\\wood.rvmat")
      .Face({0, 1, 3}, "data\\metal.paa", "", 0x20)
      .Selection("Door", {1, 2})
      .WeightedSelection("lid", {{2, 128}, {3, 255}})
      .Property("Class", "House")
      .Proxy("data\\proxy\\crew", place)
      .Phase(0.5f, {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)})
      .Phase(0.25f, {Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0)});
  builder.Level(ResolutionGeometry)
      .Point(Vector3(-2, 0, -2))
      .Point(Vector3(2, 4, 2))
      .Property("viewgeometry", "1");
  builder.Level(ResolutionMemory).Point(Vector3(0, 5, 0)).Selection("zamerny", {0});
  Ref<LODShapeWithShadow> model = builder.Build();

  EXPECT_STREQ("data\\crate.p3d", model->GetName().Data());
  ASSERT_EQ(3, model->NLevels());
  EXPECT_EQ(1, model->FirstSpecialLevel());
  EXPECT_EQ(1, model->GeometryLevel());
  EXPECT_EQ(1, model->ViewGeometryLevel());
  EXPECT_EQ(2, model->MemoryLevel());
  EXPECT_EQ(Vector3(0, 5, 0), model->MemoryPoint("zamerny"));

  const Shape *visual = model->LevelShape(0);
  EXPECT_EQ(4, visual->NVertex());
  EXPECT_EQ(0x100, visual->AndHints());
  EXPECT_EQ(3, visual->NFaces());
  ASSERT_EQ(2, visual->NSections());
  ASSERT_NE(nullptr, visual->GetSection(0).GetTexture());
  EXPECT_STREQ("data\\wood.paa", visual->GetSection(0).GetTexture()->GetName());
  ASSERT_NE(nullptr, visual->GetSection(0).GetMaterial());
  EXPECT_STREQ("data\\wood.rvmat", visual->GetSection(0).GetMaterial()->GetName());
  EXPECT_EQ(nullptr, visual->GetSection(1).GetMaterial());
  EXPECT_EQ(0x20u, visual->GetSection(1).flags);
  EXPECT_EQ(2, visual->Textures().Size());
  EXPECT_NE(nullptr, model->FindTexture("data\\metal.paa"));
  EXPECT_EQ(3, visual->Planes().Size());
  EXPECT_GT(visual->TotalArea(), 0.0f);

  const int32_t lid = visual->FindNamedSelection("LID");
  ASSERT_GE(lid, 0);
  EXPECT_EQ(128, visual->NamedSel(lid).Weight(0));
  EXPECT_EQ(2, visual->NamedSel(visual->FindNamedSelection("door")).Size());
  EXPECT_STREQ("house", visual->GetPropertyValue("class"));
  ASSERT_EQ(1, visual->NProxies());
  EXPECT_EQ(Vector3(1, 2, 3), visual->GetProxy(0)->transform.Position());
  ASSERT_EQ(2, visual->NPhases());
  EXPECT_EQ(0.25f, visual->GetPhase(0).time);
  EXPECT_TRUE(model->HasVertexAnimation());

  EXPECT_EQ(Vector3(-2, 0, -2), model->Min());
  EXPECT_EQ(Vector3(2, 5, 2), model->Max());
  EXPECT_EQ(Vector3(-1, 0, -1), model->VisualMin());
  EXPECT_EQ(Vector3(1, 2, 1), model->VisualMax());
  EXPECT_EQ(Vector3(0, 2, 0), model->GeometryCenter());
  EXPECT_FLOAT_EQ(5.0f, model->BoundingSphere());
}

TEST(ModelBuilder, WithoutEngineOrMaterialBankFacesHaveNeither) {
  ModelBuilder builder;
  builder.Level(0).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2}, "data\\a.paa", "data\\a.rvmat");
  Ref<LODShapeWithShadow> model = builder.Build();
  ASSERT_EQ(1, model->NLevels());
  const Shape *level = model->LevelShape(0);
  ASSERT_EQ(1, level->NSections());
  EXPECT_EQ(nullptr, level->GetSection(0).GetTexture());
  EXPECT_EQ(nullptr, level->GetSection(0).GetMaterial());
  EXPECT_EQ(1, model->FirstSpecialLevel());
  EXPECT_EQ(-1, model->GeometryLevel());
}

} // namespace
