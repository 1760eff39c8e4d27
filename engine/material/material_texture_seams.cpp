#include "engine/material/material_texture_seams.h"

#include "engine/texture.h"
#include "engine/texture/texture_names.h"

int32_t MaterialTextureType(Texture *texture) {
  return texture ? TextureTypeOfName(texture->GetName().Data()) : 0;
}

void MaterialSetClampFlags(Texture *texture, uint32_t flags) { (void)texture, (void)flags; }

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

SurfaceInfo *MaterialFindSurface(const char *name) { return (void)name, nullptr; }

const char *MaterialSurfaceName(const SurfaceInfo *surface) { return (void)surface, ""; }

SurfaceInfo *MaterialTextureSurface(Texture *texture) { return (void)texture, nullptr; }
