// Parsing the (already preprocessed) text of a generated 20 MB configuration into a tree, side by
// side with RapidJSON parsing the same tree written as JSON. The counter tree_bytes_per_input_mb is
// the heap the parsed tree holds per MB of input text (glibc's count of bytes in use).
#include <malloc.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "config/config_statics.h"
#include "config/internal/generated_config.h"
#include "config/internal/tree_json.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constexpr size_t TextSize = size_t(20) << 20;

int32_t Parse(ParamFile &file, const std::string &text) {
  auto *raw = new QIStrStream(text.data(), int(text.size()));
  QIPreprocessedStream in(raw);
  file.SetName("bench.cpp");
  return ParamFileParseStream(file, in, ParamParseOptions());
}

struct Inputs {
  std::string preprocessed;
  std::string json;
};

const Inputs &GetInputs() {
  static const Inputs inputs = [] {
    InitCoreStatics();
    InitConfigStatics();
    Inputs made;
    made.preprocessed = configbench::GeneratedConfig(TextSize, false);
    ParamFile file;
    Parse(file, made.preprocessed);
    configbench::JsonClass(made.json, file);
    return made;
  }();
  return inputs;
}

void BM_ParamFile_ParseStream(benchmark::State &state) {
  const Inputs &inputs = GetInputs();
  double treeBytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    ParamFile file;
    if (Parse(file, inputs.preprocessed) != ParamParseOk)
      state.SkipWithError("parse failed");
    treeBytes = double(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(file.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputs.preprocessed.size()));
  state.counters["tree_bytes_per_input_mb"] =
      treeBytes / (double(inputs.preprocessed.size()) / double(1 << 20));
}
BENCHMARK(BM_ParamFile_ParseStream)->Unit(benchmark::kMillisecond);

void BM_RapidJson_Parse(benchmark::State &state) {
  const Inputs &inputs = GetInputs();
  configbench::ParseJsonLoop(state, inputs.json);
}
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);

} // namespace
