#include "landscape/landscape.h"

#include <gtest/gtest.h>

#include "engine/objects/object.h"

namespace {

TEST(LandscapeTest, StartUpLandscapeServesWorldObjectsWhileItExists) {
  ASSERT_EQ(GetObjectLandscape(), nullptr);
  {
    Landscape unused; // a landscape built without the start-up arguments serves nothing
    EXPECT_EQ(GetObjectLandscape(), nullptr);
  }
  auto *landscape = new Landscape(nullptr, nullptr);
  GLandscape = landscape;
  EXPECT_EQ(GetObjectLandscape(), landscape);
  EXPECT_EQ(GetSceneLandscape(), landscape);
  // No grid: every line of sight is clear, even one under the terrain; no hits, a black sky.
  EXPECT_EQ(landscape->TerrainLineOfSight({0, -100, 0}, {500, -100, 20}), 1.0f);
  EXPECT_EQ(SceneIntersectWithGround({0, 10, 0}, {0, -1, 0}, 30.0f), 30.0f);
  EXPECT_EQ(SceneSkyColor(1).g, 0.0f);
  EXPECT_EQ(landscape->SurfaceHeight(10, -3), 0.0f);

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

} // namespace
