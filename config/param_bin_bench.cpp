// Reading a generated binarized configuration (about 20 MB) into a tree, side by side with
// RapidJSON parsing the same tree written as JSON. Counters: the size of the binary input, the
// entries of the tree and the allocations per entry of one load (counted in a separate run).
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "config/config_statics.h"
#include "config/internal/generated_config.h"
#include "config/internal/tree_json.h"
#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/counting_allocator.h"

namespace {

// The text is sized so that its binary form is about 20 MB.
constexpr size_t TextSize = size_t(27) << 20;

// Entries of the tree: classes, values and arrays, the root not counted.
int64_t CountEntries(const ParamClass &holder) {
  int64_t count = 0;
  for (int32_t i = 0; i < holder.GetEntryCount(); ++i) {
    const ParamEntryRef entry = holder.GetEntry(i);
    ++count;
    if (entry->IsClass())
      count += CountEntries(*entry->GetClassInterface());
  }
  return count;
}

struct Inputs {
  std::string bin;
  std::string json;
  int64_t entries = 0;
};

int32_t LoadBin(ParamFile &file, const std::string &bin) {
  QIStrStream in(bin.data(), int(bin.size()));
  return ParamFileParseBin(file, in, ParamParseOptions());
}

const Inputs &GetInputs() {
  static const Inputs inputs = [] {
    InitCoreStatics();
    InitConfigStatics();
    Inputs made;
    const std::string text = configbench::GeneratedConfig(TextSize, false);
    ParamFile file;
    auto *raw = new QIStrStream(text.data(), int(text.size()));
    QIPreprocessedStream in(raw);
    ParamFileParseStream(file, in, ParamParseOptions());
    QOStrStream out;
    ParamFileSaveBin(file, out);
    made.bin.assign(out.GetData(), size_t(out.GetLength()));
    configbench::JsonClass(made.json, file);
    made.entries = CountEntries(file);
    return made;
  }();
  return inputs;
}

void BM_ParamFile_ParseBin(benchmark::State &state) {
  const Inputs &inputs = GetInputs();
  for (auto _ : state) {
    ParamFile file;
    if (LoadBin(file, inputs.bin) != ParamBinOk)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
  }
  // Counted once: the library calls this function several times.
  static const int64_t allocations = [&inputs] {
    ParamFile file;
    testkit::CountingAllocator counting;
    LoadBin(file, inputs.bin);
    return counting.Allocations();
  }();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputs.bin.size()));
  state.counters["input_mb"] = double(inputs.bin.size()) / double(1 << 20);
  state.counters["entries"] = double(inputs.entries);
  state.counters["allocs_per_entry"] = double(allocations) / double(inputs.entries);
}
BENCHMARK(BM_ParamFile_ParseBin)->Unit(benchmark::kMillisecond);

void BM_RapidJson_ParseBinTree(benchmark::State &state) {
  const Inputs &inputs = GetInputs();
  configbench::ParseJsonLoop(state, inputs.json);
  state.counters["input_mb"] = double(inputs.json.size()) / double(1 << 20);
}
BENCHMARK(BM_RapidJson_ParseBinTree)->Unit(benchmark::kMillisecond);

} // namespace
