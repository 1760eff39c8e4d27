#include "core/math/quaternion.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

void ExpectNear(const Matrix3 &actual, const Matrix3 &expected, float tolerance) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), tolerance) << "row " << r << " col " << c;
}

Matrix3 Rotation(const Vector3 &axis, float angle) {
  Matrix3 m;
  m.SetRotationAxis(axis, angle);
  return m;
}

// Every branch of the largest-component method: the trace branch and each of the three
// diagonal branches (rotations near half a turn about each axis), plus the half turns exactly.
TEST(QuaternionTest, RoundTripsRotationsThroughEveryBranch) {
  struct Case {
    const char *name;
    Vector3 axis;
    float angle;
  };
  const Case cases[] = {
      {"identity", {0, 1, 0}, 0},
      {"small about y", {0, 1, 0}, 0.3f},
      {"oblique", {1, 2, 3}, 1.1f},
      {"near half turn about x", {1, 0.1f, 0.05f}, 3.0f},
      {"near half turn about y", {0.1f, 1, 0.05f}, -3.0f},
      {"near half turn about z", {0.05f, 0.1f, 1}, 3.1f},
      {"half turn about x", {1, 0, 0}, Pi},
      {"half turn about y", {0, 1, 0}, Pi},
      {"half turn about z", {0, 0, 1}, Pi},
      {"half turn about a diagonal", {1, -1, 0}, Pi},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix3 m = Rotation(c.axis, c.angle);
    const Quaternion q = Quaternion::FromRotation(m);
    EXPECT_NEAR(q.SquareSize(), 1.0f, 1e-5f);
    ExpectNear(q.ToMatrix(), m, 1e-5f);
  }
}

TEST(QuaternionTest, KnownAnswers) {
  // A quarter turn about z: aside (0, 1, 0), up (-1, 0, 0).
  const Quaternion q = Quaternion::FromRotation(Rotation({0, 0, 1}, Pi / 2));
  EXPECT_NEAR(q.x, 0, 1e-6f);
  EXPECT_NEAR(q.y, 0, 1e-6f);
  EXPECT_NEAR(std::fabs(q.z), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(Quaternion().ToMatrix(), Matrix3Identity);
}

TEST(QuaternionTest, LengthCarriesTheScale) {
  // The same quaternion scaled by sqrt(2) has squared length 2 and gives twice the rotation.
  const Matrix3 rotation = Rotation({0.2f, 1, -0.4f}, 0.8f);
  Matrix3 scaled;
  rotation.MultiplyByFloat(2, scaled);
  const Quaternion q = Quaternion::FromScaledRotation(scaled);
  EXPECT_NEAR(q.SquareSize(), 2.0f, 1e-5f);
  ExpectNear(q.ToMatrix(), scaled, 1e-5f);
  Quaternion unit = q;
  unit.Normalize();
  EXPECT_NEAR(unit.SquareSize(), 1.0f, 1e-5f);
  ExpectNear(unit.ToMatrix(), rotation, 1e-5f);

  EXPECT_EQ(Quaternion::FromScaledRotation(Matrix3Zero), Quaternion(0, 0, 0, 0));
  Quaternion zero(0, 0, 0, 0);
  zero.Normalize();
  EXPECT_EQ(zero, Quaternion(0, 0, 0, 0));
}

TEST(QuaternionTest, LerpIsComponentWise) {
  const Quaternion a(0, 0, 0, 1), b(0, 1, 0, 0);
  const Quaternion mid = Quaternion::Lerp(a, b, 0.25f);
  EXPECT_EQ(mid, Quaternion(0, 0.25f, 0, 0.75f));
  Quaternion half = Quaternion::Lerp(a, b, 0.5f);
  half.Normalize();
  // Half way between no turn and a half turn about y: a quarter turn.
  Matrix3 quarter;
  quarter.SetRotationY(Pi / 2);
  ExpectNear(half.ToMatrix(), quarter, 1e-5f);
}

} // namespace
