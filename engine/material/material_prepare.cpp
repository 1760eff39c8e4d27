// What runs on a material after it is read (stage checks, terrain layer compaction) and when it
// is prepared for a size on screen (texture requests, filter resolution).
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/material/material_names.h"
#include "engine/material/material_texture_seams.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"

void TexMaterial::CheckStageSources() {
  const int32_t ps = pixelShader;
  const bool superOrSkin = ps == PSSuper || ps == PSSkin;
  for (int32_t i = 0; i < MaxMaterialStages; ++i) {
    TexStageInfo &stage = stages[i];
    if (superOrSkin && i == 7) {
      if (stage.texture) {
        MaterialTextureHook(stage.texture);
        MaterialSetClampFlags(stage.texture, 2);
      }
      continue;
    }
    if (!stage.texture)
      continue;
    const int32_t gen = stage.texGen >= 0 && stage.texGen < MaxMaterialTexGens ? stage.texGen : 0;
    if (texGens[gen].uvSource != UVNone)
      continue;
    if (!superOrSkin || i > 5) {
      MaterialTextureHookWithArgument(stage.texture, 1);
      continue;
    }
    if (i >= 1)
      ReportLog("Bad uvSource None in %s stage %d (%s, tex %s)", _name.Data() ? _name.Data() : "",
                i, PixelShaderName(ps), stage.texture->GetName().Data());
    texGens[gen].uvSource = UVTex;
  }
  if (ps == PSMulti) {
    for (int32_t i : {4, 9, 10})
      if (stages[i].texture)
        MaterialSetClampFlags(stages[i].texture, 3);
  }
}

void TexMaterial::CompactTerrainLayers() {
  const int32_t ps = pixelShader;
  if (ps == PSTerrainX || ps == PSTerrainSimpleX || ps == PSTerrainGrassX) {
    terrainLayerMask = 0;
    const int32_t layers = (lastStage - 2) / 2;
    for (int32_t j = 0; j < layers && 4 + 2 * j < MaxMaterialStages; ++j)
      if (stages[4 + 2 * j].texture)
        terrainLayerMask |= 1 << j;
    return;
  }
  int32_t mask;
  int32_t layered;
  if (ps >= PSTerrain1 && ps <= PSTerrain15) {
    mask = ps - 25;
    layered = PSTerrainX;
  } else if (ps >= PSTerrainSimple1 && ps <= PSTerrainSimple15) {
    mask = ps - 40;
    layered = PSTerrainSimpleX;
  } else if (ps >= PSTerrainGrass1 && ps <= PSTerrainGrass15) {
    mask = ps - 68;
    layered = PSTerrainGrassX;
  } else {
    return;
  }
  TexStageInfo source[MaxMaterialStages];
  for (int32_t i = 0; i < MaxMaterialStages; ++i) {
    if (i <= lastStage)
      source[i] = stages[i];
    else
      source[i].SetEmpty(0);
  }
  int32_t m = 0;
  for (int32_t j = 0; j < 4; ++j) {
    if (mask & (1 << j)) {
      stages[3 + 2 * j] = source[3 + 3 * m];
      stages[4 + 2 * j] = source[4 + 3 * m];
      ++m;
    } else {
      stages[3 + 2 * j].SetEmpty(0);
      stages[4 + 2 * j].SetEmpty(0);
    }
  }
  lastStage = MaxMaterialStages - 1;
  terrainLayerMask = mask;
  pixelShader = layered;
}

void TexMaterial::ResolveFilters() {
  const int32_t ps = pixelShader;
  filtersResolved = true;
  const bool terrain = (ps >= PSTerrain1 && ps <= PSTerrainSimple15) ||
                       (ps >= PSTerrainGrass1 && ps <= PSTerrainGrass15) ||
                       (ps >= PSTerrainX && ps <= PSTerrainGrassX);
  if (terrain) {
    stages[1].filter = TFAnizotropic8;
    stages[2].filter = TFAnizotropic4;
    for (int32_t i = 3; i <= lastStage && i + 1 < MaxMaterialStages; i += 2) {
      stages[i].filter = TFAnizotropic4;
      stages[i + 1].filter = TFAnizotropic4;
    }
    return;
  }
  int32_t adjust = 0;
  switch (ps) {
  case 3:
  case 58:
  case 59:
  case 60:
  case 61:
  case 107:
  case 108:
  case 109:
  case 114:
  case 115:
  case 116:
  case 117:
  case 120:
    adjust = -1;
    break;
  case PSRoad:
    adjust = 2;
    break;
  case PSRoad2Pass:
    adjust = -2;
    break;
  default:
    break;
  }
  for (int32_t i = 0; i <= lastStage && i < MaxMaterialStages; ++i) {
    TexStageInfo &stage = stages[i];
    if (stage.filter != TFAnizotropic)
      continue;
    int32_t base;
    if (stage.texture) {
      switch (MaterialTextureType(stage.texture)) {
      case 2:
      case 3:
      case 7:
      case 8:
      case 9:
      case 11:
        base = 4;
        break;
      case 0:
      case 1:
        base = 5;
        break;
      default:
        stage.filter = TFTrilinear;
        continue;
      }
    } else if (i == 0) {
      base = 5;
    } else {
      continue;
    }
    int32_t filter = base + adjust;
    if (filter > TFAnizotropic16)
      filter = TFAnizotropic16;
    if (filter <= TFAnizotropic)
      filter = TFTrilinear;
    stage.filter = filter;
  }
}

namespace {

int32_t StageMaskOf(int32_t ps) {
  if (ps == PSSuper || ps == PSCalmWater)
    return 0x80;
  if (ps == PSMulti)
    return 0x0E;
  return 0;
}

int32_t ReferenceStageTI(int32_t ps) {
  switch (ps) {
  case PSDetailMacroAS:
  case PSNormalMapMacroAS:
  case PSNormalMapMacroASSpecularMap:
  case PSNormalMapMacroASSpecularDIMap:
    return 2;
  case PSNormalMapDiffuseMacroAS:
  case PSNormalMapDetailMacroASSpecularMap:
  case PSNormalMapDetailMacroASSpecularDIMap:
    return 3;
  default:
    return 0;
  }
}

} // namespace

bool TexMaterial::PrepareTextures(float density0, float density1, float screenFactor, float *out) {
  if (GetLoadState() < 2) {
    if (out)
      *out = 0;
    return false;
  }
  bool ready = true;
  const int32_t mask = StageMaskOf(pixelShader);
  const int32_t reference = ReferenceStageTI(pixelShader);
  bool referenceVisited = false;
  bool referenceByArea = false;
  float referenceArea = 0;
  float referenceDensity = 0;
  for (int32_t i = 0; i <= lastStage && i < MaxMaterialStages; ++i) {
    Texture *texture = stages[i].texture;
    if (!texture)
      continue;
    const TexGenInfo &gen = texGens[stages[i].texGen & 7];
    const int32_t source = gen.uvSource;
    const int32_t stageFlag = (mask >> i) & 1;
    bool byArea = false;
    float area = 0;
    float density = 0;
    if (source == UVTex || source == UVTexWaterAnim || source == UVTex1 ||
        source == UVTexShoreAnim || source == UVPos || source == UVWorldPos) {
      byArea = true;
      area = screenFactor * gen.TextureScale();
      density = (source == UVPos || source == UVWorldPos) ? 1.0f
                : source == UVTex1                        ? density1
                                                          : density0;
      if (!MaterialRequestArea(texture, area, density, stageFlag, out))
        ready = false;
    } else if (!MaterialTextureValid(texture) || !MaterialRequestFullResolution(texture, 0)) {
      if (out)
        *out = 0;
      ready = false;
    }
    if (i == reference) {
      referenceVisited = true;
      referenceByArea = byArea;
      referenceArea = area;
      referenceDensity = density;
    }
  }
  if (ready && !filtersResolved)
    ResolveFilters();
  if (referenceVisited && stageTI.texture) {
    Texture *texture = stageTI.texture;
    if (referenceByArea) {
      if (!MaterialRequestArea(texture, referenceArea, referenceDensity, 0, out))
        ready = false;
    } else if (!MaterialTextureValid(texture) || !MaterialRequestFullResolution(texture, 0)) {
      if (out)
        *out = 0;
      ready = false;
    }
  }
  return ready;
}

void TexMaterial::PrepareTexturesScaled(float scale) {
  if (GetLoadState() < 2)
    return;
  const int32_t mask = StageMaskOf(pixelShader);
  for (int32_t i = 0; i <= lastStage && i < MaxMaterialStages; ++i) {
    Texture *texture = stages[i].texture;
    if (!texture)
      continue;
    const TexGenInfo &gen = texGens[stages[i].texGen & 7];
    const float textureScale = gen.TextureScale();
    if (textureScale >= 0)
      MaterialRequestArea(texture, scale * textureScale, 1.0f, (mask >> i) & 1, nullptr);
    else if (MaterialTextureValid(texture))
      MaterialRequestFullResolution(texture, 0);
  }
  DebugLog("%s", "Error: TI texture preparing is not handled here");
}

void TexMaterial::NotifyTextures() {
  if (GetLoadState() == 0)
    return;
  for (TexStageInfo &stage : stages)
    if (stage.texture)
      MaterialTextureHook(stage.texture);
  if (stageTI.texture)
    MaterialTextureHook(stageTI.texture);
}
