// The vertex rule and the triangle rule of the landscape's ground queries, inline because they
// sit under the most frequent queries of the program. Heights are 32-bit floats computed in one
// fixed order (the clients compute the same ground from the same file). Main thread.
#pragma once

#include <bit>
#include <cstdint>

#include "landscape/landscape.h"

namespace ground {

// Heights of the four corners of a square: (i, j), (i + s, j), (i, j + s), (i + s, j + s).
struct Corners {
  float h00, h10, h01, h11;
};

// One vertex: from `heights` inside the grid, else the outside rule (without a cache).
inline float Vertex(const Landscape &land, int32_t i, int32_t j) {
  if (((i | j) & ~land.terrainRangeMask) == 0) [[likely]]
    return land.heights.Data()[i + j * land.heights.GetXRange()];
  return land.VertexHeight(i, j);
}

// The corners of a square that reaches beyond the grid, each vertex by the vertex rule.
Corners SquareCornersOutside(const Landscape &land, int32_t i, int32_t j, int32_t s);

// The corners of the square at (i, j) with side s vertices; each vertex is tested on its own,
// so a square at the edge mixes grid and outside heights. The indices with s added must not
// overflow (callers clamp coordinates first).
[[gnu::always_inline]] inline Corners SquareCorners(const Landscape &land, int32_t i, int32_t j,
                                                    int32_t s) {
  const int32_t i1 = i + s, j1 = j + s;
  if (((i | j | i1 | j1) & ~land.terrainRangeMask) == 0) [[likely]] {
    const int32_t row = land.heights.GetXRange();
    const float *h = land.heights.Data();
    const float *r0 = h + j * row, *r1 = h + j1 * row;
    return {r0[i], r0[i1], r1[i], r1[i1]};
  }
  return SquareCornersOutside(land, i, j, s);
}

// The ground height over a square's two triangles (first triangle where fx + fz <= 1).
// Both triangles are computed and one is selected: the choice follows the point, which a
// branch would mispredict half of the time.
[[gnu::always_inline]] inline float TriangleHeight(const Corners &c, float fx, float fz) {
  const float first = c.h00 + fx * (c.h10 - c.h00) + fz * (c.h01 - c.h00);
  const float second = c.h10 + c.h01 - c.h11 + fx * (c.h11 - c.h01) + fz * (c.h11 - c.h10);
  // A bit mask select: compilers keep a plain conditional on floats as a branch.
  const uint32_t useSecond = 0u - static_cast<uint32_t>(!(fx + fz <= 1.0f));
  return std::bit_cast<float>((std::bit_cast<uint32_t>(first) & ~useSecond) |
                              (std::bit_cast<uint32_t>(second) & useSecond));
}

// The same height in the form the bump and base-grid queries use for the second triangle.
inline float TriangleHeightFromFar(const Corners &c, float fx, float fz) {
  if (fx + fz <= 1.0f)
    return c.h00 + fx * (c.h10 - c.h00) + fz * (c.h01 - c.h00);
  return c.h11 + (1.0f - fz) * (c.h10 - c.h11) + (1.0f - fx) * (c.h01 - c.h11);
}

// The slope (dY/dX, dY/dZ) of the triangle under the fractions, for squares of `invSide`
// reciprocal metres.
inline void TriangleSlope(const Corners &c, float fx, float fz, float invSide, float &dX,
                          float &dZ) {
  if (fx + fz <= 1.0f) {
    dX = (c.h10 - c.h00) * invSide;
    dZ = (c.h01 - c.h00) * invSide;
  } else {
    dX = (c.h11 - c.h01) * invSide;
    dZ = (c.h11 - c.h10) * invSide;
  }
}

} // namespace ground
