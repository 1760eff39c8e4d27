// Texture files from arbitrary bytes: the bytes as a memory source named "x.paa" and "x.pac",
// Init, then every level into every destination format, each into a buffer of exactly the rows
// the level record describes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_file_source.h"
#include "files/streams/input_stream.h"

namespace {

// The pitch of a destination row (DXT: a quarter of a block row).
int32_t PitchOf(int32_t format, int32_t width) {
  switch (format) {
  case PixelFormatARGB8888:
    return width * 4;
  case PixelFormatDXT1:
    return width / 2;
  default:
    return IsDxtFormat(format) ? width : width * 2;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  for (const char *name : {"x.paa", "x.pac"}) {
    TextureSourcePacMem source(new QIStrStream(bytes.data(), int(bytes.size())), name);
    MipmapLevelInfo levels[16];
    if (!source.Init(levels, 16))
      continue;
    for (int32_t i = 0; i < source.GetMipmapCount() && i < 16; ++i) {
      for (int32_t format = PixelFormatP8; format < PixelFormatNone; ++format) {
        MipmapLevelInfo level = levels[i];
        level.destFormat = uint8_t(format);
        const int32_t pitch = PitchOf(format, level.width);
        if (pitch <= 0 || pitch > INT16_MAX || level.height <= 0)
          continue;
        level.pitch = int16_t(pitch);
        std::vector<uint8_t> memory(size_t(pitch) * size_t(level.height));
        source.GetMipmapData(memory.data(), level, i, 0);
      }
    }
  }
  return 0;
}
