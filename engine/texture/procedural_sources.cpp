#include "engine/texture/procedural_sources.h"

#include <cfloat>
#include <cmath>

#include "core/log/frame_functions.h"
#include "core/math/improved_noise.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_names.h"
#include "script/base/random_generator.h"

namespace {

constexpr GeneratedSourceTraits LookupTraits{TextureTypeLookup, 1, 3, 0xFFFFFFFF};
constexpr GeneratedSourceTraits TreeCrownTraits{TextureTypeTreeCrown, 1, 3, 0xFFFFFFFF};
constexpr GeneratedSourceTraits PointTraits{TextureTypeDetail, 2, 3, 0x80808080};
constexpr GeneratedSourceTraits PerlinTraits{TextureTypeDetail, 2, 0, 0x80808080};
constexpr GeneratedSourceTraits RandomTestTraits{TextureTypeTest, 2, 0, 0xFF000000};

// Refraction index of air.
constexpr float AirIndex = 1.0002927f;
constexpr float WaterIndex = 1.337f;
// (AirIndex / WaterIndex)^2.
constexpr float AirToWaterSquare = 0.55974644f;

// The nearest integer (halves to even) limited to 0..255; NaN gives 0.
uint32_t ToByte(float value) {
  const float r = std::rint(value);
  if (!(r > 0))
    return 0;
  return r >= 255 ? 255 : uint32_t(r);
}

// x / (size - 1): the texture coordinate of a column or row.
float Coordinate(int32_t i, int32_t size) { return float(i) / float(size - 1); }

// One pixel of a grey source: alpha and a grey level (AI88 intensity, or red = green = blue).
struct Grey {
  uint32_t alpha;
  uint32_t grey;
};

// Writes every pixel of the level from shade(x, y) in AI88 or ARGB8888, rows `pitch` bytes apart
// (packed when the pitch is 0). Other formats: nothing is written; they log "Unsupported format"
// and fail unless `othersWriteNothing`, when they succeed.
template <class Shade>
bool WriteGreyLevel(void *memory, const MipmapLevelInfo &level, bool othersWriteNothing,
                    Shade shade) {
  const int32_t format = level.destFormat;
  if (format != PixelFormatAI88 && format != PixelFormatARGB8888) {
    if (othersWriteNothing)
      return true;
    DebugLog("Unsupported format");
    return false;
  }
  const int32_t bytes = format == PixelFormatARGB8888 ? 4 : 2;
  const int32_t stride = level.pitch > 0 ? level.pitch : level.width * bytes;
  auto *data = static_cast<uint8_t *>(memory);
  for (int32_t y = 0; y < level.height; ++y) {
    uint8_t *p = data + int64_t(y) * stride;
    for (int32_t x = 0; x < level.width; ++x) {
      const Grey g = shade(x, y);
      if (bytes == 2) {
        *p++ = uint8_t(g.grey);
        *p++ = uint8_t(g.alpha);
      } else {
        *p++ = uint8_t(g.grey);
        *p++ = uint8_t(g.grey);
        *p++ = uint8_t(g.grey);
        *p++ = uint8_t(g.alpha);
      }
    }
  }
  return true;
}

// a / b; a denominator below the smallest normal float in size gives 1 when the numerator is as
// small, else the largest float with the sign of a * b.
float SafeDivide(float a, float b) {
  if (std::fabs(b) < FLT_MIN) {
    if (std::fabs(a) < FLT_MIN)
      return 1.0f;
    return (a < 0) != std::signbit(b) ? -FLT_MAX : FLT_MAX;
  }
  return a / b;
}

// d^t for d > 0, computed as e^(ln d * t).
float PowerOf(float d, float t) { return std::exp(std::log(d) * t); }

} // namespace

TextureSourceIrradiance::TextureSourceIrradiance(int32_t width, int32_t height, int32_t levels,
                                                 int32_t format, float exponent)
    : TextureSourceGenerated(LookupTraits, levels, width, height, format), _exponent(exponent) {}

bool TextureSourceIrradiance::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                            int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width, h = level.height;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    const uint32_t c = ToByte(255.0f * Coordinate(x, w));
    if (c == 0)
      return Grey{0, 0};
    return Grey{ToByte(255.0f * std::pow(Coordinate(y, h), _exponent)), c};
  });
}

TextureSourceWaterIrradiance::TextureSourceWaterIrradiance(int32_t width, int32_t height,
                                                           int32_t levels, int32_t format,
                                                           float exponent)
    : TextureSourceGenerated(LookupTraits, levels, width, height, format), _exponent(exponent) {}

bool TextureSourceWaterIrradiance::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                                 int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width, h = level.height;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    const float u = Coordinate(x, w);
    const float t = std::sqrt(1.0f - AirToWaterSquare * (1.0f - u * u));
    const float rs = (AirIndex * u - WaterIndex * t) / (AirIndex * u + WaterIndex * t);
    const float rp = (WaterIndex * u - AirIndex * t) / (WaterIndex * u + AirIndex * t);
    const uint32_t c = ToByte(255.0f * (rs * rs + rp * rp) / 2.0f);
    return Grey{c, ToByte(255.0f * std::pow(Coordinate(y, h), _exponent))};
  });
}

TextureSourceFresnel::TextureSourceFresnel(int32_t width, int32_t format, float n, float k)
    : TextureSourceGenerated(LookupTraits, 1, width, 1, format), _n(n), _k(k) {
  if (!(n > 0)) {
    ReportLog("Fresnel n must be >0, given n=%g,k=%g", double(n), double(k));
    _n = 0.001f;
  }
  if (!(k > 0)) {
    ReportLog("Fresnel k must be >0, given n=%g,k=%g", double(n), double(k));
    _k = 0.001f;
  }
}

bool TextureSourceFresnel::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                         int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width;
  const float n = _n, k = _k;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    (void)y;
    const float theta = std::acos(Coordinate(x, w));
    const float s = std::sin(theta), c = std::cos(theta);
    const float m = n * n - k * k - s * s;
    const float q = std::sqrt(m * m + 4 * n * n * k * k);
    const float a = std::sqrt((q + m) / 2), b2 = (q - m) / 2;
    const float rs = SafeDivide(a * a + b2 - 2 * a * c + c * c, a * a + b2 + 2 * a * c + c * c);
    float rp = rs;
    if (x > 0) {
      const float tn = std::tan(theta);
      rp = rs * SafeDivide(a * a + b2 - 2 * a * s * tn + s * s * tn * tn,
                           a * a + b2 + 2 * a * s * tn + s * s * tn * tn);
    }
    return Grey{ToByte(255.0f * (rs + rp) / 2.0f), 0};
  });
}

TextureSourceFresnelGlass::TextureSourceFresnelGlass(int32_t width, int32_t format,
                                                     float refractionIndex)
    : TextureSourceGenerated(LookupTraits, 1, width, 1, format), _index(refractionIndex) {
  if (!(refractionIndex > 0)) {
    ReportLog("Glass refraction index must be >0, given %g", double(refractionIndex));
    _index = 0.001f;
  }
}

bool TextureSourceFresnelGlass::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                              int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    (void)y;
    const float ti = std::acos(Coordinate(x, w)) + 0.000001f;
    const float tt = std::asin(std::sin(ti) * AirIndex / _index);
    const float rs = std::sin(ti - tt) / std::sin(ti + tt);
    const float rp = std::tan(ti - tt) / std::tan(ti + tt);
    const float r = (rs * rs + rp * rp) / 2;
    return Grey{ToByte(255.0f * 2 * r / (r + 1)), 0};
  });
}

TextureSourceTreeCrown::TextureSourceTreeCrown(int32_t width, int32_t height, int32_t levels,
                                               int32_t format, float density)
    : TextureSourceGenerated(TreeCrownTraits, levels, width, height, format), _density(density) {}

bool TextureSourceTreeCrown::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                           int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width, h = level.height;
  const float d = _density;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    if (!(d > 0))
      return Grey{0, 0};
    return Grey{ToByte(255.0f * PowerOf(d, Coordinate(y, h))),
                ToByte(255.0f * PowerOf(d, Coordinate(x, w)))};
  });
}

TextureSourceTreeCrownAmb::TextureSourceTreeCrownAmb(int32_t width, int32_t height, int32_t levels,
                                                     int32_t format, float density)
    : TextureSourceGenerated(TreeCrownTraits, levels, width, height, format), _density(density) {}

bool TextureSourceTreeCrownAmb::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                              int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width, h = level.height;
  const float d = _density;
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    if (!(d > 0))
      return Grey{0, 0};
    const float u = Coordinate(x, w), v2 = 2 * Coordinate(y, h) - 1;
    const float r2 = u * u + v2 * v2;
    const uint32_t value = r2 < 1 ? ToByte(255.0f * PowerOf(d, 1 - r2)) : 255;
    return Grey{value, value};
  });
}

TextureSourcePoint::TextureSourcePoint(int32_t width, int32_t height, int32_t levels,
                                       int32_t format)
    : TextureSourceGenerated(PointTraits, levels, width, height, format) {}

bool TextureSourcePoint::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                       int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const int32_t w = level.width, h = level.height;
  return WriteGreyLevel(memory, level, true, [&](int32_t x, int32_t y) {
    const float du = 2 * Coordinate(x, w) - 1, dv = 2 * Coordinate(y, h) - 1;
    const float distance = std::sqrt(du * du + dv * dv);
    return Grey{ToByte(255.0f * (1 - distance)), 255};
  });
}

TextureSourcePerlin::TextureSourcePerlin(int32_t width, int32_t height, int32_t levels,
                                         int32_t format, float xScale, float yScale, float minimum,
                                         float maximum)
    : TextureSourceGenerated(PerlinTraits, levels, width, height, format), _minimum(minimum),
      _maximum(maximum), _xScale(xScale), _yScale(yScale) {}

bool TextureSourcePerlin::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                        int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  const float w = level.width, h = level.height;
  return WriteGreyLevel(memory, level, true, [&](int32_t x, int32_t y) {
    const float noise =
        ImprovedNoise((float(x) + 0.5f) / w * _xScale, (float(y) + 0.5f) / h * _yScale, 0.0f);
    const uint32_t value =
        ToByte(255.0f * (_minimum + (0.5f + 0.5f * noise) * (_maximum - _minimum)));
    return Grey{value, value};
  });
}

TextureSourceRandomTest::TextureSourceRandomTest()
    : TextureSourceGenerated(RandomTestTraits, 7, 64, 64, PixelFormatAI88) {}

bool TextureSourceRandomTest::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                            int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  RandomGenerator random(0, 0);
  return WriteGreyLevel(memory, level, false, [&](int32_t x, int32_t y) {
    (void)x, (void)y;
    return Grey{ToByte(255.0f * random.RandomValue()), 0};
  });
}

TextureSourceColor::TextureSourceColor(int32_t format, float r, float g, float b, float a,
                                       int32_t textureType)
    : TextureSourceSimple(1, 1, 1, format), _r(r), _g(g), _b(b), _a(a), _textureType(textureType) {}

int32_t TextureSourceColor::GetTextureType() const {
  if (_textureType < TextureTypeUndecided)
    return _textureType;
  struct Reference {
    float r, g, b, a;
    int32_t type;
  };
  static constexpr Reference References[] = {
      {0.5f, 0.5f, 0.5f, 1, TextureTypeDetail},
      {0.5f, 0.5f, 1, 1, TextureTypeNormal},
      {1, 1, 1, 1, TextureTypeSky},
      {0, 0, 0, 0, TextureTypeMacro},
      {1, 1, 1, 0, TextureTypeMacro},
      {1, 0, 0, 1, TextureTypeSpecular},
      {1, 0, 1, 1, TextureTypeSpecular},
  };
  float best = FLT_MAX;
  int32_t type = TextureTypeColor;
  for (const Reference &ref : References) {
    const float dr = _r - ref.r, dg = _g - ref.g, db = _b - ref.b, da = _a - ref.a;
    const float distance = dr * dr + dg * dg + db * db + da * da;
    if (distance < best) {
      best = distance;
      type = ref.type;
    }
  }
  return best < 0.5f ? type : TextureTypeColor;
}

uint32_t TextureSourceColor::GetAverageColor() const {
  return ToByte(255.0f * _a) << 24 | ToByte(255.0f * _r) << 16 | ToByte(255.0f * _g) << 8 |
         ToByte(255.0f * _b);
}

namespace {

// 'scale' * value rounded (halves to even) and limited to 0..scale.
uint32_t ToBits(float value, int32_t scale) {
  const float r = std::rint(float(scale) * value);
  if (!(r > 0))
    return 0;
  return r >= float(scale) ? uint32_t(scale) : uint32_t(r);
}

} // namespace

bool TextureSourceColor::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                       int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  uint32_t value;
  int32_t bytes = 2;
  switch (level.destFormat) {
  case PixelFormatARGB8888:
    value = GetAverageColor();
    bytes = 4;
    break;
  case PixelFormatAI88:
    value = ToByte(255.0f * _a) << 8 | ToByte(255.0f * (0.299f * _r + 0.587f * _g + 0.114f * _b));
    break;
  case PixelFormatARGB1555: {
    const float a = std::rint(_a);
    value = (a >= 1 ? 0x8000u : 0u) | ToBits(_r, 31) << 10 | ToBits(_g, 31) << 5 | ToBits(_b, 31);
    break;
  }
  case PixelFormatARGB4444:
    value = ToBits(_a, 15) << 12 | ToBits(_r, 15) << 8 | ToBits(_g, 15) << 4 | ToBits(_b, 15);
    break;
  default:
    DebugLog("Unsupported format");
    return false;
  }
  const int32_t stride = level.pitch > 0 ? level.pitch : level.width * bytes;
  auto *data = static_cast<uint8_t *>(memory);
  for (int32_t y = 0; y < level.height; ++y) {
    uint8_t *p = data + int64_t(y) * stride;
    for (int32_t x = 0; x < level.width; ++x)
      for (int32_t i = 0; i < bytes; ++i)
        *p++ = uint8_t(value >> (8 * i));
  }
  return true;
}

TextureSourceDither::TextureSourceDither(int32_t size, int32_t format, int32_t low, int32_t high)
    : _high(high), _low(low), _mipmapCount(0), _size(size), _format(format) {
  for (int32_t s = size; s > 1; s >>= 1)
    ++_mipmapCount;
}

bool TextureSourceDither::Init(MipmapLevelInfo *levels, int32_t maxLevels) {
  int32_t filled = 0;
  for (; filled < maxLevels && (_size >> filled) >= 1; ++filled) {
    MipmapLevelInfo &level = levels[filled];
    level.width = level.height = int16_t(_size >> filled);
    level.pitch = 0;
    level.sourceFormat = level.destFormat = uint8_t(_format);
    level.fileOffset = -1;
  }
  _mipmapCount = filled;
  return true;
}

int32_t TextureSourceDither::GetTextureType() const { return TextureTypeDither; }

uint32_t TextureSourceDither::GetAverageColor() const {
  const int64_t mean = (int64_t(_low) + _high) / 2;
  const uint32_t byte = mean < 0 ? 0 : mean > 255 ? 255 : uint32_t(mean);
  return byte * 0x01010101u;
}

bool TextureSourceDither::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                        int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  if (level.destFormat != PixelFormatAI88) {
    DebugLog("Unsupported format");
    return false;
  }
  const int32_t n = level.width;
  // What each block size adds to the four quadrants of its blocks: top left, top right, bottom
  // left, bottom right. At most 16 sizes fit a 16-bit width.
  int64_t adds[16][4];
  int32_t sizes = 0;
  int64_t high = _high, low = _low, offset = (high - low) / 2;
  for (int64_t e = 2; e <= n && sizes < 16; e *= 2, ++sizes) {
    const int64_t d = high - low;
    adds[sizes][0] = low;
    adds[sizes][1] = high - d / 2;
    adds[sizes][2] = high - d / 4;
    adds[sizes][3] = high - 3 * d / 4;
    high = d / 4;
    low = 0;
    offset = d / 4 / 2;
  }
  auto *data = static_cast<uint8_t *>(memory);
  for (int32_t y = 0; y < n; ++y) {
    uint8_t *row = data + int64_t(y) * 2 * n;
    for (int32_t x = 0; x < n; ++x) {
      int64_t total = offset;
      for (int32_t i = 0; i < sizes; ++i) {
        const int32_t half = 1 << i; // half the block size 2^(i + 1)
        total += adds[i][((x & half) ? 1 : 0) + ((y & half) ? 2 : 0)];
      }
      const uint8_t value = total > 255 || total < 0 ? 255 : uint8_t(total);
      row[2 * x] = value;
      row[2 * x + 1] = value;
    }
  }
  return true;
}
