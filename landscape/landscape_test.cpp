#include "landscape/landscape.h"

#include <gtest/gtest.h>

#include "engine/material/tex_material.h"
#include "engine/objects/object.h"
#include "landscape/land_cache.h"
#include "landscape/landscape_test_support.h"
#include "landscape/object_rect_index.h"
#include "mission/locations/location.h"

namespace {

using LandscapeTest = landscapetest::LandscapeFixture;
using testkit::LogChannel;

TEST_F(LandscapeTest, AFreshLandscapeIsAnEmptyWorldOfThirtyTwoSquaresAtMinusFiveMetres) {
  auto *landscape = new Landscape(nullptr, nullptr);
  GLandscape = landscape;
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});

  EXPECT_EQ(landscape->landRange, 32);
  EXPECT_EQ(landscape->terrainRange, 32);
  EXPECT_EQ(landscape->landGrid, 50.0f);
  EXPECT_EQ(landscape->terrainGrid, 50.0f);
  EXPECT_EQ(landscape->squareFlags.SizeX(), 32);
  EXPECT_EQ(landscape->squareTextures.SizeZ(), 32);
  ASSERT_EQ(landscape->heights.GetXRange(), 32);
  ASSERT_EQ(landscape->heights.GetYRange(), 32);
  for (int32_t z = 0; z < 32; ++z) {
    for (int32_t x = 0; x < 32; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << z);
      ASSERT_EQ(landscape->heights(x, z), -5.0f);
      ASSERT_EQ(landscape->objectGrid.Get(x, z), nullptr);
      ASSERT_EQ(landscape->GetSquareFlags(x, z), 0u);
    }
  }
  EXPECT_EQ(landscape->lastObjectID, -1);
  EXPECT_EQ(landscape->initialObjectID, -1);
  ASSERT_EQ(landscape->materials.Size(), 1);
  EXPECT_EQ(landscape->materials[0].GetRef(), nullptr);
  EXPECT_EQ(landscape->vertexBlockFilePos, -1);
  EXPECT_FALSE(landscape->fileUsesLzo);
  EXPECT_FALSE(landscape->enableTerrainSynth);
  EXPECT_EQ(landscape->outsideTerrain, nullptr);
  // The start-up index: one entry per square, every byte range empty.
  ASSERT_NE(landscape->objectIndex.GetRef(), nullptr);
  EXPECT_EQ(landscape->objectIndex->offsets.SizeX(), 32);
  EXPECT_EQ(landscape->objectIndex->end, -1);
  for (int32_t z = 0; z < 32; ++z)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_TRUE(landscape->objectIndex->IsRangeEmpty(x, z)) << x << ", " << z;
  EXPECT_EQ(landscape->roadNet, nullptr);
  EXPECT_EQ(landscape->seaLevel, 0.0f);
  EXPECT_EQ(landscape->seaLevelBase, 0.0f);
  EXPECT_EQ(landscape->seaLevelFrequency, 0.08f);
  ASSERT_NE(landscape->landCache, nullptr);
  EXPECT_EQ(landscape->landCache->segmentSize, 8);
  EXPECT_EQ(landscape->landCache->waterGridSize, 8);
  EXPECT_EQ(landscape->vertexBytes.GetXRange(), 32);
  EXPECT_EQ(landscape->vertexBytesFile.GetYRange(), 32);
  EXPECT_EQ(landscape->vertexLayers.GetXRange(), 32);
  EXPECT_EQ(landscape->vertexBytes(31, 31), 0);
  EXPECT_EQ(landscape->vertexLayers(0, 0), 0);
  EXPECT_EQ(landscape->random.GetSeed(), 148756);
  EXPECT_NE(landscape->waterSurface.GetRef(), nullptr);
  EXPECT_EQ(GetStaticLocationResolver(), &landscape->locations);

  delete landscape;
  EXPECT_EQ(GLandscape, nullptr);
  EXPECT_EQ(GetStaticLocationResolver(), nullptr);
}

TEST_F(LandscapeTest, StartUpLandscapeServesWorldObjectsWhileItExists) {
  ASSERT_EQ(GetObjectLandscape(), nullptr);
  {
    Landscape unused; // a landscape built without the start-up arguments serves nothing
    EXPECT_EQ(GetObjectLandscape(), nullptr);
    EXPECT_EQ(GetSceneLandscape(), nullptr);
  }
  auto *landscape = new Landscape(nullptr, nullptr);
  GLandscape = landscape;
  EXPECT_EQ(GetObjectLandscape(), landscape);
  EXPECT_EQ(GetSceneLandscape(), landscape);
  // No grid for the line of sight yet: every line is clear, even one under the terrain; no
  // hits, a black sky.
  EXPECT_EQ(landscape->TerrainLineOfSight({0, -100, 0}, {500, -100, 20}), 1.0f);
  EXPECT_EQ(SceneIntersectWithGround({0, 10, 0}, {0, -1, 0}, 30.0f), 30.0f);
  EXPECT_EQ(SceneSkyColor(1).g, 0.0f);

  InitObjectStatics();
  {
    Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{1, ObjectId(2)});
    Matrix4P turned;
    turned.SetRotationY(1);
    turned.SetPosition({4, 5, 6});
    object->SetTransformInLandscape(turned);
    EXPECT_EQ(object->GetTransform(), turned);
    object->SetPositionInLandscape({7, 8, 9});
    EXPECT_EQ(object->GetPosition(), Vector3(7, 8, 9));
    EXPECT_EQ(object->GetTransform().Orientation(), turned.Orientation());
  }
  ExitObjectStatics();

  delete landscape;
  EXPECT_EQ(GLandscape, nullptr);
  EXPECT_EQ(GetObjectLandscape(), nullptr);
  EXPECT_EQ(GetSceneLandscape(), nullptr);
}

TEST_F(LandscapeTest, SquareMaterialsComeFromTheTableAndTheOutsideMaterialBeyondTheGrid) {
  Landscape landscape;
  Ref<TexMaterial> ground = new TexMaterial;
  Ref<TexMaterial> outside = new TexMaterial;
  landscape.materials.Resize(3);
  landscape.materials[2] = ground;
  landscape.outsideMaterial = outside;
  landscape.squareTextures.Set(4, 6, 2);
  landscape.squareTextures.Set(5, 6, 1);
  landscape.squareTextures.Set(6, 6, 7); // beyond the table
  struct Case {
    int32_t x, z;
    TexMaterial *material;
  };
  const Case cases[] = {
      {4, 6, ground.GetRef()}, {5, 6, nullptr},           {6, 6, nullptr},
      {0, 0, nullptr},         {-1, 6, outside.GetRef()}, {4, 32, outside.GetRef()},
      {31, 31, nullptr},       {32, 0, outside.GetRef()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.z << ")");
    EXPECT_EQ(landscape.GetSquareMaterial(c.x, c.z), c.material);
  }
}

} // namespace
