#include "core/math/matrix3.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "core/math/scalar_math.h"

namespace {

// `InvSqrt` for any positive float: squares that fell below the normal range or overflowed go
// through double instead of the table, which only covers normal numbers.
float InvSqrtAny(float square) {
  if (square >= FLT_MIN && square <= FLT_MAX)
    return InvSqrt(square);
  return float(1.0 / std::sqrt(double(square)));
}

} // namespace

void Matrix3::SetColumn(int column, const Vector3 &v) {
  _e[3 * column] = v.x;
  _e[3 * column + 1] = v.y;
  _e[3 * column + 2] = v.z;
}

Vector3 Matrix3::operator*(const Vector3 &v) const {
  return Aside() * v.x + Up() * v.y + Direction() * v.z;
}

Matrix3 Matrix3::operator*(const Matrix3 &o) const {
  Matrix3 result;
  result.SetMultiply(*this, o);
  return result;
}

bool Matrix3::operator==(const Matrix3 &o) const {
  for (int i = 0; i < 9; ++i)
    if (_e[i] != o._e[i])
      return false;
  return true;
}

void Matrix3::SetIdentity() { *this = Matrix3Identity; }

void Matrix3::SetZero() { *this = Matrix3Zero; }

void Matrix3::SetDiagonal(float d0, float d1, float d2) {
  *this = Matrix3(Vector3(d0, 0, 0), Vector3(0, d1, 0), Vector3(0, 0, d2));
}

Matrix3 &Matrix3::operator+=(const Matrix3 &o) {
  for (int i = 0; i < 9; ++i)
    _e[i] += o._e[i];
  return *this;
}

Matrix3 &Matrix3::operator-=(const Matrix3 &o) {
  for (int i = 0; i < 9; ++i)
    _e[i] -= o._e[i];
  return *this;
}

Matrix3 Matrix3::operator+(const Matrix3 &o) const {
  Matrix3 result = *this;
  return result += o;
}

Matrix3 Matrix3::operator-(const Matrix3 &o) const {
  Matrix3 result = *this;
  return result -= o;
}

Matrix3 &Matrix3::operator*=(float f) {
  for (float &e : _e)
    e *= f;
  return *this;
}

void Matrix3::MultiplyByFloat(float f, Matrix3 &result) const {
  result = *this;
  result *= f;
}

void Matrix3::SetTranspose(const Matrix3 &o) {
  const Matrix3 source = o; // o may be this matrix
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      Set(r, c, source.Get(c, r));
}

void Matrix3::SetMultiply(const Matrix3 &a, const Matrix3 &b) {
  // Column c of the product is a applied to column c of b.
  *this = Matrix3(a * b.Column(0), a * b.Column(1), a * b.Column(2));
}

float Matrix3::Determinant() const {
  return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1)) -
         Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0)) +
         Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

float Matrix3::ScaleSquared() const {
  float sum = 0;
  for (float e : _e)
    sum += e * e;
  return sum / 3;
}

void Matrix3::SquaredScaleBounds(float &mean, float &bound) const {
  mean = ScaleSquared();
  const Vector3 c0 = Column(0), c1 = Column(1), c2 = Column(2);
  const float longest = std::fmax(c0.SquareSize(), std::fmax(c1.SquareSize(), c2.SquareSize()));
  const float skew =
      std::fmax(std::fabs(c0.Dot(c1)), std::fmax(std::fabs(c0.Dot(c2)), std::fabs(c1.Dot(c2))));
  bound = longest + 2 * skew;
}

float Matrix3::MaxSquaredScale() const {
  float mean, bound;
  SquaredScaleBounds(mean, bound);
  return bound;
}

bool Matrix3::IsOrthogonal(Vector3 *squaredLengths) const {
  const Vector3 c0 = Column(0), c1 = Column(1), c2 = Column(2);
  const float q0 = c0.SquareSize(), q1 = c1.SquareSize();
  if (q0 == 0 || q1 == 0)
    return false;
  const float k0 = InvSqrtAny(q0), k1 = InvSqrtAny(q1);
  if (std::fabs(c0.Dot(c1)) * k0 >= 0.001f || std::fabs(c0.Dot(c2)) * k0 >= 0.001f ||
      std::fabs(c1.Dot(c2)) * k1 >= 0.001f)
    return false;
  if (squaredLengths)
    *squaredLengths = Vector3(q0, q1, c2.SquareSize());
  return true;
}

void Matrix3::SetDirectionAndUp(const Vector3 &direction, const Vector3 &up) {
  const Vector3 d = direction.Normalized();
  const Vector3 u = (up - d * up.Dot(d)).Normalized();
  *this = Matrix3(u.Cross(d), u, d);
}

void Matrix3::SetUpAndDirection(const Vector3 &up, const Vector3 &direction) {
  const Vector3 u = up.Normalized();
  const Vector3 d = (direction - u * direction.Dot(u)).Normalized();
  *this = Matrix3(u.Cross(d), u, d);
}

void Matrix3::SetDirectionAndAside(const Vector3 &direction, const Vector3 &aside) {
  const Vector3 d = direction.Normalized();
  const Vector3 a = (aside - d * aside.Dot(d)).Normalized();
  *this = Matrix3(a, d.Cross(a), d);
}

void Matrix3::SetUpAndAside(const Vector3 &up, const Vector3 &aside) {
  const Vector3 u = up.Normalized();
  const Vector3 a = (aside - u * aside.Dot(u)).Normalized();
  *this = Matrix3(a, u, a.Cross(u));
}

void Matrix3::Orthogonalize() { SetDirectionAndUp(Direction(), Up()); }

void Matrix3::SetScale(float s) {
  const float q = ScaleSquared();
  if (q <= 0) {
    *this *= s;
    return;
  }
  const float k = InvSqrtAny(q);
  if (k <= 0) {
    SetDiagonal(s, s, s);
    return;
  }
  *this *= s * k;
}

void Matrix3::SetRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix3(Vector3(1, 0, 0), Vector3(0, c, s), Vector3(0, -s, c));
}

void Matrix3::SetRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix3(Vector3(c, 0, s), Vector3(0, 1, 0), Vector3(-s, 0, c));
}

void Matrix3::SetRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix3(Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1));
}

void Matrix3::SetRotationAxis(const Vector3 &axis, float angle) {
  Vector3 n = axis;
  n.Normalize();
  const float w = std::cos(angle * 0.5f);
  const Vector3 q = n * std::sin(angle * 0.5f);
  const float x = q.x, y = q.y, z = q.z;
  // Rows of the rotation of the unit quaternion (w, x, y, z), written here column by column.
  *this = Matrix3(Vector3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)),
                  Vector3(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)),
                  Vector3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)));
}

void Matrix3::SetCrossProductMatrix(const Vector3 &v) {
  *this = Matrix3(Vector3(0, v.z, -v.y), Vector3(-v.z, 0, v.x), Vector3(v.y, -v.x, 0));
}

void Matrix3::SetInverseScaled(const Matrix3 &m) {
  const Matrix3 source = m;
  for (int j = 0; j < 3; ++j) {
    const float inv = 1.0f / source.Row(j).SquareSize();
    for (int i = 0; i < 3; ++i)
      Set(i, j, source.Get(j, i) * inv);
  }
}

void Matrix3::SetInverseTransposeScaled(const Matrix3 &m) {
  const Matrix3 source = m;
  for (int i = 0; i < 3; ++i) {
    const float inv = 1.0f / source.Row(i).SquareSize();
    for (int j = 0; j < 3; ++j)
      Set(i, j, source.Get(i, j) * inv);
  }
}

void Matrix3::SetInverseGeneral(const Matrix3 &m) {
  const Vector3 r0 = m.Row(0), r1 = m.Row(1), r2 = m.Row(2);
  const float d01 = std::fabs(r0.Dot(r1)), d02 = std::fabs(r0.Dot(r2)), d12 = std::fabs(r1.Dot(r2));
  const float q0 = r0.SquareSize() * 1e-6f, q1 = r1.SquareSize() * 1e-6f,
              q2 = r2.SquareSize() * 1e-6f;
  if (d01 < q0 && d02 < q0 && d01 < q1 && d12 < q1 && d02 < q2 && d12 < q2) {
    SetInverseScaled(m);
    return;
  }
  // Gauss-Jordan elimination with partial pivoting, on rows.
  float work[3][3], result[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      work[r][c] = m.Get(r, c);
      result[r][c] = r == c ? 1.0f : 0.0f;
    }
  for (int j = 0; j < 3; ++j) {
    int pivot = j;
    for (int p = j + 1; p < 3; ++p)
      if (std::fabs(work[p][j]) > std::fabs(work[pivot][j]))
        pivot = p;
    if (!(std::fabs(work[pivot][j]) > 0))
      continue;
    for (int c = 0; c < 3; ++c) {
      std::swap(work[j][c], work[pivot][c]);
      std::swap(result[j][c], result[pivot][c]);
    }
    const float inv = 1.0f / work[j][j];
    for (int c = 0; c < 3; ++c) {
      work[j][c] *= inv;
      result[j][c] *= inv;
    }
    for (int l = 0; l < 3; ++l) {
      if (l == j)
        continue;
      const float f = work[l][j];
      for (int c = 0; c < 3; ++c) {
        work[l][c] -= work[j][c] * f;
        result[l][c] -= result[j][c] * f;
      }
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      Set(r, c, result[r][c]);
}

Vector3 Matrix4P::FastTransform(const Vector3 &point) const {
  return _orientation * point + _position;
}

Matrix4P Matrix4P::operator*(const Matrix4P &o) const {
  return Matrix4P(_orientation * o._orientation, _orientation * o._position + _position);
}

bool Matrix4P::operator==(const Matrix4P &o) const {
  return _orientation == o._orientation && _position == o._position;
}

void Matrix4P::SetIdentity() { *this = Matrix4PIdentity; }

void Matrix4P::SetZero() { *this = Matrix4PZero; }

void Matrix4P::SetTranslation(const Vector3 &position) {
  _orientation = Matrix3Identity;
  _position = position;
}

void Matrix4P::SetDiagonal(float d0, float d1, float d2) {
  _orientation.SetDiagonal(d0, d1, d2);
  _position = ZeroVector;
}

void Matrix4P::SetDirectionAndUp(const Vector3 &direction, const Vector3 &up) {
  _orientation.SetDirectionAndUp(direction, up);
  _position = ZeroVector;
}

void Matrix4P::SetRotationX(float angle) {
  _orientation.SetRotationX(angle);
  _position = ZeroVector;
}

void Matrix4P::SetRotationY(float angle) {
  _orientation.SetRotationY(angle);
  _position = ZeroVector;
}

void Matrix4P::SetRotationZ(float angle) {
  _orientation.SetRotationZ(angle);
  _position = ZeroVector;
}

Matrix4P &Matrix4P::operator+=(const Matrix4P &o) {
  _orientation += o._orientation;
  _position += o._position;
  return *this;
}

Matrix4P &Matrix4P::operator-=(const Matrix4P &o) {
  _orientation -= o._orientation;
  _position -= o._position;
  return *this;
}

Matrix4P Matrix4P::operator+(const Matrix4P &o) const {
  Matrix4P result = *this;
  return result += o;
}

Matrix4P Matrix4P::operator-(const Matrix4P &o) const {
  Matrix4P result = *this;
  return result -= o;
}

void Matrix4P::AddMultiplied(const Matrix4P &o, float f) {
  Matrix3 scaled;
  o._orientation.MultiplyByFloat(f, scaled);
  _orientation += scaled;
  _position += o._position * f;
}

void Matrix4P::SetMultiplyByFloat(const Matrix4P &o, float f) {
  o._orientation.MultiplyByFloat(f, _orientation);
  _position = o._position * f;
}

void Matrix4P::SetInverseRotation(const Matrix4P &m) {
  const Vector3 position = m._position;
  _orientation.SetTranspose(m._orientation);
  _position = _orientation * -position;
}

void Matrix4P::SetInverseScaled(const Matrix4P &m) {
  const Vector3 position = m._position;
  _orientation.SetInverseScaled(m._orientation);
  _position = _orientation * -position;
}

void Matrix4P::SetInverseGeneral(const Matrix4P &m) {
  const Vector3 position = m._position;
  _orientation.SetInverseGeneral(m._orientation);
  _position = _orientation * -position;
}

bool Matrix4P::IsFinite() const {
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(_orientation.Data()[i]))
      return false;
  return std::isfinite(_position.x) && std::isfinite(_position.y) && std::isfinite(_position.z);
}
