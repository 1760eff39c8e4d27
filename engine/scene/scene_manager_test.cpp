// The scene's level choice for a distance, the screen area estimate, the shadow choices for a
// distance and the draw entry's level fade.
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/time_budget.h"

namespace {

// A level reference with a face count whose level loads on request.
class CountedRef final : public ShapeRef {
public:
  CountedRef(int32_t faces, bool loaded) : _faces(faces), _level(new Shape) {
    if (loaded)
      SetShape(_level);
  }
  int32_t GetFaceCount() const override { return _faces; }
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return true; }
  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool loadNow) override {
    requests++;
    if (loadNow)
      SetShape(_level);
    return true;
  }
  void OnGeometryLoaded(Shape *) override {}
  int32_t requests = 0;

private:
  int32_t _faces;
  Ref<Shape> _level;
};

// A model of a 6 m cube with levels of the given face counts.
Ref<LODShapeWithShadow> Cube(std::initializer_list<std::pair<int32_t, bool>> levels,
                             std::vector<CountedRef *> *refs = nullptr) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  int32_t i = 0;
  for (const auto &[faces, loaded] : levels) {
    CountedRef *ref = new CountedRef(faces, loaded);
    if (refs != nullptr)
      refs->push_back(ref);
    model->SetLevelRef(i, ref, float(i + 1));
    i++;
  }
  model->SetMinMax(Vector3(-3, -3, -3), Vector3(3, 3, 3));
  return model;
}

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override { GlobalTimeBudget().Reset(0.05f); }
  void TearDown() override { GlobalTimeBudget().Reset(0); }
  SceneManager scene;
};

TEST_F(SceneTest, StartsWithTheServerScreenAndFactor) {
  EXPECT_EQ(160, scene.Width());
  EXPECT_EQ(120, scene.Height());
  EXPECT_FLOAT_EQ(19200.0f, scene.PixelCount());
  EXPECT_FLOAT_EQ(0.1f, scene.LodFactor());
}

TEST_F(SceneTest, ScreenAreaIsTwiceTheFullScreenWhenVeryNear) {
  Ref<LODShapeWithShadow> model = Cube({{10, true}});
  scene.GetCamera().SetPerspective(1, 100, 1, 0.5f);
  const float k = 1 * 2 * 19200.0f;
  // r = (6 + 6 + 6) / 6 = 3, r^2 = 9.
  EXPECT_FLOAT_EQ(2 * k, model->ScreenArea(scene.GetCamera(), scene.PixelCount(), 4.5f, 1));
  EXPECT_FLOAT_EQ(k * 9 / 90, model->ScreenArea(scene.GetCamera(), scene.PixelCount(), 90, 1));
  EXPECT_FLOAT_EQ(k * 36 / 90, model->ScreenArea(scene.GetCamera(), scene.PixelCount(), 90, 2));
}

TEST_F(SceneTest, LevelForDistance) {
  scene.GetCamera().SetPerspective(1, 100, 1, 1);
  // No levels: nothing to draw.
  EXPECT_EQ(127, scene.LevelForDistance(*Cube({}), 100, 1));
  std::vector<CountedRef *> refs;
  Ref<LODShapeWithShadow> model = Cube({{5000, true}, {500, false}, {20, true}}, &refs);
  // Near: the wanted count (2 x 19200 x 0.1) is above the finest level's.
  EXPECT_EQ(0, scene.LevelForDistance(*model, 1, 1));
  // Area 19200 x 9 / d2 x 0.1 = 500 at d2 = 34.56: level 1, not loaded: asked for, -1 when the
  // budget has no time, the level once it has.
  GlobalTimeBudget().Reset(0);
  EXPECT_EQ(-1, scene.LevelForDistance(*model, 34.56f, 1));
  EXPECT_EQ(0, refs[1]->requests);
  GlobalTimeBudget().Reset(0.05f);
  EXPECT_EQ(1, scene.LevelForDistance(*model, 34.56f, 1));
  EXPECT_EQ(1, refs[1]->requests);
  // Far: the coarsest.
  EXPECT_EQ(2, scene.LevelForDistance(*model, 1e6f, 1));
}

TEST_F(SceneTest, ShadowChoicesForAZeroScaleDrawNothing) {
  Ref<LODShapeWithShadow> model = Cube({{10, true}});
  EXPECT_EQ(127, model->ShadowVolumeLevelForDistance(scene.GetCamera(), 19200, 10, 0, 1));
  EXPECT_EQ(127, model->ShadowBufferLevelForDistance(scene.GetCamera(), 19200, 10, 0, 1));
  EXPECT_EQ(-1, model->ShadowVolumeLevelForDistance(scene.GetCamera(), 19200, 10, 1, 1));
}

TEST_F(SceneTest, LevelFadeSwitchesAtOneAndStops) {
  GScene = &scene;
  scene.SetDrawTimeStep(0.4f);
  struct Case {
    int8_t wanted, current, next;
    float fade;
    int8_t currentAfter, nextAfter;
    float fadeAfter;
  };
  const Case cases[] = {
      {2, 1, 1, 0.5f, 1, 1, 0.5f},   // equal levels: no fade
      {2, -1, 2, 0.5f, -1, 2, 0.5f}, // no current level
      {2, 1, 2, 0.5f, 1, 2, 0.9f},   // towards the wanted next level
      {2, 1, 2, 0.7f, 2, 2, -1},     // reaching 1 switches and stops
      {1, 1, 2, 0.5f, 1, 2, 0.1f},   // the current is the nearer: back
      {1, 1, 2, 0.3f, 1, 1, -1},     // reaching 0 gives up the next level
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fade);
    SortObject entry;
    entry.wantedLevel = c.wanted;
    entry.currentLevel = c.current;
    entry.nextLevel = c.next;
    entry.levelFade = c.fade;
    entry.StepLevelFade();
    EXPECT_EQ(c.currentAfter, entry.currentLevel);
    EXPECT_EQ(c.nextAfter, entry.nextLevel);
    EXPECT_FLOAT_EQ(c.fadeAfter, entry.levelFade);
  }
  GScene = nullptr;
}

} // namespace
