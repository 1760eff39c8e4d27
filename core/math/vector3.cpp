#include "core/math/vector3.h"

#include <cfloat>
#include <cmath>

#include "core/math/matrix3.h"
#include "core/math/scalar_math.h"

namespace {

// `InvSqrt` covers positive normal floats. A square that overflowed to infinity (components
// beyond about 1.8e19) is taken again in double, so such vectors still normalise.
inline bool IsNormalSquare(float square) { return square <= FLT_MAX; }

double WideSquareSize(double x, double y, double z) { return x * x + y * y + z * z; }

float WideInvLength(const Vector3 &v) {
  return float(1.0 / std::sqrt(WideSquareSize(v.x, v.y, v.z)));
}

} // namespace

float Vector3::Size() const { return std::sqrt(SquareSize()); }

void Vector3::NormalizeWide() { *this *= WideInvLength(*this); }

Vector3 Vector3::Normalized() const {
  Vector3 result = *this;
  result.Normalize();
  return result;
}

float Vector3::NormalizeReturnLength() {
  const float square = SquareSize();
  if (square <= FLT_MIN)
    return 0;
  if (!IsNormalSquare(square)) {
    const double length = std::sqrt(WideSquareSize(x, y, z));
    x = float(x / length);
    y = float(y / length);
    z = float(z / length);
    return float(length);
  }
  const float length = std::sqrt(square);
  const float k = 1.0f / length;
  x *= k;
  y *= k;
  z *= k;
  return length;
}

float Vector3::Distance(const Vector3 &o) const {
  const float square = (*this - o).SquareSize();
  if (square <= FLT_MIN)
    return 0;
  if (!IsNormalSquare(square))
    return float(std::sqrt(WideSquareSize(double(x) - o.x, double(y) - o.y, double(z) - o.z)));
  return square * InvSqrt(square);
}

float Vector3::CosAngle(const Vector3 &o) const {
  const float product = SquareSize() * o.SquareSize();
  if (product <= 0)
    return 0;
  if (product < FLT_MIN || product > FLT_MAX) {
    // Outside the table's range (very short or very long vectors): exact in double.
    const double dot = double(x) * o.x + double(y) * o.y + double(z) * o.z;
    return float(dot / std::sqrt(WideSquareSize(x, y, z) * WideSquareSize(o.x, o.y, o.z)));
  }
  return InvSqrt(product) * Dot(o);
}

Vector3 Vector3::Project(const Vector3 &onto) const {
  const float square = onto.SquareSize();
  if (square <= 0)
    return ZeroVector;
  return onto * (Dot(onto) / square);
}

void Vector3::SetMin(const Vector3 &o) {
  if (o.x < x)
    x = o.x;
  if (o.y < y)
    y = o.y;
  if (o.z < z)
    z = o.z;
}

void Vector3::SetMax(const Vector3 &o) {
  if (o.x > x)
    x = o.x;
  if (o.y > y)
    y = o.y;
  if (o.z > z)
    z = o.z;
}

Vector3 Vector3::Min(const Vector3 &o) const {
  Vector3 result = *this;
  result.SetMin(o);
  return result;
}

Vector3 Vector3::Max(const Vector3 &o) const {
  Vector3 result = *this;
  result.SetMax(o);
  return result;
}

void Vector3::SetTransposeProduct(const Vector3 &v, const Matrix3 &m) {
  *this = Vector3(v.Dot(m.Aside()), v.Dot(m.Up()), v.Dot(m.Direction()));
}

bool Vector3::CheckFinite() const {
  return CheckFiniteNumber(x) && CheckFiniteNumber(y) && CheckFiniteNumber(z);
}

void EnlargeBounds(Vector3 &boxMin, Vector3 &boxMax, const Vector3 &point) {
  boxMin.SetMin(point);
  boxMax.SetMax(point);
}
