// Reading and loading the mipmap levels of texture files.
#include <cstring>
#include <memory>
#include <new>

#include "core/log/frame_functions.h"
#include "engine/texture/lzw_decode.h"
#include "engine/texture/pixel_access.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_palette.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzo_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t MaxLevelSize = 4096;
constexpr int32_t MarkerWidth = 1234;
constexpr int32_t MarkerHeight = 8765;

// A work buffer: a 32 KiB block on the stack, the heap only for larger levels.
class TempBuffer {
public:
  explicit TempBuffer(int64_t size) {
    if (size <= int64_t(sizeof(_local))) {
      _data = _local;
    } else {
      _heap.reset(new (std::nothrow) uint8_t[size_t(size)]);
      _data = _heap.get();
    }
  }
  uint8_t *Data() const { return _data; }

private:
  alignas(16) uint8_t _local[32 * 1024];
  std::unique_ptr<uint8_t[]> _heap;
  uint8_t *_data = nullptr;
};

int32_t ReadU16(QIStream &in) {
  uint8_t b[2];
  in.Read(b, 2);
  return b[0] | b[1] << 8;
}

int32_t ReadU24(QIStream &in) {
  uint8_t b[3];
  in.Read(b, 3);
  return b[0] | b[1] << 8 | b[2] << 16;
}

int32_t Remaining(QIStream &in) { return in.GetDataSize() - in.TellG(); }

bool InRange(int32_t value) { return value >= 1 && value <= MaxLevelSize; }

// Bytes of one block row of a DXT level w pixels wide.
int64_t DxtBlockRowBytes(int32_t format, int32_t w) {
  return int64_t(w / 4) * (format == PixelFormatDXT1 ? 8 : 16);
}

// Whether a level of w x h pixels, bytesPerPixel each, fits the caller's height rows of pitch
// bytes.
bool FitsRows(const MipmapLevelInfo &level, int32_t w, int32_t h, int32_t bytesPerPixel) {
  return int64_t(w) * bytesPerPixel <= level.pitch && h <= level.height;
}

int32_t SizeOutOfRange() {
  DebugLog("%s", "Size out of range");
  return -1;
}

// Decodes an LZO level of size bytes into the blockBytes of blocks. False after the message.
bool ReadLzoBlocks(QIStream &in, int32_t size, uint8_t *blocks, int32_t blockBytes) {
  if (size > Remaining(in)) {
    DebugLog("%s", "LZO decompression failed");
    return false;
  }
  TempBuffer packed(size);
  if (packed.Data() == nullptr || in.Read(packed.Data(), size) != size) {
    DebugLog("%s", "LZO decompression failed");
    return false;
  }
  QIStrStream source(packed.Data(), size);
  int32_t produced = blockBytes;
  if (LzoDecodeStream(source, blocks, produced) != LzoOk || produced != blockBytes) {
    DebugLog("%s", "LZO decompression failed");
    return false;
  }
  return true;
}

void ConvertBlocks(int32_t format, uint16_t *destination, const uint8_t *blocks, int32_t w,
                   int32_t h) {
  if (format == PixelFormatDXT1)
    ConvertDxt1To1555(destination, blocks, w, h);
  else if (format == PixelFormatDXT4 || format == PixelFormatDXT5)
    ConvertDxt5To4444(destination, blocks, w, h);
  else
    ConvertDxt3To4444(destination, blocks, w, h);
}

// The 16-bit colours of a palette; indices at or beyond its count are 0.
void BuildPaletteTable(uint16_t *table, const TexturePalette &palette, bool argb1555) {
  memset(table, 0, 256 * sizeof(uint16_t));
  const int32_t count = palette.count < 256 ? palette.count : 256;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = palette.colors[i];
    if (argb1555) {
      uint32_t value = ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c & 0xFF) >> 3);
      if (i != palette.transparentIndex)
        value |= 0x8000;
      table[i] = uint16_t(value);
    } else {
      table[i] = uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c & 0xFF) >> 3));
    }
  }
}

int32_t LoadP8(const MipmapLevelInfo &level, QIStream &in, void *destination,
               const TexturePalette &palette, bool argb1555) {
  ReportLog("Obsolete palette format texture");
  uint16_t table[256];
  BuildPaletteTable(table, palette, argb1555);
  int32_t w = ReadU16(in);
  int32_t h = ReadU16(in);
  if (w == 0 && h == 0)
    return in.fail() ? -1 : 1;
  const bool marker = w == MarkerWidth && h == MarkerHeight;
  if (marker) {
    w = ReadU16(in);
    h = ReadU16(in);
  }
  const int32_t size = ReadU24(in);
  if (!InRange(w) || !InRange(h) || !FitsRows(level, w, h, 2) || size > Remaining(in))
    return SizeOutOfRange();
  if (marker) {
    if (DecodeLzw(in, destination, w * h, w * 2, level.pitch, table) != 0) {
      DebugLog("%s", "LZW Decode error");
      return -1;
    }
  } else if (!DecodeRunLength(in, static_cast<uint16_t *>(destination), w, h, level.pitch, table)) {
    DebugLog("%s", "Texture load failed.");
    return -1;
  }
  if (in.fail()) {
    DebugLog("%s", "Texture load failed.");
    return -1;
  }
  return 0;
}

} // namespace

int32_t MipmapLevelInfo::Init(QIStream &in, int32_t format) {
  sourceFormat = uint8_t(format);
  if (width > 0 && height > 0)
    return 0;
  fileOffset = in.TellG();
  int32_t w = ReadU16(in);
  int32_t h = ReadU16(in);
  if (w == 0 && h == 0)
    return 1;
  if (w == MarkerWidth && h == MarkerHeight) {
    w = ReadU16(in);
    h = ReadU16(in);
  }
  const int32_t size = ReadU24(in);
  w &= 0x7FFF;
  if (w < 2 || w > MaxLevelSize || h < 2 || h > MaxLevelSize) {
    DebugLog("Extreme texture size (%dx%d)", w, h);
    DebugLog("%s", "Texture init failed.");
    width = height = 0;
    return -1;
  }
  // The data must lie inside the file: a stream that ended inside the header, or a size past
  // the end, is a damaged file.
  if (in.fail() || in.eof() || size > Remaining(in)) {
    DebugLog("%s", "Texture init failed.");
    width = height = 0;
    return -1;
  }
  width = int16_t(w);
  height = int16_t(h);
  in.Skip(size);
  return 0;
}

int32_t MipmapLevelInfo::LoadPaa(QIStream &in, void *destination) const {
  switch (sourceFormat) {
  case PixelFormatAI88:
  case PixelFormatARGB1555:
  case PixelFormatARGB4444:
    return LoadLzw16(in, destination);
  default:
    if (IsDxtFormat(sourceFormat))
      return LoadDxt(in, destination);
    DebugLog("%s", "Bad texture format.");
    return -1;
  }
}

int32_t MipmapLevelInfo::LoadPac(QIStream &in, void *destination,
                                 const TexturePalette &palette) const {
  if (sourceFormat == PixelFormatP8) {
    DebugLog("%s", "Obsolette P8 format");
    if (destFormat == PixelFormatRGB565)
      return LoadP8To565(in, destination, palette);
    if (destFormat == PixelFormatARGB1555)
      return LoadP8To1555(in, destination, palette);
    DebugLog("Bad destination format for P8 source %d", int(sourceFormat));
    return -1;
  }
  if (IsDxtFormat(sourceFormat))
    return LoadDxt(in, destination);
  DebugLog("Bad source texture format %d", int(sourceFormat));
  return -1;
}

int32_t MipmapLevelInfo::LoadLzw16(QIStream &in, void *destination) const {
  const int32_t w = ReadU16(in);
  const int32_t h = ReadU16(in);
  if (w == 0 && h == 0)
    return in.fail() ? -1 : 1;
  const int32_t size = ReadU24(in);
  if (!InRange(w) || !InRange(h) || size > Remaining(in))
    return SizeOutOfRange();
  const int32_t count = w * h * 2;
  if (destFormat == PixelFormatARGB8888) {
    if (sourceFormat == PixelFormatARGB4444) {
      // Nothing would be written: the level is not loaded.
      DebugLog("%s", "Error: Unsupported source format");
      return -1;
    }
    // The 32-bit pixels are written one after another from the start, whatever the pitch.
    if (int64_t(w) * h * 4 > int64_t(pitch) * height || pitch < 0 || height < 0)
      return SizeOutOfRange();
    TempBuffer words(count);
    if (words.Data() == nullptr || DecodeLzw(in, words.Data(), count, w * 2, w * 2, nullptr) != 0) {
      DebugLog("%s", "LZW Decode error");
      return -1;
    }
    auto *out = static_cast<uint8_t *>(destination);
    for (int32_t i = 0; i < w * h; ++i) {
      const uint32_t word = uint32_t(words.Data()[2 * i]) | uint32_t(words.Data()[2 * i + 1]) << 8;
      uint32_t argb;
      if (sourceFormat == PixelFormatAI88) {
        const uint32_t grey = word & 0xFF;
        argb = (word >> 8) << 24 | grey << 16 | grey << 8 | grey;
      } else {
        const uint32_t r = (((word >> 10) & 31) * 8424) >> 10;
        const uint32_t g = (((word >> 5) & 31) * 8424) >> 10;
        const uint32_t b = ((word & 31) * 8424) >> 10;
        argb = (word & 0x8000 ? 0xFF000000u : 0) | r << 16 | g << 8 | b;
      }
      memcpy(out + size_t(i) * 4, &argb, 4);
    }
    return 0;
  }
  if (!FitsRows(*this, w, h, 2))
    return SizeOutOfRange();
  if (DecodeLzw(in, destination, count, w * 2, pitch, nullptr) != 0) {
    DebugLog("%s", "LZW Decode error");
    return -1;
  }
  if (sourceFormat == PixelFormatAI88 && destFormat == PixelFormatARGB4444) {
    // Row by row, so that a pitch wider than the level converts the level's own words.
    for (int32_t y = 0; y < h; ++y) {
      uint8_t *row = static_cast<uint8_t *>(destination) + int64_t(y) * pitch;
      for (int32_t x = 0; x < w; ++x) {
        uint16_t word;
        memcpy(&word, row + 2 * x, 2);
        word = uint16_t((word & 0xF0F0) | ((word & 0x00F0) >> 4) | ((word & 0x00F0) << 4));
        memcpy(row + 2 * x, &word, 2);
      }
    }
  }
  return 0;
}

int32_t MipmapLevelInfo::LoadDxt(QIStream &in, void *destination) const {
  const int32_t rawWidth = ReadU16(in);
  const int32_t h = ReadU16(in);
  if (rawWidth == 0 && h == 0)
    return in.fail() ? -1 : 1;
  const int32_t size = ReadU24(in);
  in.PreRead(size);
  const bool lzo = (rawWidth & 0x8000) != 0;
  const int32_t w = rawWidth & 0x7FFF;
  if (!InRange(w) || !InRange(h) || size > Remaining(in))
    return SizeOutOfRange();
  const int32_t format = sourceFormat;
  const int64_t blockBytes64 = format == PixelFormatDXT1 ? int64_t(w) * h / 2 : int64_t(w) * h;
  const int32_t blockBytes = int32_t(blockBytes64);
  const int32_t packedRow = format == PixelFormatDXT1 ? w / 2 : w;
  // Compressed blocks are decompressed straight into the destination, whose rows must then be
  // the level's packed rows. (A conversion decompresses into its own buffer and writes rows of
  // 16-bit pixels, so its pitch is the 16-bit row's.)
  if (lzo && format == destFormat && pitch != packedRow) {
    DebugLog("%s", "Unexpected pitch for compressed texture");
    return -1;
  }
  if (format != destFormat) {
    const bool supported = (format == PixelFormatDXT1 && destFormat == PixelFormatARGB1555) ||
                           (format >= PixelFormatDXT2 && format <= PixelFormatDXT5 &&
                            destFormat == PixelFormatARGB4444);
    if (!supported) {
      // Nothing would be written: the level is not loaded.
      DebugLog("Conversion %s to %s not supported", PixelFormatName(format),
               PixelFormatName(destFormat));
      return -1;
    }
    // The converters write rows of w 16-bit pixels one after another.
    if (!FitsRows(*this, w, h, 2))
      return SizeOutOfRange();
    TempBuffer blocks(blockBytes);
    if (blocks.Data() == nullptr)
      return -1;
    if (lzo) {
      if (!ReadLzoBlocks(in, size, blocks.Data(), blockBytes))
        return -1;
    } else if (size != blockBytes || in.Read(blocks.Data(), blockBytes) != blockBytes) {
      DebugLog("%s", "Compressed Read error");
      return -1;
    }
    ConvertBlocks(format, static_cast<uint16_t *>(destination), blocks.Data(), w, h);
    return 0;
  }
  // The same format: block rows of the level into block rows 4 x pitch bytes apart.
  if (DxtBlockRowBytes(format, w) > int64_t(pitch) * 4 || h > height)
    return SizeOutOfRange();
  if (lzo)
    return ReadLzoBlocks(in, size, static_cast<uint8_t *>(destination), blockBytes) ? 0 : -1;
  if (size != blockBytes) {
    DebugLog("%s", format == PixelFormatDXT1 ? "Bad DXT1 mipmap size" : "Bad DXT2-5 mipmap size");
    return -1;
  }
  auto *out = static_cast<uint8_t *>(destination);
  if (int64_t(size) == int64_t(h) * pitch) {
    in.Read(out, size);
  } else {
    const int32_t blockRows = h / 4;
    const int32_t rowBytes = blockRows > 0 ? size / blockRows : 0;
    // A level whose height is no multiple of 4 has longer stored rows than its blocks fill.
    if (rowBytes > 4 * pitch)
      return SizeOutOfRange();
    for (int32_t row = 0; row < blockRows; ++row)
      in.Read(out + int64_t(row) * 4 * pitch, rowBytes);
  }
  if (in.fail() || in.eof()) {
    DebugLog("%s", "Compressed Read error");
    return -1;
  }
  return 0;
}

int32_t MipmapLevelInfo::LoadP8To1555(QIStream &in, void *destination,
                                      const TexturePalette &palette) const {
  return LoadP8(*this, in, destination, palette, true);
}

int32_t MipmapLevelInfo::LoadP8To565(QIStream &in, void *destination,
                                     const TexturePalette &palette) const {
  return LoadP8(*this, in, destination, palette, false);
}

void MipmapLevelInfo::Serialize(SerializeBinStream &stream) {
  stream.TransferValue(width);
  stream.TransferValue(height);
  stream.TransferValue(pitch);
  stream.TransferValue(sourceFormat);
  stream.TransferValue(destFormat);
  stream.TransferValue(fileOffset);
}
