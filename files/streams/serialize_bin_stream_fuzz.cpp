// Loading through SerializeBinStream: a small format (magic, version, names, a compressed
// array whose size comes from the data, a skipped array) over arbitrary data. Input = flags
// (bit 0: LZO arrays), piece size (1 byte), the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "files/streams/internal/fuzz_streams.h"
#include "files/streams/serialize_bin_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  FuzzPieceStream in(data + 2, static_cast<int>(size - 2), data[1] + 1);
  SerializeBinStream load(&in);
  load.SetUseLZO(data[0] & 1);
  load.TransferMagic(0x57525046, 0x57525046);
  SharedString name;
  load.Transfer(name);
  RefString text;
  load.Transfer(text);
  for (int array = 0; array < 3 && load.GetError() == LSOK; array++) {
    int32_t count = 0;
    load.TransferValue(count);
    bool compressed = (count & 1) != 0;
    count >>= 1;
    if (!load.CanHold(count, compressed) || count > (1 << 22))
      break;
    if (array == 1) {
      load.SkipData(count, compressed);
      continue;
    }
    std::vector<uint8_t> items(count);
    load.TransferBinary(items.data(), count, compressed);
  }
  int32_t position = load.GetPos();
  load.SeekG(position / 2);
  return 0;
}
