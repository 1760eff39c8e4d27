#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "core/math/matrix3.h"
#include "core/math/vector3.h"

namespace {

constexpr float HalfPi = 1.5707964f;

void ExpectNear(const Vector3 &actual, const Vector3 &expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Matrix3 &actual, const Matrix3 &expected, float tolerance) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), tolerance)
          << "element (" << r << ", " << c << ")";
}

Matrix3 Transposed(const Matrix3 &m) {
  Matrix3 t;
  t.SetTranspose(m);
  return t;
}

TEST(Matrix3LayoutTest, ColumnsAreAsideUpDirectionAndElementRowColumnIsAt3cPlusR) {
  const Matrix3 m(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(m.Data()[i], float(i + 1));
  EXPECT_EQ(m.Get(2, 0), 3);
  EXPECT_EQ(m.Get(0, 2), 7);
  EXPECT_EQ(m.Up(), Vector3(4, 5, 6));
  EXPECT_EQ(m.Row(1), Vector3(2, 5, 8));
  // Applying gives aside * x + up * y + direction * z.
  EXPECT_EQ(m * Vector3(1, 0, 0), m.Aside());
  EXPECT_EQ(m * Vector3(1, 1, 1), Vector3(12, 15, 18));

  const Matrix4P t(m, Vector3(10, 20, 30));
  EXPECT_EQ(t.FastTransform(Vector3(0, 1, 0)), Vector3(14, 25, 36));
  EXPECT_EQ(t.Rotate(Vector3(0, 1, 0)), Vector3(4, 5, 6));
}

TEST(Matrix3RotationTest, ElementaryRotationsTurnTheAxesTheAgreedWay) {
  struct Case {
    const char *name;
    std::function<void(Matrix3 &)> build;
    Vector3 input, expected;
  };
  const Case cases[] = {
      // Y turns the other way round than X and Z: +Z goes towards -X.
      {"Y by pi/2", [](Matrix3 &m) { m.SetRotationY(HalfPi); }, DirectionVector, Vector3(-1, 0, 0)},
      {"Y by pi/2, aside", [](Matrix3 &m) { m.SetRotationY(HalfPi); }, AsideVector,
       Vector3(0, 0, 1)},
      {"X by pi/2", [](Matrix3 &m) { m.SetRotationX(HalfPi); }, UpVector, Vector3(0, 0, 1)},
      {"Z by pi/2", [](Matrix3 &m) { m.SetRotationZ(HalfPi); }, AsideVector, Vector3(0, 1, 0)},
      {"axis +X by pi/2", [](Matrix3 &m) { m.SetRotationAxis(Vector3(2, 0, 0), HalfPi); }, UpVector,
       Vector3(0, 0, 1)},
      {"axis +Y by pi/2 (the usual sense)", [](Matrix3 &m) { m.SetRotationAxis(UpVector, HalfPi); },
       DirectionVector, Vector3(1, 0, 0)},
      {"cross product with (1, 2, 3)",
       [](Matrix3 &m) { m.SetCrossProductMatrix(Vector3(1, 2, 3)); }, Vector3(-2, 0.5f, 4),
       Vector3(1, 2, 3).Cross(Vector3(-2, 0.5f, 4))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 m;
    c.build(m);
    ExpectNear(m * c.input, c.expected, 1e-6f);
  }
}

TEST(Matrix3RotationTest, AxisRotationAgreesWithTheElementaryOnes) {
  for (float angle : {-2.5f, -0.3f, 0.0f, 0.7f, 3.0f}) {
    SCOPED_TRACE(angle);
    Matrix3 axis, elementary;
    axis.SetRotationAxis(AsideVector, angle);
    elementary.SetRotationX(angle);
    ExpectNear(axis, elementary, 1e-6f);
    axis.SetRotationAxis(DirectionVector, angle);
    elementary.SetRotationZ(angle);
    ExpectNear(axis, elementary, 1e-6f);
    // About +Y the quaternion turns in the usual sense, which is SetRotationY's negative.
    axis.SetRotationAxis(UpVector, angle);
    elementary.SetRotationY(-angle);
    ExpectNear(axis, elementary, 1e-6f);
    EXPECT_NEAR(axis.Determinant(), 1, 1e-6);
  }
  // A zero axis is left as it is: no rotation part, the matrix is the identity.
  Matrix3 m;
  m.SetRotationAxis(ZeroVector, 1);
  ExpectNear(m, Matrix3Identity, 1e-6f);
}

TEST(Matrix3BasisTest, TwoAxesGiveAnOrthonormalRightHandedBasis) {
  Matrix3 m;
  m.SetDirectionAndUp(Vector3(0, 0, 2), Vector3(0, 1, 1));
  ExpectNear(m.Aside(), AsideVector, 1e-6f);
  ExpectNear(m.Up(), UpVector, 1e-6f);
  ExpectNear(m.Direction(), DirectionVector, 1e-6f);

  struct Case {
    const char *name;
    std::function<void(Matrix3 &, const Vector3 &, const Vector3 &)> build;
    std::function<Vector3(const Matrix3 &)> first;
  };
  const Case cases[] = {
      {"direction and up",
       [](Matrix3 &m, const Vector3 &a, const Vector3 &b) { m.SetDirectionAndUp(a, b); },
       [](const Matrix3 &m) { return m.Direction(); }},
      {"up and direction",
       [](Matrix3 &m, const Vector3 &a, const Vector3 &b) { m.SetUpAndDirection(a, b); },
       [](const Matrix3 &m) { return m.Up(); }},
      {"direction and aside",
       [](Matrix3 &m, const Vector3 &a, const Vector3 &b) { m.SetDirectionAndAside(a, b); },
       [](const Matrix3 &m) { return m.Direction(); }},
      {"up and aside",
       [](Matrix3 &m, const Vector3 &a, const Vector3 &b) { m.SetUpAndAside(a, b); },
       [](const Matrix3 &m) { return m.Up(); }},
  };
  const Vector3 a(0.3f, -2, 1.5f), b(4, 1, -0.5f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 basis;
    c.build(basis, a, b);
    ExpectNear(c.first(basis), a.Normalized(), 1e-6f);
    ExpectNear(basis * Transposed(basis), Matrix3Identity, 1e-5f);
    EXPECT_NEAR(basis.Determinant(), 1, 1e-5);
    Vector3 lengths;
    EXPECT_TRUE(basis.IsOrthogonal(&lengths));
  }
}

TEST(Matrix3BasisTest, OrthogonalizeKeepsTheDirection) {
  Matrix4P m(Matrix3(Vector3(1, 0.1f, 0), Vector3(0.2f, 1, 0.1f), Vector3(0, 0.3f, 2)),
             Vector3(1, 2, 3));
  const Vector3 direction = m.Orientation().Direction().Normalized();
  m.Orthogonalize();
  ExpectNear(m.Orientation().Direction(), direction, 1e-6f);
  EXPECT_TRUE(m.Orientation().IsOrthogonal());
  EXPECT_EQ(m.Position(), Vector3(1, 2, 3));
}

TEST(Vector3Test, NormalizationDistanceAndAngle) {
  struct NormalizeCase {
    Vector3 input, expected;
    float tolerance;
  };
  const NormalizeCase normalizeCases[] = {
      {ZeroVector, ZeroVector, 0},
      {Vector3(1e-20f, 0, 0), Vector3(1e-20f, 0, 0), 0}, // squared length below FLT_MIN
      {Vector3(3, 0, 4), Vector3(0.6f, 0, 0.8f), 1e-4f},
      {Vector3(0, -7, 0), Vector3(0, -1, 0), 1e-6f},
      {Vector3(1e20f, 0, 1e20f), Vector3(0.70710678f, 0, 0.70710678f), 1e-6f}, // square overflows
  };
  for (const NormalizeCase &c : normalizeCases) {
    SCOPED_TRACE(testing::Message() << c.input.x << ", " << c.input.y << ", " << c.input.z);
    if (c.tolerance == 0)
      EXPECT_EQ(c.input.Normalized(), c.expected);
    else
      ExpectNear(c.input.Normalized(), c.expected, c.tolerance);
  }

  Vector3 v(3, 0, 4);
  EXPECT_EQ(v.NormalizeReturnLength(), 5);
  ExpectNear(v, Vector3(0.6f, 0, 0.8f), 1e-6f);
  Vector3 tiny(1e-20f, 0, 0);
  EXPECT_EQ(tiny.NormalizeReturnLength(), 0);
  EXPECT_EQ(tiny, Vector3(1e-20f, 0, 0));

  struct PairCase {
    Vector3 a, b;
    float distance, cosAngle, tolerance;
  };
  const PairCase pairCases[] = {
      {Vector3(1, 2, 3), Vector3(1, 2, 3), 0, 1, 1e-4f},
      {ZeroVector, Vector3(3, 4, 0), 5, 0, 1e-3f},
      {Vector3(1, 0, 0), Vector3(0, 1, 0), 1.4142135f, 0, 1e-4f},
      {Vector3(1, 0, 0), Vector3(2, 0, 0), 1, 1, 1e-4f},
      {Vector3(1, 0, 0), Vector3(-2, 0, 0), 3, -1, 1e-4f},
      {Vector3(1e-20f, 0, 0), Vector3(1, 0, 0), 1, 1, 1e-4f}, // product below FLT_MIN
      {Vector3(1e20f, 0, 0), Vector3(1e20f, 1e20f, 0), 1e20f, 0.70710678f, 1e-4f}, // overflows
      {Vector3(-3e38f, 0, 0), Vector3(3e38f, 0, 0), INFINITY, -1, 1e-4f},
  };
  for (const PairCase &c : pairCases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.x << ", " << c.a.y << ", " << c.a.z << ") and ("
                                    << c.b.x << ", " << c.b.y << ", " << c.b.z << ")");
    if (c.distance == 0 || std::isinf(c.distance))
      EXPECT_EQ(c.a.Distance(c.b), c.distance);
    else
      EXPECT_NEAR(c.a.Distance(c.b) / c.distance, 1, c.tolerance);
    EXPECT_NEAR(c.a.CosAngle(c.b), c.cosAngle, c.tolerance);
  }
  EXPECT_EQ(ZeroVector.CosAngle(Vector3(1, 2, 3)), 0);
  EXPECT_EQ(Vector3(1, 2, 3).CosAngle(ZeroVector), 0);
}

TEST(Vector3Test, ProjectionBoundsAndTransposeProduct) {
  ExpectNear(Vector3(3, 4, 5).Project(Vector3(0, 2, 0)), Vector3(0, 4, 0), 1e-6f);
  EXPECT_EQ(Vector3(3, 4, 5).Project(ZeroVector), ZeroVector);

  Vector3 low(1, 1, 1), high(1, 1, 1);
  EnlargeBounds(low, high, Vector3(-1, 2, 1));
  EnlargeBounds(low, high, Vector3(0, 0, 5));
  EXPECT_EQ(low, Vector3(-1, 0, 1));
  EXPECT_EQ(high, Vector3(1, 2, 5));
  EXPECT_EQ(Vector3(1, 5, 3).Min(Vector3(2, 4, 3)), Vector3(1, 4, 3));
  EXPECT_EQ(Vector3(1, 5, 3).Max(Vector3(2, 4, 3)), Vector3(2, 5, 3));

  Matrix3 rotation;
  rotation.SetRotationAxis(Vector3(1, 2, 3), 0.8f);
  const Vector3 v(0.5f, -1, 2);
  Vector3 back;
  back.SetTransposeProduct(rotation * v, rotation);
  ExpectNear(back, v, 1e-5f);
}

TEST(Matrix3Test, ScaleAndOrthogonality) {
  Matrix3 m = Matrix3Identity;
  m.SetScale(2);
  EXPECT_EQ(m, Matrix3(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)));
  m.SetZero();
  m.SetScale(2);
  EXPECT_EQ(m, Matrix3Zero);

  Matrix3 skewed(Vector3(3, 1, 0), Vector3(0, 0.5f, 1), Vector3(1, 1, 4));
  skewed.SetScale(1.5f);
  EXPECT_NEAR(skewed.ScaleSquared(), 2.25f, 1e-5f);
  // Columns far below the normal range still scale to the asked size.
  Matrix3 tiny;
  tiny.SetDiagonal(3e-20f, 2e-20f, 4e-20f); // mean squared length about 1e-39
  tiny.SetScale(1);
  EXPECT_NEAR(tiny.ScaleSquared(), 1, 1e-4f);

  Vector3 lengths;
  EXPECT_TRUE(Matrix3Identity.IsOrthogonal(&lengths));
  EXPECT_EQ(lengths, Vector3(1, 1, 1));
  Matrix3 diagonal;
  diagonal.SetDiagonal(2, 3, 4);
  EXPECT_TRUE(diagonal.IsOrthogonal(&lengths));
  EXPECT_EQ(lengths, Vector3(4, 9, 16));
  EXPECT_FALSE(Matrix3Zero.IsOrthogonal());
  EXPECT_FALSE(Matrix3(AsideVector, Vector3(0.01f, 1, 0), DirectionVector).IsOrthogonal());
  EXPECT_TRUE(Matrix3(AsideVector, Vector3(0.0005f, 1, 0), DirectionVector).IsOrthogonal());

  float mean, bound;
  Matrix3(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 3)).SquaredScaleBounds(mean, bound);
  EXPECT_FLOAT_EQ(mean, 12.0f / 3);
  EXPECT_FLOAT_EQ(bound, 9 + 2 * 1);
}

TEST(Matrix3Test, DeterminantTransposeAndElementwise) {
  const Matrix3 m(Vector3(2, 0, 1), Vector3(1, 3, 0), Vector3(0, 1, 4));
  EXPECT_FLOAT_EQ(m.Determinant(), 25);
  Matrix3 t = m;
  t.SetTranspose(t); // in place
  EXPECT_EQ(t.Get(0, 1), m.Get(1, 0));
  EXPECT_EQ(t.Get(2, 0), m.Get(0, 2));
  EXPECT_EQ(m + m - m, m);
  Matrix3 doubled;
  m.MultiplyByFloat(2, doubled);
  EXPECT_EQ(doubled, m + m);

  const Matrix4P a(m, Vector3(1, 2, 3));
  Matrix4P b;
  b.SetMultiplyByFloat(a, 3);
  Matrix4P c = a;
  c.AddMultiplied(a, 2);
  EXPECT_EQ(b, c);
  EXPECT_EQ(b - a - a, a);
  EXPECT_TRUE(a.IsFinite());
  for (float bad :
       {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    Matrix4P broken = a;
    broken.SetPosition(Vector3(0, 0, bad));
    EXPECT_FALSE(broken.IsFinite());
    Matrix3 orientation = m;
    orientation.Set(1, 2, bad);
    broken = Matrix4P(orientation, ZeroVector);
    EXPECT_FALSE(broken.IsFinite());
  }
}

Matrix3 RandomWellConditioned(std::mt19937 &random) {
  std::uniform_real_distribution<float> element(-1, 1);
  Matrix3 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.Set(r, c, element(random));
  // A dominant diagonal of either sign keeps the condition number small.
  for (int i = 0; i < 3; ++i)
    m.Set(i, i, m.Get(i, i) + (m.Get(i, i) < 0 ? -3.0f : 3.0f));
  return m;
}

TEST(Matrix3InverseTest, GeneralInverseOfRandomMatrices) {
  const uint32_t seed = 12345;
  std::mt19937 random(seed);
  for (int i = 0; i < 1000; ++i) {
    const Matrix3 m = RandomWellConditioned(random);
    Matrix3 inverse;
    inverse.SetInverseGeneral(m);
    SCOPED_TRACE(testing::Message() << "matrix " << i << ", seed " << seed);
    ExpectNear(m * inverse, Matrix3Identity, 1e-5f);
    if (HasFailure())
      return;
  }
}

TEST(Matrix3InverseTest, ShearNeedsPivotingAndRotationTakesTheOrthogonalPath) {
  struct Case {
    const char *name;
    Matrix3 m;
  };
  const Case cases[] = {
      {"shear", Matrix3(Vector3(1, 0, 0), Vector3(0.75f, 1, 0), Vector3(0, -2, 1))},
      {"zero on the diagonal", Matrix3(Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 2))},
      {"pivot below", Matrix3(Vector3(1e-3f, 2, 0.5f), Vector3(1, 1, 1), Vector3(0, 3, -1))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 inverse;
    inverse.SetInverseGeneral(c.m);
    ExpectNear(c.m * inverse, Matrix3Identity, 1e-5f);
    ExpectNear(inverse * c.m, Matrix3Identity, 1e-5f);
  }

  Matrix3 rotation;
  rotation.SetRotationAxis(Vector3(1, -2, 0.5f), 1.1f);
  rotation *= 2;
  Matrix3 inverse, scaled;
  inverse.SetInverseGeneral(rotation);
  scaled.SetInverseScaled(rotation);
  EXPECT_EQ(inverse, scaled); // bit for bit: no elimination happened
  Matrix3 quarterTranspose = Transposed(rotation);
  quarterTranspose *= 0.25f;
  ExpectNear(inverse, quarterTranspose, 1e-6f);

  Matrix3 normals;
  normals.SetInverseTransposeScaled(rotation);
  ExpectNear(normals, Transposed(scaled), 1e-7f);
}

TEST(Matrix4PInverseTest, InversesUndoTheTransform) {
  Matrix3 rotation;
  rotation.SetRotationAxis(Vector3(0.2f, 1, -0.4f), 2.0f);
  const Vector3 position(10, -5, 3);
  const Vector3 point(1, 2, 3);

  const Matrix4P rigid(rotation, position);
  Matrix4P inverse;
  inverse.SetInverseRotation(rigid);
  ExpectNear(inverse.FastTransform(rigid.FastTransform(point)), point, 1e-5f);

  Matrix3 scaledRotation = rotation;
  scaledRotation *= 3;
  const Matrix4P scaled(scaledRotation, position);
  inverse.SetInverseScaled(scaled);
  ExpectNear(inverse.FastTransform(scaled.FastTransform(point)), point, 1e-5f);

  const Matrix4P sheared(Matrix3(Vector3(1, 0, 0), Vector3(0.75f, 1, 0), Vector3(0, -2, 1)),
                         position);
  inverse.SetInverseGeneral(sheared);
  ExpectNear(inverse.FastTransform(sheared.FastTransform(point)), point, 1e-5f);
  const Matrix4P identity = sheared * inverse;
  ExpectNear(identity.Orientation(), Matrix3Identity, 1e-5f);
  ExpectNear(identity.Position(), ZeroVector, 1e-5f);

  inverse.SetInverseGeneral(inverse); // in place
  ExpectNear(inverse.Position(), position, 1e-4f);
}

TEST(Matrix4PTest, SettersAndConstants) {
  Matrix4P m;
  m.SetTranslation(Vector3(1, 2, 3));
  EXPECT_EQ(m, Matrix4P(Matrix3Identity, Vector3(1, 2, 3)));
  m.SetDiagonal(1, 2, 3);
  EXPECT_EQ(m.FastTransform(Vector3(1, 1, 1)), Vector3(1, 2, 3));
  m.SetRotationY(HalfPi);
  ExpectNear(m.FastTransform(DirectionVector), Vector3(-1, 0, 0), 1e-6f);
  EXPECT_EQ(m.Position(), ZeroVector);
  m.SetDirectionAndUp(Vector3(0, 0, 2), Vector3(0, 1, 1));
  ExpectNear(m.Orientation().Aside(), AsideVector, 1e-6f);
  m.SetIdentity();
  EXPECT_EQ(m, Matrix4PIdentity);
  m.SetZero();
  EXPECT_EQ(m, Matrix4PZero);
  EXPECT_EQ(Matrix4PIdentity.FastTransform(Vector3(4, 5, 6)), Vector3(4, 5, 6));
}

} // namespace
