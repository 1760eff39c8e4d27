// The stream LZO1X decoder over arbitrary data: input = destination size (2 bytes LE), piece
// size (1 byte), block bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/streams/internal/fuzz_streams.h"
#include "files/streams/lzo_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  int32_t capacity = data[0] | data[1] << 8;
  const int piece = data[2] + 1;
  std::vector<uint8_t> out(capacity);
  FuzzPieceStream in(data + 3, static_cast<int>(size - 3), piece);
  LzoDecodeStream(in, out.data(), capacity);
  return 0;
}
