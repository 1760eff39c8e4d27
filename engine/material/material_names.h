// The material vocabulary: the seven name tables of shaders, texture-coordinate sources,
// filters, render flags, main light and fog, and the id ranges the material code tests. Text
// files store the names (matched without regard to case), binary records the numbers. Constant
// data; any thread.
#pragma once

#include <cstdint>

#include "core/containers/enum_names.h"

// Pixel shaders: 122 ids, 0 to 121; the ids other code names.
enum PixelShaderID : int32_t {
  PSNormal = 0,
  PSNormalDXTA = 1,
  PSNormalMap = 2,
  PSNormalMapThrough = 3,
  PSAlphaShadow = 12,
  PSAlphaNoShadow = 13,
  PSDetailMacroAS = 15,
  PSNormalMapMacroAS = 16,
  PSNormalMapDiffuseMacroAS = 17,
  PSNormalMapSpecularMap = 18,
  PSNormalMapDetailSpecularMap = 19,
  PSNormalMapMacroASSpecularMap = 20,
  PSNormalMapDetailMacroASSpecularMap = 21,
  PSNormalMapMacroASSpecularDIMap = 24,
  PSNormalMapDetailMacroASSpecularDIMap = 25,
  PSTerrain1 = 26,
  PSTerrain15 = 40,
  PSTerrainSimple1 = 41,
  PSTerrainSimple15 = 55,
  PSNormalMapSpecularThrough = 58,
  PSGrass = 59,
  PSNormalMapThroughSimple = 60,
  PSNormalMapSpecularThroughSimple = 61,
  PSRoad = 62,
  PSRoad2Pass = 65,
  PSTerrainGrass1 = 69,
  PSTerrainGrass15 = 83,
  PSSuper = 102,
  PSMulti = 103,
  PSTerrainX = 104,
  PSTerrainSimpleX = 105,
  PSTerrainGrassX = 106,
  PSTree = 107,
  PSTreeSimple = 109,
  PSSkin = 110,
  PSCalmWater = 111,
  PSTreeAdv = 114,
  PSTreeAdvTrunkSimple = 117,
  PSTreeSN = 120,
  PixelShaderCount = 122,
};

// Vertex shaders: 33 ids, 0 to 32.
enum VertexShaderID : int32_t {
  VSBasic = 0,
  VSDummy3 = 12,
  VSTerrain = 13,
  VSTerrainGrass = 22,
  VertexShaderCount = 33,
};

enum UVSource : int32_t {
  UVNone = 0,
  UVTex = 1,
  UVTexWaterAnim = 2,
  UVPos = 3,
  UVNorm = 4,
  UVTex1 = 5,
  UVWorldPos = 6,
  UVWorldNorm = 7,
  UVTexShoreAnim = 8,
  UVSourceCount = 9,
};

enum TexFilter : int32_t {
  TFPoint = 0,
  TFLinear = 1,
  TFTrilinear = 2,
  TFAnizotropic = 3,
  TFAnizotropic2 = 4,
  TFAnizotropic4 = 5,
  TFAnizotropic8 = 6,
  TFAnizotropic16 = 7,
  TexFilterCount = 8,
};

// Render flags are bit numbers of the material's flag word.
constexpr int32_t RenderFlagCount = 12;
constexpr int32_t MainLightModeCount = 9;
constexpr int32_t FogModeCount = 4;

extern const EnumName PixelShaderIDNames[];
extern const EnumName VertexShaderIDNames[];
extern const EnumName UVSourceNames[];
extern const EnumName TexFilterNames[];
extern const EnumName RenderFlagNames[];
extern const EnumName MainLightModeNames[];
extern const EnumName FogModeNames[];

// The name of a pixel shader id, "" outside the table.
const char *PixelShaderName(int32_t id);

// Terrain pixel shaders: the numbered layer families and the layered ones.
inline bool IsTerrainShader(int32_t ps) {
  return (ps >= PSTerrain1 && ps <= PSTerrainSimple15) ||
         (ps >= PSTerrainGrass1 && ps <= PSTerrainGrass15) ||
         (ps >= PSTerrainX && ps <= PSTerrainGrassX);
}
