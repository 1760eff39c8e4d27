// Component-wise colour arithmetic of the light formulas (all four components, alpha included).
#pragma once

#include "core/math/color.h"

namespace lightmath {

inline Color Add(const Color &a, const Color &b) {
  return Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
}
inline Color Sub(const Color &a, const Color &b) {
  return Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}
inline Color Mul(const Color &a, const Color &b) {
  return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}
inline Color Scale(const Color &a, float f) { return Color(a.r * f, a.g * f, a.b * f, a.a * f); }
// 0.299 r + 0.587 g + 0.114 b.
inline float Luma(const Color &c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

} // namespace lightmath
