// The terrain and water materials: the table of square materials set from material file names,
// the material of the terrain beyond the grid built from the world class's "OutsideTerrain",
// and the preload of the sea and shore materials.
#include <cstring>

#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/log/frame_functions.h"
#include "engine/core_data.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"
#include "engine/texture/texture_names.h"
#include "landscape/land_cache.h"
#include "landscape/landscape.h"

namespace {

// Names from world files are cut to this many characters.
constexpr int32_t MaxTextureName = 511;
// Render flag of the terrain materials: lit with the landscape's shadows.
constexpr uint32_t RenderFlagLandShadow = 1u << 2;
// How textures of the terrain are used (`Texture::SetUsageHint`).
constexpr int32_t TerrainTextureUsage = 1;
// The sea and shore materials alternate between the textures of these two stages.
constexpr int32_t AnimatedStageA = 4;
constexpr int32_t AnimatedStageB = 5;

ParamEntryRef Required(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = cls >> key;
  if (found.IsNull() || found->IsError())
    return ParamEntryRef();
  return found;
}

// The texture of a required file-name key below the class: lower-cased, a ".tga" or ".png"
// picture read from its ".paa" file; null for a missing key or an empty name.
Ref<Texture> RequiredTexture(const ParamEntryRef &cls, const char *key) {
  if (cls.IsNull())
    return Ref<Texture>();
  ParamEntryRef found = Required(*cls, key);
  if (found.IsNull())
    return Ref<Texture>();
  const RefString text = found->GetValue();
  if (text.GetLength() == 0)
    return Ref<Texture>();
  RefString lowered(text.Data(), text.GetLength());
  StrLwr(const_cast<char *>(lowered.Data()));
  return LoadTextureByName(SharedString(ConvertedTextureName(lowered)));
}

// The detail texture of stage 2 of every terrain material: the world's mid-detail texture, else
// core texture 1.
Texture *DetailTexture(Texture *midDetail) {
  return midDetail != nullptr ? midDetail : CoreTextureArray::Get(CoreTextureHalf);
}

void TellStageUsage(TexMaterial &material) {
  for (int32_t i = 0; i <= material.lastStage && i < MaxMaterialStages; ++i)
    if (Texture *texture = material.stages[i].texture)
      texture->SetUsageHint(TerrainTextureUsage);
}

// Whether every stage texture of the material is ready for drawing at the squared distance;
// each one not ready is asked for.
bool PreloadMaterial(TexMaterial &material, float distance2, float textureArea) {
  bool ready = true;
  for (int32_t i = 0; i <= material.lastStage && i < MaxMaterialStages; ++i) {
    Texture *texture = material.stages[i].texture;
    if (texture != nullptr && !texture->Preload(distance2, textureArea, false, nullptr))
      ready = false;
  }
  return ready;
}

// While the sea and shore are checked, a ready texture of one animated stage stands in for the
// other stage's texture that is not ready yet; `Restore` puts the material back as it was.
class AnimatedStageStandIn {
public:
  explicit AnimatedStageStandIn(TexMaterial *material) : _material(material) {
    if (material == nullptr)
      return;
    Texture *a = material->stages[AnimatedStageA].texture;
    Texture *b = material->stages[AnimatedStageB].texture;
    if (a == nullptr || b == nullptr)
      return;
    const bool readyA = a->IsReady() != 0;
    const bool readyB = b->IsReady() != 0;
    if (readyA == readyB)
      return;
    _replaced = readyA ? AnimatedStageB : AnimatedStageA;
    _saved = material->stages[_replaced].texture;
    _savedLastStage = material->lastStage;
    Swap(readyA ? a : b);
  }
  void Restore() {
    if (_replaced < 0)
      return;
    Swap(_saved);
    _material->lastStage = _savedLastStage;
    _saved = nullptr;
    _replaced = -1;
  }

private:
  void Swap(Texture *texture) {
    _material->stages[_replaced].texture = texture;
    if (_material->lastStage < _replaced)
      _material->lastStage = _replaced;
    _material->filtersResolved = false;
  }

  TexMaterial *_material;
  Ref<Texture> _saved;
  int32_t _replaced = -1;
  int32_t _savedLastStage = 0;
};

} // namespace

void Landscape::SetTexture(int32_t index, const char *name) {
  if (index == 0) {
    if (materials.Size() < 1)
      materials.Resize(1);
    return;
  }
  // Texture indexes are 16-bit numbers in the squares' grid.
  if (index < 0 || index > 0xFFFF) {
    ReportLog("Bad texture index %d in %s", index, worldName.Data());
    return;
  }
  char lowered[MaxTextureName + 1];
  strncpy(lowered, name != nullptr ? name : "", MaxTextureName);
  lowered[MaxTextureName] = 0;
  StrLwr(lowered);
  const char *extension = TextureFileExtension(lowered);

  if (materials.Size() < index + 1)
    materials.Resize(index + 1);
  if (lowered[0] != 0 && extension[0] == 0) {
    materials[index] = nullptr;
    return;
  }

  if (strcmp(extension, ".rvmat") == 0) {
    Ref<TexMaterial> material;
    if (TexMaterialBank *bank = GetMaterialBank()) {
      const TexMaterialKey key(SharedString(lowered), NormalMaterialType());
      material = bank->Find(key);
      if (material.IsNull())
        material = bank->New(key);
    }
    if (material.NotNull()) {
      material->EnsureLoaded();
      material->renderFlags |= RenderFlagLandShadow;
      material->stages[2].texture = DetailTexture(midDetailTexture);
      TellStageUsage(*material);
      materials[index] = material;
      return;
    }
  }

  ReportLog("zvmpas no longer expected on terrain - reexport %s", worldName.Data());
  materials[index] = nullptr;
}

void Landscape::SetTextureAndReload(int32_t index, const char *name) {
  SetTexture(index, name);
  if (index <= 0 || index >= materials.Size() || materials[index].IsNull())
    return;
  TexMaterial &material = *materials[index];
  if (material.GetLoadState() < 2)
    return;
  for (int32_t i = 0; i <= material.lastStage && i < MaxMaterialStages; ++i)
    if (Texture *texture = material.stages[i].texture)
      texture->Load();
}

Ref<TexMaterial> Landscape::MakeOutsideMaterial(const ParamEntry &worldClass,
                                                TexMaterial *baseMaterial, bool &terrainSynth) {
  ParamEntryRef outside = worldClass.FindEntry("OutsideTerrain");
  if (outside.IsNull()) {
    terrainSynth = false;
    return Ref<TexMaterial>();
  }
  ParamEntryRef synth = Required(*outside, "enableTerrainSynth");
  terrainSynth = synth.NotNull() && synth->GetBool();

  Ref<TexMaterial> material(new TexMaterial());
  material->renderFlags |= RenderFlagLandShadow;
  material->pixelShader = PSTerrainX;
  material->vertexShader = VSTerrain;
  material->fogMode = 1;
  material->lastStage = 4;

  ParamEntryRef layers = Required(*outside, "Layers");
  ParamEntryRef layer0 = layers.NotNull() ? Required(*layers, "Layer0") : ParamEntryRef();
  struct Stage {
    Ref<Texture> texture;
    int32_t filter;
    int32_t texGen;
  };
  const Stage stages[5] = {
      {RequiredTexture(outside, "satellite"), TFAnizotropic, 3},
      {LoadTextureByName("#(argb,1,1,1)color(0,0,0,1)"), TFPoint, 4},
      {Ref<Texture>(DetailTexture(midDetailTexture)), TFAnizotropic, 0},
      {RequiredTexture(layer0, "nopx"), TFAnizotropic, 1},
      {RequiredTexture(layer0, "texture"), TFAnizotropic, 2},
  };
  for (int32_t i = 0; i < 5; ++i) {
    material->stages[i].texture = stages[i].texture;
    material->stages[i].filter = stages[i].filter;
    material->stages[i].texGen = stages[i].texGen;
  }

  // Colours and texture transforms of the terrain's own material; without one (a square with
  // no material) the defaults stay.
  if (baseMaterial != nullptr) {
    baseMaterial->EnsureLoaded();
    material->ambient = baseMaterial->ambient;
    material->diffuse = baseMaterial->diffuse;
    material->forcedDiffuse = baseMaterial->forcedDiffuse;
    material->specular = baseMaterial->specular;
    material->specularPower = baseMaterial->specularPower;
    material->texGens[0].uvTransform = baseMaterial->texGens[0].uvTransform;
    material->texGens[1].uvTransform = baseMaterial->texGens[1].uvTransform;
    material->texGens[3].uvTransform = baseMaterial->texGens[3].uvTransform;
  }
  material->texGens[0].uvSource = UVTex;
  material->texGens[1].uvSource = UVTex;
  material->texGens[2].uvSource = UVTex;
  material->texGens[2].uvTransform = material->texGens[1].uvTransform;
  material->texGens[3].uvSource = UVWorldPos;
  material->texGens[4].uvSource = UVWorldPos;
  material->texGens[4].uvTransform = material->texGens[3].uvTransform;
  material->texGenCount = 5;

  // One terrain layer: stages 3 and 4.
  material->terrainLayerMask = 1;
  TellStageUsage(*material);
  return material;
}

void Landscape::DefaultOutsideMaterial() {
  if (outsideMaterial.IsNull())
    outsideMaterial = GetSquareMaterial(0, 0);
}

void Landscape::UpdateTerrainSettings(bool force) {
  if (landCache != nullptr)
    landCache->Init(*this, force);
  DefaultOutsideMaterial();
}

bool Landscape::PreloadSea(float distance2, float textureArea) {
  AnimatedStageStandIn sea(seaMaterial);
  AnimatedStageStandIn shore(shoreMaterial);

  bool ready = true;
  if (seaTexture.NotNull() && !seaTexture->Preload(distance2, textureArea, false, nullptr)) {
    ready = false;
  } else {
    for (TexMaterial *material : {seaMaterial.GetRef(), shoreMaterial.GetRef(),
                                  shoreFoamMaterial.GetRef(), shoreWetMaterial.GetRef()})
      if (material != nullptr && !PreloadMaterial(*material, distance2, textureArea))
        ready = false;
  }

  shore.Restore();
  sea.Restore();
  return ready;
}
