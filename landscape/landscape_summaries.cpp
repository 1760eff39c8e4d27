// Two summaries of the height grid that let the water drawing and the queries skip work where
// the ground stands high: the lowest height of every water cell and the highest height.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "landscape/land_cache.h"
#include "landscape/landscape.h"

namespace {

// The water cells of the largest grid this server accepts (1024 land squares per side) are
// fewer; a land square size that would give more is content out of range.
constexpr int32_t MaxWaterCells = 4096;
// Vertices beyond the grid's edge that a water cell's scan may reach.
constexpr int32_t OutsideMargin = 1024;

// The nearest integer (ties to even) of a value made safe: not finite 0, else clamped.
int32_t Nearest(float value, float limit) {
  if (!std::isfinite(value))
    return 0;
  if (value > limit)
    value = limit;
  else if (value < -limit)
    value = -limit;
  return int32_t(std::rint(value));
}

} // namespace

void Landscape::BuildWaterCellMinHeights(bool reset) {
  const int32_t g =
      landCache != nullptr && landCache->waterGridSize > 0 ? landCache->waterGridSize : 8;
  const float cellSize = 50.0f * float(g);
  int32_t n = Nearest(float(landRange) * landGrid / cellSize + 0.5f, float(MaxWaterCells));
  if (n < 0)
    n = 0;
  waterCellMinHeights.Dim(n, n);
  int8_t *cells = waterCellMinHeights.Data();
  if (reset) {
    for (int32_t i = 0; i < n * n; ++i)
      cells[i] = 0;
    maxHeight = 0;
    ResetClutterHeightMap();
    return;
  }
  // Terrain squares per land square.
  const int32_t shift = terrainRangeLog - landRangeLog;
  const float k = float(shift >= 0 && shift < 31 ? int32_t(1) << shift : 1);
  // Vertex indices stay well inside int32; and a scan reaches at most OutsideMargin vertices
  // beyond the grid's edge, so a world whose square size makes one water cell span millions of
  // vertices cannot stall the load. Real cells reach at most one cell (a few hundred vertices)
  // beyond the edge.
  constexpr float IndexLimit = 4194304.0f;
  const int32_t low = -OutsideMargin;
  const int32_t high = terrainRangeMask + OutsideMargin;
  auto clampIndex = [low, high](int32_t v) { return v < low ? low : v > high ? high : v; };
  for (int32_t r = 0; r < n; ++r) {
    const float z0 = cellSize * float(r), z1 = cellSize * float(r + 1);
    const int32_t jFirst = clampIndex(Nearest(k * z0 * invLandGrid - 0.5f, IndexLimit));
    const int32_t jLast = clampIndex(Nearest(k * z1 * invLandGrid + 0.5f, IndexLimit));
    for (int32_t c = 0; c < n; ++c) {
      const float x0 = cellSize * float(c), x1 = cellSize * float(c + 1);
      const int32_t iFirst = clampIndex(Nearest(k * x0 * invLandGrid - 0.5f, IndexLimit));
      const int32_t iLast = clampIndex(Nearest(k * x1 * invLandGrid + 0.5f, IndexLimit));
      float lowest = FLT_MAX;
      for (int32_t j = jFirst; j <= jLast; ++j)
        for (int32_t i = iFirst; i <= iLast; ++i) {
          const float h = ((i | j) & ~terrainRangeMask) == 0 ? heights(i, j) : VertexHeight(i, j);
          if (h < lowest)
            lowest = h;
        }
      float scaled = 20.0f * lowest;
      scaled = scaled < -127.0f ? -127.0f : scaled > 127.0f ? 127.0f : scaled;
      waterCellMinHeights(c, r) = int8_t(std::rint(scaled));
    }
  }
}

void Landscape::UpdateHeightSummary(bool reset) {
  BuildWaterCellMinHeights(reset);
  if (reset) {
    maxHeight = 0;
    ResetClutterHeightMap();
    return;
  }
  float highest = 0;
  const int32_t count = heights.Size();
  const float *data = heights.Data();
  for (int32_t i = 0; i < count; ++i)
    if (data[i] > highest)
      highest = data[i];
  maxHeight = highest;
  BuildClutterPosMaps();
  // A clutter height grid of the terrain's size is made when there is none (or one of another
  // size is left from an earlier grid).
  if (vertexBytes.GetXRange() != terrainRange || vertexBytes.GetYRange() != terrainRange)
    InitClutterHeightMap();
}
