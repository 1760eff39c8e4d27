#include "engine/objects/frame_base.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/objects/object_visual_state.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

void ExpectNear(const Matrix4P &actual, const Matrix4P &expected, float tolerance) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Orientation().Get(r, c), expected.Orientation().Get(r, c), tolerance)
          << "row " << r << " col " << c;
  EXPECT_NEAR(actual.Position().x, expected.Position().x, tolerance);
  EXPECT_NEAR(actual.Position().y, expected.Position().y, tolerance);
  EXPECT_NEAR(actual.Position().z, expected.Position().z, tolerance);
}

Matrix4P RotationY(float angle, const Vector3 &position = ZeroVector) {
  Matrix4P m;
  m.SetRotationY(angle);
  m.SetPosition(position);
  return m;
}

// Axes of the given lengths, orthogonal.
Matrix4P Stretched(float aside, float up, float direction) {
  Matrix4P m;
  m.SetDiagonal(aside, up, direction);
  m.SetPosition({1, 2, 3});
  return m;
}

TEST(FrameBaseTest, NewFrameIsIdentityInUniformMode) {
  const FrameBase frame;
  EXPECT_EQ(frame.Transform(), Matrix4PIdentity);
  EXPECT_EQ(frame.GetScale(), 1.0f);
  EXPECT_EQ(frame.GetMaxScale(), -1.0f);
  EXPECT_FALSE(frame.IsScaledMode());
  EXPECT_EQ(frame.GetInvTransform(), Matrix4PIdentity);
}

// The setters one by one: what they leave in the transform and in the two scale values.
TEST(FrameBaseTest, SettersKeepTheScaleValues) {
  struct Case {
    const char *name;
    bool startScaled; // begin from a frame in scaled mode
    void (*apply)(FrameBase &);
    float scale;
    float maxScale; // NAN: only "negative" is checked
    bool scaledMode;
  };
  const Case cases[] = {
      {"SetTransform rotation, uniform", false,
       [](FrameBase &f) { f.SetTransform(RotationY(0.7f)); }, 1, -1, false},
      {"SetTransform scale 3, uniform", false,
       [](FrameBase &f) { f.SetTransform(Stretched(3, 3, 3)); }, 3, -1, false},
      {"SetTransform stretched, scaled mode", true,
       [](FrameBase &f) { f.SetTransform(Stretched(1, 2, 2)); }, 1.7320508f, 2, true},
      {"SetTransformScaled rotation", false,
       [](FrameBase &f) { f.SetTransformScaled(RotationY(0.7f)); }, 1, 1, true},
      {"SetOrientation scale 2", false,
       [](FrameBase &f) { f.SetOrientation(Stretched(2, 2, 2).Orientation()); }, 2, -1, false},
      {"SetOrientationScaled stretched", false,
       [](FrameBase &f) { f.SetOrientationScaled(Stretched(1, 2, 2).Orientation()); }, 1.7320508f,
       2, true},
      {"SetDirectionAndUp, uniform", false,
       [](FrameBase &f) {
         f.SetDirectionAndUp({0, 0, 5}, {0, 3, 0});
       },
       1, -1, false},
      {"SetDirectionAndUp, scaled", true,
       [](FrameBase &f) {
         f.SetDirectionAndUp({0, 0, 5}, {0, 3, 0});
       },
       1, 1, true},
      {"SetScale, uniform", false, [](FrameBase &f) { f.SetScale(2); }, 2, -1, false},
      {"SetScale, scaled", true, [](FrameBase &f) { f.SetScale(2); }, 2, 2, true},
      {"skew 1.0004 stays uniform", false,
       [](FrameBase &f) { f.SetTransformPossiblySkewed(Stretched(1, 1, 1.0004f)); }, 1.0004f, -1,
       false},
      {"skew 1.01 switches", false,
       [](FrameBase &f) { f.SetTransformPossiblySkewed(Stretched(1, 1, 1.01f)); }, 1.0033444f,
       1.01f, true},
      {"skew in scaled mode recomputes", true,
       [](FrameBase &f) { f.SetTransformPossiblySkewed(Stretched(2, 2, 2)); }, 2, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FrameBase frame;
    frame.SetTransformScaled(RotationY(1.2f, {4, 5, 6}));
    if (!c.startScaled)
      frame = FrameBase();
    c.apply(frame);
    EXPECT_NEAR(frame.GetScale(), c.scale, 1e-5f);
    if (c.maxScale < 0)
      EXPECT_LT(frame.GetMaxScale(), 0);
    else
      EXPECT_NEAR(frame.GetMaxScale(), c.maxScale, 1e-5f);
    EXPECT_EQ(frame.IsScaledMode(), c.scaledMode);
  }
}

TEST(FrameBaseTest, SetScaleDropsTheRotationExactly) {
  FrameBase frame;
  frame.SetTransform(RotationY(0.9f, {7, 8, 9}));
  frame.SetScale(2);
  Matrix3 expected;
  expected.SetDiagonal(2, 2, 2);
  EXPECT_EQ(frame.Orientation(), expected);
  EXPECT_EQ(frame.Position(), Vector3(7, 8, 9));
}

TEST(FrameBaseTest, SkewedAxesSwitchToScaledMode) {
  // Not orthogonal: the up axis leans towards the aside axis.
  Matrix4P skewed;
  skewed.SetOrientation(Matrix3({1, 0, 0}, {0.1f, 1, 0}, {0, 0, 1}));
  FrameBase frame;
  frame.SetTransformPossiblySkewed(skewed);
  EXPECT_TRUE(frame.IsScaledMode());
  // Largest squared length 1.01 plus twice the dot product 0.1.
  EXPECT_NEAR(frame.GetMaxScale(), std::sqrt(1.21f), 1e-6f);
}

TEST(FrameBaseTest, InverseTimesFrameIsIdentity) {
  Matrix4P sheared;
  sheared.SetOrientation(Matrix3({1.5f, 0.2f, 0}, {0.3f, 0.8f, 0.1f}, {0, 0.4f, 2}));
  sheared.SetPosition({-3, 10, 2.5f});
  Matrix4P uniform = RotationY(2.1f, {5, -1, 3});
  Matrix3 scaled;
  uniform.Orientation().MultiplyByFloat(3, scaled);
  uniform.SetOrientation(scaled);

  struct Case {
    const char *name;
    Matrix4P transform;
    bool scaledSetter;
  };
  const Case cases[] = {
      {"sheared, general inverse", sheared, true},
      {"rotation times 3, fast inverse", uniform, false},
      {"rotation times 3, general inverse", uniform, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FrameBase frame;
    if (c.scaledSetter)
      frame.SetTransformScaled(c.transform);
    else
      frame.SetTransform(c.transform);
    ExpectNear(frame.GetInvTransform() * frame.Transform(), Matrix4PIdentity, 1e-6f);
    ExpectNear(frame.Transform() * frame.GetInvTransform(), Matrix4PIdentity, 2e-6f);
  }
}

Ref<ObjectVisualState> State(const Matrix4P &transform, bool scaled = false) {
  Ref<ObjectVisualState> state = new ObjectVisualState();
  if (scaled)
    state->SetTransformScaled(transform);
  else
    state->SetTransform(transform);
  return state;
}

TEST(ObjectVisualStateTest, InterpolateTurnsHalfWay) {
  const Ref<ObjectVisualState> older = State(RotationY(0, {0, 0, 0}));
  const Ref<ObjectVisualState> newer = State(RotationY(Pi / 2, {10, -2, 4}));
  const Ref<ObjectVisualState> mid = newer->Interpolate(*older, 0.5f);
  ExpectNear(mid->Transform(), RotationY(Pi / 4, {5, -1, 2}), 1e-5f);
  EXPECT_EQ(mid->GetScale(), 1.0f);
  EXPECT_EQ(mid->GetMaxScale(), -1.0f);
  ExpectNear(newer->Interpolate(*older, 0)->Transform(), older->Transform(), 1e-5f);
  ExpectNear(newer->Interpolate(*older, 1)->Transform(), newer->Transform(), 1e-5f);
  // Position is the plain lerp, beyond the ends as well.
  EXPECT_NEAR(newer->Interpolate(*older, 0.25f)->Position().x, 2.5f, 1e-6f);
  EXPECT_NEAR(newer->Interpolate(*older, 1.5f)->Position().x, 15, 1e-5f);
}

TEST(ObjectVisualStateTest, InterpolateTakesTheShortWayRound) {
  // 100 degrees one way and the other: 160 degrees apart the short way, through the half turn.
  const Ref<ObjectVisualState> older = State(RotationY(-100 * Pi / 180));
  const Ref<ObjectVisualState> newer = State(RotationY(100 * Pi / 180));
  ExpectNear(newer->Interpolate(*older, 0.5f)->Transform(), RotationY(Pi), 1e-5f);
}

TEST(ObjectVisualStateTest, ScaledWithUnscaledTakesTheNewerOrientation) {
  Matrix4P stretched;
  stretched.SetOrientation(Matrix3({2, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  stretched.SetPosition({4, 0, 0});
  const Ref<ObjectVisualState> older = State(RotationY(0.5f));
  const Ref<ObjectVisualState> newer = State(stretched, true);
  const Ref<ObjectVisualState> mid = newer->Interpolate(*older, 0.5f);
  EXPECT_EQ(mid->Orientation(), stretched.Orientation());
  EXPECT_EQ(mid->Position(), Vector3(2, 0, 0));
  EXPECT_EQ(mid->GetScale(), newer->GetScale());
  EXPECT_EQ(mid->GetMaxScale(), newer->GetMaxScale());

  // Scaled the other way round: the newer (a rotation) is taken as it is.
  const Ref<ObjectVisualState> back = older->Interpolate(*newer, 0.5f);
  EXPECT_EQ(back->Orientation(), older->Orientation());
}

TEST(ObjectVisualStateTest, UniformScaleWeighsTheQuaternion) {
  // The older frame at scale 3 weighs three times: the result leans towards it and is a
  // rotation (scale 1).
  Matrix4P big = RotationY(0);
  big.SetOrientation(Matrix3({3, 0, 0}, {0, 3, 0}, {0, 0, 3}));
  const Ref<ObjectVisualState> older = State(big);
  const Ref<ObjectVisualState> newer = State(RotationY(Pi / 2));
  const Ref<ObjectVisualState> mid = newer->Interpolate(*older, 0.5f);
  // Quaternion halves: sqrt(3) * (0, 0, 0, 1) and (0, sin 45, 0, cos 45).
  const float angle =
      2 * std::atan2(0.5f * std::sin(Pi / 4), 0.5f * std::sqrt(3.0f) + 0.5f * std::cos(Pi / 4));
  ExpectNear(mid->Transform(), RotationY(angle), 1e-5f);
}

} // namespace
