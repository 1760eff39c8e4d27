// Named-selection records from arbitrary bytes: the first byte chooses the record version (12
// or 13) and the LZO or LZSS block form. A record read whole is written again, read back and
// written once more: both writes must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/shape/named_selection.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

void Write(NamedSelection &s, bool lzo, QOStrStream &out) {
  SerializeBinStream f(&out);
  f.SetVersion(13);
  f.SetUseLZO(lzo);
  s.SerializeBin(f);
}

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
  const int32_t version = (data[0] & 2) != 0 ? 12 : 13;
  NamedSelection first;
  {
    QIStrStream in(data + 1, int(size - 1));
    SerializeBinStream f(&in);
    f.SetVersion(version);
    f.SetUseLZO(lzo);
    first.SerializeBin(f);
    if (f.GetError() != LSOK) {
      if (first.Size() != 0 || first.Faces().Size() != 0 || first.Sections().Size() != 0)
        std::abort();
      return 0;
    }
  }
  QOStrStream out;
  Write(first, lzo, out);
  NamedSelection second;
  {
    QIStrStream in(out.GetData(), out.GetLength());
    SerializeBinStream f(&in);
    f.SetVersion(13);
    f.SetUseLZO(lzo);
    second.SerializeBin(f);
    if (f.GetError() != LSOK)
      std::abort();
  }
  QOStrStream again;
  Write(second, lzo, again);
  if (again.GetLength() != out.GetLength() ||
      std::memcmp(again.GetData(), out.GetData(), size_t(out.GetLength())) != 0)
    std::abort();
  return 0;
}
