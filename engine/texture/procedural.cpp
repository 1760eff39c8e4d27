#include "engine/texture/procedural.h"

#include <cmath>
#include <cstring>

#include "config/param_number.h"
#include "core/containers/enum_names.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/math/color.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/procedural_sources.h"
#include "engine/texture/texture_names.h"

namespace {

// Output formats of the names; "AI", "A" and "I" give AI88, "ARGB" and "RGB" ARGB8888.
constexpr EnumName FormatNames[] = {
    {0, "AI"}, {1, "ARGB"}, {2, "RGB"}, {3, "A"}, {4, "I"}, {-1, nullptr},
};
constexpr int32_t FormatPixels[] = {PixelFormatAI88, PixelFormatARGB8888, PixelFormatARGB8888,
                                    PixelFormatAI88, PixelFormatAI88};

constexpr EnumName TypeNames[] = {
    {ProceduralIrradiance, "Irradiance"},
    {ProceduralColor, "Color"},
    {ProceduralDither, "Dither"},
    {ProceduralPerlinNoise, "PerlinNoise"},
    {ProceduralWaterIrradiance, "WaterIrradiance"},
    {ProceduralFresnelGlass, "FresnelGlass"},
    {ProceduralTreeCrown, "TreeCrown"},
    {ProceduralTreeCrownAmb, "TreeCrownAmb"},
    {ProceduralPoint, "Point"},
    {ProceduralFresnel, "Fresnel"},
    {-1, nullptr},
};

constexpr int32_t MaxField = 63;
constexpr int32_t MaxSuffix = 31;

// Copies the text up to the stop character (at most MaxField characters) into field and moves
// past the stop; false when the stop is missing or the text too long.
bool TakeField(const char *&p, char stop, char (&field)[MaxField + 1]) {
  const char *end = strchr(p, stop);
  if (end == nullptr || end - p > MaxField)
    return false;
  memcpy(field, p, size_t(end - p));
  field[end - p] = 0;
  p = end + 1;
  return true;
}

// A decimal number that begins with a digit, directly followed by the stop character (which is
// passed over); at most ProceduralMaxSize, so no digit run can overflow.
bool TakeSize(const char *&p, char stop, int32_t &value) {
  if (*p < '0' || *p > '9')
    return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > ProceduralMaxSize)
      return false;
  }
  if (*p != stop)
    return false;
  ++p;
  value = int32_t(v);
  return true;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The numbers of an argument text and what follows the last one read.
struct Arguments {
  float values[4] = {};
  int32_t count = 0;
  const char *rest = nullptr; // the text after a ',' that follows the last number, or null
};

// Reads up to `most` numbers separated by ','; each begins with a digit and is followed by ','
// or the end. Stops after `most` numbers (leaving a following ',' and its text in `rest`).
bool ReadNumbers(const char *text, int32_t most, Arguments &out) {
  const char *p = text;
  if (*p == 0)
    return true;
  while (true) {
    if (*p < '0' || *p > '9')
      return false;
    char *end = nullptr;
    const double value = ParseCDouble(p, &end);
    if (end == p)
      return false;
    out.values[out.count++] = NarrowToFloat(value);
    p = end;
    if (*p == 0)
      return true;
    if (*p != ',')
      return false;
    ++p;
    if (out.count == most) {
      out.rest = p;
      return true;
    }
  }
}

// The arguments of a type: numbers in the counts the type allows, and the colour's suffix.
struct ParsedArguments {
  Arguments numbers;
  int32_t textureType = TextureTypeUndecided;
};

bool ParseArguments(int32_t type, const char *text, ParsedArguments &parsed) {
  Arguments &a = parsed.numbers;
  switch (type) {
  case ProceduralPoint:
    return true;
  case ProceduralColor: {
    if (!ReadNumbers(text, 4, a) || a.count != 4)
      return false;
    if (a.rest != nullptr) {
      char suffix[MaxSuffix + 1];
      const size_t length = strlen(a.rest);
      if (length + 2 > size_t(MaxSuffix))
        return false;
      suffix[0] = '_';
      memcpy(suffix + 1, a.rest, length);
      suffix[length + 1] = '.';
      suffix[length + 2] = 0;
      StrLwr(suffix);
      parsed.textureType = TextureTypeOfSuffix(suffix);
    }
    return true;
  }
  default:
    break;
  }
  int32_t least, most;
  switch (type) {
  case ProceduralDither:
    least = most = 2;
    break;
  case ProceduralPerlinNoise:
    least = most = 4;
    break;
  case ProceduralFresnelGlass:
    least = 0, most = 1;
    break;
  case ProceduralFresnel:
    least = 0, most = 2;
    break;
  default: // the single-number types
    least = most = 1;
    break;
  }
  if (!ReadNumbers(text, most, a) || a.rest != nullptr)
    return false;
  if (type == ProceduralFresnel)
    return a.count == 0 || a.count == 2;
  return a.count >= least && a.count <= most;
}

// A float rounded to the nearest integer (halves to even), saturated to 32 bits; NaN gives 0.
int32_t RoundToInt(float value) {
  const double r = std::rint(double(value));
  if (!(r == r))
    return 0;
  if (r >= 2147483647.0)
    return INT32_MAX;
  if (r <= -2147483648.0)
    return INT32_MIN;
  return int32_t(r);
}

} // namespace

int32_t ParseProceduralName(const char *name, ProceduralDescription &description) {
  if (name == nullptr || name[0] != '#' || name[1] != '(')
    return ProceduralNone;
  const char *p = name + 2;
  char field[MaxField + 1];
  if (!TakeField(p, ',', field))
    return ProceduralNone;
  const int32_t format = GetEnumValue(FormatNames, field);
  if (format < 0)
    return ProceduralNone;
  int32_t width, height, levels;
  if (!TakeSize(p, ',', width) || !TakeSize(p, ',', height) || !TakeSize(p, ')', levels))
    return ProceduralNone;
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || levels <= 0)
    return ProceduralNone;
  const int32_t larger = width > height ? width : height;
  if (levels > 31 || int64_t(larger) < (int64_t(1) << (levels - 1)))
    return ProceduralNone;
  if (!TakeField(p, '(', field))
    return ProceduralNone;
  const int32_t type = GetEnumValue(TypeNames, field);
  if (type < 0)
    return ProceduralNone;
  if (!TakeField(p, ')', description.arguments))
    return ProceduralNone;
  ParsedArguments parsed;
  if (!ParseArguments(type, description.arguments, parsed))
    return ProceduralNone;
  description.width = width;
  description.height = height;
  description.levels = levels;
  description.format = FormatPixels[format];
  return type;
}

ITextureSource *CreateProceduralSource(int32_t type, const ProceduralDescription &description) {
  if (type < ProceduralIrradiance || type > ProceduralFresnel) {
    DebugLog("Unsupported procedural texture type");
    return nullptr;
  }
  ParsedArguments parsed;
  if (!ParseArguments(type, description.arguments, parsed))
    return nullptr;
  const float *v = parsed.numbers.values;
  const int32_t count = parsed.numbers.count;
  const int32_t w = description.width, h = description.height, levels = description.levels;
  const int32_t format = description.format;
  switch (type) {
  case ProceduralIrradiance:
    return new TextureSourceIrradiance(w, h, levels, format, v[0]);
  case ProceduralColor:
    return new TextureSourceColor(format, v[0], v[1], v[2], v[3], parsed.textureType);
  case ProceduralDither:
    return new TextureSourceDither(w > h ? w : h, format, RoundToInt(v[0]), RoundToInt(v[1]));
  case ProceduralPerlinNoise:
    return new TextureSourcePerlin(w, h, levels, format, v[0], v[1], v[2], v[3]);
  case ProceduralWaterIrradiance:
    return new TextureSourceWaterIrradiance(w, h, levels, format, v[0]);
  case ProceduralFresnelGlass:
    return new TextureSourceFresnelGlass(w, format, count > 0 ? v[0] : 1.7f);
  case ProceduralTreeCrown:
    return new TextureSourceTreeCrown(w, h, levels, format, v[0]);
  case ProceduralTreeCrownAmb:
    return new TextureSourceTreeCrownAmb(w, h, levels, format, v[0]);
  case ProceduralPoint:
    return new TextureSourcePoint(w, h, levels, format);
  default: // ProceduralFresnel
    return count > 0 ? new TextureSourceFresnel(w, format, v[0], v[1])
                     : new TextureSourceFresnel(w, format, 0.96977f, 0.0118f);
  }
}

ITextureSource *CreateRandomTestSource() { return new TextureSourceRandomTest; }

ITextureSource *CreateColorSource(const Color &color) {
  return new TextureSourceColor(PixelFormatARGB8888, color.r, color.g, color.b, color.a,
                                TextureTypeUndecided);
}

ITextureSource *CreatePerlinSource(int32_t width, int32_t height, int32_t levels, float xScale,
                                   float yScale, float minimum, float maximum) {
  return new TextureSourcePerlin(width, height, levels, PixelFormatAI88, xScale, yScale, minimum,
                                 maximum);
}

ITextureSource *CreateDitherSource(int32_t size, int32_t low, int32_t high) {
  return new TextureSourceDither(size, PixelFormatAI88, low, high);
}
