// The name-based orders that sort a level's sections. Materials and textures are told apart by
// name, never by address, so that the section order a level gets is the same in every run.
#pragma once

#include <cstdint>

class TexMaterial;
class Texture;

// Texts in byte order, null and empty first (-1, 0, 1).
int32_t CompareSectionNames(const char *a, const char *b);
// Textures by name, no texture first.
int32_t CompareTextureNames(const Texture *a, const Texture *b);
// Materials (both present) by vertex shader, pixel shader, then the stage textures in stage
// order by name.
int32_t CompareMaterialContent(TexMaterial *a, TexMaterial *b);
