// Test support of the ground-height queries: the terrain as an explicit list of triangles, two
// per square with the diagonal from vertex (i + 1, j) to vertex (i, j + 1), searched by a scan
// of every triangle with a barycentric test. Slow on purpose: it shares nothing with the grid
// lookup it checks. Tests and benchmarks only.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace heightstest {

struct Corner {
  double x, y, z;
};

struct Triangle {
  Corner a, b, c;
};

// What the scan finds under a point.
struct ScanHit {
  bool found = false;
  // The point lies strictly inside the triangle (not on an edge or a vertex).
  bool strictlyInside = false;
  double height = 0;
  double dYdX = 0, dYdZ = 0;
};

class TriangleTerrain {
public:
  // Squares [first, end) on both axes of a grid of spacing `grid`; `vertex` gives the height of
  // any vertex (i, j).
  TriangleTerrain(int32_t first, int32_t end, double grid,
                  const std::function<double(int32_t, int32_t)> &vertex) {
    for (int32_t j = first; j < end; ++j)
      for (int32_t i = first; i < end; ++i) {
        const Corner c00{i * grid, vertex(i, j), j * grid};
        const Corner c10{(i + 1) * grid, vertex(i + 1, j), j * grid};
        const Corner c01{i * grid, vertex(i, j + 1), (j + 1) * grid};
        const Corner c11{(i + 1) * grid, vertex(i + 1, j + 1), (j + 1) * grid};
        _triangles.push_back({c00, c10, c01});
        _triangles.push_back({c10, c11, c01});
      }
  }

  size_t Size() const { return _triangles.size(); }

  // The first triangle (in list order) that holds the point, by barycentric coordinates in
  // double with a tolerance of eps grid-relative units.
  ScanHit Scan(double x, double z, double eps = 1e-9) const {
    ScanHit hit;
    for (const Triangle &t : _triangles) {
      const double d = (t.b.z - t.c.z) * (t.a.x - t.c.x) + (t.c.x - t.b.x) * (t.a.z - t.c.z);
      const double l1 = ((t.b.z - t.c.z) * (x - t.c.x) + (t.c.x - t.b.x) * (z - t.c.z)) / d;
      const double l2 = ((t.c.z - t.a.z) * (x - t.c.x) + (t.a.x - t.c.x) * (z - t.c.z)) / d;
      const double l3 = 1.0 - l1 - l2;
      if (l1 < -eps || l2 < -eps || l3 < -eps)
        continue;
      hit.found = true;
      hit.strictlyInside = l1 > 1e-6 && l2 > 1e-6 && l3 > 1e-6;
      hit.height = l1 * t.a.y + l2 * t.b.y + l3 * t.c.y;
      // The plane's gradient from two edge vectors: y = y0 + gx (x - x0) + gz (z - z0).
      const double ux = t.b.x - t.a.x, uy = t.b.y - t.a.y, uz = t.b.z - t.a.z;
      const double vx = t.c.x - t.a.x, vy = t.c.y - t.a.y, vz = t.c.z - t.a.z;
      const double det = ux * vz - uz * vx;
      hit.dYdX = (uy * vz - uz * vy) / det;
      hit.dYdZ = (ux * vy - uy * vx) / det;
      return hit;
    }
    return hit;
  }

private:
  std::vector<Triangle> _triangles;
};

} // namespace heightstest
