#include "engine/animation/animation_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animation_rt.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/animation/animation_test_support.h"
#include "engine/animation/keyframe_test_access.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr double Pi = 3.14159265358979323846;

// A rotation by the angle about z with a position.
BoneTransformCompressed TurnZ(double angle, const Vector3 &position) {
  return MakeTransform(0, 0, int32_t(std::lround(16384 * std::sin(angle / 2))),
                       int32_t(std::lround(16384 * std::cos(angle / 2))), position);
}

void ExpectNear(const Matrix4P &expected, const Matrix4P &actual, float tolerance = 2e-4f) {
  for (int k = 0; k < 9; k++)
    EXPECT_NEAR(expected.Orientation().Data()[k], actual.Orientation().Data()[k], tolerance)
        << "element " << k;
  EXPECT_NEAR(expected.Position().x, actual.Position().x, tolerance);
  EXPECT_NEAR(expected.Position().y, actual.Position().y, tolerance);
  EXPECT_NEAR(expected.Position().z, actual.Position().z, tolerance);
}

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance = 2e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

bool IsOrthonormal(const Matrix3 &m) {
  const Vector3 a = m.Aside(), u = m.Up(), d = m.Direction();
  return std::fabs(a.SquareSize() - 1) < 1e-4f && std::fabs(u.SquareSize() - 1) < 1e-4f &&
         std::fabs(d.SquareSize() - 1) < 1e-4f && std::fabs(a.Dot(u)) < 1e-4f &&
         std::fabs(u.Dot(d)) < 1e-4f;
}

// Skeleton sources look for their pivots model in the global configuration.
class GlobalConfigOn {
public:
  GlobalConfigOn() { InitGlobalConfig(); }
  ~GlobalConfigOn() { ExitGlobalConfig(); }
};

class AnimationBlendTest : public ::testing::Test {
protected:
  GlobalConfigOn config;
  // pelvis, spine (child of pelvis), head (child of spine).
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();

  // An animation of the three bones: phase p turns each bone by (p + 1) x 30 degrees about z
  // and moves it by bone + 1 along x.
  Ref<AnimationRT> Animation(const std::vector<float> &times, bool looped = false) {
    Ref<AnimationRT> a = new AnimationRT();
    std::vector<std::vector<BoneTransformCompressed>> phases;
    for (size_t p = 0; p < times.size(); p++) {
      std::vector<BoneTransformCompressed> phase;
      for (int b = 0; b < 3; b++)
        phase.push_back(TurnZ(double(p + 1) * Pi / 6, Vector3(float(b + 1), 0, 0)));
      phases.push_back(phase);
    }
    KeyframeTestAccess::Fill(*a, skeleton, "test.rtm", times, {0, 1, 2}, phases, looped);
    return a;
  }
  // One phase of fixed transforms per bone.
  Ref<AnimationRT> Pose(const std::vector<BoneTransformCompressed> &bones) {
    Ref<AnimationRT> a = new AnimationRT();
    std::vector<int32_t> map;
    for (size_t b = 0; b < bones.size(); b++)
      map.push_back(int32_t(b));
    KeyframeTestAccess::Fill(*a, skeleton, "pose.rtm", {0}, map, {bones});
    return a;
  }
  // A level whose sub-skeleton indices are the listed skeleton bones (one index each).
  Ref<Shape> Level(const std::vector<int32_t> &bones, const std::vector<uint8_t> &tree,
                   const std::vector<int32_t> &treeBones) {
    Ref<Shape> level = new Shape();
    std::vector<std::vector<int32_t>> toSub(3);
    for (size_t i = 0; i < bones.size(); i++)
      if (bones[i] >= 0 && bones[i] < 3)
        toSub[size_t(bones[i])].push_back(int32_t(i));
    KeyframeTestAccess::SetBones(*level, bones, toSub, tree, treeBones, false);
    return level;
  }
};

TEST_F(AnimationBlendTest, PhasesAroundATime) {
  Ref<AnimationRT> plain = Animation({0, 0.5f, 1});
  Ref<AnimationRT> looped = Animation({0, 0.5f}, true);
  struct Case {
    const char *name;
    AnimationRT *animation;
    float time;
    int earlier, later;
    bool twoPhases;
    float factor;
  } cases[] = {
      {"between", plain, 0.25f, 0, 1, true, 0.5f},
      {"at the last", plain, 1.0f, 2, 2, false, 0},
      {"before the first", plain, -0.1f, 0, 0, false, 0},
      {"looped past the last", looped, 0.75f, 1, 0, true, 0.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t earlier = -1, later = -1;
    c.animation->FindPhases(c.time, earlier, later);
    EXPECT_EQ(c.earlier, earlier);
    EXPECT_EQ(c.later, later);
    AnimationBlendSet set;
    c.animation->AddToBlend(set, c.time, 1, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(1, set.Plain().Size());
    const AnimationBlendItem &item = set.Plain()[0];
    EXPECT_EQ(c.twoPhases, item.later != nullptr);
    EXPECT_FLOAT_EQ(c.factor, item.factor);
  }
  // A tie goes to the earlier phase.
  EXPECT_EQ(0, plain->FindNearestPhase(0.25f));
  EXPECT_EQ(1, plain->FindNearestPhase(0.26f));
  EXPECT_EQ(2, plain->FindNearestPhase(7.0f));
}

TEST_F(AnimationBlendTest, FactorsAtTheEdgesUseOnePhase) {
  Ref<AnimationRT> a = Animation({0, 1});
  struct Case {
    const char *name;
    float time;
    int phase; // the one phase used
    float itemTime;
  } cases[] = {
      {"just after the earlier", 1e-7f, 0, 0.0f},
      {"just before the later", 1 - 1e-7f, 1, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AnimationBlendSet set;
    a->AddToBlend(set, c.time, 1, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(1, set.Plain().Size());
    const AnimationBlendItem &item = set.Plain()[0];
    EXPECT_EQ(nullptr, item.later);
    EXPECT_EQ(c.phase == 0 ? &a->GetPhases().GetPhase0() : &a->GetPhases().GetRing()[0],
              item.earlier);
    EXPECT_FLOAT_EQ(c.itemTime, item.time);
  }
}

TEST_F(AnimationBlendTest, ItemsThatAddNothing) {
  RecordingLog log;
  Ref<AnimationRT> a = Animation({0, 1});
  AnimationBlendSet set;
  a->AddToBlend(set, 0.5f, 1e-6f, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, set.Plain().Size()) << "weight 1e-6";

  Ref<AnimationRT> unmapped = new AnimationRT();
  KeyframeTestAccess::Fill(*unmapped, skeleton, "unmapped.rtm", {0}, {}, {{TurnZ(0, {})}});
  unmapped->AddToBlend(set, 0.5f, 1, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, set.Plain().Size()) << "empty bone map";

  Ref<AnimationRT> unloaded = Animation({0, 1});
  KeyframeTestAccess::DropPhase0(*unloaded);
  unloaded->AddToBlend(set, 0.5f, 1, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, set.Plain().Size()) << "no phase 0";
  EXPECT_EQ(std::vector<std::string>{"_phases.Size()==0, name=test.rtm"},
            log.Lines(LogChannel::Debug));

  BlendAnimSelections bones;
  bones.Add(BlendAnimInfo{1, 0.5f});
  a->AddToBlend(set, 0.5f, 1, 1, &bones, nullptr, nullptr);
  EXPECT_EQ(0, set.Plain().Size());
  EXPECT_EQ(1, set.Weighted().Size()) << "bone weights go to the weighted list";
}

TEST_F(AnimationBlendTest, TheFirstUseQueuesTheAnimationOnce) {
  InitAnimationRTCache();
  {
    Ref<AnimationRT> a = Animation({0, 1});
    const int32_t references = a->RefCounter();
    AnimationBlendSet set;
    a->AddToBlend(set, 0.5f, 1, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(a->IsQueued());
    EXPECT_EQ(references + 1, a->RefCounter()) << "the queue's reference";
    a->AddToBlend(set, 0.7f, 1, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(references + 1, a->RefCounter());
    EXPECT_EQ(2, set.Plain().Size());
    GetAnimationRTCache()->CancelLoadRequests();
    EXPECT_FALSE(a->IsQueued());
  }
  ExitAnimationRTCache();
}

TEST_F(AnimationBlendTest, QuaternionPathIgnoresTheFirstWeight) {
  KeyframeTestAccess::SetPivots(*skeleton, {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 0)});
  Ref<AnimationRT> a = Animation({0, 1});
  AnimationBlendSet light, full;
  a->AddToBlend(light, 0.4f, 0.3f, 1, nullptr, nullptr, nullptr);
  a->AddToBlend(full, 0.4f, 1, 1, nullptr, nullptr, nullptr);
  for (int bone = 0; bone < 3; bone++) {
    SCOPED_TRACE(bone);
    ExpectNear(full.GetBoneTransform(bone, skeleton), light.GetBoneTransform(bone, skeleton),
               1e-6f);
  }
}

TEST_F(AnimationBlendTest, MatrixPathSumsWithoutNormalising) {
  Ref<AnimationRT> a = Pose({TurnZ(Pi / 3, Vector3(1, 0, 0)), TurnZ(Pi / 4, Vector3(0, 2, 0)),
                             TurnZ(0, Vector3(0, 0, 0))});
  AnimationBlendSet set;
  a->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
  a->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
  const Matrix4P single = a->GetPhases().GetPhase0()[1].GetMatrix();
  Matrix4P twice;
  twice.SetMultiplyByFloat(single, 2);
  ExpectNear(twice, set.GetBoneTransform(1, skeleton));
  EXPECT_FALSE(IsOrthonormal(set.GetBoneTransform(1, skeleton).Orientation()));
  // Bone 0 alone gets its orientation rebuilt; its position stays doubled.
  const Matrix4P root = set.GetBoneTransform(0, skeleton);
  EXPECT_TRUE(IsOrthonormal(root.Orientation()));
  ExpectNear(a->GetPhases().GetPhase0()[0].GetMatrix().Orientation().Column(1),
             root.Orientation().Up(), 1e-3f);
  ExpectNear(Vector3(2, 0, 0), root.Position());
}

TEST_F(AnimationBlendTest, WeightedItemBlendsItsBonesOnly) {
  for (bool pivots : {false, true}) {
    SCOPED_TRACE(pivots ? "quaternions" : "matrices");
    KeyframeTestAccess::SetPivots(*skeleton, pivots ? std::vector<Vector3>(3, Vector3(0, 0, 0))
                                                    : std::vector<Vector3>{});
    Ref<AnimationRT> rest = Pose({TurnZ(0, {}), TurnZ(0, {}), TurnZ(0, {})});
    Ref<AnimationRT> moved =
        Pose({TurnZ(0, Vector3(4, 0, 0)), TurnZ(0, Vector3(2, 0, 0)), TurnZ(0, Vector3(6, 0, 0))});
    BlendAnimSelections bones;
    bones.Add(BlendAnimInfo{1, 0.5f});
    AnimationBlendSet set;
    rest->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
    moved->AddToBlend(set, 0, 1, 1, &bones, nullptr, nullptr);
    ExpectNear(Vector3(1, 0, 0), set.GetBoneTransform(1, skeleton).Position());
    // A bone the list does not name keeps the plain result.
    ExpectNear(Matrix4PIdentity, set.GetBoneTransform(2, skeleton));
    // The item's value scales its bone weights.
    AnimationBlendSet weaker;
    rest->AddToBlend(weaker, 0, 1, 1, nullptr, nullptr, nullptr);
    moved->AddToBlend(weaker, 0, 1, 0.5f, &bones, nullptr, nullptr);
    ExpectNear(Vector3(0.5f, 0, 0), weaker.GetBoneTransform(1, skeleton).Position());
  }
}

TEST_F(AnimationBlendTest, BonesTurnAboutTheirPivots) {
  const Vector3 pivot(0, 1, 0.5f);
  KeyframeTestAccess::SetPivots(*skeleton, {Vector3(0, 0, 0), pivot, Vector3(0, 2, 0)});
  // A turn about the pivot is stored with the pivot as its position.
  Ref<AnimationRT> a = Pose({TurnZ(0, {}), TurnZ(Pi / 2, pivot), TurnZ(0, {})});
  AnimationBlendSet set;
  a->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
  const Matrix4P m = set.GetBoneTransform(1, skeleton);
  ExpectNear(pivot, m.FastTransform(pivot));
  // A point one unit beside the pivot turns a quarter about it.
  const Vector3 turned = a->GetPhases().GetPhase0()[1].GetOrientation() * Vector3(1, 0, 0);
  EXPECT_NEAR(0, turned.x, 1e-4f);
  ExpectNear(pivot + turned, m.FastTransform(pivot + Vector3(1, 0, 0)));
}

TEST_F(AnimationBlendTest, BoneMatricesFollowTheTree) {
  Ref<AnimationRT> a = Pose({TurnZ(Pi / 2, Vector3(1, 0, 0)), TurnZ(Pi / 3, Vector3(0, 1, 0)),
                             TurnZ(Pi / 6, Vector3(0, 0, 1))});
  AnimationBlendSet set;
  a->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
  const Matrix4P local0 = set.GetBoneTransform(0, skeleton);
  const Matrix4P local2 = set.GetBoneTransform(2, skeleton);

  // pelvis -> (node without bone) -> head; head drives two sub-skeleton indices.
  Ref<Shape> level = Level({0, 2, 2}, {1, 1, 1, 0}, {0, -1, 2});
  AutoArray<Matrix4P> matrices;
  ComputeBoneMatrices(matrices, set, *level, skeleton);
  ASSERT_EQ(3, matrices.Size());
  ExpectNear(local0, matrices[0]);
  ExpectNear(local0 * local2, matrices[1]);
  ExpectNear(local0 * local2, matrices[2]);

  AnimationBlendSet empty;
  ComputeBoneMatrices(matrices, empty, *level, skeleton);
  for (const Matrix4P &m : matrices)
    EXPECT_EQ(Matrix4PIdentity, m);

  struct Case {
    const char *name;
    std::vector<uint8_t> tree;
    std::vector<int32_t> treeBones;
  } damaged[] = {
      {"truncated tree", {2, 3}, {0}},
      {"tree without bones", {1, 0}, {}},
      {"bone outside the skeleton", {1, 1, 0}, {7, 0}},
      {"deep chain", std::vector<uint8_t>(300, 1), std::vector<int32_t>(299, 0)},
  };
  for (const Case &c : damaged) {
    SCOPED_TRACE(c.name);
    Ref<Shape> bad = Level({0, 1, 2}, c.tree, c.treeBones);
    ComputeBoneMatrices(matrices, set, *bad, skeleton);
    EXPECT_EQ(3, matrices.Size());
  }
  // A node whose bone lies outside the skeleton passes its parent's transform on.
  Ref<Shape> outside = Level({0, 1, 2}, {1, 1, 0}, {7, 0});
  ComputeBoneMatrices(matrices, set, *outside, skeleton);
  ExpectNear(local0, matrices[0]);
  EXPECT_EQ(Matrix4PZero, matrices[1]) << "not reached";
}

TEST_F(AnimationBlendTest, PrepareMatricesWithALowWeight) {
  Ref<AnimationRT> a = Animation({0, 1});
  Ref<Shape> level = Level({0, 1, 2}, {1, 1, 1, 0}, {0, 1, 2});
  AutoArray<Matrix4P> matrices;
  a->PrepareMatrices(matrices, 0.5f, 0.005f, level, skeleton);
  ASSERT_EQ(3, matrices.Size());
  for (const Matrix4P &m : matrices)
    EXPECT_EQ(Matrix4PZero, m);
  matrices[1] = Matrix4PIdentity;
  a->PrepareMatrices(matrices, 0.5f, 0.005f, level, skeleton);
  EXPECT_EQ(Matrix4PIdentity, matrices[1]);
  a->PrepareMatrices(matrices, 0.5f, 1, level, skeleton);
  AnimationBlendSet set;
  a->AddToBlend(set, 0.5f, 1, 1, nullptr, nullptr, nullptr);
  Matrix4P model = Matrix4PIdentity;
  set.GetBoneTransformInModel(model, skeleton, 2);
  ExpectNear(model, matrices[2]);
  ExpectNear(model, a->GetBoneTransform(0.5f, 2));
}

TEST_F(AnimationBlendTest, ReferenceInversesPerBone) {
  Ref<AnimationRT> a = Animation({0, 0.5f, 1});
  AnimationBlendItem item;
  item.animation = a;
  auto inverseAt = [&](int32_t phase, int32_t bone) {
    AnimationBlendSet set;
    a->AddToBlend(set, a->GetPhaseTimes()[phase], 1, 1, nullptr, nullptr, nullptr);
    Matrix4P model = Matrix4PIdentity;
    set.GetBoneTransformInModel(model, skeleton, bone);
    model.Orthogonalize();
    Matrix4P inverse;
    inverse.SetInverseGeneral(model);
    return inverse;
  };
  EXPECT_EQ(Matrix4PIdentity, a->GetReferenceTransform(1, 0.3f, item, skeleton, 1));
  ExpectNear(inverseAt(0, 1), a->GetReferenceTransform(2, 0, item, skeleton, 1));
  ExpectNear(inverseAt(2, 1), a->GetReferenceInverse(1, item, skeleton, 1));
  // The block belongs to bone 1; bone 2 gets its own answers, and bone 1 keeps its own.
  ExpectNear(inverseAt(0, 2), a->GetReferenceInverse(0, item, skeleton, 2));
  ExpectNear(inverseAt(2, 2), a->GetReferenceTransform(2, 1, item, skeleton, 2));
  ExpectNear(inverseAt(0, 1), a->GetReferenceInverse(0, item, skeleton, 1));

  // Without the full data the last phase falls back to the first.
  Ref<AnimationRT> b = Animation({0, 0.5f, 1});
  KeyframeTestAccess::SetLoadCount(*b, 0);
  item.animation = b;
  ExpectNear(b->GetReferenceInverse(0, item, skeleton, 1),
             b->GetReferenceInverse(1, item, skeleton, 1));
}

TEST_F(AnimationBlendTest, PointsFollowTheirBoneChains) {
  Ref<AnimationRT> a = Pose({TurnZ(Pi / 2, Vector3(1, 0, 0)), TurnZ(Pi / 3, Vector3(0, 1, 0)),
                             TurnZ(Pi / 6, Vector3(0, 0, 1))});
  AnimationBlendSet set;
  a->AddToBlend(set, 0, 1, 1, nullptr, nullptr, nullptr);
  Ref<Shape> level = Level({1, 2}, {1, 1, 1, 0}, {0, 1, 2});
  VertexBoneRefs refs;
  refs.count = 2;
  refs.bones[0][0] = 0;
  refs.bones[0][1] = 100;
  refs.bones[1][0] = 1;
  refs.bones[1][1] = 155;
  Matrix4P spine = Matrix4PIdentity, head = Matrix4PIdentity;
  set.GetBoneTransformInModel(spine, skeleton, 1);
  set.GetBoneTransformInModel(head, skeleton, 2);
  const Vector3 p(0.5f, -1, 2);
  Vector3 point = p;
  set.TransformPoint(point, skeleton, *level, refs);
  ExpectNear(spine.FastTransform(p) * (100 / 255.0f) + head.FastTransform(p) * (155 / 255.0f),
             point);
  Matrix4P transform = Matrix4PIdentity;
  set.GetPointTransform(transform, skeleton, *level, refs);
  Matrix4P expected;
  expected.SetMultiplyByFloat(spine, 100 / 255.0f);
  expected.AddMultiplied(head, 155 / 255.0f);
  ExpectNear(expected, transform);
  // A share of no bone, or of an index beyond the level's bones, stays where it is.
  refs.bones[1][0] = 255;
  point = p;
  set.TransformPoint(point, skeleton, *level, refs);
  ExpectNear(spine.FastTransform(p) * (100 / 255.0f) + p * (155 / 255.0f), point);
  refs.bones[1][0] = 9;
  point = p;
  set.TransformPoint(point, skeleton, *level, refs);
  ExpectNear(spine.FastTransform(p) * (100 / 255.0f) + p * (155 / 255.0f), point);
  // A vertex without references stays put.
  VertexBoneRefs none;
  point = p;
  set.TransformPoint(point, skeleton, *level, none);
  EXPECT_EQ(p, point);
  transform = spine;
  set.GetPointTransform(transform, skeleton, *level, none);
  EXPECT_EQ(spine, transform);
  // Nothing moves through an empty blend.
  AnimationBlendSet empty;
  point = p;
  empty.TransformPoint(point, skeleton, *level, refs);
  EXPECT_EQ(p, point);
}

TEST_F(AnimationBlendTest, AnimatingALevel) {
  RecordingLog log;
  ModelBuilder builder("rig.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 1, 0))
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  level->GetData()->boneRefs.Resize(3);
  for (VertexBoneRefs &r : level->GetData()->boneRefs) {
    r = VertexBoneRefs();
    r.count = 1;
    r.bones[0][0] = 0;
    r.bones[0][1] = 255;
  }
  Ref<AnimationRT> a = Pose({TurnZ(0, Vector3(0, 3, 0)), TurnZ(0, {}), TurnZ(0, {})});

  // Without a skeleton nothing is evaluated and nothing moves.
  KeyframeTestAccess::SetBones(*level, {0}, {{0}, {}, {}}, {1, 0}, {0}, true);
  AnimationContext unmoved;
  a->AnimateLevel(unmoved, *model, 0, 0);
  EXPECT_FALSE(unmoved.HasPositions());
  EXPECT_EQ(std::vector<std::string>{"Error: Skeleton not available in model rig.p3d"},
            log.Lines(LogChannel::Report));

  model->AddSkeletonUser(skeleton);
  AnimationContext moved;
  a->AnimateLevel(moved, *model, 0, 0);
  ASSERT_TRUE(moved.HasPositions());
  ExpectNear(level->Pos(1) + Vector3(0, 3, 0), moved.Positions()[1]);

  // A level whose bones have no tree gets no matrices: they are padded with identities.
  log.Clear();
  KeyframeTestAccess::SetBones(*level, {0, 1}, {{0}, {1}, {}}, {}, {}, true);
  AnimationContext padded;
  a->AnimateLevel(padded, *model, 0, 0);
  EXPECT_EQ(std::vector<std::string>{"We shouldn't reach this point"},
            log.Lines(LogChannel::Debug));
  EXPECT_FALSE(padded.HasPositions()) << "identities leave a discrete level alone";
  model->ReleaseSkeleton();
}

} // namespace
