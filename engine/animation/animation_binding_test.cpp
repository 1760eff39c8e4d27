#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animation_binding.h"
#include "engine/animation/animation_model_test_support.h"
#include "engine/animation/animation_type.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/testing/model_builder.h"

namespace {

using animmodel::ModelAnimationTest;

constexpr char LessThanTwo[] = "Axis has less than two points, in model %s:%s, sel %s";
constexpr char NotProperly[] = "Error: level %f of model %s doesn't have axis %s properly defined";

void ExpectVector(const Vector3 &actual, const Vector3 &expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class AnimationBinding : public ModelAnimationTest {
protected:
  // Bones "door" and "lid" (child of door); the model "m" gets it and animation kind 2.
  void Skeletal(LODShape &model) {
    MakeSkeletal(model, MakeSkeleton({{"door", ""}, {"lid", "door"}}));
  }
  static AnimationRotation &Rotation(AnimationType &type) {
    return static_cast<AnimationRotationType &>(type).rotation;
  }
  static AnimationTranslation &Translation(AnimationType &type) {
    return static_cast<AnimationTranslationType &>(type).translation;
  }
};

// One level: the part "door" (points 0, 1) and an axis selection "osa" of the given points.
Ref<LODShapeWithShadow> AxisModel(const std::vector<Vector3> &axisPoints) {
  ModelBuilder builder("m");
  builder.Level(1).Point(Vector3(5, 5, 5)).Point(Vector3(7, 5, 5));
  int32_t index = 2;
  std::vector<int32_t> axis;
  for (const Vector3 &p : axisPoints) {
    builder.Point(p);
    axis.push_back(index++);
  }
  builder.Selection("door", {0, 1});
  if (axis.size() == 1)
    builder.Selection("osa", {axis[0]});
  else if (axis.size() == 3)
    builder.Selection("osa", {axis[0], axis[1], axis[2]});
  else if (axis.size() == 4)
    builder.Selection("osa", {axis[0], axis[1], axis[2], axis[3]});
  return builder.Build();
}

TEST_F(AnimationBinding, AxisPointsFromTheAxisSelection) {
  struct Case {
    const char *name;
    std::vector<Vector3> points;
    const char *type;
    Vector3 center;
    Vector3 axis;
    int32_t lessThanTwo;
    int32_t notProperly;
  };
  const Case cases[] = {
      {"single point", {Vector3(1, 2, 3)}, "rotation", Vector3(1, 2, 3), Vector3(1, 0, 0), 1, 0},
      {"farthest later point",
       {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 3, 0), Vector3(0, 2, 0)},
       "translation",
       Vector3(0, 0, 0),
       Vector3(0, 3, 0),
       0,
       0},
      {"earliest of equally far",
       {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)},
       "translation",
       Vector3(0, 0, 0),
       Vector3(0, 2, 0),
       0,
       0},
      {"rotation towards the farthest",
       {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 3, 0), Vector3(0, 2, 0)},
       "rotation",
       Vector3(0, 0, 0),
       Vector3(0, 1, 0),
       0,
       0},
      {"coincident points",
       {Vector3(4, 4, 4), Vector3(4, 4, 4), Vector3(4, 4, 4)},
       "rotation",
       Vector3(4, 4, 4),
       Vector3(1, 0, 0),
       0,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Ref<LODShapeWithShadow> model = AxisModel(c.points);
    Skeletal(*model);
    const std::string keys = std::string("type = \"") + c.type +
                             "\"; selection = \"door\"; axis = \"osa\"; memory = 0; angle0 = 0; "
                             "angle1 = 1; offset0 = 0; offset1 = 1;";
    Ref<AnimationType> type = Create(keys, model);
    ASSERT_TRUE(type.NotNull());
    type->InitLevel(model, 0);
    EXPECT_EQ(type->GetSelection(0), 0);
    if (std::string(c.type) == "rotation") {
      ExpectVector(Rotation(*type).center[0], c.center);
      ExpectVector(Rotation(*type).axis[0], c.axis);
    } else {
      ExpectVector(Translation(*type).center[0], Vector3(0, 0, 0));
      ExpectVector(Translation(*type).axis[0], c.axis);
    }
    EXPECT_EQ(ReportCount(LessThanTwo), c.lessThanTwo);
    EXPECT_EQ(ReportCount(NotProperly), c.notProperly);
    if (c.notProperly > 0) {
      bool named = false;
      for (const testkit::LogEntry &entry : log.Entries())
        named |= entry.format == NotProperly && entry.text.find(" door ") != std::string::npos;
      EXPECT_TRUE(named);
    }
    // Binding again writes the lines again.
    type->InitLevel(model, 0);
    EXPECT_EQ(ReportCount(LessThanTwo), 2 * c.lessThanTwo);
  }
}

// Level 0: the part "door" at x 1..3 (and "lid" at y 4); a memory level holds "osa", "b" and "e".
Ref<LODShapeWithShadow> MemoryModel(bool withMemory) {
  ModelBuilder builder("m");
  builder.Level(1)
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(3, 0, 0))
      .Point(Vector3(0, 4, 0))
      .Point(Vector3(0, 0, 9))
      .Point(Vector3(0, 0, 10))
      .Selection("door", {0, 1})
      .Selection("lid", {2})
      .Selection("local", {3, 4});
  if (withMemory)
    builder.Level(ResolutionMemory)
        .Point(Vector3(0, 1, 0))
        .Point(Vector3(0, 1, 2))
        .Selection("osa", {0, 1})
        .Selection("b", {0})
        .Selection("e", {1});
  return builder.Build();
}

TEST_F(AnimationBinding, MemoryRule) {
  {
    SCOPED_TRACE("memory cleared, axis only in the memory level");
    Ref<LODShapeWithShadow> model = MemoryModel(true);
    Skeletal(*model);
    Ref<AnimationType> type =
        Create("type = \"rotation\"; selection = \"door\"; axis = \"osa\"; memory = 0; angle0 = 0; "
               "angle1 = 1;",
               model);
    type->InitLevel(model, 0);
    ExpectVector(Rotation(*type).center[0], Vector3(0, 1, 0));
    ExpectVector(Rotation(*type).axis[0], Vector3(0, 0, 1));
  }
  {
    SCOPED_TRACE("memory set without a memory level: the level is searched");
    Ref<LODShapeWithShadow> model = MemoryModel(false);
    Skeletal(*model);
    Ref<AnimationType> type = Create(
        "type = \"translation\"; selection = \"door\"; axis = \"local\"; memory = 1; offset0 = 0; "
        "offset1 = 1;",
        model);
    type->InitLevel(model, 0);
    ExpectVector(Translation(*type).axis[0], Vector3(0, 0, 1));
  }
  {
    SCOPED_TRACE("memory set without a memory level: an oriented definition stores defaults");
    Ref<LODShapeWithShadow> model = MemoryModel(false);
    Skeletal(*model);
    Ref<AnimationType> type = Create("type = \"rotation\"; selection = \"door\"; begin = \"b\"; "
                                     "end = \"e\"; memory = 1; angle0 = 0; angle1 = 1;",
                                     model);
    Rotation(*type).center[0] = Vector3(9, 9, 9);
    type->InitLevel(model, 0);
    EXPECT_EQ(type->GetSelection(0), 0);
    ExpectVector(Rotation(*type).center[0], Vector3(0, 0, 0));
    ExpectVector(Rotation(*type).axis[0], Vector3(0, 0, 1));
  }
  {
    SCOPED_TRACE("oriented definition in the memory level");
    Ref<LODShapeWithShadow> model = MemoryModel(true);
    Skeletal(*model);
    Ref<AnimationType> type = Create("type = \"rotation\"; selection = \"door\"; begin = \"b\"; "
                                     "end = \"e\"; angle0 = 0; angle1 = 1;",
                                     model);
    type->InitLevel(model, 0);
    ExpectVector(Rotation(*type).center[0], Vector3(0, 1, 0));
    ExpectVector(Rotation(*type).axis[0], Vector3(0, 0, 1));
  }
}

TEST_F(AnimationBinding, ImplicitCentresAndBones) {
  Ref<LODShapeWithShadow> model = MemoryModel(true);
  Skeletal(*model);
  {
    SCOPED_TRACE("rotationX with an empty axis turns about the mean of its part");
    Ref<AnimationType> type = Create(
        "type = \"rotationX\"; selection = \"door\"; axis = \"\"; angle0 = 0; angle1 = 1;", model);
    type->InitLevel(model, 0);
    EXPECT_EQ(type->GetSelection(0), 0);
    ExpectVector(Rotation(*type).center[0], Vector3(2, 0, 0));
    // A quarter turn about x through the centre keeps the centre.
    Matrix4P m = type->GetTransform(0, 1.5707964f);
    ExpectVector(m.FastTransform(Vector3(2, 0, 0)), Vector3(2, 0, 0));
  }
  {
    SCOPED_TRACE("translationZ computes its centre where its bone is -1");
    Ref<AnimationType> type =
        Create("type = \"translationZ\"; selection = \"local\"; axis = \"\";", model);
    type->InitLevel(model, 0);
    EXPECT_EQ(type->GetSelection(0), -1);
    ExpectVector(Translation(*type).center[0], Vector3(0, 0, 9.5f));
  }
  {
    SCOPED_TRACE("a missing axis selection of an aligned rotation");
    Ref<AnimationType> type = Create(
        "type = \"rotationY\"; selection = \"lid\"; axis = \"nowhere\"; angle0 = 0; angle1 = 1;",
        model);
    type->InitLevel(model, 0);
    EXPECT_EQ(type->GetSelection(0), 1);
    ExpectVector(Rotation(*type).axis[0], Vector3(0, 1, 0));
    EXPECT_EQ(ReportCount("Missing axis in model %s:%s, sel %s, axis %s"), 1);
  }
  {
    SCOPED_TRACE("a bone named only by the skeleton needs its axis");
    // The bone of the part's name counts only while its axis can be found.
    Ref<LODShapeWithShadow> bare = MemoryModel(true);
    Skeletal(*bare);
    Ref<AnimationType> found = Create(
        "type = \"rotation\"; selection = \"lid\"; axis = \"osa\"; angle0 = 0; angle1 = 1;", bare);
    Ref<AnimationType> lost = Create(
        "type = \"rotation\"; selection = \"lid\"; axis = \"none\"; angle0 = 0; angle1 = 1;", bare);
    EXPECT_EQ(found->GetSelection(0), -1);
    EXPECT_EQ(Rotation(*found).FindBone(bare, 0), 1);
    EXPECT_EQ(Rotation(*lost).FindBone(bare, 0), -1);
  }
}

TEST_F(AnimationBinding, ModelWithoutSkeletonBindsNoBone) {
  Ref<LODShapeWithShadow> model = MemoryModel(true);
  const char *bodies[] = {
      "type = \"rotation\"; selection = \"door\"; axis = \"osa\"; angle0 = 0; angle1 = 1;",
      "type = \"rotationZ\"; selection = \"door\"; axis = \"\"; angle0 = 0; angle1 = 1;",
      "type = \"translationX\"; selection = \"door\";",
      "type = \"hide\"; selection = \"door\";",
      "type = \"direct\"; selection = \"door\"; axisPos[] = {0,0,0}; axisDir[] = {0,1,0}; "
      "angle = 90; axisOffset = 0;",
  };
  for (const char *body : bodies) {
    SCOPED_TRACE(body);
    Ref<AnimationType> type = Create(body, model);
    ASSERT_TRUE(type.NotNull());
    for (int32_t level = 0; level < model->NLevels(); level++) {
      type->InitLevel(model, level);
      EXPECT_EQ(type->GetSelection(level), -1);
    }
  }
}

TEST_F(AnimationBinding, OrientedAxisPresence) {
  Ref<LODShapeWithShadow> model = MemoryModel(true);
  struct Case {
    const char *begin;
    const char *end;
    bool present;
  };
  const Case cases[] = {{"b", "e", true}, {"gone", "e", false}, {"b", "gone", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.begin) + "-" + c.end);
    AnimationRotationOrientedAxisDef definition("door", nullptr, c.begin, c.end, true);
    EXPECT_EQ(definition.AxisPresent(model, 0), c.present);
    AnimationTranslationOrientedAxisDef moving("door", nullptr, c.begin, c.end, true);
    EXPECT_EQ(moving.AxisPresent(model, 0), c.present);
  }
  AnimationTranslationAxisAlignedAxisDef aligned("door", nullptr, "", true);
  EXPECT_TRUE(aligned.AxisPresent(model, 0));
}

} // namespace
