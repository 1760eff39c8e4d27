// Ground and sea surface heights: the ground over the terrain's triangles with its slope,
// normal, plane and texture, the sea rule, and the heights at coarser levels of the drawing.
#include <algorithm>

#include "engine/shape/poly.h"
#include "landscape/internal/ground_triangles.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"

namespace {

// Ground at or above this height never looks at the sea.
constexpr float SeaCheckHeight = 1.75f;

// Square and fractions of the point on the level-0 grid.
struct GroundPoint {
  int32_t i, j;
  float fx, fz;
};

[[gnu::always_inline]] inline GroundPoint Locate(const Landscape &land, float x, float z) {
  GroundPoint p;
  terrain_square::GridSquare(x, land.invTerrainGrid, p.i, p.fx);
  terrain_square::GridSquare(z, land.invTerrainGrid, p.j, p.fz);
  return p;
}

} // namespace

float Landscape::SurfaceHeight(float x, float z) const {
  const GroundPoint p = Locate(*this, x, z);
  return ground::TriangleHeight(ground::SquareCorners(*this, p.i, p.j, 1), p.fx, p.fz);
}

float Landscape::SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const {
  return SurfaceHeightWithSlope(x, z, &dX, &dZ, nullptr);
}

float Landscape::SurfaceHeightWithSlope(float x, float z, float *dX, float *dZ,
                                        Texture **texture) const {
  const GroundPoint p = Locate(*this, x, z);
  const ground::Corners c = ground::SquareCorners(*this, p.i, p.j, 1);
  if (dX && dZ)
    ground::TriangleSlope(c, p.fx, p.fz, invTerrainGrid, *dX, *dZ);
  if (texture)
    *texture = LayerTextureAt(p.i, p.j);
  return ground::TriangleHeight(c, p.fx, p.fz);
}

float Landscape::SurfaceHeightAboveWater(float x, float z, float *dX, float *dZ,
                                         Texture **texture) const {
  const float height = SurfaceHeightWithSlope(x, z, dX, dZ, texture);
  if (height >= SeaCheckHeight || height >= MaxSeaSurfaceHeight())
    return height;
  const float sea = SeaSurfaceHeight(x, z);
  if (height >= sea)
    return height;
  if (dX && dZ)
    *dX = *dZ = 0;
  if (texture)
    *texture = seaTexture;
  return sea;
}

float Landscape::SurfaceHeightOrSeaLevel(float x, float z) const {
  const float height = SurfaceHeight(x, z);
  if (height >= SeaCheckHeight)
    return height;
  const float highest = MaxSeaSurfaceHeight();
  return height < highest ? highest : height;
}

float Landscape::SurfaceHeightAtLevel(float x, float z, int32_t level) const {
  const int32_t k = std::clamp(level, 0, 2);
  const double scale = 1.0 / double(1 << k);
  int32_t i, j;
  float fx, fz;
  // Clamped in level-0 grid units first, then scaled exactly by a power of two.
  terrain_square::SplitGridCoordinate(
      terrain_square::SafeGridCoordinate(double(x) * double(invTerrainGrid)) * scale, i, fx);
  terrain_square::SplitGridCoordinate(
      terrain_square::SafeGridCoordinate(double(z) * double(invTerrainGrid)) * scale, j, fz);
  return ground::TriangleHeight(ground::SquareCorners(*this, i << k, j << k, 1 << k), fx, fz);
}

void Landscape::VertexLodHeights(float out[3], int32_t i, int32_t j, int32_t level) const {
  const int32_t n = std::clamp(level, 0, 2);
  const int32_t limit = static_cast<int32_t>(terrain_square::CoordinateLimit);
  const int32_t x = std::clamp(i, -limit, limit), z = std::clamp(j, -limit, limit);
  for (int32_t k = std::max(n, 1); k <= 2; ++k) {
    const int32_t s = 1 << k;
    const float fx = float(x & (s - 1)) / float(s), fz = float(z & (s - 1)) / float(s);
    const ground::Corners c = ground::SquareCorners(*this, x & ~(s - 1), z & ~(s - 1), s);
    out[k] = ground::TriangleHeight(c, fx, fz);
  }
  if (n == 0)
    out[0] = ground::Vertex(*this, x, z);
  // The vertex does not move at levels finer than its own.
  for (int32_t k = 0; k < n; ++k)
    out[k] = out[n];
}

Vector3 Landscape::SurfaceNormal(float x, float z) const {
  float dX, dZ;
  SurfaceHeightWithSlope(x, z, &dX, &dZ);
  return Vector3(-dX, 1, -dZ).Normalized();
}

void Landscape::SurfacePlane(Plane &plane, float x, float z) const {
  const GroundPoint p = Locate(*this, x, z);
  const ground::Corners c = ground::SquareCorners(*this, p.i, p.j, 1);
  float dX, dZ;
  ground::TriangleSlope(c, p.fx, p.fz, invTerrainGrid, dX, dZ);
  // Vertex (i, j + 1) lies on the diagonal, so on both triangles.
  const Vector3 corner(float(p.i) * terrainGrid, c.h01, float(p.j + 1) * terrainGrid);
  plane = Plane::FromPointNormal(Vector3(-dX, 1, -dZ), corner);
}

Vector3 Landscape::PointAboveSurface(float x, float y, float z) const {
  return Vector3(x, SurfaceHeightAboveWater(x, z) + y, z);
}

float Landscape::HeightAboveSurface(const Vector3 &pos) const {
  return pos.y - SurfaceHeightAboveWater(pos.x, pos.z);
}

float Landscape::HeightAboveGround(const Vector3 &pos) const {
  return pos.y - SurfaceHeight(pos.x, pos.z);
}
