#include "engine/texture/pixel_access.h"

#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/texture/pixel_format.h"

namespace {

uint32_t Read16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t Read32(const uint8_t *p) { return Read16(p) | Read16(p + 2) << 16; }

void Write16(uint8_t *p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

void Write32(uint8_t *p, uint32_t value) {
  Write16(p, value);
  Write16(p + 2, value >> 16);
}

// One 565 colour split into its 5-, 6- and 5-bit channels.
struct Color565 {
  int32_t r, g, b;
};

Color565 Split565(uint32_t word) {
  return {int32_t(word >> 11 & 31), int32_t(word >> 5 & 63), int32_t(word & 31)};
}

// Channel expansion to 8 bits with integer factors (16 of 5 bits becomes 131).
uint32_t Expand5(int32_t v) { return uint32_t(v * 8424) >> 10; }
uint32_t Expand6(int32_t v) { return uint32_t(v * 8290) >> 11; }

uint32_t ToArgb(const Color565 &c, uint32_t alpha) {
  return alpha << 24 | Expand5(c.r) << 16 | Expand6(c.g) << 8 | Expand5(c.b);
}

// Four-colour mode: c0 + t and c1 - t with t = (c1 - c0) / 3, truncated toward zero.
Color565 Third(const Color565 &from, const Color565 &to, int32_t sign) {
  const Color565 t{(to.r - from.r) / 3, (to.g - from.g) / 3, (to.b - from.b) / 3};
  return {from.r + sign * t.r, from.g + sign * t.g, from.b + sign * t.b};
}

// The per-channel mean c0 + (c1 - c0) / 2, halved by an arithmetic shift (rounded down).
Color565 Mean(const Color565 &c0, const Color565 &c1) {
  return {c0.r + ((c1.r - c0.r) >> 1), c0.g + ((c1.g - c0.g) >> 1), c0.b + ((c1.b - c0.b) >> 1)};
}

// The four entries of a DXT colour block as ARGB; the one-bit mode applies when c0 <= c1.
void DecodeColorTable(const uint8_t *block, bool oneBitMode, uint32_t table[4]) {
  const uint32_t w0 = Read16(block), w1 = Read16(block + 2);
  const Color565 c0 = Split565(w0), c1 = Split565(w1);
  table[0] = ToArgb(c0, 0xFF);
  table[1] = ToArgb(c1, 0xFF);
  if (!oneBitMode || w0 > w1) {
    table[2] = ToArgb(Third(c0, c1, 1), 0xFF);
    table[3] = ToArgb(Third(c1, c0, 1), 0xFF);
  } else if (w0 == w1) {
    table[2] = table[0];
    table[3] = ToArgb(c0, 0);
  } else {
    const Color565 mean = Mean(c0, c1);
    table[2] = ToArgb(mean, 0xFF);
    table[3] = ToArgb(mean, 0);
  }
}

uint32_t ColorIndex(const uint8_t *block, int32_t x, int32_t y) {
  return block[4 + y] >> (2 * x) & 3;
}

// The eight alpha values of an interpolated alpha block.
void DecodeAlphaTable(const uint8_t *block, int32_t table[8]) {
  const int32_t a0 = block[0], a1 = block[1];
  table[0] = a0;
  table[1] = a1;
  if (a0 > a1) {
    for (int32_t i = 1; i <= 6; ++i)
      table[1 + i] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (int32_t i = 1; i <= 4; ++i)
      table[1 + i] = ((5 - i) * a0 + i * a1 + 2) / 5;
    table[6] = 0;
    table[7] = 255;
  }
}

uint32_t AlphaIndex(const uint8_t *block, int32_t x, int32_t y) {
  uint64_t bits = 0;
  for (int32_t i = 5; i >= 0; --i)
    bits = bits << 8 | block[2 + i];
  return uint32_t(bits >> (3 * (x + 4 * y))) & 7;
}

uint32_t ExplicitAlpha(const uint8_t *block, int32_t x, int32_t y) {
  return Read16(block + 2 * y) >> (4 * x) & 15;
}

int32_t BytesPerPixel(int32_t format) { return format == PixelFormatARGB8888 ? 4 : 2; }

int32_t RowStride(const MipmapLevelInfo &level, int32_t bytesPerPixel) {
  return level.pitch > 0 ? level.pitch : level.width * bytesPerPixel;
}

} // namespace

uint32_t GetPixel(const MipmapLevelInfo &level, const void *memory, int32_t x, int32_t y) {
  const int32_t format = level.destFormat;
  if (format == PixelFormatP8) {
    DebugLog("Unsupported format palette 8");
    return 0;
  }
  if (format > PixelFormatDXT5) {
    DebugLog("Bad texture format in GetPixel");
    return 0;
  }
  const int32_t w = level.width, h = level.height;
  if (memory == nullptr || x < 0 || y < 0 || x >= w || y >= h)
    return 0;
  const int64_t size = ImageSize(format, w, h);
  const auto *data = static_cast<const uint8_t *>(memory);
  if (IsDxtFormat(format)) {
    const int64_t blockBytes = format == PixelFormatDXT1 ? 8 : 16;
    const int64_t offset = (int64_t(x / 4) + int64_t(y / 4) * (w / 4)) * blockBytes;
    if (offset + blockBytes > size)
      return 0;
    const uint8_t *block = data + offset;
    const int32_t bx = x & 3, by = y & 3;
    uint32_t table[4];
    if (format == PixelFormatDXT1) {
      DecodeColorTable(block, true, table);
      return table[ColorIndex(block, bx, by)];
    }
    DecodeColorTable(block + 8, false, table);
    const uint32_t color = table[ColorIndex(block + 8, bx, by)] & 0xFFFFFF;
    uint32_t alpha;
    if (format <= PixelFormatDXT3) {
      alpha = ExplicitAlpha(block, bx, by) * 17;
    } else {
      int32_t alphas[8];
      DecodeAlphaTable(block, alphas);
      alpha = uint32_t(alphas[AlphaIndex(block, bx, by)]);
    }
    return alpha << 24 | color;
  }
  const int32_t bytes = BytesPerPixel(format);
  const int64_t offset = (int64_t(y) * w + x) * bytes;
  if (offset + bytes > size)
    return 0;
  const uint8_t *pixel = data + offset;
  if (format == PixelFormatARGB8888)
    return Read32(pixel);
  const uint32_t p = Read16(pixel);
  switch (format) {
  case PixelFormatAI88: {
    const uint32_t i = p & 0xFF;
    return (p >> 8) << 24 | i << 16 | i << 8 | i;
  }
  case PixelFormatRGB565:
    return 0xFF000000 | (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
  case PixelFormatARGB1555:
    return ((p & 0x8000) ? 0xFF000000 : 0) | (p >> 10 & 31) << 19 | (p >> 5 & 31) << 11 |
           (p & 31) << 3;
  default: // ARGB4444
    return (p >> 12 & 15) * 17 << 24 | (p >> 8 & 15) * 17 << 16 | (p >> 4 & 15) * 17 << 8 |
           (p & 15) * 17;
  }
}

namespace {

// The nearest integer (halves to even) to size * c - 0.5, clamped to 0..size - 1.
int32_t NearestClamped(int32_t size, float c) {
  const float r = std::rint(float(size) * c - 0.5f);
  if (!(r > 0))
    return 0;
  if (r >= float(size - 1))
    return std::max(size - 1, 0);
  return int32_t(r);
}

} // namespace

uint32_t SampleClamped(const MipmapLevelInfo &level, const void *memory, float u, float v) {
  return GetPixel(level, memory, NearestClamped(level.width, u), NearestClamped(level.height, v));
}

namespace {

// The DXT1 index words that make 16, 15, 14, ... 0 of the 16 pixels transparent (index 3) for
// alpha >> 4.
constexpr uint32_t FillPatterns[16] = {
    0xFFFFFFFF, 0x3FFFFFFF, 0x3FFFF3FF, 0x33FFF3FF, 0x33FF33FF, 0x33FF33FF, 0x33CC33CC, 0x33CC33CC,
    0x33CC33CC, 0x33CC33CC, 0x33003300, 0x33003300, 0x33003300, 0x33003300, 0,          0};

} // namespace

bool FillLevel(void *memory, const MipmapLevelInfo &level, uint32_t argb) {
  const int32_t format = level.destFormat;
  const uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  auto *data = static_cast<uint8_t *>(memory);
  if (format == PixelFormatDXT1) {
    const uint32_t color = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    const uint32_t pattern = FillPatterns[a >> 4];
    const int64_t blocks = ImageSize(format, level.width, level.height) / 8;
    for (int64_t i = 0; i < blocks; ++i) {
      uint8_t *block = data + i * 8;
      Write16(block, color);
      Write16(block + 2, color);
      Write16(block + 4, pattern >> 16);
      Write16(block + 6, pattern & 0xFFFF);
    }
    return true;
  }
  uint32_t value;
  switch (format) {
  case PixelFormatAI88:
    value = a << 8 | (b + r + 2 * g) >> 2;
    break;
  case PixelFormatRGB565:
    value = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    break;
  case PixelFormatARGB1555:
    value = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    break;
  case PixelFormatARGB4444:
    value = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    break;
  case PixelFormatARGB8888:
    value = argb;
    break;
  default:
    DebugLog("Unsupported fill format");
    return false;
  }
  const int32_t bytes = BytesPerPixel(format);
  const int32_t stride = RowStride(level, bytes);
  for (int32_t y = 0; y < level.height; ++y) {
    uint8_t *row = data + int64_t(y) * stride;
    for (int32_t x = 0; x < level.width; ++x) {
      if (bytes == 4)
        Write32(row + x * 4, value);
      else
        Write16(row + x * 2, value);
    }
  }
  return true;
}

void BlendLevels(void *memory, const MipmapLevelInfo &level, const void *otherMemory,
                 const MipmapLevelInfo &otherLevel, float t) {
  if (level.destFormat != otherLevel.destFormat) {
    DebugLog("Interpolated surface format does not match.");
    return;
  }
  const int32_t format = level.destFormat;
  if (format != PixelFormatRGB565 && format != PixelFormatARGB1555) {
    DebugLog("Unsupported interpolation format.");
    return;
  }
  const float kf = std::rint(t * 256.0f - 0.5f);
  const uint32_t k = !(kf > 0) ? 0 : kf >= 255 ? 255 : uint32_t(kf);
  const uint32_t j = 255 - k;
  auto mix = [k, j](uint32_t other, uint32_t own) { return (k * other + j * own + 128) >> 8; };
  const int32_t width = std::min(level.width, otherLevel.width);
  const int32_t height = std::min(level.height, otherLevel.height);
  const int32_t stride = RowStride(level, 2), otherStride = RowStride(otherLevel, 2);
  auto *data = static_cast<uint8_t *>(memory);
  const auto *other = static_cast<const uint8_t *>(otherMemory);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = data + int64_t(y) * stride;
    const uint8_t *otherRow = other + int64_t(y) * otherStride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t o = Read16(otherRow + x * 2), p = Read16(row + x * 2);
      uint32_t value;
      if (format == PixelFormatRGB565) {
        value =
            mix(o >> 11, p >> 11) << 11 | mix(o >> 5 & 63, p >> 5 & 63) << 5 | mix(o & 31, p & 31);
      } else {
        value = 0x8000 | mix(o >> 10 & 31, p >> 10 & 31) << 10 |
                mix(o >> 5 & 31, p >> 5 & 31) << 5 | mix(o & 31, p & 31);
      }
      Write16(row + x * 2, value);
    }
  }
}

namespace {

uint32_t To1555(const Color565 &c, uint32_t alpha) {
  return alpha << 15 | uint32_t(c.r) << 10 | uint32_t(c.g >> 1) << 5 | uint32_t(c.b);
}

uint32_t To4444(const Color565 &c) {
  return uint32_t(c.r >> 1) << 8 | uint32_t(c.g >> 2) << 4 | uint32_t(c.b >> 1);
}

// The 16-bit entries of a colour block: ARGB1555 with the one-bit mode, or ARGB4444 colours
// (alpha bits 0) whose entries 2 and 3 are the mean when c0 <= c1.
void ColorTable1555(const uint8_t *block, uint32_t table[4]) {
  const uint32_t w0 = Read16(block), w1 = Read16(block + 2);
  const Color565 c0 = Split565(w0), c1 = Split565(w1);
  table[0] = To1555(c0, 1);
  table[1] = To1555(c1, 1);
  if (w0 > w1) {
    table[2] = To1555(Third(c0, c1, 1), 1);
    table[3] = To1555(Third(c1, c0, 1), 1);
  } else {
    const Color565 mean = w0 == w1 ? c0 : Mean(c0, c1);
    table[2] = To1555(mean, 1);
    table[3] = To1555(mean, 0);
  }
}

void ColorTable4444(const uint8_t *block, uint32_t table[4]) {
  const uint32_t w0 = Read16(block), w1 = Read16(block + 2);
  const Color565 c0 = Split565(w0), c1 = Split565(w1);
  table[0] = To4444(c0);
  table[1] = To4444(c1);
  if (w0 > w1) {
    table[2] = To4444(Third(c0, c1, 1));
    table[3] = To4444(Third(c1, c0, 1));
  } else {
    table[2] = table[3] = To4444(w0 == w1 ? c0 : Mean(c0, c1));
  }
}

// Walks the whole blocks of a width x height level in order; `convert` writes one block's 4 x 4
// pixels given the block and the top-left destination pixel (rows width pixels apart).
template <class Convert>
void ForEachBlock(uint16_t *destination, const uint8_t *blocks, int32_t width, int32_t height,
                  int32_t blockBytes, Convert convert) {
  if (width < 4 || height < 4)
    return;
  const int32_t across = width / 4, down = height / 4;
  const uint8_t *block = blocks;
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx, block += blockBytes)
      convert(block, destination + int64_t(by) * 4 * width + bx * 4);
  }
}

} // namespace

void ConvertDxt1To1555(uint16_t *destination, const uint8_t *blocks, int32_t width,
                       int32_t height) {
  ForEachBlock(destination, blocks, width, height, 8, [width](const uint8_t *block, uint16_t *out) {
    uint32_t table[4];
    ColorTable1555(block, table);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        out[y * width + x] = uint16_t(table[ColorIndex(block, x, y)]);
  });
}

void ConvertDxt3To4444(uint16_t *destination, const uint8_t *blocks, int32_t width,
                       int32_t height) {
  ForEachBlock(
      destination, blocks, width, height, 16, [width](const uint8_t *block, uint16_t *out) {
        uint32_t table[4];
        ColorTable4444(block + 8, table);
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 4; ++x)
            out[y * width + x] =
                uint16_t(table[ColorIndex(block + 8, x, y)] | ExplicitAlpha(block, x, y) << 12);
      });
}

void ConvertDxt5To4444(uint16_t *destination, const uint8_t *blocks, int32_t width,
                       int32_t height) {
  ForEachBlock(
      destination, blocks, width, height, 16, [width](const uint8_t *block, uint16_t *out) {
        uint32_t table[4];
        ColorTable4444(block + 8, table);
        int32_t alphas[8];
        DecodeAlphaTable(block, alphas);
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 4; ++x)
            out[y * width + x] = uint16_t(table[ColorIndex(block + 8, x, y)] |
                                          uint32_t(alphas[AlphaIndex(block, x, y)] / 16) << 12);
      });
}
