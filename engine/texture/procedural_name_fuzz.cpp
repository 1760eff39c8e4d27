// Procedural texture names from arbitrary text: parse, create the source, make its levels (at
// most 10) and generate level 0 into AI88 and ARGB8888.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/texture/pixel_format.h"
#include "engine/texture/procedural.h"
#include "engine/texture/texture_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string name(reinterpret_cast<const char *>(data), size);
  ProceduralDescription description;
  const int32_t type = ParseProceduralName(name.c_str(), description);
  if (type == ProceduralNone)
    return 0;
  ITextureSource *source = CreateProceduralSource(type, description);
  if (source == nullptr)
    return 0;
  MipmapLevelInfo levels[10];
  if (source->Init(levels, 10) && source->GetMipmapCount() > 0) {
    for (int32_t format : {PixelFormatAI88, PixelFormatARGB8888}) {
      MipmapLevelInfo level = levels[0];
      const int32_t bytes = format == PixelFormatARGB8888 ? 4 : 2;
      level.destFormat = uint8_t(format);
      level.pitch = int16_t(level.width * bytes);
      std::vector<uint8_t> memory(size_t(ImageSize(format, level.width, level.height)));
      source->GetMipmapData(memory.data(), level, 0, 0);
    }
  }
  delete source;
  return 0;
}
