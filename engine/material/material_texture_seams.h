// The texture and surface operations that materials call. Type, clamp flags and surfaces go to
// the texture bank; the unnamed hooks, validity and the level requests answer as the server's
// textures do (every level is there). Main thread.
#pragma once

#include <cstdint>

class SurfaceInfo;
class Texture;

// The texture's type (colour map 0, detail 2, normal map 3, ...): `Texture::GetTextureType`.
int32_t MaterialTextureType(Texture *texture);
// Clamp flags for the texture's source: `Texture::SetClampFlags`.
void MaterialSetClampFlags(Texture *texture, uint32_t flags);
// The unnamed texture hooks the stage check and `NotifyTextures` call; empty on the server's
// textures. Replaced by the texture's own operations.
void MaterialTextureHook(Texture *texture);
void MaterialTextureHookWithArgument(Texture *texture, int32_t argument);
// Whether the texture is valid; every texture of the server is. Replaced by the texture's
// validity query.
bool MaterialTextureValid(Texture *texture);
// Asks for the level an area and density need; every level of the server's textures is
// there, so the answer is ready and the out-value is left as it is. Replaced by
// `Texture::RequestArea`.
bool MaterialRequestArea(Texture *texture, float area, float density, int32_t stageFlag,
                         float *out);
// Asks for the full resolution; ready on the server. Replaced by
// `Texture::RequestFullResolution`.
bool MaterialRequestFullResolution(Texture *texture, int32_t flag);
// The surface of that name from the texture bank's surface list
// (`AbstractTextBank::FindSurfaceByName`); null without an engine.
SurfaceInfo *MaterialFindSurface(const char *name);
// The name a surface is known by ("" for none).
const char *MaterialSurfaceName(const SurfaceInfo *surface);
// The surface of a texture (`Texture::GetSurface`); null without a texture.
SurfaceInfo *MaterialTextureSurface(Texture *texture);
