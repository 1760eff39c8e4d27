// Texture level decoders from arbitrary bytes. The first four bytes choose the shape: width and
// height (1..64), extra pitch bytes (0..15) and whether a 16-bit table is used; the rest is the
// coded data, decoded by the sliding-window and the run-length decoder into exact buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/texture/lzw_decode.h"
#include "files/streams/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > (1 << 20))
    return 0;
  const int32_t width = data[0] % 64 + 1;
  const int32_t height = data[1] % 64 + 1;
  const int32_t extra = data[2] % 16;
  const bool useTable = (data[3] & 1) != 0;
  uint16_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = uint16_t(i * 257);
  const int32_t bytesPerItem = useTable ? 2 : 1;
  const int32_t rowBytes = width * bytesPerItem;
  const int32_t pitch = rowBytes + extra;
  // The last row needs only its own bytes.
  std::vector<uint8_t> out(size_t(pitch) * size_t(height - 1) + size_t(rowBytes));
  QIStrStream lzw(data + 4, int(size - 4));
  DecodeLzw(lzw, out.data(), width * height, rowBytes, pitch, useTable ? table : nullptr);

  std::vector<uint16_t> words(size_t(width + extra) * size_t(height - 1) + size_t(width));
  QIStrStream runs(data + 4, int(size - 4));
  DecodeRunLength(runs, words.data(), width, height, (width + extra) * 2, table);
  return 0;
}
