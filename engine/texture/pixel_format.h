// Pixel formats of texture levels: their ids (stored as numbers in texture header files), names,
// sizes and file tags, and the record that describes one mipmap level. Constant tables and pure
// functions; any thread.
#pragma once

#include <cstdint>

class QIStream;
class SerializeBinStream;
class TexturePalette;

// Pixel format ids. Functions take plain 32-bit ids, since stored data may hold any number.
enum PixelFormat : int32_t {
  PixelFormatP8 = 0,     // 8-bit palette index, 2 bytes per pixel in a level buffer
  PixelFormatAI88 = 1,   // alpha bits 8-15, intensity bits 0-7
  PixelFormatRGB565 = 2, // red 11-15, green 5-10, blue 0-4
  PixelFormatARGB1555 = 3,
  PixelFormatARGB4444 = 4,
  PixelFormatARGB8888 = 5,
  PixelFormatDXT1 = 6, // 8-byte blocks of 4 x 4 pixels
  PixelFormatDXT2 = 7, // 16-byte blocks: explicit 4-bit alpha, then a DXT1 colour block
  PixelFormatDXT3 = 8,
  PixelFormatDXT4 = 9, // 16-byte blocks: interpolated alpha, then a DXT1 colour block
  PixelFormatDXT5 = 10,
  PixelFormatNone = 11,
};

// "P8", "AI88", "RGB565", "ARGB1555", "ARGB4444", "ARGB8888", "DXT1" ... "DXT5", "Unknown" for
// ids 0 to 11; "" for any other id.
const char *PixelFormatName(int32_t format);
// The diagnostic short name: "P8", "88", "o565", "1555", "4444", "8888", "DXT1" ... "DXT5";
// "xxxx" for every id above 10 (and below 0).
const char *PixelFormatShortName(int32_t format);
// Whether the id is one of the S3TC block formats DXT1 to DXT5.
inline bool IsDxtFormat(int32_t format) {
  return format >= PixelFormatDXT1 && format <= PixelFormatDXT5;
}

// Bytes of a level: w * h * 4 for ARGB8888, w * h / 2 for DXT1, w * h for DXT2 to DXT5, w * h * 2
// for every other id. Computed in 64 bits; a negative size counts as 0.
int64_t ImageSize(int32_t format, int32_t width, int32_t height);

// The format of a texture file's 16-bit tag: 0x8080 AI88 with alpha, 0x4444 ARGB4444 with alpha,
// 0x1555 ARGB1555, 0xFF01 to 0xFF05 DXT1 to DXT5; any other tag gives 12 (no tag) without alpha.
struct PixelFormatTag {
  int32_t format;
  bool alpha;
};
PixelFormatTag PixelFormatFromFileTag(uint16_t tag);

// One mipmap level. Texture files store it field by field (12 bytes, little-endian).
struct MipmapLevelInfo {
  int16_t width = 0;        // pixels; 0 when unknown or failed
  int16_t height = 0;       // pixels
  int16_t pitch = 0;        // bytes between row starts of the destination, set by the caller
  uint8_t sourceFormat = 0; // format id of the stored data
  uint8_t destFormat = PixelFormatARGB1555; // format id the level is delivered in
  int32_t fileOffset = -1;                  // offset of the level's header in its file; -1 none

  // Texture files (defined with the file sources). Reads the level header at the stream's
  // position unless the size is known already, and steps over the data: 0, 1 at the end marker,
  // -1 for a size outside 2..4096.
  int32_t Init(QIStream &in, int32_t format);
  // Loads the level at the stream's position into destination, which holds height rows of
  // pitch bytes (DXT: height / 4 block rows of 4 x pitch bytes), converting to the destination
  // format: 0 loaded, 1 end marker, -1 failure (after a DebugLog line).
  int32_t LoadPaa(QIStream &in, void *destination) const;
  int32_t LoadPac(QIStream &in, void *destination, const TexturePalette &palette) const;
  int32_t LoadLzw16(QIStream &in, void *destination) const;
  int32_t LoadDxt(QIStream &in, void *destination) const;
  int32_t LoadP8To1555(QIStream &in, void *destination, const TexturePalette &palette) const;
  int32_t LoadP8To565(QIStream &in, void *destination, const TexturePalette &palette) const;
  // width, height, pitch, the two formats and the offset, 12 bytes.
  void Serialize(SerializeBinStream &stream);
};
static_assert(sizeof(MipmapLevelInfo) == 12, "three 16-bit sizes, two format bytes, an offset");
