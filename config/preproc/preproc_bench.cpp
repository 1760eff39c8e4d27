// The preprocessor over a generated 20 MB configuration text, side by side with the GNU C
// preprocessor ("cpp -P") run on the same text from this binary. Both in wall time, since the
// reference runs in a child process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "config/internal/generated_config.h"
#include "config/preproc/preproc_sources.h"
#include "core/containers/core_statics.h"
#include "files/streams/output_stream.h"

namespace {

constexpr size_t TextSize = size_t(20) << 20;

const std::string &Text() {
  static const std::string text = [] {
    InitCoreStatics();
    return configbench::GeneratedConfig(TextSize);
  }();
  return text;
}

void BM_Preproc_Process(benchmark::State &state) {
  const std::string &text = Text();
  for (auto _ : state) {
    StringPreprocessor preproc;
    QOStrStream out;
    if (!preproc.Process(out, text.c_str()))
      state.SkipWithError("preprocessing failed");
    benchmark::DoNotOptimize(out.GetLength());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Preproc_Process)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuCpp_Process(benchmark::State &state) {
  const std::string &text = Text();
  char path[] = "/tmp/preproc_benchXXXXXX";
  const int fd = mkstemp(path);
  FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  const std::string command = std::string("cpp -P ") + path + " > /dev/null";
  for (auto _ : state) {
    if (system(command.c_str()) != 0) {
      state.SkipWithError("cpp failed");
      break;
    }
  }
  remove(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GnuCpp_Process)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
