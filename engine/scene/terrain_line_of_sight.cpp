#include "engine/scene/terrain_line_of_sight.h"

#include <algorithm>
#include <cmath>

namespace {

// Round to nearest, halves to even (the current rounding mode), as an integer.
int32_t RoundToInt(float value) { return static_cast<int32_t>(std::rint(value)); }

bool Inside(const TerrainGridView &grid, int32_t index) { return (index & ~grid.indexMask) == 0; }

} // namespace

float TerrainLineOfSight(const TerrainGridView &grid, const Vector3 &from, const Vector3 &to) {
  const float distance = from.Distance(to);
  const float halfSteps = 2.0f * distance / grid.gridStep - 0.5f;
  // A line too long to count steps in is not tested (also catches a NaN).
  if (!(halfSteps < 1e8f))
    return 1.0f;
  const int32_t n = RoundToInt(halfSteps);
  if (n <= 0)
    return 1.0f;
  const float inv = 1.0f / static_cast<float>(n);
  const Vector3 step((to.x - from.x) * inv, (to.y - from.y) * inv, (to.z - from.z) * inv);
  Vector3 q = from;
  for (int32_t k = 0; k < n; ++k, q += step) {
    const float fi = q.x * grid.invGridStep - 0.5f;
    const float fj = q.z * grid.invGridStep - 0.5f;
    // Far outside any grid: skip before converting.
    if (!(std::fabs(fi) < 1e9f) || !(std::fabs(fj) < 1e9f))
      continue;
    const int32_t i = RoundToInt(fi);
    const int32_t j = RoundToInt(fj);
    if (!Inside(grid, i) || !Inside(grid, j) || !Inside(grid, i + 1) || !Inside(grid, j + 1))
      continue;
    const float *row = grid.heights + static_cast<intptr_t>(j) * grid.rowLength;
    const float *next = row + grid.rowLength;
    const float lowest = std::min(std::min(row[i], row[i + 1]), std::min(next[i], next[i + 1]));
    float threshold = lowest > 0 ? lowest - TerrainSightAllowance : -TerrainSightAllowance;
    const int32_t sx = i >> grid.heightGridShift;
    const int32_t sz = j >> grid.heightGridShift;
    const uint32_t flags =
        grid.squareFlags ? grid.squareFlags[sx + static_cast<intptr_t>(sz) * grid.squareRowLength]
                         : 0;
    if (flags & 4)
      threshold += TerrainSightFlagHeight;
    threshold += TerrainSightFieldHeights[(flags >> 7) & 3];
    if (threshold > q.y)
      return 0.0f;
  }
  return 1.0f;
}
