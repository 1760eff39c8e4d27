// Quaternions of orientations: conversion from a rotation matrix (optionally uniformly scaled)
// and back, component interpolation and normalisation. A quaternion's squared length carries a
// uniform scale: converting one of squared length s back gives s times the rotation. Plain
// values, no allocation, any thread.
#pragma once

#include <cfloat>

#include "core/math/matrix3.h"
#include "core/math/scalar_math.h"

class Quaternion {
public:
  // The identity rotation (0, 0, 0, 1).
  constexpr Quaternion() = default;
  constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}

  // The unit quaternion of a pure rotation, by the largest-component method (the trace when it
  // is positive, else the largest diagonal element). Converting it back gives the rotation.
  static Quaternion FromRotation(const Matrix3 &m);
  // The quaternion whose squared length is the uniform scale s of m = s * rotation: the
  // rotation's quaternion times sqrt(s). A zero or non-finite matrix gives the zero quaternion.
  static Quaternion FromScaledRotation(const Matrix3 &m);
  // The same when the scale s of m = s * rotation is already known (s > 0).
  static Quaternion FromScaledRotation(const Matrix3 &m, float scale);

  // The orientation: aside = (w2+x2-y2-z2, 2xy-2wz, 2xz+2wy), up = (2xy+2wz, w2-x2+y2-z2,
  // 2yz-2wx), direction = (2xz-2wy, 2yz+2wx, w2-x2-y2+z2). Not normalised first: a squared
  // length s gives s times a rotation.
  // Inline: with `Normalize` it runs for every interpolated frame and every played bone.
  Matrix3 ToMatrix() const {
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
    const float wx = 2 * w * x, wy = 2 * w * y, wz = 2 * w * z;
    return Matrix3(Vector3(ww + xx - yy - zz, xy - wz, xz + wy),
                   Vector3(xy + wz, ww - xx + yy - zz, yz - wx),
                   Vector3(xz - wy, yz + wx, ww - xx - yy + zz));
  }

  constexpr float Dot(const Quaternion &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  constexpr float SquareSize() const { return Dot(*this); }
  constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
  constexpr Quaternion operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
  constexpr bool operator==(const Quaternion &o) const = default;

  // a + t * (b - a), component by component (not normalised).
  static constexpr Quaternion Lerp(const Quaternion &a, const Quaternion &b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w)};
  }
  // Scales to unit length with `InvSqrt`; a squared length of at most FLT_MIN (or beyond
  // FLT_MAX) is left as is.
  void Normalize() {
    const float square = SquareSize();
    if (square >= FLT_MIN && square <= FLT_MAX)
      *this = *this * InvSqrt(square);
  }

  float x = 0;
  float y = 0;
  float z = 0;
  float w = 1;
};
static_assert(sizeof(Quaternion) == 16, "four floats x, y, z, w");
