#include "engine/animation/bone_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/animation/animation_test_support.h"
#include "engine/shape/skeleton.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

void ExpectNear(const Matrix4P &expected, const Matrix4P &actual, float tolerance) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(expected.Orientation().Get(r, c), actual.Orientation().Get(r, c), tolerance)
          << "row " << r << " column " << c;
  }
  EXPECT_NEAR(expected.Position().x, actual.Position().x, tolerance);
  EXPECT_NEAR(expected.Position().y, actual.Position().y, tolerance);
  EXPECT_NEAR(expected.Position().z, actual.Position().z, tolerance);
}

float FloatOf(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

TEST(HalfFloat, DecodesByTheFormatsRule) {
  struct Case {
    uint16_t bits;
    float value;
  } cases[] = {
      {0x0000, 0.0f},
      {0x3C00, 1.0f},
      {0x7C00, 65536.0f},
      {0xBC00, -1.0f},
      {0x7FFF, 131008.0f},
      {0x3800, 0.5f},
      {0x0400, FloatOf(113u << 23)},
      // 0x8000 is not zero: exponent 0 is 2^-15 like any other.
      {0x8000, -FloatOf(112u << 23)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(c.value, HalfFloat::FromBits(c.bits).Get());
  }
}

TEST(HalfFloat, PacksByTruncationWithExponent31AndOverflow) {
  RecordingLog log;
  struct Case {
    float value;
    uint16_t bits;
  } cases[] = {
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      // e8 = 143: exponent 31, no overflow; the mantissa is cut, not rounded.
      {FloatOf(143u << 23 | 0x7FFFFF), 0x7FFF},
      {65536.0f, 0x7C00},
      {1.0f + 3.0f / 2048.0f, 0x3C01},
      // Tiny values drop their sign.
      {-FloatOf(112u << 23), 0x0000},
      {1e-30f, 0x0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.bits, HalfFloat::Pack(c.value));
  }
  EXPECT_EQ(0u, log.Count(LogChannel::Debug));
  // e8 = 144 overflows to the largest value of the sign.
  EXPECT_EQ(0xFFFF, HalfFloat::Pack(-FloatOf(144u << 23)));
  EXPECT_EQ(0x7FFF, HalfFloat::Pack(131072.0f));
  EXPECT_EQ((std::vector<std::string>{"Overflow", "Overflow"}), log.Lines(LogChannel::Debug));
}

TEST(BoneTransformCompressed, IdentityIsTheFormatsBytes) {
  const uint8_t expected[14] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0};
  BoneTransformCompressed t;
  t.x = 5;
  t.SetIdentity();
  EXPECT_EQ(0, memcmp(expected, &t, 14));
  InitCompressedIdentity();
  EXPECT_EQ(0, memcmp(expected, &CompressedIdentity(), 14));
  ExpectNear(Matrix4PIdentity, t.GetMatrix(), 0);
}

TEST(EncodeRotation, KnownRotations) {
  struct Case {
    const char *name;
    Matrix3 m;
    int16_t q[4];
  } cases[] = {
      {"identity", Matrix3Identity, {0, 0, 0, 16384}},
      {"half turn about up",
       Matrix3(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)),
       {0, 16384, 0, 0}},
      {"half turn about aside",
       Matrix3(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1)),
       {16384, 0, 0, 0}},
      {"half turn about direction",
       Matrix3(Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, 1)),
       {0, 0, 16384, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BoneTransformCompressed t;
    t.px = HalfFloat(3.0f);
    EncodeRotation(c.m, t);
    EXPECT_EQ(c.q[0], t.x);
    EXPECT_EQ(c.q[1], t.y);
    EXPECT_EQ(c.q[2], t.z);
    EXPECT_EQ(c.q[3], t.w);
    EXPECT_EQ(3.0f, t.px.Get()); // the position is not touched
  }
}

TEST(EncodeRotation, RandomRotationsDecodeBack) {
  std::mt19937 random(85);
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    Matrix3 x, y, z;
    x.SetRotationX(angle(random));
    y.SetRotationY(angle(random));
    z.SetRotationZ(angle(random));
    const Matrix3 m = x * y * z;
    BoneTransformCompressed t;
    EncodeRotation(m, t);
    ExpectNear(Matrix4P(m, ZeroVector), t.GetMatrix(), 4e-4f);
  }
}

TEST(EncodeRotation, ScaledKeepsTheScaleInTheLength) {
  Matrix3 twice;
  twice.SetDiagonal(2, 2, 2);
  BoneTransformCompressed t;
  EncodeRotationScaled(twice, t);
  EXPECT_EQ(0, t.x);
  EXPECT_EQ(0, t.y);
  EXPECT_EQ(0, t.z);
  EXPECT_NEAR(23170, t.w, 2);
  Matrix4P expected;
  expected.SetDiagonal(2, 2, 2);
  ExpectNear(expected, t.GetMatrix(), 1e-3f);

  // A rotation with scale 1.5 decodes to 1.5 times the rotation.
  Matrix3 rotation;
  rotation.SetRotationY(0.7f);
  Matrix3 scaled;
  rotation.MultiplyByFloat(1.5f, scaled);
  EncodeRotationScaled(scaled, t);
  ExpectNear(Matrix4P(scaled, ZeroVector), t.GetMatrix(), 2e-3f);

  // A zero matrix has no rotation to keep.
  EncodeRotationScaled(Matrix3Zero, t);
  EXPECT_EQ(0, t.x | t.y | t.z | t.w);
}

class EncodePhaseTest : public ::testing::Test {
protected:
  void SetUp() override { InitGlobalConfig(); }
  void TearDown() override { ExitGlobalConfig(); }
};

TEST_F(EncodePhaseTest, TransformsAreRelativeToTheNearestAnimatedAncestor) {
  Ref<Skeleton> skeleton = animtest::MakeSkeleton({{"pelvis", ""}, {"spine", "pelvis"}});
  Matrix4P pelvis;
  pelvis.SetRotationY(0.4f);
  pelvis.SetPosition(Vector3(0, 1, 0.5f));
  Matrix4P spineLocal;
  spineLocal.SetRotationX(0.3f);
  spineLocal.SetPosition(Vector3(0, 0.25f, 0));
  const Matrix4P spine = pelvis * spineLocal;

  // Both animated: spine stores pelvis^-1 o spine.
  AutoArray<int32_t> bothMap;
  bothMap.Add(0);
  bothMap.Add(1);
  const Matrix4P both[2] = {pelvis, spine};
  AutoArray<BoneTransformCompressed> transforms;
  transforms.Resize(2);
  EncodePhaseRelative(skeleton, transforms, both, 2, bothMap);
  ExpectNear(pelvis, transforms[0].GetMatrix(), 1e-3f);
  ExpectNear(spineLocal, transforms[1].GetMatrix(), 1e-3f);

  // Pelvis not animated: spine stores its absolute matrix.
  AutoArray<int32_t> spineMap;
  spineMap.Add(-1);
  spineMap.Add(0);
  AutoArray<BoneTransformCompressed> one;
  one.Resize(1);
  EncodePhaseRelative(skeleton, one, &spine, 1, spineMap);
  ExpectNear(spine, one[0].GetMatrix(), 1e-3f);
}

TEST_F(EncodePhaseTest, DamagedCodesAndSkeletonsWithoutSourceStop) {
  Ref<Skeleton> anonymous = new Skeleton();
  AutoArray<int32_t> map;
  map.Add(0);
  AutoArray<BoneTransformCompressed> transforms;
  transforms.Resize(1);
  transforms[0].x = 7;
  Matrix4P m;
  m.SetRotationY(1);
  EncodePhaseRelative(anonymous, transforms, &m, 1, map);
  EXPECT_EQ(7, transforms[0].x);
  // A map longer than the skeleton and fewer matrices than the map claims are ignored.
  Ref<Skeleton> skeleton = animtest::MakeSkeleton({{"a", ""}});
  map.Add(5);
  EncodePhaseRelative(skeleton, transforms, &m, 1, map);
  ExpectNear(m, transforms[0].GetMatrix(), 1e-3f);
}

TEST(TransformBoneMatrices, AppliesFullyBlendsAndSkips) {
  // Bone 0 has matrices 0 and 2; bone 1 none; bone 2 matrix 1.
  SkeletonToSubSkeleton map;
  map.Resize(3);
  map[0].Add(0);
  map[0].Add(2);
  map[2].Add(1);
  Matrix4P start;
  start.SetRotationX(0.5f);
  start.SetPosition(Vector3(1, 2, 3));
  Matrix4P t;
  t.SetRotationY(0.8f);
  t.SetPosition(Vector3(0, 0, 1));
  const Matrix4P moved = t * start;
  Matrix4P half;
  half.SetMultiplyByFloat(start, 0.5f);
  half.AddMultiplied(moved, 0.5f);
  struct Case {
    const char *name;
    BlendAnimInfo info;
    Matrix4P m0, m1, m2;
  } cases[] = {
      {"factor 1", {0, 1.0f}, moved, start, moved},
      {"factor 0.5", {0, 0.5f}, half, start, half},
      {"bone without matrices", {1, 1.0f}, start, start, start},
      {"bone outside the table", {7, 1.0f}, start, start, start},
      {"single matrix", {2, 1.0f}, start, moved, start},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4P matrices[3] = {start, start, start};
    TransformBoneMatrices(map, matrices, 3, t, &c.info, 1);
    ExpectNear(c.m0, matrices[0], 1e-6f);
    ExpectNear(c.m1, matrices[1], 1e-6f);
    ExpectNear(c.m2, matrices[2], 1e-6f);
  }
}

} // namespace
