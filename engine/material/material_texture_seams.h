// The texture and surface operations that materials call, as the server's dummy textures
// answer them. The full texture bank (textures with sources, ground surfaces) replaces each of
// these with its own operation; until then they live here. Main thread.
#pragma once

#include <cstdint>

class SurfaceInfo;
class Texture;

// The texture's type (colour map 0, detail 2, normal map 3, ...): the type its name gives.
// Replaced by `Texture::GetTextureType`.
int32_t MaterialTextureType(Texture *texture);
// Clamp flags for the texture's source; the dummy textures keep none. Replaced by
// `Texture::SetClampFlags`.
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
// The surface of that name from the texture bank's surface list; none until the bank has
// surfaces. Replaced by `AbstractTextBank::FindSurfaceByName`.
SurfaceInfo *MaterialFindSurface(const char *name);
// The name a surface is known by ("" for none). Replaced by the surface's own name.
const char *MaterialSurfaceName(const SurfaceInfo *surface);
// The surface of a texture; the shared empty surface (null here). Replaced by the texture's
// surface pointer.
SurfaceInfo *MaterialTextureSurface(Texture *texture);
