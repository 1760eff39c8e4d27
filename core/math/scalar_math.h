// Scalar helpers of the geometry library: the table-driven reciprocal square root, angle
// wrapping, clamped interpolation and the finite-number check. Nothing here keeps state; the
// table is constant data, so every function may run on any thread, even before `main`.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// Top 16 mantissa bits of 1 / sqrt(a) for a in [0.5, 2), indexed by the lowest exponent bit
// and the top 12 mantissa bits of a; entry 4096 (a = 1) is 0xFFFF.
extern const std::array<uint16_t, 8192> InvSqrtTable;

// 1 / sqrt(x) within 1e-6 relative, for positive normal floats only (callers test against
// FLT_MIN first). Inline: it is the normalisation primitive of every simulation step.
inline float InvSqrt(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t exponent = (380 - ((bits >> 23) & 0xFF)) >> 1;
  const float y =
      std::bit_cast<float>(exponent << 23 | uint32_t(InvSqrtTable[(bits >> 11) & 0x1FFF]) << 7);
  // One Newton step; (x * y) * y keeps the intermediate normal at both ends of the range.
  return 0.5f * y * (3.0f - x * y * y);
}

// y0 up to x0, y1 from x1 on, linear between. The first test wins, so x0 >= x1 never divides.
inline float InterpolateClamped(float x, float x0, float x1, float y0, float y1) {
  return x <= x0 ? y0 : x >= x1 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// a - b wrapped into [-pi, pi], with the float rounding trick stored results rely on.
float AngleDifference(float a, float b);

// True for a finite value; otherwise reports "Non-finite number %g" (infinity) or "Invalid
// number %g" (NaN) and answers false.
bool CheckFiniteNumber(float value);
