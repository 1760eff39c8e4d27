#include "core/math/quaternion.h"

#include <cfloat>
#include <cmath>

#include "core/math/scalar_math.h"

Quaternion Quaternion::FromRotation(const Matrix3 &m) {
  // v(c, r): component r of column c (aside, up, direction).
  auto v = [&m](int c, int r) { return m.Get(r, c); };
  float q[4]; // x, y, z, w
  const float t = v(0, 0) + v(1, 1) + v(2, 2);
  if (t > 0) {
    const float r = std::sqrt(t + 1);
    const float f = 0.5f / r;
    q[3] = r * 0.5f;
    q[0] = (v(2, 1) - v(1, 2)) * f;
    q[1] = (v(0, 2) - v(2, 0)) * f;
    q[2] = (v(1, 0) - v(0, 1)) * f;
  } else {
    int i = v(0, 0) < v(1, 1) ? 1 : 0;
    if (v(2, 2) > v(i, i))
      i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = std::sqrt(std::fmax(v(i, i) - v(j, j) - v(k, k) + 1, 0.0f));
    const float f = r == 0 ? 0.0f : 0.5f / r;
    q[i] = r * 0.5f;
    q[3] = (v(k, j) - v(j, k)) * f;
    q[j] = (v(j, i) + v(i, j)) * f;
    q[k] = (v(k, i) + v(i, k)) * f;
  }
  return {q[0], q[1], q[2], q[3]};
}

Quaternion Quaternion::FromScaledRotation(const Matrix3 &m) {
  const float s2 = m.ScaleSquared();
  if (!(s2 >= FLT_MIN) || !(s2 <= FLT_MAX))
    return {0, 0, 0, 0};
  const float g = InvSqrt(s2); // about 1 / s
  Matrix3 unit;
  m.MultiplyByFloat(g, unit);
  return FromRotation(unit) * std::sqrt(s2 * g);
}

Matrix3 Quaternion::ToMatrix() const {
  const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
  const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
  const float wx = 2 * w * x, wy = 2 * w * y, wz = 2 * w * z;
  return Matrix3(Vector3(ww + xx - yy - zz, xy - wz, xz + wy),
                 Vector3(xy + wz, ww - xx + yy - zz, yz - wx),
                 Vector3(xz - wy, yz + wx, ww - xx - yy + zz));
}

void Quaternion::Normalize() {
  const float square = SquareSize();
  if (square >= FLT_MIN && square <= FLT_MAX)
    *this = *this * InvSqrt(square);
}
