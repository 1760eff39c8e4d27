#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "landscape/land_cache.h"
#include "landscape/landscape.h"
#include "landscape/outside/outside_terrain.h"

namespace {

// A bare landscape of n x n land and terrain squares of `grid` metres, every height `base`.
class SummariesTest : public testing::Test {
protected:
  void Make(int32_t n, float grid, float base) {
    ASSERT_TRUE(land.SetDimensions(n, n, n, n, grid));
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i)
        land.heights(i, j) = base;
  }

  // The stored value of a water cell as defined: the lowest height of every vertex from
  // N(x0 / terrainGrid - 0.5) to N(x1 / terrainGrid + 0.5) on both axes (the vertex rule beyond
  // the grid), x 20, clamped, nearest.
  int32_t ExpectedCell(int32_t c, int32_t r, float cellSize) const {
    const double g = land.terrainGrid;
    const int32_t i0 = int32_t(std::nearbyint(c * cellSize / g - 0.5));
    const int32_t i1 = int32_t(std::nearbyint((c + 1) * cellSize / g + 0.5));
    const int32_t j0 = int32_t(std::nearbyint(r * cellSize / g - 0.5));
    const int32_t j1 = int32_t(std::nearbyint((r + 1) * cellSize / g + 0.5));
    float lowest = FLT_MAX;
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i)
        lowest = std::min(lowest, land.VertexHeight(i, j));
    return int32_t(std::nearbyint(std::clamp(20.0f * lowest, -127.0f, 127.0f)));
  }

  Landscape land;
};

TEST_F(SummariesTest, WaterCellsStoreTheirLowestVertex) {
  // 16 squares of 50 m: two water cells of 400 m per side, each over vertices 0-8 and 8-16.
  Make(16, 50, 5.0f);
  land.heights(3, 3) = -10.0f;
  land.heights(12, 4) = 0.123f;
  land.heights(2, 12) = 7.0f;
  land.heights(8, 8) = -0.07f; // shared by all four cells: -1.4 rounds to -1
  land.UpdateHeightSummary(false);
  ASSERT_EQ(land.waterCellMinHeights.GetXRange(), 2);
  ASSERT_EQ(land.waterCellMinHeights.GetYRange(), 2);
  EXPECT_EQ(land.waterCellMinHeights(0, 0), -127);
  EXPECT_EQ(land.waterCellMinHeights(1, 0), -1);
  EXPECT_EQ(land.waterCellMinHeights(0, 1), -1);
  EXPECT_EQ(land.waterCellMinHeights(1, 1), -1);
  EXPECT_FLOAT_EQ(land.maxHeight, 7.0f);

  land.heights(8, 8) = 5.0f;
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.waterCellMinHeights(0, 0), -127);
  // 20 x 0.123 = 2.46: the nearest integer is 2.
  EXPECT_EQ(land.waterCellMinHeights(1, 0), 2);
  EXPECT_EQ(land.waterCellMinHeights(0, 1), 100);
  EXPECT_EQ(land.waterCellMinHeights(1, 1), 100);
}

TEST_F(SummariesTest, CellCountFollowsTheWaterGridSize) {
  struct Case {
    int32_t n;
    float grid;
    int32_t waterGridSize;
    int32_t cells;
  };
  // n = nearest (ties to even) of landRange x landGrid / (50 g) + 0.5.
  const Case cases[] = {
      {16, 50, 8, 2},    // 2 + 0.5 -> 2
      {16, 50, 4, 4},    // 4 + 0.5 -> 4
      {16, 75, 8, 4},    // 3 + 0.5 -> 4
      {16, 40, 8, 2},    // 1.6 + 0.5 -> 2
      {32, 12.5f, 4, 2}, // 2 + 0.5 -> 2
      {1, 1, 8, 1},      // 0.0025 + 0.5 -> 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.n << " x " << c.grid << " m, water grid " << c.waterGridSize);
    Make(c.n, c.grid, 1.0f);
    delete land.landCache;
    land.landCache = new LandCache;
    land.landCache->waterGridSize = c.waterGridSize;
    land.BuildWaterCellMinHeights(false);
    EXPECT_EQ(land.waterCellMinHeights.GetXRange(), c.cells);
    EXPECT_EQ(land.waterCellMinHeights.GetYRange(), c.cells);
    for (int32_t r = 0; r < c.cells; ++r)
      for (int32_t col = 0; col < c.cells; ++col)
        EXPECT_EQ(land.waterCellMinHeights(col, r),
                  ExpectedCell(col, r, 50.0f * float(c.waterGridSize)));
  }
}

TEST_F(SummariesTest, CellsBeyondTheEdgeTakeTheOutsideVertices) {
  // 64 squares of 10 m (640 m): the second cell of each axis spans 400-800 m, vertices 40-80,
  // of which 65-80 lie beyond the grid and come from the outside terrain.
  Make(64, 10, 6.0f);
  for (int32_t j = 0; j < 64; ++j)
    for (int32_t i = 0; i < 64; ++i)
      land.heights(i, j) = 6.0f + 4.0f * std::sin(i * 0.7f) * std::cos(j * 0.4f);
  land.enableTerrainSynth = true;
  land.RebuildOutsideTerrain();
  ASSERT_NE(land.outsideTerrain, nullptr);
  land.UpdateHeightSummary(false);
  ASSERT_EQ(land.waterCellMinHeights.GetXRange(), 2);
  float insideLowest = FLT_MAX, outsideLowest = FLT_MAX;
  for (int32_t j = 40; j <= 80; ++j)
    for (int32_t i = 40; i <= 80; ++i) {
      const float h = land.VertexHeight(i, j);
      (i < 64 && j < 64 ? insideLowest : outsideLowest) =
          std::min(i < 64 && j < 64 ? insideLowest : outsideLowest, h);
    }
  // The cell must tell the outside vertices apart from the inside ones for the case to count.
  ASSERT_NE(std::nearbyint(20 * insideLowest),
            std::nearbyint(20 * std::min(insideLowest, outsideLowest)));
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) {
      SCOPED_TRACE(testing::Message() << c << ", " << r);
      EXPECT_EQ(land.waterCellMinHeights(c, r), ExpectedCell(c, r, 400.0f));
    }

  // Without the outside terrain the edge vertices repeat outward.
  land.enableTerrainSynth = false;
  land.RebuildOutsideTerrain();
  land.heights(63, 63) = -2.0f;
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.waterCellMinHeights(1, 1), -40);
}

TEST_F(SummariesTest, HighestHeight) {
  Make(8, 50, -3.0f);
  land.heights(2, 5) = -0.5f;
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.maxHeight, 0.0f);
  land.heights(7, 7) = 12.25f;
  land.heights(1, 1) = std::numeric_limits<float>::quiet_NaN();
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.maxHeight, 12.25f);
  // The clutter height grid is made when there is none, or of the terrain's size anew.
  EXPECT_EQ(land.vertexBytes.GetXRange(), 8);
  EXPECT_EQ(land.vertexBytes.GetYRange(), 8);
  land.vertexBytes.Clear();
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.vertexBytes.GetXRange(), 8);
  land.vertexBytes.Dim(4, 4);
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.vertexBytes.GetXRange(), 8);
  EXPECT_EQ(land.vertexBytes.GetYRange(), 8);
  // One of the right size is kept as it is.
  land.vertexBytes(3, 3) = 77;
  land.UpdateHeightSummary(false);
  EXPECT_EQ(land.vertexBytes(3, 3), 77);
}

TEST_F(SummariesTest, ResetClearsBoth) {
  Make(16, 50, 3.0f);
  land.heights(4, 4) = -9.0f;
  land.UpdateHeightSummary(false);
  ASSERT_NE(land.waterCellMinHeights(0, 0), 0);
  ASSERT_EQ(land.maxHeight, 3.0f);
  land.UpdateHeightSummary(true);
  ASSERT_EQ(land.waterCellMinHeights.GetXRange(), 2);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c)
      EXPECT_EQ(land.waterCellMinHeights(c, r), 0);
  EXPECT_EQ(land.maxHeight, 0.0f);
  EXPECT_EQ(land.vertexBytes.Size(), 0);
  EXPECT_EQ(land.vertexBytesFile.Size(), 0);
}

TEST_F(SummariesTest, ASquareSizeOfAFewMillimetresStaysBounded) {
  // One water cell of 400 m over a grid of 8 mm squares would span 50,000 vertices per side;
  // the scan stops a bounded margin beyond the grid's edge (the outside repeats the edge).
  Make(64, 0.008f, 2.0f);
  land.heights(10, 20) = 1.0f;
  land.UpdateHeightSummary(false);
  ASSERT_EQ(land.waterCellMinHeights.GetXRange(), 1);
  EXPECT_EQ(land.waterCellMinHeights(0, 0), 20);
}

} // namespace
