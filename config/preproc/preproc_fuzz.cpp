// The preprocessor over arbitrary text held in memory (the input up to its first zero byte).
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/preproc/preproc_sources.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/output_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  StringPreprocessor preproc;
  preproc.Define("PREDEFINED", "(1,2)");
  // Expansions may multiply the text; a small limit keeps every run short.
  preproc.SetOutputLimit(1 << 20);
  QOStrStream out;
  const bool ok = preproc.Process(out, text.c_str());
  if (ok && preproc.GetError() > PreprocErrorTooFewArguments)
    __builtin_trap();
  if (out.GetLength() > (1 << 20))
    __builtin_trap();
  return 0;
}
