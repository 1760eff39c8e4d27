#include "landscape/outside/outside_terrain.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int32_t W = 64;

// Heights that vary along both directions.
std::vector<float> Rolling(int32_t w, int32_t h) {
  std::vector<float> grid(size_t(w) * h);
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++)
      grid[size_t(j) * w + i] =
          20.0f + 8.0f * std::sin(float(i) / 9.0f) + 5.0f * std::cos(float(j) / 7.0f);
  return grid;
}

bool Close(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }

TEST(OutsideTerrain, ZonesAroundTheGrid) {
  const std::vector<float> grid = Rolling(W, W);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(grid.data(), W, W, 10.0f));
  struct Case {
    int32_t i, j, zone;
  } const cases[] = {
      {10, 10, 0},
      {10, -1, 1},
      {10, -128, 1},
      {10, -129, 0},
      {-1, 10, 2},
      {-128, 10, 2},
      {-129, 10, 0},
      {10, W, 3},
      {10, W + 127, 3},
      {10, W + 128, 0},
      {W, 10, 4},
      {W + 127, 10, 4},
      {W + 128, 10, 0},
      {-1, -1, 5},
      {-128, -128, 5},
      {-129, -5, 0},
      {W, -1, 6},
      {W + 127, -128, 6},
      {-1, W, 7},
      {-5, W + 128, 0},
      {W, W, 8},
      {W + 127, W + 127, 8},
      {W + 128, W + 127, 0},
      {0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
    EXPECT_EQ(terrain.ZoneOf(c.i, c.j), c.zone);
  }
}

TEST(OutsideTerrain, SmallOrMissingGridsGetNone) {
  std::vector<float> grid(41 * 41, 1.0f);
  struct Case {
    const float *grid;
    int32_t w, h;
    bool built;
  } const cases[] = {{grid.data(), 40, 40, false},
                     {grid.data(), 41, 40, false},
                     {nullptr, 64, 64, false},
                     {grid.data(), 41, 41, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    OutsideTerrain terrain;
    EXPECT_EQ(terrain.Init(c.grid, c.w, c.h, 10.0f), c.built);
    EXPECT_EQ(terrain.EdgeSlopes() != nullptr, c.built);
    if (!c.built) {
      EXPECT_EQ(terrain.VertexHeight(-5, 3), 0.0f);
      std::vector<float> out(128 * 128, 3.0f);
      EXPECT_FALSE(terrain.FillBlock(out.data(), -128, 0, 1));
      EXPECT_EQ(out[0], 3.0f);
    }
  }
}

TEST(OutsideTerrain, ASecondInitMeasuresTheNewGrid) {
  std::vector<float> small(48 * 48, 1.0f), large(200 * 90, 2.0f);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(small.data(), 48, 48, 10.0f));
  ASSERT_TRUE(terrain.Init(large.data(), 200, 90, 10.0f));
  EXPECT_EQ(terrain.VertexHeight(199, -1), 2.0f);
  EXPECT_EQ(terrain.VertexHeight(-1, 89), 2.0f);
}

TEST(OutsideTerrain, EdgeSlopes) {
  std::vector<float> flat(W * W, 12.0f);
  OutsideTerrain constant;
  ASSERT_TRUE(constant.Init(flat.data(), W, W, 10.0f));
  for (int32_t k = 0; k < 4 * W; k++)
    ASSERT_EQ(constant.EdgeSlopes()[k], 0.0f) << k;

  // Rising toward +x: leaving over the far column edge goes up, over column 0 down; the row
  // edges are level.
  std::vector<float> ramp(W * W);
  for (int32_t j = 0; j < W; j++)
    for (int32_t i = 0; i < W; i++)
      ramp[size_t(j) * W + i] = 2.0f * float(i);
  OutsideTerrain rising;
  ASSERT_TRUE(rising.Init(ramp.data(), W, W, 10.0f));
  const float *s = rising.EdgeSlopes();
  for (int32_t j = 0; j < W; j++) {
    ASSERT_GT(s[2 * W + W + j], 0.5f) << j;
    ASSERT_LT(s[2 * W + j], -0.5f) << j;
  }
  for (int32_t i = 0; i < W; i++) {
    ASSERT_EQ(s[i], 0.0f);
    ASSERT_EQ(s[W + i], 0.0f);
  }
}

TEST(OutsideTerrain, HeightsInsideBlendedAndBeyond) {
  const std::vector<float> grid = Rolling(W, W);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(grid.data(), W, W, 10.0f));
  const float *s = terrain.EdgeSlopes();
  for (int32_t i = 0; i < W; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(terrain.VertexHeight(i, 17), grid[17 * W + i]);
    // One step out of the row-0 edge: close to the edge's continuation.
    const float e = grid[i], continued = e + s[i];
    const float g = terrain.GeneratedHeight(i, -1);
    EXPECT_LE(std::fabs(terrain.VertexHeight(i, -1) - continued),
              std::fabs(SmoothBlend(1.0f / 64.0f)) * std::fabs(g - continued) + 1e-4f);
    for (int32_t d : {64, 65, 100, 128})
      EXPECT_EQ(terrain.VertexHeight(i, -d), terrain.GeneratedHeight(i, -d)) << d;
    EXPECT_EQ(terrain.VertexHeight(i, -200), terrain.GeneratedHeight(i, -200));
    EXPECT_EQ(terrain.VertexHeight(-200, i), terrain.GeneratedHeight(-200, i));
    EXPECT_EQ(terrain.VertexHeight(W + 200, i), terrain.GeneratedHeight(W + 200, i));
  }
  // The first vertex beyond the far edges continues the edge exactly (distance 0 there).
  EXPECT_EQ(terrain.VertexHeight(5, W), grid[(W - 1) * W + 5]);
  EXPECT_EQ(terrain.VertexHeight(W, 5), grid[5 * W + W - 1]);
}

TEST(OutsideTerrain, CornersTakeTheSlopeOfTheEdgeTheyLeave) {
  // Steep along x, level along z: the column edges slope, the row edges do not.
  std::vector<float> ramp(W * W);
  for (int32_t j = 0; j < W; j++)
    for (int32_t i = 0; i < W; i++)
      ramp[size_t(j) * W + i] = 3.0f * float(i);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(ramp.data(), W, W, 10.0f));
  const float *s = terrain.EdgeSlopes();
  struct Case {
    int32_t i, j;
    float e, alongSlope, acrossSlope; // the slope the direction should take, and the other
  } const cases[] = {
      // Out along the row direction: the column edge's slope.
      {-40, -1, ramp[0], s[2 * W], s[0]},
      {W - 1 + 40, -1, ramp[W - 1], s[2 * W + W], s[W - 1]},
      // Out along the column direction: the row edge's slope.
      {-1, -40, ramp[0], s[0], s[2 * W]},
      {W, W - 1 + 40, ramp[W * W - 1], s[2 * W - 1], s[2 * W + 2 * W - 1]},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
    const int32_t u = c.i < 0 ? -c.i : c.i - W, v = c.j < 0 ? -c.j : c.j - W;
    const float d = std::sqrt(float(u * u + v * v));
    const float k = SmoothBlend(d / 64.0f), g = terrain.GeneratedHeight(c.i, c.j);
    const float along = (c.e + d * c.alongSlope) * (1 - k) + k * g;
    const float across = (c.e + d * c.acrossSlope) * (1 - k) + k * g;
    const float h = terrain.VertexHeight(c.i, c.j);
    ASSERT_GT(std::fabs(along - across), 10.0f);
    EXPECT_LT(std::fabs(h - along), std::fabs(h - across) / 20.0f);
  }
}

TEST(OutsideTerrain, BlockFillsMatchVertexHeights) {
  const std::vector<float> grid = Rolling(W, W);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(grid.data(), W, W, 10.0f));
  std::vector<float> out(128 * 128);
  for (auto [bx, bz] : {std::pair{-128, -128},
                        {0, -128},
                        {-128, 0},
                        {0, 0},
                        {128, 0},
                        {0, 128},
                        {128, 128},
                        {-256, 0}}) {
    for (int32_t step : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "block " << bx << "," << bz << " step " << step);
      ASSERT_TRUE(terrain.FillBlock(out.data(), bx, bz, step));
      const int32_t n = 128 / step;
      for (int32_t b = 0; b < n; b++)
        for (int32_t a = 0; a < n; a++)
          ASSERT_TRUE(
              Close(out[size_t(b) * n + a], terrain.VertexHeight(bx + a * step, bz + b * step)))
              << a << "," << b << ": " << out[size_t(b) * n + a] << " vs "
              << terrain.VertexHeight(bx + a * step, bz + b * step);
    }
  }
}

TEST(OutsideTerrain, FillsAcrossBlockBordersEqualSeparateFills) {
  const std::vector<float> grid = Rolling(W, W);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(grid.data(), W, W, 10.0f));
  struct Case {
    int32_t x, z, w, h, step;
  } const cases[] = {
      {112, -64, 32, 16, 1}, // straddles x = 128
      {48, 120, 16, 16, 1},  // straddles z = 128
      {120, -8, 16, 16, 1},  // both: four parts
      {-16, 8, 32, 8, 2},    // straddles x = 0 at step 2
      {0, 0, 16, 16, 1},     // one block
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " " << c.w << "x" << c.h);
    const int32_t columns = c.w / c.step, rows = c.h / c.step;
    std::vector<float> whole(size_t(columns) * rows, -1.0f);
    ASSERT_TRUE(terrain.FillHeights(whole.data(), c.x, c.z, c.w, c.h, c.step));
    // Column by column strips of 4 samples, each inside one block.
    for (int32_t a0 = 0; a0 < columns; a0 += 4) {
      for (int32_t b = 0; b < rows; b++) {
        std::vector<float> strip(4);
        ASSERT_TRUE(terrain.FillHeights(strip.data(), c.x + a0 * c.step, c.z + b * c.step,
                                        4 * c.step, c.step, c.step));
        for (int32_t a = 0; a < 4; a++) {
          ASSERT_EQ(whole[size_t(b) * columns + a0 + a], strip[size_t(a)]) << a0 + a << "," << b;
          ASSERT_TRUE(Close(strip[size_t(a)],
                            terrain.VertexHeight(c.x + (a0 + a) * c.step, c.z + b * c.step)));
        }
      }
    }
  }
  std::vector<float> out(1024, 9.0f);
  EXPECT_FALSE(terrain.FillHeights(out.data(), 100, 0, 200, 4, 1)); // three block columns
  EXPECT_FALSE(terrain.FillHeights(out.data(), 2, 0, 16, 4, 1));    // columns not on 4
  EXPECT_EQ(out[0], 9.0f);
}

TEST(OutsideTerrain, ABlockInsideTheGridComesFromTheGrid) {
  const std::vector<float> grid = Rolling(256, 200);
  OutsideTerrain terrain;
  ASSERT_TRUE(terrain.Init(grid.data(), 256, 200, 10.0f));
  std::vector<float> out(64 * 64);
  ASSERT_TRUE(terrain.FillBlock(out.data(), 128, 0, 2));
  for (int32_t b = 0; b < 64; b++)
    for (int32_t a = 0; a < 64; a++)
      ASSERT_EQ(out[size_t(b) * 64 + a], grid[size_t(b * 2) * 256 + 128 + a * 2]);
  const OutsideTerrain::Rect rect{8, 4, 16, 8};
  std::vector<float> part(16 * 8);
  ASSERT_TRUE(terrain.FillBlock(part.data(), 0, 0, 1, &rect));
  EXPECT_EQ(part[0], grid[4 * 256 + 8]);
  EXPECT_EQ(part[16 * 8 - 1], grid[11 * 256 + 23]);
  float low = 0, high = 0;
  terrain.Generator().HeightRange(-512, -512, -256, -256, low, high);
  EXPECT_EQ(terrain.MinHeightIn(-512, -512, -256, -256), low - 2.0f);
  EXPECT_EQ(terrain.MaxHeightIn(-512, -512, -256, -256), high);
}

} // namespace
