#include "engine/material/material_types.h"

#include "core/log/frame_functions.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"

namespace {

TexMaterialType *GNormalType = nullptr;
TexMaterialType *GRoadType = nullptr;

// Neither component less than the other, so NaN pairs count as equal as the comparison says.
bool SameComponent(float a, float b) { return !(a < b) && !(b < a); }

void SetProceduralStage(TexMaterial *material, int32_t stage, const char *texture) {
  material->stages[stage].texture = LoadTextureByName(texture);
  material->stages[stage].filter = TFTrilinear;
  material->stages[stage].texGen = stage;
  material->texGens[stage].uvSource = UVTex;
  material->texGens[stage].uvTransform = Matrix4PIdentity;
}

} // namespace

TexMaterialType *NormalMaterialType() { return GNormalType; }
TexMaterialType *RoadMaterialType() { return GRoadType; }

void InitMaterialTypes() {
  if (GNormalType)
    return;
  GNormalType = new TexMaterialTypeNormal();
  GNormalType->AddRef();
  GRoadType = new TexMaterialTypeRoad(GNormalType);
  GRoadType->AddRef();
}

void ExitMaterialTypes() {
  if (GRoadType)
    GRoadType->Release();
  GRoadType = nullptr;
  if (GNormalType)
    GNormalType->Release();
  GNormalType = nullptr;
}

TexMaterialTypeDerived::~TexMaterialTypeDerived() = default;

bool TexMaterialTypeDerived::BasesEqual(const TexMaterialTypeDerived *other) const {
  if (_base.GetRef() == other->_base.GetRef())
    return true;
  if (!_base || !other->_base)
    return false;
  return _base->IsEqual(other->_base);
}

bool TexMaterialTypeModelSpace::SameOffsetAndBase(const TexMaterialTypeModelSpace *other) const {
  return SameComponent(_offset.x, other->_offset.x) && SameComponent(_offset.y, other->_offset.y) &&
         SameComponent(_offset.z, other->_offset.z) && BasesEqual(other);
}

bool TexMaterialTypeModelSpace::EqualsModelSpace(const TexMaterialTypeModelSpace *other) const {
  return SameOffsetAndBase(other);
}

void TexMaterialTypeModelSpace::Convert(TexMaterial *material) const {
  const int32_t count =
      material->texGenCount < MaxMaterialTexGens ? material->texGenCount : MaxMaterialTexGens;
  for (int32_t i = 0; i < count; ++i) {
    TexGenInfo &gen = material->texGens[i];
    if (gen.uvSource != UVWorldPos)
      continue;
    const Matrix3 &m = gen.uvTransform.Orientation();
    gen.uvTransform.SetPosition(m * _offset + gen.uvTransform.Position());
    gen.uvSource = UVPos;
  }
}

void TexMaterialTypeGrassTerrain::Convert(TexMaterial *material) const {
  material->EnsureLoaded();
  TexMaterialTypeModelSpace::Convert(material);
  int32_t &ps = material->pixelShader;
  if (ps == PSTerrainX || ps == PSTerrainSimpleX)
    ps = PSTerrainGrassX;
  else if (ps >= PSTerrain1 && ps <= PSTerrain15)
    ps += 43;
  else if (ps >= PSTerrainSimple1 && ps <= PSTerrainSimple15)
    ps += 28;
  else
    DebugLog("%s", "Unknown terrain pixel shader during conversion to grass");
  if (material->vertexShader == VSTerrain)
    material->vertexShader = VSTerrainGrass;
  else
    DebugLog("%s", "Unknown terrain vertex shader during conversion to grass");
}

void TexMaterialTypeRoad::Convert(TexMaterial *material) const {
  material->EnsureLoaded();
  switch (material->pixelShader) {
  case PSNormal:
    SetProceduralStage(material, 1, "#(argb,1,1,1)color(0.5,0.5,1,1)");
    [[fallthrough]];
  case PSNormalMap:
    SetProceduralStage(material, 2, "#(argb,1,1,1)color(0.5,0.5,0.5,1)");
    SetProceduralStage(material, 3, "#(argb,1,1,1)color(1,1,1,1)");
    material->lastStage = 3;
    material->texGenCount = 4;
    break;
  case PSNormalMapSpecularMap:
    material->stages[3] = material->stages[2];
    material->stages[3].texGen = 3;
    material->texGens[3].uvSource = material->texGens[2].uvSource;
    material->texGens[3].uvTransform = material->texGens[2].uvTransform;
    SetProceduralStage(material, 2, "#(argb,1,1,1)color(0.5,0.5,0.5,1)");
    material->lastStage = 3;
    material->texGenCount = 4;
    break;
  case PSNormalMapDetailSpecularMap:
    break;
  case PSAlphaShadow:
  case PSAlphaNoShadow:
    material->pixelShader = PSRoad2Pass;
    material->vertexShader = VSTerrain;
    return;
  default:
    ReportLog("Warning: Pixel shader %s not supported for roads.",
              PixelShaderName(material->pixelShader));
    break;
  }
  material->pixelShader = PSRoad;
  material->vertexShader = VSTerrain;
}
