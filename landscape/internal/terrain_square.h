// The square of a terrain grid under a coordinate and the fraction inside it, shared by every
// ground query of the landscape so that all of them (and the clients, from the same file) cut
// the ground the same way. Pure functions; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace terrain_square {

// Grid coordinates are clamped to this many grid units either way before they become indices:
// square indices and their neighbours (i + 1, or shifted by a level) then stay far inside int32.
// Beyond it every vertex is an outside vertex anyway.
constexpr double CoordinateLimit = 4194304.0;

// A grid coordinate made safe for indexing: not finite -> 0, else clamped to +-CoordinateLimit.
inline double SafeGridCoordinate(double g) {
  if (std::fabs(g) <= CoordinateLimit) [[likely]]
    return g;
  return std::isfinite(g) ? std::copysign(CoordinateLimit, g) : 0.0;
}

// Square index and fraction of the grid coordinate g (already safe): the square is floor(g),
// except at an odd integer g, where it is g - 1 with fraction 1 (the nearest integer to g - 0.5,
// ties to even). The fraction is the exact g - i rounded to float.
inline void SplitGridCoordinate(double g, int32_t &index, float &fraction) {
  int32_t i = static_cast<int32_t>(g); // truncation toward zero, |g| <= 2^22
  if (static_cast<double>(i) > g)
    --i;
  double f = g - static_cast<double>(i);
  if (f == 0.0 && (i & 1) != 0) {
    --i;
    f = 1.0;
  }
  index = i;
  fraction = static_cast<float>(f);
}

// The square and fraction of world coordinate c on a grid of inverse spacing invGrid: the
// coordinate is taken as the exact double product c x invGrid (never rounded to float).
inline void GridSquare(float c, float invGrid, int32_t &index, float &fraction) {
  SplitGridCoordinate(SafeGridCoordinate(static_cast<double>(c) * static_cast<double>(invGrid)),
                      index, fraction);
}

} // namespace terrain_square
