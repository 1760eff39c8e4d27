#include "core/math/quaternion.h"

#include <cfloat>
#include <cmath>

#include "core/math/scalar_math.h"

namespace {

// The largest-component method on m = k * rotation, with k given: using k where the unit
// method uses 1 scales every component by sqrt(k), so the result's squared length is k.
[[gnu::always_inline]] inline Quaternion FromRotationTimes(const Matrix3 &m, float k) {
  // e[3c + r]: component r of column c (aside, up, direction).
  const float *e = m.Data();
  auto v = [e](int c, int r) { return e[3 * c + r]; };
  float q[4]; // x, y, z, w
  const float t = v(0, 0) + v(1, 1) + v(2, 2);
  if (t > 0) {
    const float r = std::sqrt(t + k);
    const float f = 0.5f / r;
    q[3] = r * 0.5f;
    q[0] = (v(2, 1) - v(1, 2)) * f;
    q[1] = (v(0, 2) - v(2, 0)) * f;
    q[2] = (v(1, 0) - v(0, 1)) * f;
  } else {
    int i = v(0, 0) < v(1, 1) ? 1 : 0;
    if (v(2, 2) > v(i, i))
      i = 2;
    const int j = i == 2 ? 0 : i + 1;
    const int l = j == 2 ? 0 : j + 1;
    const float square = v(i, i) - v(j, j) - v(l, l) + k;
    // Rounding may leave a tiny negative value for a damaged matrix: no square root of it.
    const float r = square > 0 ? std::sqrt(square) : 0.0f;
    const float f = r == 0 ? 0.0f : 0.5f / r;
    q[i] = r * 0.5f;
    q[3] = (v(l, j) - v(j, l)) * f;
    q[j] = (v(j, i) + v(i, j)) * f;
    q[l] = (v(l, i) + v(i, l)) * f;
  }
  return {q[0], q[1], q[2], q[3]};
}

} // namespace

Quaternion Quaternion::FromRotation(const Matrix3 &m) { return FromRotationTimes(m, 1.0f); }

Quaternion Quaternion::FromScaledRotation(const Matrix3 &m) {
  const float *e = m.Data();
  float sum = 0;
  for (int i = 0; i < 9; ++i)
    sum += e[i] * e[i];
  const float s2 = sum * (1.0f / 3);
  if (!(s2 >= FLT_MIN) || !(s2 <= FLT_MAX))
    return {0, 0, 0, 0};
  return FromRotationTimes(m, std::sqrt(s2));
}

Quaternion Quaternion::FromScaledRotation(const Matrix3 &m, float scale) {
  return FromRotationTimes(m, scale);
}
