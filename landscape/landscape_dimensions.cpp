#include "landscape/landscape.h"

bool Landscape::SetDimensions(int32_t lx, int32_t lz, int32_t tx, int32_t tz, float grid) {
  landRange = lx;
  landRangeMask = lx - 1;
  (void)lz;
  terrainRange = tx;
  terrainRangeMask = tx - 1;
  (void)tz;
  squareFlags.Init(lx, lx, 0);
  heights.Dim(tx, tx);
  return SetLandGrid(grid), true;
}

bool Landscape::SetLandGrid(float grid) {
  landGrid = grid;
  terrainGrid = grid;
  return UpdateTerrainLodBias();
}

bool Landscape::UpdateTerrainLodBias() { return false; }
void Landscape::ReleaseDerivedCaches() {}
void Landscape::ResetDerivedCaches() {}
void Landscape::FlushSegmentCaches() {}
void Landscape::RebuildOutsideTerrain() {}
void Landscape::ReleaseContents() {}
void Landscape::ReleaseDrawingData() {}

namespace {
LandscapeCacheFactory OperCacheFactory = nullptr;
LandscapeCacheFactory SuppressCacheFactory = nullptr;
LandscapeCacheFactory LockCacheFactory = nullptr;

LandscapeCacheFactory Exchange(LandscapeCacheFactory &slot, LandscapeCacheFactory factory) {
  LandscapeCacheFactory old = slot;
  slot = factory;
  return old;
}
} // namespace

LandscapeCacheFactory SetOperCacheFactory(LandscapeCacheFactory factory) {
  return Exchange(OperCacheFactory, factory);
}
LandscapeCacheFactory SetSuppressCacheFactory(LandscapeCacheFactory factory) {
  return Exchange(SuppressCacheFactory, factory);
}
LandscapeCacheFactory SetLockCacheFactory(LandscapeCacheFactory factory) {
  return Exchange(LockCacheFactory, factory);
}
