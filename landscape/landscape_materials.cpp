#include "landscape/landscape.h"

#include "config/param_entry.h"
#include "engine/material/tex_material.h"

void Landscape::SetTexture(int32_t index, const char *name) { (void)index, (void)name; }

void Landscape::SetTextureAndReload(int32_t index, const char *name) { SetTexture(index, name); }

Ref<TexMaterial> Landscape::MakeOutsideMaterial(const ParamEntry &worldClass,
                                                TexMaterial *baseMaterial, bool &terrainSynth) {
  (void)worldClass, (void)baseMaterial;
  terrainSynth = false;
  return Ref<TexMaterial>();
}

void Landscape::DefaultOutsideMaterial() {}

void Landscape::UpdateTerrainSettings(bool force) { (void)force; }

bool Landscape::PreloadSea(float distance2, float textureArea) {
  return (void)distance2, (void)textureArea, true;
}
