// 3D vectors of the whole simulation: Y is up, Z forward, X aside (to the right looking along
// Z with Y up). Plain single-precision values, no allocation, any thread. Stored data and the
// network carry the three floats x, y, z in that order.
#pragma once

#include <cfloat>

#include "core/math/scalar_math.h"

class Matrix3;

class Vector3 {
public:
  constexpr Vector3() = default;
  constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

  constexpr Vector3 operator+(const Vector3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float f) const { return {x * f, y * f, z * f}; }
  constexpr Vector3 &operator+=(const Vector3 &o) { return *this = *this + o; }
  constexpr Vector3 &operator-=(const Vector3 &o) { return *this = *this - o; }
  constexpr Vector3 &operator*=(float f) { return *this = *this * f; }
  constexpr bool operator==(const Vector3 &o) const = default;

  constexpr float Dot(const Vector3 &o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vector3 Cross(const Vector3 &o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr float SquareSize() const { return x * x + y * y + z * z; }
  // The exact length.
  float Size() const;

  // Scales to unit length with `InvSqrt`; a squared length of at most FLT_MIN is left as is.
  // Inline: normalising is in the inner loop of every simulation step.
  void Normalize() {
    const float square = SquareSize();
    if (square <= FLT_MIN)
      return;
    if (square > FLT_MAX)
      NormalizeWide();
    else
      *this *= InvSqrt(square);
  }
  Vector3 Normalized() const;
  // As `Normalize` with an exact square root; answers the length, or 0 (vector unchanged)
  // when the squared length is at most FLT_MIN.
  float NormalizeReturnLength();

  // Distance to the other point; 0 when its square is at most FLT_MIN.
  float Distance(const Vector3 &o) const;
  // Cosine of the angle between the two vectors; 0 when either is zero.
  float CosAngle(const Vector3 &o) const;
  // This vector projected onto `onto`; zero when `onto` is zero.
  Vector3 Project(const Vector3 &onto) const;

  void SetMin(const Vector3 &o);
  void SetMax(const Vector3 &o);
  Vector3 Min(const Vector3 &o) const;
  Vector3 Max(const Vector3 &o) const;

  // This = transpose of m applied to v: (v . aside, v . up, v . direction), the inverse
  // rotation for an orthonormal m.
  void SetTransposeProduct(const Vector3 &v, const Matrix3 &m);

  // Checks x, y, z in order with `CheckFiniteNumber` (which reports); false at the first bad one.
  bool CheckFinite() const;

  float x = 0;
  float y = 0;
  float z = 0;

private:
  // Normalises a vector whose squared length overflowed, in double.
  void NormalizeWide();
};
static_assert(sizeof(Vector3) == 12, "three floats x, y, z");

constexpr Vector3 operator*(float f, const Vector3 &v) { return v * f; }

// Lowers `boxMin` and raises `boxMax` component-wise so that the box holds the point.
void EnlargeBounds(Vector3 &boxMin, Vector3 &boxMax, const Vector3 &point);

inline constexpr Vector3 ZeroVector{0, 0, 0};
inline constexpr Vector3 UpVector{0, 1, 0};
inline constexpr Vector3 DirectionVector{0, 0, 1};
inline constexpr Vector3 AsideVector{1, 0, 0};
