#include "landscape/landscape.h"

#include "config/param_entry.h"
#include "engine/material/tex_material.h"

// The server draws no sky: the sky objects stay empty.
void Landscape::InitSky(const ParamEntry &worldClass) { (void)worldClass; }

void Landscape::ResetCloudField() {}

TexMaterial *Landscape::GetSquareMaterial(int32_t x, int32_t z) const {
  if (((x | z) & ~landRangeMask) != 0)
    return outsideMaterial.GetRef();
  const int32_t index = squareTextures.Get(x, z);
  return index < materials.Size() ? materials[index].GetRef() : nullptr;
}
