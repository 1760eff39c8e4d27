// The binary configuration reader over arbitrary bytes: it must answer without a crash, a
// hang or an allocation beyond what the bytes can describe.
#include <cstddef>
#include <cstdint>

#include "config/config_statics.h"
#include "config/param_bin.h"
#include "config/param_file.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ParamFile file;
  QIStrStream in(data, int(size));
  ParamFileParseBin(file, in, ParamParseOptions());
  return 0;
}
