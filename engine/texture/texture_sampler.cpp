#include "engine/texture/texture_sampler.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "engine/texture/pixel_access.h"
#include "engine/texture/texture_source.h"

TextureSampler::TextureSampler(const char *name) {
  ITextureSourceFactory *factory = SelectTextureSourceFactory(name);
  // Names come from content: a file name that leaves the data folders is never opened.
  const bool confined = name != nullptr && (name[0] == '#' || IsConfinedName(name));
  if (factory == nullptr || !confined || !factory->Accepts(name)) {
    WarningMessage("Unknown sampler texture type %s.", name);
    return;
  }
  _source = factory->Create(name, _levels, MaxLevels);
  if (_source == nullptr) {
    WarningMessage("Cannot load sampler texture %s.", name);
    return;
  }
  int32_t count = _source->GetMipmapCount();
  if (count > MaxLevels)
    count = MaxLevels;
  if (count < 0)
    count = 0;
  _levelCount = count;
  const int32_t format = _source->GetFormat();
  for (int32_t i = 0; i < count; ++i) {
    MipmapLevelInfo &level = _levels[i];
    const int64_t size = ImageSize(format, level.width, level.height);
    if (level.width <= 0 || level.height <= 0 || size <= 0)
      continue;
    level.pitch = int16_t(size / level.height);
    level.destFormat = uint8_t(format);
    _data[i] = new (std::nothrow) uint8_t[size_t(size)];
    if (_data[i] == nullptr)
      continue;
    if (!_source->GetMipmapData(_data[i], level, i, 0))
      memset(_data[i], 0, size_t(size));
  }
}

TextureSampler::~TextureSampler() {
  for (uint8_t *block : _data)
    delete[] block;
  delete _source;
}

Color TextureSampler::Sample(float u, float v, int32_t level) const {
  if (level < 0 || level >= _levelCount || _data[level] == nullptr)
    return Color(0, 0, 0, 0);
  const MipmapLevelInfo &info = _levels[level];
  const int32_t width = info.width, height = info.height;
  const int32_t x = int32_t(lrintf(float(width) * u - 0.5f)) & (width - 1);
  const int32_t y = int32_t(lrintf(float(height) * v - 0.5f)) & (height - 1);
  const uint32_t argb = GetPixel(info, _data[level], x, y);
  return Color(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
               float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}
