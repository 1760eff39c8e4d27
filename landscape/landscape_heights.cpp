// Terrain vertex heights inside and beyond the grid, the terrain cache of outside heights, and
// the small vertex-level helpers the other topic files share.
#include <algorithm>
#include <cfloat>

#include "engine/surface.h"
#include "engine/texture.h"
#include "landscape/internal/ground_triangles.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"
#include "landscape/outside/outside_terrain.h"
#include "landscape/terrain_cache.h"

namespace {

using terrain_square::CoordinateLimit;

constexpr int32_t IndexLimit = static_cast<int32_t>(CoordinateLimit);

// A vertex or block index pulled into +-4194304, so that sums with small steps stay defined.
int32_t ClampIndex(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -IndexLimit, IndexLimit));
}

// Blocks of one terrain cache, at most (a 4096 x 4096-vertex rectangle): the scene asks for the
// squares around the camera; a larger rectangle gets no cache and its rays read the generator.
constexpr int64_t MaxCacheBlocks = 256 * 256;

} // namespace

float Landscape::VertexHeight(int32_t i, int32_t j, const TerrainCache *cache) const {
  if (!outsideTerrain) {
    // The edge vertex repeats outward for ever.
    const int32_t x = std::clamp(i, 0, terrainRangeMask);
    const int32_t z = std::clamp(j, 0, terrainRangeMask);
    return heights(x, z);
  }
  float height;
  if (cache && cache->Lookup(i, j, height))
    return height;
  return outsideTerrain->VertexHeight(i, j);
}

ground::Corners ground::SquareCornersOutside(const Landscape &land, int32_t i, int32_t j,
                                             int32_t s) {
  return {Vertex(land, i, j), Vertex(land, i + s, j), Vertex(land, i, j + s),
          Vertex(land, i + s, j + s)};
}

float Landscape::ClippedVertexHeight(int32_t j, int32_t i) const {
  return ground::Vertex(*this, i, j);
}

TerrainCache *Landscape::GetTerrainCache(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  if (!outsideTerrain)
    return nullptr;
  const int32_t s = std::max(terrainRangeLog - landRangeLog, 0);
  // Land squares to vertices; in 64 bits, then clamped where every vertex is an outside one.
  const int64_t vx0 = int64_t(x0) << s, vz0 = int64_t(z0) << s;
  const int64_t vx1 = int64_t(x1) << s, vz1 = int64_t(z1) << s;
  if (vx0 >= 0 && vz0 >= 0 && vx1 <= terrainRange && vz1 <= terrainRange) {
    terrainCache = nullptr;
    return nullptr;
  }
  const int32_t xBegin = ClampIndex(vx0) & ~15, zBegin = ClampIndex(vz0) & ~15;
  const int32_t xEnd = (ClampIndex(vx1) + 15) & ~15, zEnd = (ClampIndex(vz1) + 15) & ~15;
  if (terrainCache && terrainCache->Covers(xBegin, zBegin, xEnd, zEnd))
    return terrainCache;
  const int64_t blocksX = std::max(xEnd - xBegin, 0) / 16,
                blocksZ = std::max(zEnd - zBegin, 0) / 16;
  if (blocksX * blocksZ > MaxCacheBlocks) {
    terrainCache = nullptr;
    return nullptr;
  }
  Ref<TerrainCache> cache = new TerrainCache(xBegin, zBegin, xBegin + int32_t(blocksX) * 16,
                                             zBegin + int32_t(blocksZ) * 16);
  const TerrainCache *old = terrainCache;
  for (int32_t bz = 0; bz < blocksZ; ++bz)
    for (int32_t bx = 0; bx < blocksX; ++bx) {
      const int32_t vx = xBegin + bx * 16, vz = zBegin + bz * 16;
      // The old cache's block of the same vertices, shared.
      if (old && vx >= old->XBegin() && vx < old->XEnd() && vz >= old->ZBegin() &&
          vz < old->ZEnd()) {
        TerrainCacheItem *item = old->Block((vx - old->XBegin()) >> 4, (vz - old->ZBegin()) >> 4);
        if (item) {
          cache->SetBlock(bx, bz, item);
          continue;
        }
      }
      const bool beginInside = ((vx | vz) & ~landRangeMask) == 0;
      const bool endInside = (((vx + 16) | (vz + 16)) & ~landRangeMask) == 0;
      if (beginInside && endInside)
        continue;
      Ref<TerrainCacheItem> item = new TerrainCacheItem;
      if (outsideTerrain->FillHeights(item->heights, vx, vz, 16, 16, 1))
        cache->SetBlock(bx, bz, item);
    }
  terrainCache = cache;
  return terrainCache;
}

float Landscape::HeightAboveOutsideTerrain(int32_t i, int32_t j, float y) const {
  if (!outsideTerrain || ((i | j) & ~landRangeMask) == 0)
    return -FLT_MAX;
  // The generator's bounds are asked in vertices: the land square's corners scaled to them.
  const int32_t s = std::max(terrainRangeLog - landRangeLog, 0);
  const int32_t i0 = ClampIndex(int64_t(i) << s), j0 = ClampIndex(int64_t(j) << s);
  const int32_t i1 = ClampIndex((int64_t(i) + 1) << s), j1 = ClampIndex((int64_t(j) + 1) << s);
  return y - outsideTerrain->MaxHeightIn(i0, j0, i1, j1);
}

Vector3 Landscape::VertexNormal(int32_t i, int32_t j) const {
  const int32_t x = ClampIndex(i), z = ClampIndex(j);
  const Vector3 normal(ground::Vertex(*this, x + 1, z) - ground::Vertex(*this, x - 1, z),
                       -terrainGrid,
                       ground::Vertex(*this, x, z + 1) - ground::Vertex(*this, x, z - 1));
  return normal.Normalized();
}

float Landscape::SurfaceHeightWithBump(float x, float z, float &dX, float &dZ, Texture *&texture,
                                       float amplitude, float &bump) const {
  bump = 0;
  int32_t i, j;
  float fx, fz;
  terrain_square::GridSquare(x, invTerrainGrid, i, fx);
  terrain_square::GridSquare(z, invTerrainGrid, j, fz);
  const ground::Corners c = ground::SquareCorners(*this, i, j, 1);
  const float height = ground::TriangleHeightFromFar(c, fx, fz);
  ground::TriangleSlope(c, fx, fz, invTerrainGrid, dX, dZ);
  texture = LayerTextureAt(i, j);
  if (texture) {
    const SurfaceInfo *surface = texture->GetSurface();
    bump = SurfaceBump(x, z, amplitude) * (surface ? surface->GetRough() : 0.0f);
  }
  return height;
}

float Landscape::SurfaceBump(float x, float z, float amplitude) const {
  int32_t xi, zi;
  float fx, fz;
  terrain_square::SplitGridCoordinate(terrain_square::SafeGridCoordinate(x), xi, fx);
  terrain_square::SplitGridCoordinate(terrain_square::SafeGridCoordinate(z), zi, fz);
  const auto lattice = [](int32_t u, int32_t v) {
    return RandomGenerator::RandomValueSeed(RandomGenerator::Interleave(u & 255, v & 255));
  };
  const float v00 = lattice(xi, zi), v10 = lattice(xi + 1, zi);
  const float v01 = lattice(xi, zi + 1), v11 = lattice(xi + 1, zi + 1);
  const float row0 = v00 * (1.0f - fx) + v10 * fx;
  const float row1 = v01 * (1.0f - fx) + v11 * fx;
  const float value = row0 * (1.0f - fz) + row1 * fz;
  return (value - 0.5f) * amplitude;
}

float Landscape::SurfaceHeightOnBaseGrid(float x, float z) const {
  const int32_t k = std::clamp(terrainRangeLog - baseTerrainRangeLog, 0, 16);
  const float scale = float(65536 >> k) / 65536.0f * invTerrainGrid;
  int32_t i, j;
  float fx, fz;
  // The coarse coordinate is clamped in fine grid units, as every other query's.
  const double limit = terrain_square::CoordinateLimit / double(1 << k);
  const auto coarse = [&](float c) {
    return std::clamp(terrain_square::SafeGridCoordinate(double(c) * double(scale)), -limit, limit);
  };
  terrain_square::SplitGridCoordinate(coarse(x), i, fx);
  terrain_square::SplitGridCoordinate(coarse(z), j, fz);
  const ground::Corners c = ground::SquareCorners(*this, i << k, j << k, 1 << k);
  return ground::TriangleHeightFromFar(c, fx, fz);
}

float Landscape::VertexBytesAt(float x, float z) const {
  int32_t i, j;
  float fx, fz;
  terrain_square::GridSquare(x, invTerrainGrid, i, fx);
  terrain_square::GridSquare(z, invTerrainGrid, j, fz);
  // The byte grid is sized with the terrain grid once a world's bytes exist; until then (and
  // for corners beyond the grid) every byte counts as 0.
  const bool sized =
      vertexBytes.GetXRange() == terrainRange && vertexBytes.GetYRange() == terrainRange;
  const auto byteAt = [&](int32_t u, int32_t v) {
    if (!sized || ((u | v) & ~terrainRangeMask) != 0)
      return 0.0f;
    return float(vertexBytes(u, v)) * 0.01f;
  };
  const float v00 = byteAt(i, j), v10 = byteAt(i + 1, j);
  const float v01 = byteAt(i, j + 1), v11 = byteAt(i + 1, j + 1);
  if (fx + fz <= 1.0f)
    return v00 + fz * (v01 - v00) + fx * (v10 - v00);
  return v01 + v10 - v11 + fx * (v11 - v01) + fz * (v11 - v10);
}

void Landscape::SetVertexHeight(int32_t i, int32_t j, float height) {
  // Callers pass grid vertices; anything else would write beyond the array.
  if (((i | j) & ~terrainRangeMask) != 0 || i >= heights.GetXRange() || j >= heights.GetYRange())
    return;
  heights(i, j) = height;
  if (height > maxHeight)
    maxHeight = height;
}
