#include "engine/texture/pixel_format.h"

namespace {

constexpr const char *Names[] = {"P8",   "AI88", "RGB565", "ARGB1555", "ARGB4444", "ARGB8888",
                                 "DXT1", "DXT2", "DXT3",   "DXT4",     "DXT5",     "Unknown"};
constexpr const char *ShortNames[] = {"P8",   "88",   "o565", "1555", "4444", "8888",
                                      "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};

} // namespace

const char *PixelFormatName(int32_t format) {
  if (format < 0 || format > PixelFormatNone)
    return "";
  return Names[format];
}

const char *PixelFormatShortName(int32_t format) {
  if (format < 0 || format > PixelFormatDXT5)
    return "xxxx";
  return ShortNames[format];
}

int64_t ImageSize(int32_t format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0)
    return 0;
  const int64_t area = int64_t(width) * height;
  switch (format) {
  case PixelFormatARGB8888:
    return area * 4;
  case PixelFormatDXT1:
    return area / 2;
  case PixelFormatDXT2:
  case PixelFormatDXT3:
  case PixelFormatDXT4:
  case PixelFormatDXT5:
    return area;
  default:
    return area * 2;
  }
}

PixelFormatTag PixelFormatFromFileTag(uint16_t tag) {
  switch (tag) {
  case 0x8080:
    return {PixelFormatAI88, true};
  case 0x4444:
    return {PixelFormatARGB4444, true};
  case 0x1555:
    return {PixelFormatARGB1555, false};
  case 0xFF01:
  case 0xFF02:
  case 0xFF03:
  case 0xFF04:
  case 0xFF05:
    return {PixelFormatDXT1 + (tag - 0xFF01), false};
  default:
    return {12, false};
  }
}
