#include "engine/material/material_texture_seams.h"

#include "engine/engine.h"
#include "engine/surface.h"
#include "engine/texture.h"

int32_t MaterialTextureType(Texture *texture) { return texture ? texture->GetTextureType() : 0; }

void MaterialSetClampFlags(Texture *texture, uint32_t flags) {
  if (texture)
    texture->SetClampFlags(int32_t(flags));
}

void MaterialTextureHook(Texture *texture) { (void)texture; }

void MaterialTextureHookWithArgument(Texture *texture, int32_t argument) {
  (void)texture, (void)argument;
}

bool MaterialTextureValid(Texture *texture) { return texture != nullptr; }

bool MaterialRequestArea(Texture *texture, float area, float density, int32_t stageFlag,
                         float *out) {
  (void)area, (void)density, (void)stageFlag;
  if (!MaterialTextureValid(texture)) {
    if (out)
      *out = 0;
    return false;
  }
  return true;
}

bool MaterialRequestFullResolution(Texture *texture, int32_t flag) {
  return (void)flag, texture != nullptr;
}

SurfaceInfo *MaterialFindSurface(const char *name) {
  AbstractTextBank *bank = GEngine ? GEngine->TextBank() : nullptr;
  return bank ? bank->FindSurfaceByName(name) : nullptr;
}

const char *MaterialSurfaceName(const SurfaceInfo *surface) {
  return surface && surface->GetName().Data() ? surface->GetName().Data() : "";
}

SurfaceInfo *MaterialTextureSurface(Texture *texture) {
  return texture ? texture->GetSurface() : nullptr;
}
