// Outside-terrain heights of a vertex rectangle, computed once in 16 x 16-vertex blocks for the
// callers that read many vertices beyond the map's edge (the scene's shadow-map step and its
// terrain ray tests). The landscape holds the current cache; successive caches share the blocks
// of their overlap. Made on the main thread; items are counted atomically because drawing jobs
// may hold them.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "landscape/grid/array_2d.h"

// The heights of one 16 x 16-vertex block, row by row: vertex (i, j) at (j & 15) * 16 + (i & 15)
// relative to the block's first vertex.
class TerrainCacheItem : public RefCount {
public:
  static constexpr int32_t Side = 16;

  float heights[Side * Side];
};

class TerrainCache : public RefCount {
public:
  static constexpr int32_t BlockSide = TerrainCacheItem::Side;

  // Covers the vertex rectangle [xBegin, xEnd) x [zBegin, zEnd), all multiples of 16, with
  // empty blocks.
  TerrainCache(int32_t xBegin, int32_t zBegin, int32_t xEnd, int32_t zEnd);
  ~TerrainCache() override;

  bool Covers(int32_t xBegin, int32_t zBegin, int32_t xEnd, int32_t zEnd) const {
    return xBegin == _xBegin && zBegin == _zBegin && xEnd == _xEnd && zEnd == _zEnd;
  }
  int32_t XBegin() const { return _xBegin; }
  int32_t ZBegin() const { return _zBegin; }
  int32_t XEnd() const { return _xEnd; }
  int32_t ZEnd() const { return _zEnd; }
  int32_t BlocksX() const { return _blocks.GetXRange(); }
  int32_t BlocksZ() const { return _blocks.GetYRange(); }

  // Block (bx, bz) covers vertices xBegin + 16 bx ... + 15 and zBegin + 16 bz ... + 15; null
  // where nothing was filled.
  TerrainCacheItem *Block(int32_t bx, int32_t bz) const { return _blocks(bx, bz).GetRef(); }
  void SetBlock(int32_t bx, int32_t bz, TerrainCacheItem *item) { _blocks(bx, bz) = item; }

  // The cached height of vertex (i, j): true with the height when the vertex lies in the
  // rectangle and its block is filled.
  bool Lookup(int32_t i, int32_t j, float &height) const;

private:
  using BlockRef = Ref<TerrainCacheItem>;

  Array2D<BlockRef, MemAllocLocal<BlockRef, 1024>> _blocks;
  int32_t _xBegin, _zBegin, _xEnd, _zEnd;
};
