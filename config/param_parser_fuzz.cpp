// The configuration text parser over arbitrary preprocessed text read as mission content: it
// must answer 0 or 3, and a tree it accepts must print as text that parses to the same print.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

// Drops every log line: error texts would flood the fuzzer's output.
class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

int32_t Parse(ParamFile &file, const char *data, size_t size) {
  auto *raw = new QIStrStream(data, int(size));
  QIPreprocessedStream in(raw);
  file.SetName("fuzz.cpp");
  ParamParseOptions options;
  options.origin = ConfigOrigin::Content;
  return ParamFileParseStream(file, in, options);
}

std::string Print(const ParamFile &file) {
  QOStrStream out;
  ParamEntriesSave(out, file, 0, "\r\n");
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SetFrameFunctionsForTesting(&Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  ParamFile file;
  const int32_t result = Parse(file, reinterpret_cast<const char *>(data), size);
  if (result != ParamParseOk && result != ParamParseBadFormat)
    __builtin_trap();
  if (result != ParamParseOk)
    return 0;
  const std::string printed = Print(file);
  ParamFile again;
  if (Parse(again, printed.data(), printed.size()) != ParamParseOk)
    __builtin_trap();
  if (Print(again) != printed)
    __builtin_trap();
  return 0;
}
