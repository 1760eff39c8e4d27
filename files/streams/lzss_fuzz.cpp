// LZSS decoders over arbitrary data: input = uncompressed size (2 bytes LE), piece size
// (1 byte), compressed bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/streams/internal/fuzz_streams.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  const int32_t outSize = data[0] | data[1] << 8;
  const int piece = data[2] + 1;
  const uint8_t *packed = data + 3;
  const int packedSize = static_cast<int>(size - 3);
  uint8_t ring[LzssRingSize];
  std::vector<uint8_t> out(outSize);
  {
    FuzzPieceStream in(packed, packedSize, piece);
    LzssDecodeToMemory(ring, out.data(), outSize, in);
  }
  {
    FuzzPieceStream in(packed, packedSize, piece);
    LzssDecodeSkip(ring, outSize, in);
  }
  {
    FuzzPieceStream in(packed, packedSize, piece);
    QOStrStream sink;
    LzssDecodeToStream(ring, sink, outSize, in);
  }
  LzssDecodeMemory(ring, out.data(), outSize, packed, packedSize);
  return 0;
}
