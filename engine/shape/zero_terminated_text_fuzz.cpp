// Zero-terminated texts of model files read from arbitrary bytes, one after another until the
// data end: every text is at most 4,095 characters, holds no zero byte, and the reader always
// moves on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/shape/shape_properties.h"
#include "files/streams/input_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  QIStrStream in(reinterpret_cast<const char *>(data), int(size));
  int position = 0;
  while (!in.fail() && !in.eof()) {
    RefString text;
    ReadZeroTerminatedText(in, text);
    const size_t length = std::strlen(text.Data());
    if (length > size_t(MaxZeroTerminatedText) || int(length) != text.GetLength())
      std::abort();
    if (in.TellG() <= position && !in.fail() && !in.eof())
      std::abort();
    position = in.TellG();
  }
  return 0;
}
