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

void JsonText(std::string &json, const char *text) {
  json += '"';
  for (const char *c = text; *c; ++c) {
    if (*c == '"' || *c == '\\')
      json += '\\';
    if (static_cast<unsigned char>(*c) < 0x20) {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\u%04x", *c);
      json += escape;
      continue;
    }
    json += *c;
  }
  json += '"';
}

void JsonItems(std::string &json, const ParamRawArray &items) {
  json += '[';
  for (int32_t i = 0; i < items.GetItemCount(); ++i) {
    if (i > 0)
      json += ',';
    const IParamArrayValue *item = items.GetItem(i);
    if (item->IsArrayValue())
      JsonItems(json, static_cast<const ParamArrayValueArray &>(*item));
    else if (item->IsIntValue() || item->IsFloatValue())
      json += item->GetValueRaw().Data();
    else
      JsonText(json, item->GetValueRaw());
  }
  json += ']';
}

void JsonClass(std::string &json, const ParamClass &holder) {
  json += '{';
  for (int32_t i = 0; i < holder.GetEntryCount(); ++i) {
    if (i > 0)
      json += ',';
    const ParamEntryRef entry = holder.GetEntry(i);
    JsonText(json, entry->GetName().Data());
    json += ':';
    if (entry->IsClass())
      JsonClass(json, *entry->GetClassInterface());
    else if (entry->IsArray())
      JsonItems(json, static_cast<const ParamArray &>(*entry));
    else if (entry->IsIntValue() || entry->IsFloatValue())
      json += entry->GetValueRaw().Data();
    else
      JsonText(json, entry->GetValueRaw());
  }
  json += '}';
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
    JsonClass(made.json, file);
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
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(inputs.json.c_str());
    if (document.HasParseError())
      state.SkipWithError("JSON parse failed");
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputs.json.size()));
}
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);

} // namespace
