#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include "engine/scene/scene_services.h"

namespace {

TEST(Camera, PerspectiveClampsTheHorizontalFieldAndKeepsTheRatio) {
  Camera camera; // no engine: the engine's defaults
  EXPECT_EQ(camera.FovLeft(), 1.0f);
  EXPECT_EQ(camera.FovTop(), 0.75f);
  EXPECT_FLOAT_EQ(camera.InvFovTop(), 1.0f / 0.75f);
  EXPECT_EQ(camera.Position(), ZeroVector);
  EXPECT_EQ(camera.Orientation(), Matrix3Identity);

  struct Case {
    float left, top;
    float wantLeft, wantTop;
  };
  const Case cases[] = {
      {2.0f, 1.5f, 2.0f, 1.5f},       // inside the range: as given
      {20.0f, 15.0f, 10.0f, 7.5f},    // clamped to 10, top scaled by 0.5
      {0.001f, 0.002f, 0.01f, 0.02f}, // clamped to 0.01, top scaled by 10
      {0.0f, 0.75f, 0.01f, 0.75f},    // no ratio to keep: top as given, finite
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.top);
    camera.SetPerspective(0.5f, 900.0f, c.left, c.top);
    EXPECT_EQ(camera.Near(), 0.5f);
    EXPECT_EQ(camera.Far(), 900.0f);
    EXPECT_FLOAT_EQ(camera.FovLeft(), c.wantLeft);
    EXPECT_FLOAT_EQ(camera.FovTop(), c.wantTop);
    EXPECT_FLOAT_EQ(camera.InvFovLeft(), 1.0f / c.wantLeft);
    EXPECT_FLOAT_EQ(camera.InvFovTop(), 1.0f / c.wantTop);
  }
}

TEST(SceneServices, NeutralAnswersWithoutLandscapeOrWorld) {
  ASSERT_EQ(GetSceneLandscape(), nullptr);
  ASSERT_EQ(GetSceneWorld(), nullptr);
  const Color sky = SceneSkyColor(0.5f);
  EXPECT_EQ(sky.r + sky.g + sky.b, 0.0f);
  EXPECT_EQ(SceneIntersectWithGround(ZeroVector, UpVector, 123.0f), 123.0f);
  CollisionBuffer hits;
  SceneObjectCollisionLine(hits, nullptr, ZeroVector, UpVector);
  EXPECT_EQ(hits.Size(), 0);
  EXPECT_FLOAT_EQ(SceneLatitude(), -40.0f * 0.017453292f);
  EXPECT_EQ(SceneCameraPosition(), ZeroVector);
  EXPECT_EQ(SceneViewDistance(), 1600.0f);
  EXPECT_EQ(SceneCameraVehicle(), nullptr);
  EXPECT_EQ(SceneCameraVehicleIntersect(ZeroVector, UpVector, 7.0f), 7.0f);
}

} // namespace
