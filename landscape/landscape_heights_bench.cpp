// The ground height query against two references on the same random terrain and points: a
// plain lookup (std::floor, a flat std::vector<float>, the same triangle rule) at 1024 x 1024,
// and the tests' brute-force triangle scan at 64 x 64. One query per iteration, cycling through
// 1,000,000 random points inside the terrain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "landscape/internal/heights_test_support.h"
#include "landscape/landscape.h"

namespace {

constexpr float Grid = 50.0f;
constexpr int32_t PointCount = 1000000;

struct Terrain {
  int32_t n = 0;
  std::unique_ptr<Landscape> land;
  std::vector<float> flat; // the same heights, row by row
  std::vector<float> xs, zs;
};

const Terrain &TerrainOf(int32_t n) {
  static std::map<int32_t, std::unique_ptr<Terrain>> terrains;
  std::unique_ptr<Terrain> &slot = terrains[n];
  if (slot)
    return *slot;
  slot = std::make_unique<Terrain>();
  Terrain &t = *slot;
  t.n = n;
  t.land = std::make_unique<Landscape>();
  t.land->SetDimensions(n, n, n, n, Grid);
  std::mt19937 rng(1024 + n);
  std::uniform_real_distribution<float> height(-20.0f, 300.0f);
  t.flat.resize(size_t(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      t.flat[size_t(j) * n + i] = t.land->heights(i, j) = height(rng);
  // Inside the terrain: every square's four vertices are grid vertices.
  std::uniform_real_distribution<float> coordinate(0.0f, (n - 1) * Grid * 0.99999f);
  t.xs.resize(PointCount);
  t.zs.resize(PointCount);
  for (int32_t k = 0; k < PointCount; ++k) {
    t.xs[k] = coordinate(rng);
    t.zs[k] = coordinate(rng);
  }
  return t;
}

float PlainGridHeight(const std::vector<float> &h, int32_t n, float invGrid, float x, float z) {
  const float gx = x * invGrid, gz = z * invGrid;
  const float fi = std::floor(gx), fj = std::floor(gz);
  const int32_t i = int32_t(fi), j = int32_t(fj);
  const float fx = gx - fi, fz = gz - fj;
  const float *r0 = h.data() + size_t(j) * n, *r1 = r0 + n;
  const float h00 = r0[i], h10 = r0[i + 1], h01 = r1[i], h11 = r1[i + 1];
  if (fx + fz <= 1.0f)
    return h00 + fx * (h10 - h00) + fz * (h01 - h00);
  return h10 + h01 - h11 + fx * (h11 - h01) + fz * (h11 - h10);
}

void BM_Landscape_SurfaceHeight(benchmark::State &state) {
  const Terrain &t = TerrainOf(int32_t(state.range(0)));
  const Landscape &land = *t.land;
  int32_t k = 0;
  float sum = 0;
  for (auto _ : state) {
    sum += land.SurfaceHeight(t.xs[k], t.zs[k]);
    if (++k == PointCount)
      k = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Landscape_SurfaceHeight)->Arg(1024)->Arg(64);

void BM_PlainGridHeight(benchmark::State &state) {
  const Terrain &t = TerrainOf(int32_t(state.range(0)));
  const float invGrid = 1.0f / Grid;
  int32_t k = 0;
  float sum = 0;
  for (auto _ : state) {
    sum += PlainGridHeight(t.flat, t.n, invGrid, t.xs[k], t.zs[k]);
    if (++k == PointCount)
      k = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainGridHeight)->Arg(1024)->Arg(64);

void BM_TriangleScanHeight(benchmark::State &state) {
  const Terrain &t = TerrainOf(int32_t(state.range(0)));
  const std::vector<float> &h = t.flat;
  const int32_t n = t.n;
  const heightstest::TriangleTerrain scan(
      0, n - 1, Grid, [&](int32_t i, int32_t j) { return double(h[size_t(j) * n + i]); });
  int32_t k = 0;
  double sum = 0;
  for (auto _ : state) {
    sum += scan.Scan(t.xs[k], t.zs[k]).height;
    if (++k == PointCount)
      k = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriangleScanHeight)->Arg(64);

} // namespace
