// The terrain beyond the height grid's edges: inside the grid its heights, outside the
// generator's relief, blended over the first 64 vertices with a straight continuation of the
// edge (edge height plus distance times the slope with which the ground leaves the map). The
// landscape owns at most one and rebuilds it whenever its grid changes size; the grid is
// borrowed, not copied. Read-only after Init; main thread.
#pragma once

#include <cstdint>

#include "landscape/outside/outside_terrain_generator.h"

class OutsideTerrain {
public:
  // Vertices read inward from each edge to measure its slope; a smaller grid gets no outside
  // terrain.
  static constexpr int32_t SlopeDepth = 41;

  // Vertex rectangle relative to a 128-block.
  struct Rect {
    int32_t x0, z0, w, h;
  };

  OutsideTerrain() = default;
  ~OutsideTerrain();
  OutsideTerrain(const OutsideTerrain &) = delete;
  OutsideTerrain &operator=(const OutsideTerrain &) = delete;

  // Borrows the grid (width x height floats, row j at j * width) and builds the edge slopes and
  // the generator. False, with nothing built, for a null grid or one with fewer than 41
  // vertices along a side.
  bool Init(const float *grid, int32_t width, int32_t height, float terrainGrid);

  // 0 inside the grid or farther than 128 vertices out; 1..4 beyond the row-0, column-0, far
  // row and far column edges; 5..8 the corners (-,-), (+,-), (-,+), (+,+).
  int32_t ZoneOf(int32_t i, int32_t j) const;
  float GeneratedHeight(int32_t i, int32_t j) const { return _generator.GeneratedHeight(i, j); }
  // The height of any vertex; 0 without a grid.
  float VertexHeight(int32_t i, int32_t j) const;
  // Bounds of the generated heights over a rectangle of vertices (the low one less 2 m).
  float MaxHeightIn(int32_t i0, int32_t j0, int32_t i1, int32_t j1) const;
  float MinHeightIn(int32_t i0, int32_t j0, int32_t i1, int32_t j1) const;
  // Heights of the rectangle (default: all) of the 128-block at (bx, bz), every step-th vertex,
  // packed h / step rows of w / step. Offsets and sizes must be multiples of the step, columns
  // multiples of 4 samples. False, output untouched, for a bad argument or before Init.
  bool FillBlock(float *out, int32_t bx, int32_t bz, int32_t step,
                 const Rect *rect = nullptr) const;
  // Heights of the vertex rectangle (x, z, w, h), packed w / step per row; it may span at most
  // two 128-blocks in each direction. False for what FillBlock refuses or a larger rectangle.
  bool FillHeights(float *out, int32_t x, int32_t z, int32_t w, int32_t h, int32_t step) const;

  const float *EdgeSlopes() const { return _edgeSlopes; }
  const OutsideTerrainGenerator &Generator() const { return _generator; }

private:
  bool ComputeEdgeSlopes();
  // The edge blend of a vertex in zones 1..8 with generated height g.
  float BlendWithEdge(int32_t zone, int32_t i, int32_t j, float g) const;

  int32_t _width = 0;
  int32_t _height = 0;
  const float *_gridHeights = nullptr;
  // Runs: row-0 edge [0, W), far row edge [W, 2W), column-0 edge [2W, 2W + H), far column edge
  // [2W + H, 2W + 2H); height change per vertex walking off the map.
  float *_edgeSlopes = nullptr;
  OutsideTerrainGenerator _generator;
};
