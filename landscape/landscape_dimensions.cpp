#include <cmath>
#include <cstdio>

#include "core/containers/object_id.h"
#include "core/log/frame_functions.h"
#include "landscape/land_cache.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/landscape_world.h"
#include "landscape/outside/outside_terrain.h"
#include "landscape/terrain_cache.h"

namespace {

// An object id names at most 1024 land squares per side.
constexpr int32_t MaxLandRange = 1024;
// 8192 x 8192 heights take 256 MiB.
constexpr int32_t MaxTerrainRange = 8192;

LandscapeCacheFactory OperCacheFactory = nullptr;
LandscapeCacheFactory SuppressCacheFactory = nullptr;
LandscapeCacheFactory LockCacheFactory = nullptr;

LandscapeCacheFactory Exchange(LandscapeCacheFactory &slot, LandscapeCacheFactory factory) {
  LandscapeCacheFactory old = slot;
  slot = factory;
  return old;
}

Ref<RefCount> MakeCache(LandscapeCacheFactory factory, Landscape &landscape) {
  return factory != nullptr ? factory(landscape) : Ref<RefCount>();
}

// The number of halvings until the value is 1 or less.
int32_t HalvingLog(int32_t value) {
  int32_t log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

bool IsPowerOfTwo(int32_t value) { return value == (int32_t(1) << HalvingLog(value)); }

// The refusal of a pair of sizes, or false when the sizes are good.
bool RefuseSizes(int32_t lx, int32_t lz, int32_t tx, int32_t tz, float grid) {
  if (lx != lz) {
    ReportLog("Landscape dimensions %dx%d not rectangular", lx, lz);
  } else if (!IsPowerOfTwo(lx)) {
    ReportLog("Landscape dimensions %dx%d not power of 2", lx, lz);
  } else if (tx != tz) {
    ReportLog("Terrain dimensions %dx%d not rectangular", tx, tz);
  } else if (!IsPowerOfTwo(tx)) {
    ReportLog("Terrain dimensions %dx%d not power of 2", tx, tz);
  } else if (lx > MaxLandRange) {
    ReportLog("Landscape dimensions %dx%d too large", lx, lz);
  } else if (tx > MaxTerrainRange) {
    ReportLog("Terrain dimensions %dx%d too large", tx, tz);
  } else if (tx < lx) {
    ReportLog("Terrain dimensions %dx%d below landscape dimensions %dx%d", tx, tz, lx, lz);
  } else if (!std::isfinite(grid) || !(grid > 0)) {
    ReportLog("Landscape grid %g not valid", double(grid));
  } else {
    return false;
  }
  return true;
}

// The text of an id in link reports: "Obj-x,z:index" for a static id, "Veh-n" otherwise.
void FormatIdName(ObjectId id, char *buffer, size_t size) {
  if (id.IsStatic())
    snprintf(buffer, size, "Obj-%d,%d:%d", int(id.GetCellX()), int(id.GetCellZ()),
             int(id.GetObjIndex()));
  else
    snprintf(buffer, size, "Veh-%d", int((id.Encode() & 0x7FFFFFFF) - 1));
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

bool Landscape::SetDimensions(int32_t lx, int32_t lz, int32_t tx, int32_t tz, float grid) {
  // The sizes come from world files: a refusal leaves the landscape as it was.
  if (RefuseSizes(lx, lz, tx, tz, grid))
    return false;

  delete roadNet;
  roadNet = nullptr;
  objectIndex = nullptr;
  mapObjectIndex = nullptr;
  ReleaseDerivedCaches();

  landRange = lx;
  landRangeMask = lx - 1;
  invLandRange = 1.0f / float(lx);
  landRangeLog = HalvingLog(lx);
  terrainRange = tx;
  terrainRangeLog = HalvingLog(tx);
  baseTerrainRangeLog = terrainRangeLog;
  terrainRangeMask = tx - 1;

  squareFlags.Init(lx, lz, 0);
  landLayers.Init(lx, lz, 0);
  squareTextures.Init(lx, lz, 0);
  ObjectListFull *noList = nullptr;
  objectGrid.Init(lx, lz, noList);
  MapObjectListFull *noMapList = nullptr;
  mapObjectGrid.Init(lx, lz, noMapList);
  // The outside terrain borrows the height grid that is about to be re-created.
  delete outsideTerrain;
  outsideTerrain = nullptr;
  terrainCache = nullptr;
  heights.Dim(tx, tz);
  float *height = heights.Data();
  for (int32_t i = 0, count = heights.Size(); i < count; ++i)
    height[i] = 0;
  vertexBytes.Clear();
  segmentHeightBounds.Clear();
  placements.Clear();
  activePlacements.Clear();
  maxHeight = 0;

  SetLandGrid(grid);
  return true;
}

bool Landscape::SetLandGrid(float grid) {
  landGrid = grid;
  invLandGrid = 1.0f / grid;
  const int32_t shift = terrainRangeLog - landRangeLog;
  terrainGrid = grid * float(1.0 / double(int64_t(1) << (shift > 0 ? shift : 0)));
  invTerrainGrid = 1.0f / terrainGrid;
  return UpdateTerrainLodBias();
}

bool Landscape::UpdateTerrainLodBias() {
  if (world == nullptr)
    return false;
  float viewDistance = 0, preferredGrid = 0;
  world->GetViewDistanceAndTerrainGrid(viewDistance, preferredGrid);
  const float detail = std::fmin(preferredGrid, viewDistance * (1.0f / 60.0f));
  const float bias = std::log(0.8f * detail / terrainGrid) * 1.442695f;
  // Exact comparison: any change of the inputs rebuilds the segments.
  if (bias == terrainLodBias)
    return false;
  terrainLodBias = bias;
  if (landCache != nullptr)
    landCache->Clear();
  return true;
}

void Landscape::ReleaseDerivedCaches() {
  operCache = nullptr;
  suppressCache = nullptr;
  ReleaseCaches();
  if (landCache != nullptr)
    landCache->Clear();
  ClearClutter();
}

void Landscape::ResetDerivedCaches() {
  operCache = MakeCache(OperCacheFactory, *this);
  lockCache = MakeCache(LockCacheFactory, *this);
  suppressCache = MakeCache(SuppressCacheFactory, *this);
  ResetObjectListCaches();
  if (landCache != nullptr)
    landCache->Clear();
  ClearClutter();
}

void Landscape::FlushSegmentCaches() {
  if (landCache != nullptr)
    landCache->Clear();
  ClearLayerMasksAndClutter();
}

void Landscape::RebuildOutsideTerrain() {
  delete outsideTerrain;
  outsideTerrain = nullptr;
  terrainCache = nullptr;
  if (!enableTerrainSynth)
    return;
  auto *terrain = new OutsideTerrain;
  if (!terrain->Init(heights.Data(), heights.GetXRange(), heights.GetYRange(), terrainGrid)) {
    ReportLog("Outside terrain needs at least %d vertices per side (%dx%d)",
              int(OutsideTerrain::SlopeDepth), int(heights.GetXRange()), int(heights.GetYRange()));
    delete terrain;
    return;
  }
  outsideTerrain = terrain;
}

void Landscape::ReleaseContents() {
  FlushTerrainMaterialCaches();
  delete roadNet;
  roadNet = nullptr;
  placements.Clear();
  activePlacements.Clear();
  // Every link by object id should have gone with its holder; each one left is reported and
  // detached, so the list is empty for the next world.
  ObjectIdTrackerNode &list = ObjectIdTrackerList();
  while (list.next != &list) {
    auto *entry = static_cast<ObjectIdAutoDestroy *>(list.next);
    char name[64];
    FormatIdName(entry->GetId(), name, sizeof(name));
    ReportLog("Link to %x (%s) not released", unsigned(entry->GetId().Encode()), name);
    entry->Unhook();
  }
}

void Landscape::ReleaseDrawingData() {
  if (landCache != nullptr)
    landCache->Clear();
}
