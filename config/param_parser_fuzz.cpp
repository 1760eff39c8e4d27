// The configuration text parser over arbitrary preprocessed text read as mission content: it
// must answer 0 or 3, and a tree it accepts must print as text that parses to the same tree.
// Values compare as numbers where both are numbers: the printer writes a float of integral value
// as an integer, which is the format's rule.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "config/param_value.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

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

bool IsNumber(bool isInt, bool isFloat) { return isInt || isFloat; }

bool SameNumber(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameArray(const ParamRawArray &a, const ParamRawArray &b);

// Two plain values (entries or array items).
template <class Value> bool SameValue(const Value &a, const Value &b) {
  if (a.IsExpression() != b.IsExpression())
    return false;
  const bool numberA = !a.IsExpression() && IsNumber(a.IsIntValue(), a.IsFloatValue());
  const bool numberB = !b.IsExpression() && IsNumber(b.IsIntValue(), b.IsFloatValue());
  if (numberA || numberB)
    return numberA && numberB && SameNumber(a.GetFloat(), b.GetFloat()) &&
           (!a.IsIntValue() || !b.IsIntValue() || a.GetInt() == b.GetInt());
  return strcmp(a.GetValueRaw().Data(), b.GetValueRaw().Data()) == 0;
}

bool SameItem(const IParamArrayValue &a, const IParamArrayValue &b) {
  if (a.IsArrayValue() || b.IsArrayValue())
    return a.IsArrayValue() && b.IsArrayValue() &&
           SameArray(static_cast<const ParamArrayValueArray &>(a),
                     static_cast<const ParamArrayValueArray &>(b));
  return SameValue(a, b);
}

bool SameArray(const ParamRawArray &a, const ParamRawArray &b) {
  if (a.GetItemCount() != b.GetItemCount())
    return false;
  for (int32_t i = 0; i < a.GetItemCount(); ++i)
    if (!SameItem(*a.GetItem(i), *b.GetItem(i)))
      return false;
  return true;
}

bool SameClass(const ParamClass &a, const ParamClass &b);

bool SameEntry(const ParamEntry &a, const ParamEntry &b) {
  if (strcmp(a.GetName().Data(), b.GetName().Data()) != 0 || a.IsClass() != b.IsClass() ||
      a.IsArray() != b.IsArray())
    return false;
  if (a.IsClass()) {
    if (a.IsDelete() != b.IsDelete() || a.IsDefined() != b.IsDefined())
      return false;
    if (a.IsDelete() || !a.IsDefined())
      return true;
    return SameClass(*a.GetClassInterface(), *b.GetClassInterface());
  }
  if (a.IsArray())
    return SameArray(static_cast<const ParamArray &>(a), static_cast<const ParamArray &>(b));
  return SameValue(a, b);
}

bool SameClass(const ParamClass &a, const ParamClass &b) {
  const ParamClass *baseA = a.BaseClass();
  const ParamClass *baseB = b.BaseClass();
  if ((baseA == nullptr) != (baseB == nullptr) ||
      (baseA != nullptr && strcmp(baseA->GetName().Data(), baseB->GetName().Data()) != 0))
    return false;
  if (a.GetEntryCount() != b.GetEntryCount())
    return false;
  for (int32_t i = 0; i < a.GetEntryCount(); ++i) {
    const ParamEntryRef entryA = a.GetEntry(i);
    const ParamEntryRef entryB = b.GetEntry(i);
    if (entryA.IsNull() || entryB.IsNull() ? entryA.IsNull() != entryB.IsNull()
                                           : !SameEntry(*entryA, *entryB))
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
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
  if (!SameClass(file, again))
    __builtin_trap();
  return 0;
}
