// Pixel access on texture levels in memory: reading one pixel as 32-bit ARGB in any format (the
// S3TC block decoders included), nearest sampling, filling and blending levels, and the
// conversions of DXT blocks into 16-bit formats. A level's memory holds ImageSize bytes of its
// destination format and size; nothing here reads or writes outside that. Pure functions on
// caller memory; any thread.
#pragma once

#include <cstdint>

struct MipmapLevelInfo;

// The pixel at column x, row y of the level (its destination format, width and height) as ARGB.
// Rows of 16- and 32-bit formats are `width` pixels apart; DXT blocks run row by row. P8 logs
// "Unsupported format palette 8", an id above 10 logs "Bad texture format in GetPixel"; both
// answer 0. A pixel outside the level, or a block that lies beyond the level's data (a DXT level
// narrower or lower than 4 pixels), reads as 0 (transparent black).
uint32_t GetPixel(const MipmapLevelInfo &level, const void *memory, int32_t x, int32_t y);
// `GetPixel` at the pixel nearest to (u, v) in 0..1 texture space, clamped to the level.
uint32_t SampleClamped(const MipmapLevelInfo &level, const void *memory, float u, float v);

// Fills every pixel of the level with the ARGB colour, in its destination format (AI88, RGB565,
// ARGB1555, ARGB4444, ARGB8888 over rows `pitch` bytes apart, or packed DXT1 blocks). Any other
// format logs "Unsupported fill format" and answers false. A pitch of 0 means packed rows.
bool FillLevel(void *memory, const MipmapLevelInfo &level, uint32_t argb);
// Moves the level towards the other level by t (0: unchanged, 1: the other), channel by channel,
// over the area both levels share. Both must have the same destination format ("Interpolated
// surface format does not match." otherwise); only RGB565 and ARGB1555 are blended ("Unsupported
// interpolation format." otherwise). Failures change nothing.
void BlendLevels(void *memory, const MipmapLevelInfo &level, const void *otherMemory,
                 const MipmapLevelInfo &otherLevel, float t);

// Converters of the DXT blocks of a width x height level into a 16-bit level whose rows are
// width * 2 bytes apart; each block becomes 4 rows of 4 pixels. Only whole blocks that lie
// inside the level are converted (a level narrower or lower than 4 pixels converts nothing).
void ConvertDxt1To1555(uint16_t *destination, const uint8_t *blocks, int32_t width, int32_t height);
void ConvertDxt3To4444(uint16_t *destination, const uint8_t *blocks, int32_t width, int32_t height);
void ConvertDxt5To4444(uint16_t *destination, const uint8_t *blocks, int32_t width, int32_t height);
