// The world file's model table from arbitrary bytes: a table read without error is written
// again and read back, and must give the same names; a refused count leaves the table as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/object_rect_index.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  ObjectRectIndex first;
  first.modelNames.Add(RefString("kept"));
  {
    QIStrStream in(data, int(size));
    SerializeBinStream stream(&in);
    first.TransferModelNames(stream);
    if (stream.GetError() != 0) {
      if (first.modelNames.Size() != 1 || std::strcmp(first.modelNames[0].Data(), "kept") != 0)
        std::abort();
      return 0;
    }
  }
  QOStrStream out;
  {
    SerializeBinStream stream(&out);
    first.TransferModelNames(stream);
  }
  ObjectRectIndex second;
  QIStrStream in(out.GetData(), out.GetLength());
  SerializeBinStream stream(&in);
  second.TransferModelNames(stream);
  if (stream.GetError() != 0 || second.modelNames.Size() != first.modelNames.Size())
    std::abort();
  for (int32_t i = 0; i < first.modelNames.Size(); ++i) {
    if (std::strcmp(first.modelNames[i].Data(), second.modelNames[i].Data()) != 0)
      std::abort();
  }
  return 0;
}
