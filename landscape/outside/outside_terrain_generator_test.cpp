#include "landscape/outside/outside_terrain_generator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 256 x 256 grid of hills: heights between about 0 and 100 m.
std::vector<float> Hills(int32_t side) {
  std::vector<float> grid(size_t(side) * side);
  for (int32_t j = 0; j < side; j++)
    for (int32_t i = 0; i < side; i++)
      grid[size_t(j) * side + i] = 50.0f + 30.0f * std::sin(float(i) / 20.0f) +
                                   20.0f * std::cos(float(j) / 15.0f) + 0.1f * float(i);
  return grid;
}

TEST(OutsideTerrainGenerator, LatticeKnownAnswers) {
  struct Case {
    int32_t x, z, octave;
    float value;
  } const cases[] = {{0, 0, 0, -0.281791f},
                     {1, 0, 0, -0.284279f},
                     {0, 1, 0, 0.486819f},
                     // v = 1376312589 at the origin, whatever the octave.
                     {0, 0, 3, 1.0f - 1376312589.0f / 1073741824.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " octave " << c.octave);
    EXPECT_NEAR(OutsideTerrainGenerator::LatticeValue(c.x, c.z, c.octave), c.value, 1e-6);
  }
  EXPECT_NE(OutsideTerrainGenerator::LatticeValue(5, 9, 0),
            OutsideTerrainGenerator::LatticeValue(5, 9, 1));
  // Wide coordinates wrap instead of overflowing.
  const float far = OutsideTerrainGenerator::LatticeValue(INT32_MAX, INT32_MIN, 4);
  EXPECT_GT(far, -1.0f);
  EXPECT_LE(far, 1.0f);
}

TEST(OutsideTerrainGenerator, SectorsOfDirections) {
  std::vector<float> grid(256 * 256, 0.0f);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 256, 256, 10.0f));
  struct Case {
    int32_t i, j, sector;
  } const cases[] = {{200, 128, 0},   {128, 200, 128}, {50, 128, 256},
                     {128, 50, 384},  {1128, 127, 0},  {228, 228, 64},
                     {128, 128, 128}, {28, 28, 320},   {100128, 127, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
    EXPECT_EQ(generator.SectorOf(c.i, c.j), c.sector);
  }
}

TEST(OutsideTerrainGenerator, BeforeInitNothingIsGenerated) {
  OutsideTerrainGenerator generator;
  EXPECT_EQ(generator.GeneratedHeight(-300, 40), 0.0f);
  std::vector<float> out(128 * 128, 7.0f);
  EXPECT_FALSE(generator.FillBlock(out.data(), -128, 0, 1));
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_FALSE(generator.Init(nullptr, 0, 0, 64, 64, 10.0f));
  const float one = 1.0f;
  EXPECT_FALSE(generator.Init(&one, 0, 0, 0, 1, 10.0f));
  EXPECT_FALSE(generator.IsInitialized());
}

TEST(OutsideTerrainGenerator, FlatGridStaysFlat) {
  std::vector<float> grid(128 * 128, 10.0f);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 128, 128, 50.0f));
  for (int32_t k = 0; k < OutsideTerrainGenerator::Sectors; k++) {
    ASSERT_EQ(generator.SectorMin(k), 10.0f);
    ASSERT_EQ(generator.SectorMax(k), 10.0f);
  }
  for (auto [i, j] : {std::pair{-1, -1}, {-500, 77}, {900, 900}, {130, -3}})
    EXPECT_EQ(generator.GeneratedHeight(i, j), 10.0f);
  float low = 0, high = 0;
  generator.HeightRange(-600, -600, -400, -300, low, high);
  EXPECT_EQ(low, 10.0f);
  EXPECT_EQ(high, 10.0f);
}

TEST(OutsideTerrainGenerator, BlockCornerIsItsMidPlusRangeTimesNoise) {
  const std::vector<float> grid = Hills(256);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 256, 256, 10.0f));
  for (auto [i, j] : {std::pair{-128, -128}, {384, 0}, {-256, 512}, {0, -384}}) {
    SCOPED_TRACE(testing::Message() << i << "," << j);
    const int32_t k = generator.SectorOf(i, j);
    const float mid = (generator.SectorMax(k) + generator.SectorMin(k)) * 0.5f;
    const float range = generator.SectorMax(k) - generator.SectorMin(k);
    EXPECT_GT(range, 1.0f);
    float noise = 0, amplitude = 0.5f;
    for (int32_t o = 0; o < 5; o++, amplitude *= 0.5f)
      noise += amplitude * OutsideTerrainGenerator::LatticeValue(i, j, o);
    EXPECT_FLOAT_EQ(generator.GeneratedHeight(i, j), mid + range * noise);
  }
}

TEST(OutsideTerrainGenerator, HeightRangeHoldsEveryGeneratedHeight) {
  const std::vector<float> grid = Hills(256);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 256, 256, 10.0f));
  const uint32_t seed = 77;
  std::mt19937 rng(seed);
  int checked = 0;
  for (int n = 0; n < 1000; n++) {
    // Any rectangle beyond the grid's edges, from a few vertices to a few blocks wide.
    const int32_t i0 = int32_t(rng() % 2400) - 1200, j0 = int32_t(rng() % 2400) - 1200;
    const int32_t i1 = i0 + 1 + int32_t(rng() % 300), j1 = j0 + 1 + int32_t(rng() % 300);
    if (i1 > 0 && i0 < 256 && j1 > 0 && j0 < 256)
      continue;
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " rect " << i0 << "," << j0 << " " << i1 << "," << j1);
    float low = 0, high = 0;
    generator.HeightRange(i0, j0, i1, j1, low, high);
    for (int s = 0; s < 40; s++) {
      const int32_t i = i0 + int32_t(rng() % uint32_t(i1 - i0 + 1));
      const int32_t j = j0 + int32_t(rng() % uint32_t(j1 - j0 + 1));
      const float h = generator.GeneratedHeight(i, j);
      ASSERT_GE(h, low) << i << "," << j;
      ASSERT_LE(h, high) << i << "," << j;
      checked++;
    }
    // The corners too.
    for (auto [i, j] : {std::pair{i0, j0}, {i1, j0}, {i0, j1}, {i1, j1}}) {
      const float h = generator.GeneratedHeight(i, j);
      ASSERT_GE(h, low) << i << "," << j;
      ASSERT_LE(h, high) << i << "," << j;
    }
  }
  EXPECT_GT(checked, 20000);
}

TEST(OutsideTerrainGenerator, HeightRangeAcrossSectorZeroScansOnlyItsNeighbours) {
  // 1000 m high only toward -x.
  std::vector<float> grid(256 * 256, 0.0f);
  for (int32_t j = 0; j < 256; j++)
    for (int32_t i = 0; i < 40; i++)
      grid[size_t(j) * 256 + i] = 1000.0f;
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 256, 256, 10.0f));
  float low = 0, high = 0;
  generator.HeightRange(1000, 100, 1100, 156, low, high);
  ASSERT_GE(generator.SectorOf(1000, 100), 500);
  ASSERT_LE(generator.SectorOf(1000, 156), 10);
  EXPECT_LT(high, 1000.0f);
  generator.HeightRange(-1100, 100, -1000, 156, low, high);
  EXPECT_GE(high, 1000.0f);

  // A border wholly below 0 gives a negative high bound.
  std::vector<float> deep(256 * 256, -40.0f);
  deep[5] = -30.0f;
  OutsideTerrainGenerator below;
  ASSERT_TRUE(below.Init(deep.data(), 0, 0, 256, 256, 10.0f));
  below.HeightRange(-600, -600, -300, -300, low, high);
  EXPECT_LT(high, 0.0f);
}

TEST(OutsideTerrainGenerator, FillBlockMatchesGeneratedHeight) {
  const std::vector<float> grid = Hills(256);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 256, 256, 10.0f));
  std::vector<float> out(128 * 128);
  for (auto [bx, bz] : {std::pair{-128, -128}, {256, 0}, {-384, 512}, {0, 0}}) {
    for (int32_t step : {1, 2, 4, 8, 16}) {
      SCOPED_TRACE(testing::Message() << "block " << bx << "," << bz << " step " << step);
      ASSERT_TRUE(generator.FillBlock(out.data(), bx, bz, step));
      const int32_t n = 128 / step;
      float maxRange = 0;
      for (int32_t c = 0; c < 4; c++) {
        const int32_t k = generator.SectorOf(bx + (c & 1) * 128, bz + (c >> 1) * 128);
        maxRange = std::max(maxRange, generator.SectorMax(k) - generator.SectorMin(k));
      }
      for (int32_t b = 0; b < n; b++)
        for (int32_t a = 0; a < n; a++) {
          const float expected = generator.GeneratedHeight(bx + a * step, bz + b * step);
          const float got = out[size_t(b) * n + a];
          if (step <= 4) {
            ASSERT_LE(std::fabs(got - expected), 1e-4f * std::max(1.0f, std::fabs(expected)))
                << a << "," << b;
          } else if (step == 16) {
            ASSERT_LE(std::fabs(got - expected), 0.21875f * maxRange + 1e-3f) << a << "," << b;
          }
        }
    }
  }
  // A sample rectangle: rows 3..9, columns 4..12 of the step-2 block, packed.
  const OutsideTerrainGenerator::SampleRect rect{3, 9, 4, 12};
  std::vector<float> part(6 * 8, -1.0f);
  ASSERT_TRUE(generator.FillBlock(part.data(), -128, 256, 2, &rect));
  for (int32_t b = 0; b < 6; b++)
    for (int32_t a = 0; a < 8; a++)
      EXPECT_NEAR(part[size_t(b) * 8 + a],
                  generator.GeneratedHeight(-128 + (4 + a) * 2, 256 + (3 + b) * 2), 1e-3);
}

TEST(OutsideTerrainGenerator, FillBlockRefusesBadArguments) {
  const std::vector<float> grid = Hills(128);
  OutsideTerrainGenerator generator;
  ASSERT_TRUE(generator.Init(grid.data(), 0, 0, 128, 128, 10.0f));
  std::vector<float> out(128 * 128, 5.0f);
  const OutsideTerrainGenerator::SampleRect oddColumns{0, 4, 2, 10};
  const OutsideTerrainGenerator::SampleRect beyond{0, 40, 0, 8};
  struct Case {
    const char *name;
    float *out;
    int32_t bx, step;
    const OutsideTerrainGenerator::SampleRect *rect;
  } const cases[] = {{"null output", nullptr, 0, 1, nullptr},
                     {"step 3", out.data(), 0, 3, nullptr},
                     {"step 0", out.data(), 0, 0, nullptr},
                     {"block not on 128", out.data(), 64, 1, nullptr},
                     {"columns not on 4", out.data(), 0, 4, &oddColumns},
                     {"rows beyond the block", out.data(), 0, 4, &beyond}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(generator.FillBlock(c.out, c.bx, -128, c.step, c.rect));
    EXPECT_EQ(out[0], 5.0f);
  }
}

} // namespace
