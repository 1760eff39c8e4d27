#include "landscape/terrain_cache.h"

TerrainCache::TerrainCache(int32_t xBegin, int32_t zBegin, int32_t xEnd, int32_t zEnd)
    : _xBegin(xBegin), _zBegin(zBegin), _xEnd(xEnd), _zEnd(zEnd) {
  _blocks.Dim((xEnd - xBegin) / BlockSide, (zEnd - zBegin) / BlockSide);
}

TerrainCache::~TerrainCache() = default;

bool TerrainCache::Lookup(int32_t i, int32_t j, float &height) const {
  if (i < _xBegin || i >= _xEnd || j < _zBegin || j >= _zEnd)
    return false;
  const int32_t x = i - _xBegin, z = j - _zBegin;
  const TerrainCacheItem *item = _blocks(x >> 4, z >> 4).GetRef();
  if (!item)
    return false;
  height = item->heights[(z & 15) * BlockSide + (x & 15)];
  return true;
}
