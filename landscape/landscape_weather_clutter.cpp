#include "landscape/landscape.h"

#include "config/param_entry.h"

// The ground clutter is not built yet: the clutter caches are not made, and of the terrain-sized
// byte grids only the sizes are kept.

void Landscape::LoadClutter(const ParamEntry &worldClass) { (void)worldClass; }
void Landscape::ReleaseClutterData() {}
void Landscape::ClearLayerMasksAndClutter() { ClearClutter(); }
void Landscape::ClearClutter() {}
void Landscape::BuildClutterPosMaps() {}
void Landscape::CreateClutterCaches() {}

void Landscape::BuildLayerMap(bool fromMasks) {
  (void)fromMasks;
  vertexLayers.Dim(terrainRange, terrainRange);
  const int32_t count = vertexLayers.Size();
  uint8_t *data = vertexLayers.Data();
  for (int32_t i = 0; i < count; ++i)
    data[i] = 0;
}

void Landscape::InitClutterHeightMap() {
  vertexBytesFile.Dim(terrainRange, terrainRange);
  const int32_t count = vertexBytesFile.Size();
  uint8_t *file = vertexBytesFile.Data();
  for (int32_t i = 0; i < count; ++i)
    file[i] = 0;
  vertexBytes.Dim(terrainRange, terrainRange);
  uint8_t *active = vertexBytes.Data();
  for (int32_t i = 0; i < count; ++i)
    active[i] = file[i];
}

void Landscape::ResetClutterHeightMap() {
  vertexBytes.Clear();
  vertexBytesFile.Clear();
}

void Landscape::FlushTerrainMaterialCaches() {}

void Landscape::ReapplyClutterHeightClearing() {}
