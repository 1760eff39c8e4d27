// The square of a terrain grid under a coordinate and the fraction inside it, shared by every
// ground query of the landscape so that all of them (and the clients, from the same file) cut
// the ground the same way. Pure functions; any thread.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

// Heights are computed in 32-bit floats and grid coordinates in doubles exactly as written: an
// evaluation in wider registers would change the ground the clients compute from the same file.
static_assert(FLT_EVAL_METHOD == 0, "the terrain needs float and double arithmetic as written");

namespace terrain_square {

// Grid coordinates are clamped to this many grid units either way before they become indices:
// square indices and their neighbours (i + 1, or shifted by a level) then stay far inside int32.
// Beyond it every vertex is an outside vertex anyway.
constexpr double CoordinateLimit = 4194304.0;

// A grid coordinate made safe for indexing: not finite -> 0, else clamped to +-CoordinateLimit.
[[gnu::always_inline]] inline double SafeGridCoordinate(double g) {
  if (std::fabs(g) <= CoordinateLimit) [[likely]]
    return g;
  return std::isfinite(g) ? std::copysign(CoordinateLimit, g) : 0.0;
}

// Square index and fraction of the grid coordinate g (already safe): the square is floor(g),
// except at an odd integer g, where it is g - 1 with fraction 1. That is the nearest integer to
// g - 0.5 with ties to even, which adding 1.5 x 2^52 gives in double without a branch; the
// integer is the low word of the sum. g - 0.5 is exact unless g is a tiny negative number whose
// difference rounds to -0.5 (and so to the square above): the negative fraction puts it back.
// The fraction is the exact g - i rounded to float.
[[gnu::always_inline]] inline void SplitGridCoordinate(double g, int32_t &index, float &fraction) {
  constexpr double Shift = 6755399441055744.0; // 1.5 x 2^52
  int32_t i = static_cast<int32_t>(
      static_cast<uint32_t>(std::bit_cast<uint64_t>((g - 0.5) + Shift) & 0xFFFFFFFFu));
  double f = g - static_cast<double>(i);
  if (f < 0.0) [[unlikely]] {
    --i;
    f += 1.0;
  }
  index = i;
  fraction = static_cast<float>(f);
}

// The square and fraction of world coordinate c on a grid of inverse spacing invGrid: the
// coordinate is taken as the exact double product c x invGrid (never rounded to float).
[[gnu::always_inline]] inline void GridSquare(float c, float invGrid, int32_t &index,
                                              float &fraction) {
  SplitGridCoordinate(SafeGridCoordinate(static_cast<double>(c) * static_cast<double>(invGrid)),
                      index, fraction);
}

} // namespace terrain_square
