#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "engine/engine_dummy.h"
#include "engine/shape/poly.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "landscape/internal/heights_test_support.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"
#include "landscape/outside/outside_terrain.h"
#include "landscape/terrain_cache.h"
#include "script/base/random_generator.h"
#include "testing/fake_clock.h"

namespace {

using heightstest::ScanHit;
using heightstest::TriangleTerrain;

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A bare landscape of n x n land and terrain squares of `grid` metres, heights from `height`.
class HeightsTest : public testing::Test {
protected:
  template <class Fn> void MakeTerrain(int32_t n, float grid, Fn height) {
    ASSERT_TRUE(land.SetDimensions(n, n, n, n, grid));
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i)
        land.heights(i, j) = height(i, j);
  }
  void RandomTerrain(int32_t n, float grid, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> h(-20.0f, 80.0f);
    MakeTerrain(n, grid, [&](int32_t, int32_t) { return h(rng); });
  }
  // The vertex rule of a world without an outside terrain: the nearest grid vertex.
  double EdgeVertex(int32_t i, int32_t j) const {
    const int32_t m = land.terrainRangeMask;
    return land.heights(std::clamp(i, 0, m), std::clamp(j, 0, m));
  }
  // The vertex (i, j) of the grid of every s-th vertex. The queries take grid coordinates as
  // c x invTerrainGrid, so vertex i stands at i / invTerrainGrid (50 m squares: 0.02 as a float
  // is not exact, and the difference reaches 1e-4 m on steep squares).
  TriangleTerrain Oracle(int32_t first, int32_t end, int32_t s = 1) const {
    return TriangleTerrain(first, end, s / double(land.invTerrainGrid),
                           [&](int32_t i, int32_t j) { return EdgeVertex(i * s, j * s); });
  }

  Landscape land;
};

// Points of a square that the random sample seldom hits: its vertex, the middles of its two
// lower edges and points of its diagonal.
std::vector<std::pair<float, float>> SpecialPoints(int32_t n, float g) {
  std::vector<std::pair<float, float>> points;
  for (int32_t j = -1; j <= n; ++j)
    for (int32_t i = -1; i <= n; ++i) {
      points.push_back({i * g, j * g});
      points.push_back({(i + 0.5f) * g, j * g});
      points.push_back({i * g, (j + 0.5f) * g});
      points.push_back({(i + 0.25f) * g, (j + 0.75f) * g});
      points.push_back({(i + 0.5f) * g, (j + 0.5f) * g});
    }
  return points;
}

TEST(TerrainSquareTest, SquareAndFraction) {
  struct Case {
    double g;
    int32_t square;
    float fraction;
  };
  const Case cases[] = {
      {0, 0, 0},
      {2, 2, 0},
      {3, 2, 1}, // odd integer: the square below, fraction 1
      {1, 0, 1},
      {-1, -2, 1},
      {-2, -2, 0},
      {2.5, 2, 0.5f},
      {-0.5, -1, 0.5f},
      {-2.75, -3, 0.25f},
      {0.9999999999, 0, 0.9999999999f},
      {1e-30, 0, 1e-30f},
      {-1e-30, -1, 1}, // floor -1; the fraction 1 - 1e-30 rounds to 1
      {-1e-17, -1, 1},
      {4194303, 4194302, 1},
      {4194304, 4194304, 0},
      {-4194304, -4194304, 0},
      {-4194303.5, -4194304, 0.5f},
      {1234567.125, 1234567, 0.125f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.g);
    int32_t square = 99;
    float fraction = 99;
    terrain_square::SplitGridCoordinate(c.g, square, fraction);
    EXPECT_EQ(square, c.square);
    EXPECT_EQ(fraction, c.fraction);
    // Against floor, with the odd-integer rule.
    const double floored = std::floor(c.g);
    const bool oddInteger = floored == c.g && std::fmod(std::fabs(c.g), 2.0) == 1.0;
    EXPECT_EQ(square, int32_t(floored) - (oddInteger ? 1 : 0));
  }
  // Safe coordinates: not finite -> 0, else clamped.
  EXPECT_EQ(terrain_square::SafeGridCoordinate(std::nan("")), 0.0);
  EXPECT_EQ(terrain_square::SafeGridCoordinate(HUGE_VAL), 0.0);
  EXPECT_EQ(terrain_square::SafeGridCoordinate(-HUGE_VAL), 0.0);
  EXPECT_EQ(terrain_square::SafeGridCoordinate(1e30), 4194304.0);
  EXPECT_EQ(terrain_square::SafeGridCoordinate(-5e6), -4194304.0);
  EXPECT_EQ(terrain_square::SafeGridCoordinate(-123.25), -123.25);
  // The coordinate is the exact double product, never rounded to float first.
  int32_t square;
  float fraction;
  terrain_square::GridSquare(-1e-30f, 0.02f, square, fraction);
  EXPECT_EQ(square, -1);
  EXPECT_EQ(fraction, 1.0f);
}

TEST_F(HeightsTest, GroundAgreesWithTheTriangleScan) {
  const uint32_t seed = 93140;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  RandomTerrain(32, 50.0f, seed);
  const float g = land.terrainGrid;
  const TriangleTerrain oracle = Oracle(-3, 35);
  std::mt19937 rng(seed + 1);
  std::uniform_real_distribution<float> coordinate(-2.0f * g, 34.0f * g);
  std::vector<std::pair<float, float>> points = SpecialPoints(32, g);
  for (int32_t k = 0; k < 20000; ++k)
    points.push_back({coordinate(rng), coordinate(rng)});
  int32_t inside = 0;
  for (const auto &[x, z] : points) {
    const ScanHit hit = oracle.Scan(x, z);
    ASSERT_TRUE(hit.found) << x << ", " << z;
    float dX = NaN, dZ = NaN;
    const float h = land.SurfaceHeightWithSlope(x, z, &dX, &dZ);
    EXPECT_NEAR(h, hit.height, 1e-4) << x << ", " << z;
    EXPECT_EQ(land.SurfaceHeight(x, z), h) << x << ", " << z;
    if (hit.strictlyInside) {
      ++inside;
      EXPECT_NEAR(dX, hit.dYdX, 1e-5) << x << ", " << z;
      EXPECT_NEAR(dZ, hit.dYdZ, 1e-5) << x << ", " << z;
    }
  }
  EXPECT_GT(inside, 19000);
}

TEST_F(HeightsTest, KnownValuesOnASmallGrid) {
  // Heights h(i, j) = 10 i + j^2 + (i * j odd ? 3 : 0): no two triangles share a plane. Squares
  // of 8 m, whose inverse is exact, so that grid coordinates of vertices are exact integers.
  const auto h = [](int32_t i, int32_t j) { return float(10 * i + j * j + ((i * j) & 1 ? 3 : 0)); };
  MakeTerrain(4, 8.0f, h);
  struct Case {
    const char *what;
    float x, z;
    int32_t i, j; // the square the point is taken in
    float height, dX, dZ;
  };
  const Case cases[] = {
      // Even vertex (2, 2): square (2, 2), first triangle at its corner.
      {"even vertex", 16, 16, 2, 2, h(2, 2), (h(3, 2) - h(2, 2)) / 8, (h(2, 3) - h(2, 2)) / 8},
      // Odd vertex (1, 3): the square below, (0, 2), with fractions 1, 1 (second triangle).
      {"odd vertex", 8, 24, 0, 2, h(1, 3), (h(1, 3) - h(0, 3)) / 8, (h(1, 3) - h(1, 2)) / 8},
      // Odd x, even z: square (0, 2) at fx 1, fz 0, on its diagonal: the first triangle.
      {"odd x even z", 8, 16, 0, 2, h(1, 2), (h(1, 2) - h(0, 2)) / 8, (h(0, 3) - h(0, 2)) / 8},
      // Diagonal of square (2, 1): fx 0.25 + fz 0.75 = 1 takes the first triangle.
      {"diagonal", 18, 14, 2, 1,
       h(2, 1) + 0.25f * (h(3, 1) - h(2, 1)) + 0.75f * (h(2, 2) - h(2, 1)), (h(3, 1) - h(2, 1)) / 8,
       (h(2, 2) - h(2, 1)) / 8},
      // Inside the second triangle of square (1, 1).
      {"second triangle", 14, 14, 1, 1,
       h(2, 1) + h(1, 2) - h(2, 2) + 0.75f * (h(2, 2) - h(1, 2)) + 0.75f * (h(2, 2) - h(2, 1)),
       (h(2, 2) - h(1, 2)) / 8, (h(2, 2) - h(2, 1)) / 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    float dX = NaN, dZ = NaN;
    EXPECT_EQ(land.SurfaceHeightWithSlope(c.x, c.z, &dX, &dZ), c.height);
    EXPECT_EQ(dX, c.dX);
    EXPECT_EQ(dZ, c.dZ);
    EXPECT_EQ(land.SurfaceHeight(c.x, c.z), c.height);
    // Only the height and the texture.
    Texture *texture = reinterpret_cast<Texture *>(uintptr_t(8));
    EXPECT_EQ(land.SurfaceHeightWithSlope(c.x, c.z, nullptr, nullptr, &texture), c.height);
    EXPECT_EQ(texture, nullptr); // no layer textures yet

    const Vector3 normal = land.SurfaceNormal(c.x, c.z);
    const Vector3 expected = Vector3(-c.dX, 1, -c.dZ).Normalized();
    EXPECT_NEAR(normal.x, expected.x, 1e-6);
    EXPECT_NEAR(normal.y, expected.y, 1e-6);
    EXPECT_NEAR(normal.z, expected.z, 1e-6);
    EXPECT_NEAR(normal.Size(), 1.0f, 1e-6);

    Plane plane;
    land.SurfacePlane(plane, c.x, c.z);
    EXPECT_EQ(plane.normal.x, -c.dX);
    EXPECT_EQ(plane.normal.y, 1.0f);
    EXPECT_EQ(plane.normal.z, -c.dZ);
    EXPECT_NEAR(plane.Distance({c.x, c.height, c.z}), 0.0f, 1e-4);
    EXPECT_NEAR(plane.Distance({c.i * 8.0f, h(c.i, c.j + 1), (c.j + 1) * 8.0f}), 0.0f, 1e-4);
  }
  // At an exact grid coordinate the height is the vertex's whichever square is chosen.
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(land.SurfaceHeight(i * 8.0f, j * 8.0f), h(i, j)) << i << ", " << j;
}

TEST_F(HeightsTest, OutsideTheGridWithoutOutsideTerrain) {
  RandomTerrain(16, 32.0f, 7);
  const int32_t m = land.terrainRangeMask;
  EXPECT_EQ(land.VertexHeight(-5, 3), land.heights(0, 3));
  EXPECT_EQ(land.VertexHeight(m + 10, -1), land.heights(m, 0));
  EXPECT_EQ(land.VertexHeight(INT32_MIN, INT32_MAX), land.heights(0, m));
  const float g = land.terrainGrid;
  struct Case {
    const char *what;
    float x, z, height;
  };
  const Case cases[] = {
      {"far west", -1e6f, 4 * g, land.heights(0, 4)},
      {"far east", 1e7f, 6 * g, land.heights(m, 6)},
      {"far south-west", -3e5f, -3e5f, land.heights(0, 0)},
      {"far north-east", 2e6f, 2e6f, land.heights(m, m)},
      {"beyond the last vertex", (m + 3) * g, 2 * g, land.heights(m, 2)},
      {"1e30", 1e30f, 1e30f, land.heights(m, m)},
      {"-1e30", -1e30f, 8 * g, land.heights(0, 8)},
      {"max float", 3.4028235e38f, -3.4028235e38f, land.heights(m, 0)},
      // Not finite: the coordinate counts as 0.
      {"NaN", NaN, 2 * g, land.heights(0, 2)},
      {"inf", Inf, 4 * g, land.heights(0, 4)},
      {"-inf", 2 * g, -Inf, land.heights(2, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(land.SurfaceHeight(c.x, c.z), c.height);
    float dX = NaN, dZ = NaN;
    land.SurfaceHeightWithSlope(c.x, c.z, &dX, &dZ);
    EXPECT_TRUE(std::isfinite(dX) && std::isfinite(dZ));
    EXPECT_TRUE(std::isfinite(land.SurfaceHeightAtLevel(c.x, c.z, 2)));
    EXPECT_TRUE(std::isfinite(land.SurfaceHeightOnBaseGrid(c.x, c.z)));
    EXPECT_TRUE(std::isfinite(land.VertexBytesAt(c.x, c.z)));
    EXPECT_TRUE(std::isfinite(land.SurfaceBump(c.x, c.z, 1.0f)));
    EXPECT_TRUE(std::isfinite(land.SurfaceNormal(c.x, c.z).y));
  }
}

TEST_F(HeightsTest, OutsideTerrainAndTheTerrainCache) {
  RandomTerrain(64, 16.0f, 11);
  land.enableTerrainSynth = true;
  land.RebuildOutsideTerrain();
  ASSERT_NE(land.outsideTerrain, nullptr);
  const OutsideTerrain &outside = *land.outsideTerrain;
  // Inside the grid the stored height, even through a cache whose block there is empty.
  Ref<TerrainCache> empty = new TerrainCache(0, 0, 64, 64);
  EXPECT_EQ(land.VertexHeight(5, 7, empty), land.heights(5, 7));
  EXPECT_EQ(land.VertexHeight(-3, 7), outside.VertexHeight(-3, 7));
  EXPECT_EQ(land.VertexHeight(100, -200), outside.VertexHeight(100, -200));
  EXPECT_EQ(land.VertexHeight(INT32_MAX, INT32_MIN), outside.VertexHeight(INT32_MAX, INT32_MIN));
  // The ground beyond the edge mixes grid and outside vertices.
  const float g = land.terrainGrid;
  EXPECT_FLOAT_EQ(land.SurfaceHeight(-2 * g, 5 * g), outside.VertexHeight(-2, 5));
  EXPECT_FLOAT_EQ(land.SurfaceHeight(63.5f * g, 4 * g),
                  0.5f * (land.heights(63, 4) + outside.VertexHeight(64, 4)));
  for (float c : {NaN, Inf, -Inf, 1e30f, -1e30f}) {
    EXPECT_TRUE(std::isfinite(land.SurfaceHeight(c, 5 * g))) << c;
    EXPECT_TRUE(std::isfinite(land.SurfaceHeight(c, c))) << c;
  }

  // A rectangle inside the land grid needs none and drops the held cache.
  Ref<TerrainCache> first = land.GetTerrainCache(-4, -4, 10, 10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(land.terrainCache, first);
  EXPECT_EQ(land.GetTerrainCache(0, 0, 64, 64), nullptr);
  EXPECT_EQ(land.terrainCache, nullptr);

  first = land.GetTerrainCache(-4, -4, 10, 10);
  EXPECT_EQ(land.GetTerrainCache(-4, -4, 10, 10), first); // the same rectangle twice
  EXPECT_EQ(first->XBegin(), -16);
  EXPECT_EQ(first->ZBegin(), -16);
  EXPECT_EQ(first->XEnd(), 16);
  EXPECT_EQ(first->ZEnd(), 16);
  // Blocks reaching beyond the grid are filled with the outside heights; the one inside not.
  EXPECT_EQ(first->Block(1, 1), nullptr);
  for (int32_t b = 0; b < 3; ++b) {
    const int32_t bx = b & 1, bz = b >> 1;
    const TerrainCacheItem *item = first->Block(bx, bz);
    ASSERT_NE(item, nullptr) << b;
    for (int32_t k = 0; k < 256; k += 17) {
      const int32_t i = -16 + 16 * bx + (k & 15), j = -16 + 16 * bz + (k >> 4);
      EXPECT_NEAR(item->heights[k], outside.VertexHeight(i, j), 1e-3) << i << ", " << j;
      EXPECT_EQ(land.VertexHeight(i, j, first), item->heights[k]);
    }
  }
  // An overlapping rectangle shares the blocks of the overlap.
  Ref<TerrainCache> second = land.GetTerrainCache(-20, -4, 4, 10);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->XBegin(), -32);
  EXPECT_EQ(second->BlocksX(), 3);
  EXPECT_EQ(second->BlocksZ(), 2);
  EXPECT_EQ(second->Block(1, 0), first->Block(0, 0));
  EXPECT_EQ(second->Block(2, 0), first->Block(1, 0));
  EXPECT_EQ(second->Block(1, 1), first->Block(0, 1));
  EXPECT_NE(second->Block(0, 0), nullptr);
  EXPECT_EQ(second->Block(2, 1), nullptr);
  EXPECT_EQ(land.terrainCache, second);

  // Far rectangles stay defined; a huge one gets none.
  EXPECT_NE(land.GetTerrainCache(INT32_MAX - 2, 0, INT32_MAX, 2), nullptr);
  EXPECT_EQ(land.GetTerrainCache(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), nullptr);

  // Without an outside terrain there is never a cache.
  land.enableTerrainSynth = false;
  land.RebuildOutsideTerrain();
  EXPECT_EQ(land.GetTerrainCache(-4, -4, 10, 10), nullptr);
}

TEST_F(HeightsTest, HeightAboveOutsideTerrain) {
  RandomTerrain(64, 20.0f, 12);
  EXPECT_EQ(land.HeightAboveOutsideTerrain(-1, 3, 100), -3.4028235e38f); // no outside terrain
  land.enableTerrainSynth = true;
  land.RebuildOutsideTerrain();
  ASSERT_NE(land.outsideTerrain, nullptr);
  EXPECT_EQ(land.HeightAboveOutsideTerrain(3, 3, 100), -3.4028235e38f); // inside the grid
  EXPECT_EQ(land.HeightAboveOutsideTerrain(-1, 3, 100),
            100 - land.outsideTerrain->MaxHeightIn(-1, 3, 0, 4));
  EXPECT_EQ(land.HeightAboveOutsideTerrain(INT32_MIN, 3, 100),
            100 - land.outsideTerrain->MaxHeightIn(-4194304, 3, -4194304, 4));

  // A terrain grid twice as fine as the land grid: the land square's corners in vertices.
  ASSERT_TRUE(land.SetDimensions(32, 32, 64, 64, 32.0f));
  land.RebuildOutsideTerrain();
  ASSERT_NE(land.outsideTerrain, nullptr);
  EXPECT_EQ(land.HeightAboveOutsideTerrain(20, 3, 100), -3.4028235e38f); // inside the land grid
  EXPECT_EQ(land.HeightAboveOutsideTerrain(-1, 3, 100),
            100 - land.outsideTerrain->MaxHeightIn(-2, 6, 0, 8));
  EXPECT_EQ(land.HeightAboveOutsideTerrain(40, 3, 100),
            100 - land.outsideTerrain->MaxHeightIn(80, 6, 82, 8));
  // The terrain cache takes its rectangle in land squares too.
  TerrainCache *cache = land.GetTerrainCache(-2, -2, 5, 5);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->XBegin(), -16);
  EXPECT_EQ(cache->XEnd(), 16);
  EXPECT_EQ(land.GetTerrainCache(0, 0, 32, 32), nullptr);
}

TEST_F(HeightsTest, CoarserLevelsAgreeWithTheirTriangleScan) {
  const uint32_t seed = 93150;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  RandomTerrain(32, 10.0f, seed);
  const float g = land.terrainGrid;
  std::mt19937 rng(seed + 1);
  std::uniform_real_distribution<float> coordinate(-3.0f * g, 35.0f * g);
  for (int32_t level = 0; level <= 2; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const int32_t s = 1 << level;
    const TriangleTerrain oracle = Oracle(-4 / s - 1, 36 / s + 1, s);
    std::vector<std::pair<float, float>> points = SpecialPoints(32 / s, g * s);
    for (int32_t k = 0; k < 2000; ++k)
      points.push_back({coordinate(rng), coordinate(rng)});
    for (const auto &[x, z] : points) {
      const ScanHit hit = oracle.Scan(x, z);
      ASSERT_TRUE(hit.found) << x << ", " << z;
      EXPECT_NEAR(land.SurfaceHeightAtLevel(x, z, level), hit.height, 1e-4) << x << ", " << z;
    }
  }
  EXPECT_EQ(land.SurfaceHeightAtLevel(17.5f, 3, 0), land.SurfaceHeight(17.5f, 3));

  // Vertex (3, 5) of level 0: its own height, then its place on the level 1 and 2 grids.
  const TriangleTerrain level1 = Oracle(-1, 17, 2), level2 = Oracle(-1, 9, 4);
  float out[3];
  land.VertexLodHeights(out, 3, 5, 0);
  EXPECT_EQ(out[0], land.heights(3, 5));
  EXPECT_NEAR(out[1], level1.Scan(3 * g, 5 * g).height, 1e-4);
  EXPECT_NEAR(out[2], level2.Scan(3 * g, 5 * g).height, 1e-4);
  EXPECT_NEAR(out[1], land.SurfaceHeightAtLevel(3 * g, 5 * g, 1), 1e-4);
  EXPECT_NEAR(out[2], land.SurfaceHeightAtLevel(3 * g, 5 * g, 2), 1e-4);
  // Level 1 vertex (2, 6): its own height at levels 0 and 1.
  land.VertexLodHeights(out, 2, 6, 1);
  EXPECT_EQ(out[0], land.heights(2, 6));
  EXPECT_EQ(out[1], land.heights(2, 6));
  EXPECT_NEAR(out[2], level2.Scan(2 * g, 6 * g).height, 1e-4);
  // Level 2 vertex (4, 8): the same at every level.
  land.VertexLodHeights(out, 4, 8, 2);
  EXPECT_EQ(out[0], land.heights(4, 8));
  EXPECT_EQ(out[1], land.heights(4, 8));
  EXPECT_EQ(out[2], land.heights(4, 8));
  // Beyond the grid and at far indices the answers stay defined.
  land.VertexLodHeights(out, INT32_MAX, INT32_MIN, 0);
  EXPECT_EQ(out[0], land.heights(31, 0));
  EXPECT_EQ(out[2], land.heights(31, 0));
}

TEST_F(HeightsTest, VertexHelpers) {
  MakeTerrain(8, 10.0f, [](int32_t i, int32_t j) { return float(100 * j + i); });
  // Row first.
  EXPECT_EQ(land.ClippedVertexHeight(2, 5), 205.0f);
  EXPECT_EQ(land.ClippedVertexHeight(-1, 9), 7.0f);

  const Vector3 normal = land.VertexNormal(3, 3);
  const Vector3 expected = Vector3(2, -10, 200).Normalized();
  EXPECT_NEAR(normal.x, expected.x, 1e-6);
  EXPECT_NEAR(normal.y, expected.y, 1e-6);
  EXPECT_NEAR(normal.z, expected.z, 1e-6);

  // The base grid is the terrain grid.
  for (float x : {3.0f, 10.0f, 17.5f, 29.0f, -4.0f, 84.0f})
    for (float z : {0.0f, 6.5f, 30.0f, 71.25f})
      EXPECT_NEAR(land.SurfaceHeightOnBaseGrid(x, z), land.SurfaceHeight(x, z), 1e-4)
          << x << ", " << z;

  // SetVertexHeight raises maxHeight, never lowers it, and ignores vertices off the grid.
  EXPECT_EQ(land.maxHeight, 0.0f);
  land.SetVertexHeight(2, 3, 950.0f);
  EXPECT_EQ(land.heights(2, 3), 950.0f);
  EXPECT_EQ(land.maxHeight, 950.0f);
  land.SetVertexHeight(4, 4, -3.0f);
  EXPECT_EQ(land.heights(4, 4), -3.0f);
  EXPECT_EQ(land.maxHeight, 950.0f);
  land.SetVertexHeight(8, 0, 5000.0f);
  land.SetVertexHeight(-1, 0, 5000.0f);
  EXPECT_EQ(land.maxHeight, 950.0f);
}

TEST_F(HeightsTest, SurfaceBump) {
  MakeTerrain(8, 10.0f, [](int32_t, int32_t) { return 0.0f; });
  const auto lattice = [](int32_t u, int32_t v) {
    return RandomGenerator::RandomValueSeed(RandomGenerator::Interleave(u & 255, v & 255));
  };
  EXPECT_EQ(land.SurfaceBump(3.25f, 6.5f, 0.0f), 0.0f);
  struct Case {
    float x, z;
    int32_t u, v;
  };
  const Case cases[] = {{3, 6, 3, 6}, {4, 7, 4, 7}, {0, 0, 0, 0}, {-5, 2, -5, 2}, {63, 64, 63, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    EXPECT_FLOAT_EQ(land.SurfaceBump(c.x, c.z, 0.4f), (lattice(c.u, c.v) - 0.5f) * 0.4f);
  }
  // Between lattice points: bilinear, first along x.
  const float row0 = lattice(3, 6) * 0.75f + lattice(4, 6) * 0.25f;
  const float row1 = lattice(3, 7) * 0.75f + lattice(4, 7) * 0.25f;
  EXPECT_FLOAT_EQ(land.SurfaceBump(3.25f, 6.5f, 2.0f), (row0 * 0.5f + row1 * 0.5f - 0.5f) * 2);
  // The lattice repeats every 64 m.
  for (float x : {3.25f, 10.5f, -7.75f})
    for (float z : {6.5f, 0.125f, -30.0f}) {
      EXPECT_EQ(land.SurfaceBump(x + 64, z, 1.0f), land.SurfaceBump(x, z, 1.0f));
      EXPECT_EQ(land.SurfaceBump(x, z - 64, 1.0f), land.SurfaceBump(x, z, 1.0f));
    }
  // No layer textures yet: no bump on the ground.
  float dX, dZ, bump = 7;
  Texture *texture = nullptr;
  EXPECT_EQ(land.SurfaceHeightWithBump(12, 13, dX, dZ, texture, 1.0f, bump), 0.0f);
  EXPECT_EQ(bump, 0.0f);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(HeightsTest, VertexBytes) {
  MakeTerrain(4, 8.0f, [](int32_t, int32_t) { return 0.0f; });
  // Before the byte grid exists every byte counts as 0.
  EXPECT_EQ(land.VertexBytesAt(15, 15), 0.0f);
  land.vertexBytes.Dim(4, 4);
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 4; ++i)
      land.vertexBytes(i, j) = uint8_t(10 * i + 40 * j + 5);
  const auto v = [&](int32_t i, int32_t j) { return float(land.vertexBytes(i, j)) * 0.01f; };
  struct Case {
    const char *what;
    float x, z, value;
  };
  const Case cases[] = {
      {"vertex", 16, 8, v(2, 1)},
      {"first triangle", 10, 12,
       v(1, 1) + 0.5f * (v(1, 2) - v(1, 1)) + 0.25f * (v(2, 1) - v(1, 1))},
      {"second triangle", 14, 14,
       v(1, 2) + v(2, 1) - v(2, 2) + 0.75f * (v(2, 2) - v(1, 2)) + 0.75f * (v(2, 2) - v(2, 1))},
      // Square (3, 1): its corners at column 4 lie beyond the grid and count as 0.
      {"beyond the edge", 26, 10, v(3, 1) + 0.25f * (v(3, 2) - v(3, 1)) + 0.25f * (0 - v(3, 1))},
      {"far outside", -100, -100, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(land.VertexBytesAt(c.x, c.z), c.value);
  }
}

TEST_F(HeightsTest, SeaRule) {
  MakeTerrain(8, 10.0f, [](int32_t i, int32_t) { return i < 4 ? 1.0f : 1.8f; });
  Ref<Texture> sea = new Texture;
  land.seaTexture = sea;
  Texture *ground = reinterpret_cast<Texture *>(uintptr_t(8));
  struct Case {
    const char *what;
    float x, seaLevel;
    float height;
    bool sea;
  };
  // The server's engine does not animate water: the sea stands at seaLevel everywhere.
  EngineDummy engine;
  land.engine = &engine;
  const Case cases[] = {
      {"ground 1.80 never looks at the sea", 50, 5.0f, 1.8f, false},
      {"ground 1.0 under a sea of 1.2", 10, 1.2f, 1.2f, true},
      {"ground 1.0 above a sea of 0.5", 10, 0.5f, 1.0f, false},
      {"ground at the sea level", 10, 1.0f, 1.0f, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    land.seaLevel = c.seaLevel;
    EXPECT_EQ(land.SeaSurfaceHeight(c.x, 20), c.seaLevel);
    EXPECT_EQ(land.MaxSeaSurfaceHeight(), c.seaLevel);
    float dX = 9, dZ = 9;
    Texture *texture = ground;
    EXPECT_FLOAT_EQ(land.SurfaceHeightAboveWater(c.x, 20, &dX, &dZ, &texture), c.height);
    EXPECT_FLOAT_EQ(land.SurfaceHeightAboveWater(c.x, 20), c.height);
    EXPECT_FLOAT_EQ(land.SurfaceHeightOrSeaLevel(c.x, 20), c.height);
    if (c.sea) {
      EXPECT_EQ(dX, 0.0f);
      EXPECT_EQ(dZ, 0.0f);
      EXPECT_EQ(texture, sea.GetRef());
    } else {
      EXPECT_EQ(dX, 0.0f); // flat ground either way
      EXPECT_EQ(texture, nullptr);
    }
    EXPECT_FLOAT_EQ(land.HeightAboveSurface({c.x, 10, 20}), 10 - c.height);
    EXPECT_FLOAT_EQ(land.PointAboveSurface(c.x, 2, 20).y, c.height + 2);
    EXPECT_FLOAT_EQ(land.HeightAboveGround({c.x, 10, 20}), 10 - land.SurfaceHeight(c.x, 20));
  }
  land.engine = nullptr;
}

} // namespace

namespace {

// A landscape whose vertices have textures of their own: vertex (i, j) of the 4 x 4 grid (and
// any vertex outside it) names texture (i & 7) + 8 (j & 7).
class TexturedLandscape : public Landscape {
public:
  TexturedLandscape() {
    for (Ref<Texture> &texture : textures)
      texture = new Texture;
  }
  Texture *LayerTextureAt(int32_t i, int32_t j) const override {
    return textures[(i & 7) + 8 * (j & 7)];
  }
  Texture *At(int32_t i, int32_t j) const { return textures[(i & 7) + 8 * (j & 7)]; }

  Ref<Texture> textures[64];
};

TEST(SurfaceTextureTest, TheTextureOfTheSquareTheHeightIsTakenIn) {
  TexturedLandscape land;
  ASSERT_TRUE(land.SetDimensions(4, 4, 4, 4, 8.0f));
  struct Case {
    const char *what;
    float x, z;
    int32_t i, j;
  };
  const Case cases[] = {
      {"even vertex", 16, 16, 2, 2},
      {"odd vertex: the square below", 8, 24, 0, 2},
      {"inside", 13, 3, 1, 0},
      {"odd x, even z", 24, 0, 2, 0},
      {"beyond the edge", -3, 40, -1, 4}, // z 5 is odd
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Texture *texture = nullptr;
    land.SurfaceHeightWithSlope(c.x, c.z, nullptr, nullptr, &texture);
    EXPECT_EQ(texture, land.At(c.i, c.j));
    float dX, dZ, bump;
    texture = nullptr;
    land.SurfaceHeightWithBump(c.x, c.z, dX, dZ, texture, 1.0f, bump);
    EXPECT_EQ(texture, land.At(c.i, c.j));
  }

  // The bump of a textured ground: the lattice noise times the texture's roughness.
  SurfaceInfo *surface = land.At(1, 0)->GetSurface();
  ASSERT_NE(surface, nullptr);
  const float rough = surface->GetRough();
  surface->SetRough(0.5f);
  float dX, dZ, bump = 0;
  Texture *texture = nullptr;
  const float height = land.SurfaceHeightWithBump(13.25f, 3.5f, dX, dZ, texture, 0.8f, bump);
  EXPECT_EQ(height, land.SurfaceHeight(13.25f, 3.5f)); // without the bump
  EXPECT_FLOAT_EQ(bump, land.SurfaceBump(13.25f, 3.5f, 0.8f) * 0.5f);
  EXPECT_NE(bump, 0.0f);
  surface->SetRough(rough);
}

// An engine that draws animated water, and a weather with waves 2 m high.
class WaterEngine : public EngineDummy {
public:
  bool AnimatesWater() override { return true; }
};

class WavyLandscape : public Landscape {
public:
  float WaveHeight() const override { return 2.0f; }
};

TEST(SurfaceSeaTest, AnimatedWater) {
  testkit::FakeClock clock(int64_t(161234) * 1000);
  WaterEngine engine;
  WavyLandscape land;
  ASSERT_TRUE(land.SetDimensions(16, 16, 16, 16, 8.0f));
  // Low ground west of column 8, high ground east of it.
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i)
      land.heights(i, j) = i < 8 ? -1.0f : 3.0f;
  land.engine = &engine;
  land.seaLevel = 0.5f;
  Ref<Texture> sea = new Texture;
  land.seaTexture = sea;
  EXPECT_EQ(land.MaxSeaSurfaceHeight(), 2.5f);
  int32_t differs = 0;
  for (float x : {4.0f, 11.0f, 20.5f, 33.0f, 47.0f})
    for (float z : {0.0f, 9.5f, 50.0f, 77.0f, 100.0f}) {
      SCOPED_TRACE(testing::Message() << x << ", " << z);
      const float wave = land.SeaSurfaceHeight(x, z);
      // The highest sea surface of the moment, not the local wave.
      EXPECT_EQ(land.SurfaceHeightOrSeaLevel(x, z), 2.5f);
      differs += wave != 2.5f;
      // The sea surface under the point where it is above the ground.
      float dX = 7, dZ = 7;
      Texture *texture = nullptr;
      const float surface = land.SurfaceHeightAboveWater(x, z, &dX, &dZ, &texture);
      if (wave > -1.0f) {
        EXPECT_EQ(surface, wave);
        EXPECT_EQ(texture, sea.GetRef());
      } else {
        EXPECT_EQ(surface, -1.0f);
      }
      EXPECT_EQ(dX, 0.0f);
      EXPECT_EQ(dZ, 0.0f);
    }
  EXPECT_GT(differs, 0);
  // High ground stays itself.
  EXPECT_EQ(land.SurfaceHeightOrSeaLevel(100, 40), 3.0f);
  EXPECT_EQ(land.SurfaceHeightAboveWater(100, 40), 3.0f);
  land.engine = nullptr;
}

} // namespace
