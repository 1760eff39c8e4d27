#include "landscape/landscape.h"

#include "config/param_entry.h"
#include "config/param_file.h"
#include "engine/material/tex_material.h"
#include "engine/objects/object.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "files/banks/bank_pointer.h"
#include "landscape/land_cache.h"
#include "landscape/landscape_parts.h"
#include "landscape/outside/outside_terrain.h"
#include "landscape/terrain_cache.h"
#include "landscape/weather.h"
#include "mission/locations/location.h"
#include "settings/global_config.h"

Landscape *GLandscape = nullptr;

namespace {

// Size of the grids of a landscape before its first world: 32 x 32 squares of 50 m.
constexpr int32_t InitialRange = 32;
constexpr float InitialGrid = 50.0f;
// Height of every terrain vertex of a landscape before its first world.
constexpr float InitialHeight = -5.0f;
constexpr float InitialSeaLevelFrequency = 0.08f;

} // namespace

Landscape::Landscape() {
  squareFlags.Init(InitialRange, InitialRange, 0);
  landLayers.Init(InitialRange, InitialRange, 0);
  squareTextures.Init(InitialRange, InitialRange, 0);
  ObjectListFull *noList = nullptr;
  objectGrid.Init(InitialRange, InitialRange, noList);
  MapObjectListFull *noMapList = nullptr;
  mapObjectGrid.Init(InitialRange, InitialRange, noMapList);
  worldFile = new QIFStreamB;
  waterSurface = new SurfaceInfo;
  SetDimensions(InitialRange, InitialRange, InitialRange, InitialRange, InitialGrid);
}

Landscape::Landscape(Engine *engine, ILandscapeWorld *world) : Landscape() {
  AttachEngine(engine, world);
  Init(*(GlobalConfig() >> "CfgWorlds" >> "DefaultWorld"));
  InitClutterHeightMap();
  BuildLayerMap(false);
  const int32_t count = heights.Size();
  float *height = heights.Data();
  for (int32_t i = 0; i < count; ++i)
    height[i] = InitialHeight;
  InitObjectRectIndex();

  SetObjectLandscape(this);
  SetSceneLandscape(this);
  SetStaticLocationResolver(&locations);
}

Landscape::~Landscape() {
  ReleaseContents();
  objectIndex = nullptr;
  mapObjectIndex = nullptr;
  ReleaseCaches();
  placements.Clear();
  activePlacements.Clear();
  ObjectListFull *noList = nullptr;
  objectGrid.Reset(noList);
  MapObjectListFull *noMapList = nullptr;
  mapObjectGrid.Reset(noMapList);
  ReleaseDerivedCaches();
  delete outsideTerrain;
  outsideTerrain = nullptr;
  delete landCache;
  landCache = nullptr;
  delete roadNet;
  roadNet = nullptr;
  delete worldFile;
  worldFile = nullptr;

  if (GLandscape == this)
    GLandscape = nullptr;
  if (GetObjectLandscape() == this)
    SetObjectLandscape(nullptr);
  if (GetSceneLandscape() == this)
    SetSceneLandscape(nullptr);
  if (GetStaticLocationResolver() == &locations)
    SetStaticLocationResolver(nullptr);
}

void Landscape::AttachEngine(Engine *newEngine, ILandscapeWorld *newWorld) {
  engine = newEngine;
  world = newWorld;
  materials.Clear();
  CreateCaches();
  delete landCache;
  landCache = new LandCache;
  CreateClutterCaches();
  CreateWeather();
  seaLevelBase = 0;
  seaLevel = 0;
  seaLevelFrequency = InitialSeaLevelFrequency;
  enableTerrainSynth = false;
}

uint32_t Landscape::GetSquareFlags(int32_t x, int32_t z) const {
  if (((x | z) & ~landRangeMask) == 0)
    return squareFlags.Get(x, z);
  // Beyond the edge only the water depth classes of the nearest edge square carry over.
  x = x < 0 ? 0 : (x > landRangeMask ? landRangeMask : x);
  z = z < 0 ? 0 : (z > landRangeMask ? landRangeMask : z);
  const uint32_t word = squareFlags.Get(x, z);
  return (word & 0x3) | (word & 0x60);
}

int32_t Landscape::Serialize(ParamArchive &archive) {
  (void)archive;
  return 0;
}

void Landscape::ResetState() {}
