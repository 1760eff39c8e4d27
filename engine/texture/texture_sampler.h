// A texture copied into memory for reading single pixels: the ground surfaces keep one as their
// height map. The sampler owns its source and its level blocks. Main thread; reading samples is
// safe on any thread once it is built.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "engine/texture/pixel_format.h"

class ITextureSource;

class TextureSampler : public RefCount {
public:
  static constexpr int32_t MaxLevels = 6;

  // Makes the source through the factory the name selects and copies each of its levels. A name
  // no factory accepts gives "Unknown sampler texture type %s." and an empty sampler; a source
  // that cannot be made gives "Cannot load sampler texture %s." (both as warnings). A level
  // whose data cannot be read stays all zeros.
  explicit TextureSampler(const char *name);
  TextureSampler(const TextureSampler &) = delete;
  TextureSampler &operator=(const TextureSampler &) = delete;
  ~TextureSampler() override;

  // The pixel nearest to (u, v) of the level, wrapping (for power-of-two sizes), as red, green,
  // blue and alpha in 0..1. A level the source did not make, or one whose block could not be
  // allocated, answers (0, 0, 0, 0).
  Color Sample(float u, float v, int32_t level) const;
  // Levels made by the source.
  int32_t LevelCount() const { return _levelCount; }
  const MipmapLevelInfo &GetLevel(int32_t level) const { return _levels[level]; }

private:
  ITextureSource *_source = nullptr;
  int32_t _levelCount = 0;
  MipmapLevelInfo _levels[MaxLevels];
  uint8_t *_data[MaxLevels] = {};
};
