// Font files from arbitrary bytes: the bytes as a memory stream read by the font file reader,
// then every code of the glyph table looked up. No engine exists, so no page texture loads.
#include <cstddef>
#include <cstdint>

#include "core/containers/shared_string.h"
#include "engine/font/font.h"
#include "files/streams/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  // Page names are interned before the texture bank is asked for them.
  if (GetSharedStringBank() == nullptr)
    InitSharedStringBank();
  QIStrStream in(data, int(size));
  Ref<FontWithSize> font(new FontWithSize);
  font->Load(in, "fonts\\fuzz");
  int32_t found = 0;
  for (int32_t code = -1; code < 65536 + 64; ++code)
    found += font->GetGlyph(code) != nullptr;
  return found < 0;
}
