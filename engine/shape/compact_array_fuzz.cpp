// Per-vertex arrays of binarized models from arbitrary bytes: the first byte chooses the LZO or
// the LZSS block form, then compact arrays (with and without compressed blocks) and a texture
// set are read until the stream fails. Whatever was read whole is written again, read back and
// written once more: both writes must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/shape/compact_array.h"
#include "engine/shape/uv_set.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

struct Arrays {
  CompactArray<uint32_t> packed;
  CompactArray<int32_t> plain;
  UVSet uv;

  // Transfers the three in order; answers how many went through without a stream error.
  int Transfer(SerializeBinStream &f, int limit) {
    int done = 0;
    if (done < limit) {
      packed.SerializeBin(f, true);
      if (f.GetError() != LSOK)
        return done;
      done++;
    }
    if (done < limit) {
      plain.SerializeBin(f, false);
      if (f.GetError() != LSOK)
        return done;
      done++;
    }
    if (done < limit) {
      uv.SerializeBin(f);
      if (f.GetError() != LSOK)
        return done;
      done++;
    }
    return done;
  }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 16))
    return 0;
  const bool lzo = (data[0] & 1) != 0;
  Arrays first;
  int read;
  {
    QIStrStream in(data + 1, int(size - 1));
    SerializeBinStream f(&in);
    f.SetUseLZO(lzo);
    read = first.Transfer(f, 3);
  }
  if (read == 0)
    return 0;
  QOStrStream out;
  {
    SerializeBinStream f(&out);
    f.SetUseLZO(lzo);
    if (first.Transfer(f, read) != read)
      std::abort();
  }
  Arrays second;
  {
    QIStrStream in(out.GetData(), out.GetLength());
    SerializeBinStream f(&in);
    f.SetUseLZO(lzo);
    if (second.Transfer(f, read) != read)
      std::abort();
  }
  QOStrStream again;
  {
    SerializeBinStream f(&again);
    f.SetUseLZO(lzo);
    second.Transfer(f, read);
  }
  if (again.GetLength() != out.GetLength() ||
      std::memcmp(again.GetData(), out.GetData(), size_t(out.GetLength())) != 0)
    std::abort();
  return 0;
}
