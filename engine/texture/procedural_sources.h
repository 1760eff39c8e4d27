// The generated texture sources behind procedural names: lighting lookup tables (irradiance,
// water irradiance, Fresnel reflectance of conductors and of glass), tree-crown falloffs, a
// circular spot, gradient noise, a fixed random pattern, a plain colour and an ordered dither.
// Each computes any of its levels on request, into AI88 or ARGB8888 (the colour also into
// ARGB1555 and ARGB4444). A source holds no shared state; one thread at a time.
#pragma once

#include <cstdint>

#include "engine/texture/texture_source.h"

// The constant answers of one kind of generated source.
struct GeneratedSourceTraits {
  int32_t textureType;
  int32_t category;
  int32_t clampFlags;
  uint32_t averageColor;
};

// Base of the generated sources with constant answers; they all have alpha.
class TextureSourceGenerated : public TextureSourceSimple {
public:
  TextureSourceGenerated(const GeneratedSourceTraits &traits, int32_t mipmapCount, int32_t width,
                         int32_t height, int32_t format)
      : TextureSourceSimple(mipmapCount, width, height, format), _traits(traits) {}

  int32_t GetTextureType() const override { return _traits.textureType; }
  int32_t GetCategory() const override { return _traits.category; }
  bool IsAlpha() const override { return true; }
  bool IsAlphaNonOpaque() const override { return false; }
  uint32_t GetAverageColor() const override { return _traits.averageColor; }
  int32_t GetClampFlags() const override { return _traits.clampFlags; }
  void SetClampFlags(int32_t flags) override { (void)flags; }

private:
  GeneratedSourceTraits _traits;
};

// Alpha by row v^p, colour by column u.
class TextureSourceIrradiance final : public TextureSourceGenerated {
public:
  TextureSourceIrradiance(int32_t width, int32_t height, int32_t levels, int32_t format,
                          float exponent);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _exponent;
};

// Colour by row v^p, alpha the air-to-water Fresnel reflectance at cos = u.
class TextureSourceWaterIrradiance final : public TextureSourceGenerated {
public:
  TextureSourceWaterIrradiance(int32_t width, int32_t height, int32_t levels, int32_t format,
                               float exponent);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _exponent;
};

// Reflectance of a conductor of refraction index n and extinction k by cos = u, in alpha; one
// row. n or k not above 0 is reported and replaced by 0.001.
class TextureSourceFresnel final : public TextureSourceGenerated {
public:
  TextureSourceFresnel(int32_t width, int32_t format, float n, float k);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _n;
  float _k;
};

// Reflectance of glass of the refraction index by cos = u, in alpha; one row. An index not
// above 0 is reported and replaced by 0.001.
class TextureSourceFresnelGlass final : public TextureSourceGenerated {
public:
  TextureSourceFresnelGlass(int32_t width, int32_t format, float refractionIndex);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _index;
};

// Alpha d^v, colour d^u.
class TextureSourceTreeCrown final : public TextureSourceGenerated {
public:
  TextureSourceTreeCrown(int32_t width, int32_t height, int32_t levels, int32_t format,
                         float density);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _density;
};

// d^(1 - r^2) inside the half disc r^2 = u^2 + (2v - 1)^2 < 1, full outside.
class TextureSourceTreeCrownAmb final : public TextureSourceGenerated {
public:
  TextureSourceTreeCrownAmb(int32_t width, int32_t height, int32_t levels, int32_t format,
                            float density);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _density;
};

// A white spot whose alpha falls from the centre to 0 at the edge's middle.
class TextureSourcePoint final : public TextureSourceGenerated {
public:
  TextureSourcePoint(int32_t width, int32_t height, int32_t levels, int32_t format);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
};

// Gradient noise over the level, scaled to minimum..maximum.
class TextureSourcePerlin final : public TextureSourceGenerated {
public:
  TextureSourcePerlin(int32_t width, int32_t height, int32_t levels, int32_t format, float xScale,
                      float yScale, float minimum, float maximum);
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;

private:
  float _minimum;
  float _maximum;
  float _xScale;
  float _yScale;
};

// A fixed pseudo-random alpha pattern (the generator restarts from seed 0 on every call).
class TextureSourceRandomTest final : public TextureSourceGenerated {
public:
  TextureSourceRandomTest();
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
};

// One colour, 1 x 1. Its texture type comes from a name suffix, or (TextureTypeUndecided) from
// the nearest of seven reference colours.
class TextureSourceColor final : public TextureSourceSimple {
public:
  TextureSourceColor(int32_t format, float r, float g, float b, float a, int32_t textureType);

  int32_t GetTextureType() const override;
  int32_t GetCategory() const override { return 0; }
  bool IsAlpha() const override { return _a < 1.0f; }
  bool IsAlphaNonOpaque() const override { return _a < 0.05f; }
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
  // The colour as ARGB8888.
  uint32_t GetAverageColor() const override;
  int32_t GetClampFlags() const override { return 0; }
  void SetClampFlags(int32_t flags) override { (void)flags; }

private:
  float _r;
  float _g;
  float _b;
  float _a;
  int32_t _textureType;
};

// An ordered dither between low and high on square AI88 levels, as many as asked for.
class TextureSourceDither final : public ITextureSource {
public:
  TextureSourceDither(int32_t size, int32_t format, int32_t low, int32_t high);

  bool Init(MipmapLevelInfo *levels, int32_t maxLevels) override;
  int32_t GetMipmapCount() const override { return _mipmapCount; }
  int32_t GetFormat() const override { return _format; }
  int32_t GetTextureType() const override;
  int32_t GetCategory() const override { return 1; }
  bool IsAlpha() const override { return true; }
  bool IsAlphaNonOpaque() const override { return false; }
  // Writes the level of size n x n (n its width) with rows 2n bytes apart.
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
  // (low + high) / 2 in all four bytes.
  uint32_t GetAverageColor() const override;
  int32_t GetClampFlags() const override { return 0; }
  void SetClampFlags(int32_t flags) override { (void)flags; }

private:
  int32_t _high;
  int32_t _low;
  int32_t _mipmapCount;
  int32_t _size;
  int32_t _format;
};
