#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/vector3.h"
#include "engine/animation/collision_capsule.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// The capsule models the test loader answers, by name.
int32_t Loads = 0;

Ref<LODShape> CapsuleModel(bool withGeometry) {
  ModelBuilder builder("capsule.p3d");
  builder.Level(1);
  builder.Point(Vector3(9, 9, 9));
  if (withGeometry) {
    builder.Level(ResolutionGeometry)
        .Point(Vector3(0, 1, 0)) // 0: head
        .Point(Vector3(0, 0, 0)) // 1: pelvis
        .Point(Vector3(1, 0, 0)) // 2: stray, named outside the pattern
        .Point(Vector3(2, 0, 0)) // 3, 4: a two-vertex selection
        .Point(Vector3(3, 0, 0))
        .Selection("Head", {0})
        .Selection("pelvis", {1})
        .Selection("stray", {2})
        .Selection("knee", {3, 4});
  }
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetBoundingCenter(Vector3(0.5f, 1, -2));
  if (withGeometry) {
    Ref<ConvexComponents> components = new ConvexComponents();
    for (int32_t number : {2, 5}) {
      Ref<ConvexComponent> component = new ConvexComponent();
      component->number = number;
      components->Items().Add(component);
    }
    model->SetComponents(components, nullptr, nullptr);
  }
  return Ref<LODShape>(model.GetRef());
}

Ref<LODShape> LoadCapsule(const char *name) {
  ++Loads;
  return CapsuleModel(std::string(name) != "nogeometry.p3d");
}

class CollisionCapsuleTest : public ::testing::Test {
protected:
  CollisionCapsuleTest() {
    Loads = 0;
    _before = SetCollisionShapeLoader(&LoadCapsule);
    for (const char *name : {"head", "pelvis", "hand"})
      _vertexPattern.Add(RefString(name));
    for (int32_t number : {5, 7, 2})
      _componentPattern.Add(number);
  }
  ~CollisionCapsuleTest() override { SetCollisionShapeLoader(_before); }

  AutoArray<RefString> _vertexPattern;
  AutoArray<int32_t> _componentPattern;

private:
  CollisionShapeLoader _before = nullptr;
};

// A soldier geometry level of six vertices and four sections (faces of distinct flags).
Ref<LODShapeWithShadow> SoldierModel() {
  ModelBuilder builder("soldier.p3d");
  builder.Level(ResolutionGeometry);
  for (int32_t i = 0; i < 6; ++i)
    builder.Point(Vector3(float(10 + i), 10, 10));
  builder.Face({0, 1, 2}, "", "", 0x10)
      .Face({1, 2, 3}, "", "", 0x20)
      .Face({2, 3, 4}, "", "", 0x40)
      .Face({3, 4, 5}, "", "", 0x80);
  return builder.Build();
}

TEST_F(CollisionCapsuleTest, InitReadsOneVertexSelectionsAndComponents) {
  RecordingLog log;
  CollisionCapsule capsule("capsule.p3d");
  ASSERT_TRUE(capsule.Init(_vertexPattern, _componentPattern));
  EXPECT_EQ(1, Loads);
  EXPECT_TRUE(capsule.IsInitialised());
  const AutoArray<Vector3> &points = capsule.GetPoints();
  ASSERT_EQ(3, points.Size());
  struct Case {
    const char *what;
    Vector3 expected;
  };
  const Case cases[] = {{"head: position plus the centre offset", Vector3(0.5f, 2, -2)},
                        {"pelvis", Vector3(0.5f, 1, -2)},
                        {"hand: not in the model, zero", Vector3(0, 0, 0)}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].expected.x, points[i].x);
    EXPECT_EQ(cases[i].expected.y, points[i].y);
    EXPECT_EQ(cases[i].expected.z, points[i].z);
  }
  const AutoArray<bool> &flags = capsule.GetComponentFlags();
  ASSERT_EQ(3, flags.Size());
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_TRUE(flags[2]);
  // Only the one-vertex selection outside the pattern is reported; two-vertex ones are ignored.
  EXPECT_EQ(std::vector<std::string>{"Unknown selection stray in collision geometry pattern."},
            log.Lines(LogChannel::Warning));

  // A second Init answers at once without loading.
  EXPECT_TRUE(capsule.Init(_vertexPattern, _componentPattern));
  EXPECT_EQ(1, Loads);
  EXPECT_EQ(1u, log.Lines(LogChannel::Warning).size());
}

TEST_F(CollisionCapsuleTest, AModelWithoutGeometryFailsAndIsTriedAgain) {
  RecordingLog log;
  CollisionCapsule capsule("nogeometry.p3d");
  EXPECT_FALSE(capsule.Init(_vertexPattern, _componentPattern));
  EXPECT_FALSE(capsule.Init(_vertexPattern, _componentPattern));
  EXPECT_EQ(2, Loads);
  EXPECT_FALSE(capsule.IsInitialised());
  EXPECT_EQ((std::vector<std::string>{"No geometry level found in collision shape nogeometry.p3d",
                                      "No geometry level found in collision shape nogeometry.p3d"}),
            log.Lines(LogChannel::Warning));
}

TEST_F(CollisionCapsuleTest, AMissingFileHasNoGeometryLevel) {
  SetCollisionShapeLoader(nullptr); // the real loader
  RecordingLog log;
  CollisionCapsule capsule("nosuchfolder\\capsule_missing.p3d");
  EXPECT_FALSE(capsule.Init(_vertexPattern, _componentPattern));
  const std::vector<std::string> warnings = log.Lines(LogChannel::Warning);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ("No geometry level found in collision shape nosuchfolder\\capsule_missing.p3d",
            warnings.back());
}

TEST_F(CollisionCapsuleTest, ApplyMovesVerticesAndSwitchesSections) {
  Ref<LODShapeWithShadow> soldier = SoldierModel();
  const Shape &level = *soldier->LevelShape(soldier->GeometryLevel());
  ASSERT_EQ(4, level.NSections());
  CollisionCapsule capsule("capsule.p3d");
  ASSERT_TRUE(capsule.Init(_vertexPattern, _componentPattern));

  AnimationContext context;
  AutoArray<int32_t> vertices;
  for (int32_t v : {4, -1, 1})
    vertices.Add(v);
  AutoArray<int32_t> sections;
  for (int32_t s : {3, 0, -1})
    sections.Add(s);
  capsule.Apply(context, level, vertices, sections);

  ASSERT_EQ(6, context.Positions().Size());
  const float expectedX[] = {10, 0, 12, 13, 0.5f, 15};
  const float expectedY[] = {10, 0, 10, 10, 2, 10};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expectedX[i], context.Positions()[i].x);
    EXPECT_EQ(expectedY[i], context.Positions()[i].y);
  }
  ASSERT_EQ(4, context.Sections().Size());
  // Pattern entry 0 (component 5, present) -> section 3; entry 1 (component 7, absent) ->
  // section 0; entry 2 is -1 and leaves its section alone.
  EXPECT_TRUE(context.Sections()[3].present);
  EXPECT_FALSE(context.Sections()[0].present);
  EXPECT_TRUE(context.Sections()[1].present);
  EXPECT_TRUE(context.Sections()[2].present);
  // The level itself is untouched.
  EXPECT_EQ(14, level.Pos(4).x);
}

TEST_F(CollisionCapsuleTest, ApplySkipsIndexesBeyondTheContextAndThePatterns) {
  Ref<LODShapeWithShadow> soldier = SoldierModel();
  const Shape &level = *soldier->LevelShape(soldier->GeometryLevel());
  CollisionCapsule capsule("capsule.p3d");
  ASSERT_TRUE(capsule.Init(_vertexPattern, _componentPattern));
  AnimationContext context;
  AutoArray<int32_t> vertices;
  for (int32_t v : {6, 1000, 0, 2}) // the fourth entry has no pattern entry
    vertices.Add(v);
  AutoArray<int32_t> sections;
  for (int32_t s : {4, 1, -1, 2})
    sections.Add(s);
  capsule.Apply(context, level, vertices, sections);
  ASSERT_EQ(6, context.Positions().Size());
  EXPECT_EQ(0, context.Positions()[0].x); // hand: zero
  EXPECT_EQ(12, context.Positions()[2].x);
  EXPECT_FALSE(context.Sections()[1].present);
  EXPECT_TRUE(context.Sections()[2].present);
}

TEST_F(CollisionCapsuleTest, ApplyBeforeInitChangesNothing) {
  Ref<LODShapeWithShadow> soldier = SoldierModel();
  const Shape &level = *soldier->LevelShape(soldier->GeometryLevel());
  CollisionCapsule capsule("capsule.p3d");
  AnimationContext context;
  AutoArray<int32_t> vertices;
  vertices.Add(0);
  AutoArray<int32_t> sections;
  sections.Add(0);
  RecordingLog log;
  capsule.Apply(context, level, vertices, sections);
  EXPECT_EQ(std::vector<std::string>{"Collision capsule capsule.p3d not initialized."},
            log.Lines(LogChannel::Report));
  EXPECT_FALSE(context.HasPositions());
  EXPECT_EQ(0, context.Sections().Size());
}

TEST_F(CollisionCapsuleTest, TheBankSharesCapsulesByName) {
  CollisionCapsuleBank bank;
  CollisionCapsule *first = bank.New("soldier\\capsule.p3d");
  EXPECT_EQ(first, bank.New("Soldier\\Capsule.P3D"));
  EXPECT_NE(first, bank.New("soldier\\capsule_safe.p3d"));
  EXPECT_EQ(2, bank.Size());
  EXPECT_STREQ("soldier\\capsule.p3d", first->GetShapeName().Data());
  EXPECT_FALSE(first->IsInitialised());
  bank.Clear();
  EXPECT_EQ(0, bank.Size());
  EXPECT_EQ(&GetCollisionCapsuleBank(), &GetCollisionCapsuleBank());
  ReleaseCollisionCapsuleBank();
}

} // namespace
