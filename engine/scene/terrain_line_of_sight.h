// The quick test whether the straight line between two points passes clear of the terrain,
// over a read-only view of the landscape's height grid and square flags. Objects on the
// terrain are not tested. Any thread, as long as the viewed grid does not change meanwhile.
#pragma once

#include <cstdint>

#include "core/math/vector3.h"

// What the test reads of the landscape. Grid point (x, z) is `heights[x + z * rowLength]`; a
// grid index is inside when it has no bit outside `indexMask` (so negative indices are
// outside). Square (x, z) holds the grid points whose indices shifted right by
// `heightGridShift` give (x, z); its flags are `squareFlags[x + z * squareRowLength]`.
struct TerrainGridView {
  const float *heights = nullptr;
  int32_t rowLength = 0;
  float gridStep = 0;
  float invGridStep = 0;
  int32_t indexMask = 0;
  int32_t heightGridShift = 0;
  const uint32_t *squareFlags = nullptr;
  int32_t squareRowLength = 0;
};

// The allowance below the lowest corner of a cell within which a line still counts as clear.
inline constexpr float TerrainSightAllowance = 3.0f;
// Square flag bit 2 raises the line's threshold by this much.
inline constexpr float TerrainSightFlagHeight = 15.0f;
// The raise for the two-bit field of square flag bits 7 and 8.
inline constexpr float TerrainSightFieldHeights[4] = {0, 0, 2, 5};

// 1.0 when the line from `from` to `to` is clear, 0.0 when it is blocked. Points are tested
// every half grid step from `from` on; the end point itself is never tested, and points over
// which the grid has no full cell are skipped (a line wholly outside the grid is clear).
float TerrainLineOfSight(const TerrainGridView &grid, const Vector3 &from, const Vector3 &to);
