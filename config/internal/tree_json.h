// Benchmark-only: a configuration tree written as JSON (classes as objects, arrays as arrays,
// numbers bare, texts quoted), the reference input of the parse benchmarks.
#pragma once

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "config/param_class.h"
#include "config/param_value.h"

namespace configbench {

inline void JsonText(std::string &json, const char *text) {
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

inline void JsonItems(std::string &json, const ParamRawArray &items) {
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

inline void JsonClass(std::string &json, const ParamClass &holder) {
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

// The reference side of a parse benchmark: RapidJSON reads the same tree as JSON.
inline void ParseJsonLoop(benchmark::State &state, const std::string &json) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError())
      state.SkipWithError("JSON parse failed");
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}

} // namespace configbench
