// Synthetic relief beyond the edges of the height grid. At world load it measures, for each of
// 512 directions from the grid's centre, the lowest and highest grid height near the border;
// afterwards any vertex gets the envelope's middle plus its width times a five-octave value
// noise. Clients compute the same heights from the same world: the float operations keep their
// order. Owned by `OutsideTerrain`; read-only after Init; main thread.
#pragma once

#include <cstdint>

// The blend curve of the outside terrain: 0 at 0, 1 at 1, slope 1/3 at both ends.
inline float SmoothBlend(float t) { return t * (t * (-4.0f / 3.0f * t + 2.0f) + 1.0f / 3.0f); }

// 16-byte aligned float blocks from MainAllocator (null when the allocation fails).
float *AllocateAlignedFloats(int32_t count);
void FreeAlignedFloats(float *block);

class OutsideTerrainGenerator {
public:
  static constexpr int32_t Sectors = 512;
  // Vertices per side of the blocks that share one envelope.
  static constexpr int32_t BlockSize = 128;

  // Samples of a block, end exclusive; columns in multiples of 4.
  struct SampleRect {
    int32_t firstRow, endRow, firstColumn, endColumn;
  };

  OutsideTerrainGenerator();
  ~OutsideTerrainGenerator();
  OutsideTerrainGenerator(const OutsideTerrainGenerator &) = delete;
  OutsideTerrainGenerator &operator=(const OutsideTerrainGenerator &) = delete;

  // Measures the envelope of the grid (rows of `width` floats; vertex rectangle (x0, z0, width,
  // height)); terrainGrid is metres per terrain square. False for a null grid or an empty
  // rectangle.
  bool Init(const float *grid, int32_t x0, int32_t z0, int32_t width, int32_t height,
            float terrainGrid);
  bool IsInitialized() const { return _initialized; }

  // Direction sector 0..511 of a vertex seen from the grid's centre (0 toward +x, 128 toward
  // +z).
  int32_t SectorOf(int32_t i, int32_t j) const;
  // The height of a vertex; 0 before Init.
  float GeneratedHeight(int32_t i, int32_t j) const;
  // Bounds of the generated heights over the rectangle with the corners (i0, j0), (i1, j1).
  void HeightRange(int32_t i0, int32_t j0, int32_t i1, int32_t j1, float &low, float &high) const;
  // Heights of the 128 x 128 block from (bx, bz) (multiples of 128) at step 1, 2, 4, 8 or 16:
  // sample (a, b) is vertex (bx + a * step, bz + b * step); only the rectangle's samples, packed
  // row by row. Steps 8 and 16 leave out the finer octaves. False for a bad argument or before
  // Init; the output is untouched then.
  bool FillBlock(float *out, int32_t bx, int32_t bz, int32_t step,
                 const SampleRect *rect = nullptr) const;

  // The noise value of lattice vertex (x, z) at octave 0..4, in (-1, 1].
  static float LatticeValue(int32_t x, int32_t z, int32_t octave);

  float SectorMin(int32_t k) const { return _sectorMin[k]; }
  float SectorMax(int32_t k) const { return _sectorMax[k]; }

private:
  struct Envelope {
    float mid[4];   // corners (bx, bz), (bx + 128, bz), (bx, bz + 128), (bx + 128, bz + 128)
    float range[4]; // likewise
  };
  Envelope BlockEnvelope(int32_t bx, int32_t bz) const;
  void WalkSegment(const float *grid, int32_t x1, int32_t z1, int32_t x2, int32_t z2, float &low,
                   float &high) const;

  bool _initialized = false;
  float _sectorMin[Sectors] = {};
  float _sectorMax[Sectors] = {};
  int32_t _gridX0 = 0, _gridZ0 = 0, _gridWidth = 0, _gridHeight = 0;
  float *_work = nullptr; // 128 x 128 noise sums
};
