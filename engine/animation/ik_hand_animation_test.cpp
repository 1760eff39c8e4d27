#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/param_entry.h"
#include "engine/animation/animation_model_test_support.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/ik_hand_animation.h"
#include "engine/animation/keyframe_test_access.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"

namespace {

using testkit::LogChannel;

constexpr float Pi = 3.14159265f;

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance = 2e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectNear(const Matrix4P &expected, const Matrix4P &actual, float tolerance = 2e-4f) {
  for (int k = 0; k < 9; k++)
    EXPECT_NEAR(expected.Orientation().Data()[k], actual.Orientation().Data()[k], tolerance)
        << "element " << k;
  ExpectNear(expected.Position(), actual.Position(), tolerance);
}

void ExpectSame(const Matrix4P &expected, const Matrix4P &actual) {
  ExpectNear(expected, actual, 0);
}

Matrix4P Translation(const Vector3 &v) {
  Matrix4P m;
  m.SetTranslation(v);
  return m;
}

Matrix4P RotationX(float angle, const Vector3 &position = Vector3(0, 0, 0)) {
  Matrix4P m;
  m.SetRotationX(angle);
  m.SetPosition(position);
  return m;
}

Matrix4P Mix(const Matrix4P &a, const Matrix4P &b, float f) {
  Matrix4P m;
  m.SetMultiplyByFloat(a, f);
  m.AddMultiplied(b, 1 - f);
  return m;
}

// An arm along +x: shoulder at 0, elbow at 1, wrist at 2, pole up; upper-arm bone 0 and forearm
// bone 1 with twist factors 0 and 1.
IKHandAnimation StraightArm() {
  IKHandAnimation arm;
  AutoArray<float> factors;
  factors.Add(0);
  factors.Add(1);
  arm.Init(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0), 0, factors);
  return arm;
}

AutoArray<Matrix4P> Identities(int32_t count) {
  AutoArray<Matrix4P> list;
  for (int32_t i = 0; i < count; ++i)
    list.Add(Matrix4PIdentity);
  return list;
}

TEST(IKHandSolveTest, InitTakesTheRestFramesAndLengths) {
  const IKHandAnimation arm = StraightArm();
  EXPECT_FLOAT_EQ(1, arm.UpperArmLength());
  EXPECT_FLOAT_EQ(1, arm.ForearmLength());
  // The rest pose solved for the rest wrist gives back the identity (up to the tiny bend).
  AutoArray<Matrix4P> list = Identities(2);
  IKHandAnimation copy = StraightArm();
  copy.Solve(list, Matrix4PIdentity, Matrix4PIdentity, 1);
  ExpectNear(Vector3(2, 0, 0), list[1].FastTransform(Vector3(2, 0, 0)), 1e-3f);
}

TEST(IKHandSolveTest, ATargetBeyondReachGivesAnAlmostStraightArm) {
  const IKHandAnimation arm = StraightArm();
  AutoArray<Matrix4P> list = Identities(2);
  // The wrist is asked to go to (5, 0, 0): d = 5, beyond the reach of 2.
  arm.Solve(list, Matrix4PIdentity, Translation(Vector3(3, 0, 0)), 1);
  const float m = 1 - 0.0001f * 5;
  const float n = std::sqrt(1 - m * m);
  const Vector3 elbow = list[0].FastTransform(arm.ElbowPoint());
  EXPECT_NEAR(m, elbow.x, 1e-5f);
  EXPECT_NEAR(n, std::fabs(elbow.y) + std::fabs(elbow.z), 1e-4f);
  // The elbow of a straight arm goes against the pole.
  EXPECT_NEAR(-n, elbow.y, 1e-4f);
  // The forearm points from the elbow at the target, one forearm long.
  const Vector3 wrist = list[1].FastTransform(arm.WristPoint());
  const Vector3 towards = (Vector3(5, 0, 0) - elbow).Normalized();
  ExpectNear(elbow + towards, wrist, 1e-4f);
  // Both segments stay rigid.
  ExpectNear(elbow, list[1].FastTransform(arm.ElbowPoint()), 1e-4f);
}

TEST(IKHandSolveTest, AStraightArmBendsAgainstThePoleAsTheElbowBoneTurnsIt) {
  struct Case {
    const char *what;
    float turn;            // of the elbow (upper-arm) bone about x
    Vector3 elbowExpected; // for a target 1.5 from the shoulder
  };
  const float n = std::sqrt(1 - 0.75f * 0.75f);
  const Case cases[] = {{"pole up", 0, Vector3(0.75f, -n, 0)},
                        {"pole turned to +z", Pi / 2, Vector3(0.75f, 0, -n)},
                        {"pole turned down", Pi, Vector3(0.75f, n, 0)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const IKHandAnimation arm = StraightArm();
    AutoArray<Matrix4P> list = Identities(2);
    list[0] = RotationX(c.turn);
    arm.Solve(list, Matrix4PIdentity, Translation(Vector3(-0.5f, 0, 0)), 1);
    ExpectNear(c.elbowExpected, list[0].FastTransform(arm.ElbowPoint()), 1e-4f);
    ExpectNear(Vector3(1.5f, 0, 0), list[1].FastTransform(arm.WristPoint()), 1e-4f);
  }
}

TEST(IKHandSolveTest, ABentElbowKeepsItsSide) {
  const IKHandAnimation arm = StraightArm();
  AutoArray<Matrix4P> list = Identities(2);
  // The current elbow is bent down by 0.5 (well above 0.17 of the upper arm): u points up, the
  // new elbow stays below the line.
  list[0] = Translation(Vector3(0, -0.5f, 0));
  list[1] = Translation(Vector3(0, 0, 0));
  arm.Solve(list, Matrix4PIdentity, Translation(Vector3(-0.5f, 0, 0)), 1);
  const Vector3 elbow = list[0].FastTransform(arm.ElbowPoint());
  EXPECT_LT(elbow.y, -0.1f);
  EXPECT_NEAR(0, elbow.z, 1e-4f);
}

TEST(IKHandSolveTest, HalfFactorBlendsHalfway) {
  const IKHandAnimation arm = StraightArm();
  AutoArray<Matrix4P> old = Identities(2);
  old[0] = RotationX(0.3f);
  old[1] = RotationX(-0.2f, Vector3(0, 0.1f, 0));
  AutoArray<Matrix4P> full = old;
  AutoArray<Matrix4P> half = old;
  const Matrix4P target = RotationX(0.4f, Vector3(-0.6f, 0.3f, 0.2f));
  arm.Solve(full, Matrix4PIdentity, target, 1);
  arm.Solve(half, Matrix4PIdentity, target, 0.5f);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(Mix(full[i], old[i], 0.5f), half[i], 1e-5f);
  }
}

TEST(IKHandSolveTest, ATargetAtTheShoulderLeavesTheArmUnchanged) {
  const IKHandAnimation arm = StraightArm();
  struct Case {
    const char *what;
    Matrix4P target;
  };
  const Case cases[] = {
      {"exactly at the shoulder", Translation(Vector3(-2, 0, 0))},
      {"within 1e-6", Translation(Vector3(-2 + 1e-7f, 0, 0))},
      {"not finite", Translation(Vector3(NAN, 0, 0))},
      {"infinite", Translation(Vector3(INFINITY, 0, 0))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AutoArray<Matrix4P> list = Identities(2);
    list[0] = RotationX(0.2f);
    arm.Solve(list, Matrix4PIdentity, c.target, 1);
    ExpectSame(RotationX(0.2f), list[0]);
    ExpectSame(Matrix4PIdentity, list[1]);
  }
}

TEST(IKHandSolveTest, TwistFactorsSpreadTheRollFromShoulderToHand) {
  const IKHandAnimation arm = StraightArm(); // factors 0 (upper arm) and 1 (forearm)
  AutoArray<Matrix4P> list = Identities(2);
  list[0] = RotationX(Pi / 2); // the first arm bone turns the pole to +z
  // The hand's pole turned to -z; the wrist asked to (5, 0, 0), so the arm is almost straight.
  const Matrix4P target = RotationX(-Pi / 2, Vector3(3, 0, 0));
  arm.Solve(list, Matrix4PIdentity, target, 1);
  // The upper arm keeps the first bone's roll, the forearm takes the hand target's (each up
  // made square to its slightly bent segment).
  EXPECT_GT(list[0].Rotate(arm.ElbowPole()).Dot(Vector3(0, 0, 1)), 0.999f);
  EXPECT_GT(list[1].Rotate(arm.ElbowPole()).Dot(Vector3(0, 0, -1)), 0.999f);
  // The factors swapped: the upper arm follows the bend direction u (+z, the turned pole), the
  // forearm's up is u as well.
  IKHandAnimation swapped;
  AutoArray<float> factors;
  factors.Add(1);
  factors.Add(0);
  swapped.Init(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0), 0, factors);
  AutoArray<Matrix4P> other = Identities(2);
  other[0] = RotationX(Pi / 2);
  swapped.Solve(other, Matrix4PIdentity, target, 1);
  EXPECT_GT(other[0].Rotate(swapped.ElbowPole()).Dot(Vector3(0, 0, 1)), 0.999f);
  EXPECT_GT(other[1].Rotate(swapped.ElbowPole()).Dot(Vector3(0, 0, 1)), 0.999f);
}

// A left arm of seven bones in a skeletal model with memory points and one level whose
// sub-skeleton index of every bone is its own number (the upper arm's first bone has two).
class IKHandModelTest : public animmodel::ModelAnimationTest {
protected:
  void SetUp() override {
    animmodel::ModelAnimationTest::SetUp();
    skeleton = MakeSkeleton({{"LeftShoulder", ""},
                             {"LeftArm", "LeftShoulder"},
                             {"LeftArmRoll", "LeftArm"},
                             {"LeftForeArm", "LeftArmRoll"},
                             {"LeftForeArmRoll", "LeftForeArm"},
                             {"LeftHand", "LeftForeArmRoll"},
                             {"LeftHandThumb1", "LeftHand"}});
    ModelBuilder builder("soldier.p3d");
    builder.Level(1).Point(Vector3(0, 0, 0));
    builder.Level(ResolutionMemory)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(1, 1, 0))
        .Point(Vector3(2, 0, 0))
        .Selection("ls", {0})
        .Selection("le", {1})
        .Selection("lp", {2})
        .Selection("lw", {3});
    model = builder.Build();
    MakeSkeletal(*model, skeleton);
    AutoArray<AutoArray<int32_t>> &lists = model->LevelShape(0)->BoneSubSkeletons();
    lists.Resize(0);
    for (int32_t b = 0; b < 7; ++b) {
      AutoArray<int32_t> list;
      list.Add(b);
      if (b == 1)
        list.Add(7);
      lists.Add(list);
    }
    config = Parse(R"(class Soldier {
      leftArmToElbow[] = {"LeftArm", 0, "LeftArmRoll", 0.5};
      leftArmFromElbow[] = {{"LeftForeArm", 0.5}, {"LeftForeArmRoll", 1}};
      leftHand[] = {"LeftHandThumb1", "NoSuchBone"};
      leftWrist = "LeftHand";
      leftShoulder = "LeftShoulder";
      leftArmPoints[] = {"ls", "le", "lp", "lw"};
    };
    class ShortPoints : Soldier { leftArmPoints[] = {"ls", "le", "lp"}; };
    class NoShoulder : Soldier { leftShoulder = "Unknown"; };)");
  }
  void TearDown() override {
    model = nullptr;
    animmodel::ModelAnimationTest::TearDown();
  }

  const ParamEntry &Class(const char *name) { return *(*config >> name); }

  Skeleton *skeleton = nullptr;
  Ref<LODShapeWithShadow> model;
  const ParamEntry *config = nullptr;
};

TEST_F(IKHandModelTest, LoadReadsBonesFactorsAndPoints) {
  IKHandAnimation arm;
  arm.Load(*model, 0, Class("Soldier"));
  const std::vector<int32_t> armBones(arm.ArmBones().begin(), arm.ArmBones().end());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), armBones);
  const std::vector<float> factors(arm.TwistFactors().begin(), arm.TwistFactors().end());
  EXPECT_EQ((std::vector<float>{0, 0.5f, 0.5f, 1}), factors);
  const std::vector<int32_t> hand(arm.HandBones().begin(), arm.HandBones().end());
  EXPECT_EQ((std::vector<int32_t>{6, -1}), hand);
  EXPECT_EQ(1, arm.ElbowIndex());
  EXPECT_EQ(5, arm.WristBone());
  EXPECT_EQ(0, arm.ShoulderBone());
  ExpectSame(Matrix4PIdentity, Translation(arm.ShoulderPoint()));
  ExpectNear(Vector3(1, 0, 0), arm.ElbowPoint(), 0);
  ExpectNear(Vector3(2, 0, 0), arm.WristPoint(), 0);
  ExpectNear(Vector3(0, 1, 0), arm.ElbowPole(), 1e-6f);
  EXPECT_FLOAT_EQ(1, arm.UpperArmLength());

  // A second Load replaces the first.
  arm.Load(*model, 0, Class("Soldier"));
  EXPECT_EQ(4, arm.ArmBones().Size());
  EXPECT_EQ(2, arm.HandBones().Size());

  // Three point names: the wrist reads as zero and nothing is read beyond the array.
  IKHandAnimation shortArm;
  shortArm.Load(*model, 0, Class("ShortPoints"));
  ExpectNear(Vector3(0, 0, 0), shortArm.WristPoint(), 0);
  EXPECT_FLOAT_EQ(1, shortArm.ForearmLength());
}

TEST_F(IKHandModelTest, AnUnknownShoulderLeavesThePointsUnread) {
  IKHandAnimation arm;
  arm.Load(*model, 0, Class("NoShoulder"));
  EXPECT_EQ(-1, arm.ShoulderBone());
  EXPECT_EQ(5, arm.WristBone());
  EXPECT_FLOAT_EQ(0, arm.UpperArmLength());
  ExpectNear(Vector3(0, 0, 0), arm.ElbowPoint(), 0);
}

TEST_F(IKHandModelTest, MissingKeysOfTheOtherSideAreReported) {
  log.Clear();
  IKHandAnimation arm;
  arm.Load(*model, 1, Class("Soldier"));
  EXPECT_EQ(0, arm.ArmBones().Size());
  EXPECT_EQ(-1, arm.WristBone());
  const std::vector<std::string> reports = log.Lines(LogChannel::WarningLevel);
  const std::vector<std::string> expected = {
      "No entry '/Soldier.rightArmToElbow'.", "No entry '/Soldier.rightArmFromElbow'.",
      "No entry '/Soldier.rightHand'.", "No entry '/Soldier.rightWrist'.",
      "No entry '/Soldier.rightShoulder'."};
  EXPECT_EQ(expected, reports);
}

// A fixed target; the hand call is recorded.
class FixedTarget : public IKAnimationParam {
public:
  explicit FixedTarget(const Matrix4P &target) : target(target) {}
  Matrix4P GetTarget(const Array<Matrix4P> &, const Shape &, int32_t wristBone) override {
    askedWrist = wristBone;
    return target;
  }
  void ApplyHand(Array<Matrix4P> &, const Shape &, const Matrix4P &, int32_t,
                 const AutoArray<int32_t> &handBones, float factor) override {
    ++handCalls;
    handFactor = factor;
    handCount = handBones.Size();
  }
  Matrix4P target;
  int32_t askedWrist = -2;
  int32_t handCalls = 0;
  float handFactor = 0;
  int32_t handCount = 0;
};

TEST_F(IKHandModelTest, ApplySolvesWritesEveryIndexAndBlendsTheWrist) {
  IKHandAnimation arm;
  arm.Load(*model, 0, Class("Soldier"));
  const Matrix4P target = RotationX(0.3f, Vector3(-0.4f, 0.2f, 0.1f));
  for (float factor : {1.0f, 0.5f}) {
    SCOPED_TRACE(factor);
    AutoArray<Matrix4P> matrices = Identities(8);
    matrices[5] = RotationX(-0.1f);
    FixedTarget parameter(target);
    arm.Apply(matrices, *model, 0, factor, parameter);
    // The oracle: the arm's current matrices solved directly.
    AutoArray<Matrix4P> expected = Identities(4);
    arm.Solve(expected, Matrix4PIdentity, target, factor);
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ExpectNear(expected[i], matrices[i + 1], 1e-6f);
    }
    ExpectNear(matrices[1], matrices[7], 0);
    ExpectNear(factor >= 1 ? target : Mix(target, RotationX(-0.1f), factor), matrices[5], 1e-6f);
    EXPECT_EQ(5, parameter.askedWrist);
    EXPECT_EQ(1, parameter.handCalls);
    EXPECT_EQ(factor, parameter.handFactor);
    EXPECT_EQ(2, parameter.handCount);
  }
}

TEST_F(IKHandModelTest, AnArmBoneWithoutMatrixLeavesEverythingUnchanged) {
  IKHandAnimation arm;
  arm.Load(*model, 0, Class("Soldier"));
  model->LevelShape(0)->BoneSubSkeletons()[3].Resize(0);
  AutoArray<Matrix4P> matrices = Identities(8);
  FixedTarget parameter(Translation(Vector3(-0.5f, 0, 0)));
  arm.Apply(matrices, *model, 0, 1, parameter);
  for (int32_t i = 0; i < 8; ++i)
    ExpectSame(Matrix4PIdentity, matrices[i]);
  EXPECT_EQ(0, parameter.handCalls);
  // A matrix list too short for a bone's index counts as missing too.
  AutoArray<Matrix4P> few = Identities(3);
  arm.Apply(few, *model, 0, 1, parameter);
  EXPECT_EQ(0, parameter.handCalls);
}

TEST_F(IKHandModelTest, KeyframeTargetAndHandPose) {
  Ref<AnimationRT> animation = new AnimationRT();
  std::vector<BoneTransformCompressed> pose;
  for (int32_t b = 0; b < 7; ++b) {
    const float angle = 0.2f * float(b + 1);
    pose.push_back(MakeTransform(0, 0, int32_t(std::lround(16384 * std::sin(angle / 2))),
                                 int32_t(std::lround(16384 * std::cos(angle / 2))),
                                 Vector3(0.1f * float(b), 0.05f * float(b), 0)));
  }
  KeyframeTestAccess::Fill(*animation, skeleton, "hold.rtm", {0}, {0, 1, 2, 3, 4, 5, 6}, {pose});
  const Matrix4P a0 = animation->GetBoneTransform(0, 0);
  const Matrix4P a5 = animation->GetBoneTransform(0, 5);
  const Matrix4P a6 = animation->GetBoneTransform(0, 6);

  AnimationRTIKParam parameter(animation, 0);
  AutoArray<Matrix4P> matrices = Identities(8);
  matrices[0] = RotationX(0.7f, Vector3(1, 2, 3));
  const Shape &level = *model->LevelShape(0);
  Matrix4P inverse0;
  inverse0.SetInverseGeneral(a0);
  const Matrix4P target = parameter.GetTarget(matrices, level, 5);
  ExpectNear(matrices[0] * inverse0 * a5, target, 1e-5f);

  Matrix4P inverse5;
  inverse5.SetInverseGeneral(a5);
  const Matrix4P hand = target * inverse5 * a6;
  AutoArray<int32_t> handBones;
  handBones.Add(6);
  handBones.Add(-1);
  handBones.Add(40);
  AutoArray<Matrix4P> half = matrices;
  parameter.ApplyHand(matrices, level, target, 5, handBones, 1);
  ExpectNear(hand, matrices[6], 1e-5f);
  parameter.ApplyHand(half, level, target, 5, handBones, 0.5f);
  ExpectNear(Mix(hand, Matrix4PIdentity, 0.5f), half[6], 1e-5f);

  // A reference bone without matrices gives the identity.
  AnimationRTIKParam unplaced(animation, 40);
  ExpectSame(Matrix4PIdentity, unplaced.GetTarget(matrices, level, 5));
  model->LevelShape(0)->BoneSubSkeletons()[0].Resize(0);
  ExpectSame(Matrix4PIdentity, parameter.GetTarget(matrices, level, 5));
}

} // namespace
