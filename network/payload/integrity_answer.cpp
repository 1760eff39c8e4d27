#include "network/payload/integrity_answer.h"

#include <cstring>

#include "config/config_hooks.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "config/sum_calculator.h"
#include "core/containers/auto_array.h"
#include "core/platform/paths.h"
#include "network/payload/file_transfer.h"
#include "settings/global_config.h"

namespace {

uint32_t EntryChecksum(const ParamEntry &entry) {
  SumCalculator *calculator = SumCalculatorHook->CreateCalculator();
  calculator->Reset();
  entry.CalculateSum(*calculator);
  const uint32_t result = uint32_t(calculator->GetResult());
  delete calculator;
  return result;
}

// The entry named by the "/"-separated path below the configuration's root, or null.
const ParamEntry *FindConfigEntry(const ParamClass &root, const char *path) {
  const ParamClass *current = &root;
  const ParamEntry *found = nullptr;
  AutoArray<char> part;
  const char *rest = path;
  while (*rest != 0) {
    const char *slash = std::strchr(rest, '/');
    const size_t length = slash != nullptr ? size_t(slash - rest) : std::strlen(rest);
    if (current == nullptr)
      return nullptr;
    part.Resize(int32_t(length) + 1);
    std::memcpy(part.Data(), rest, length);
    part[int32_t(length)] = 0;
    ParamEntryRef entry = current->FindEntry(part.Data(), false, true);
    if (entry.IsNull())
      return nullptr;
    found = entry.GetEntry();
    current = found->GetClassInterface();
    rest = slash != nullptr ? slash + 1 : rest + length;
  }
  return found;
}

uint32_t ConfigAnswer(const char *text) {
  const ParamFile &config = GlobalConfig();
  const char *slash = std::strchr(text, '/');
  if (slash != nullptr && slash - text == 3 && (text[0] | 0x20) == 'c' && (text[1] | 0x20) == 'f' &&
      (text[2] | 0x20) == 'g') {
    if (const ParamEntry *entry = FindConfigEntry(config, slash + 1))
      return EntryChecksum(*entry);
  }
  return EntryChecksum(config);
}

bool IsRefusedDataPath(const char *text) {
  return text[0] == 0 || text[0] == '\\' || text[0] == '/' || std::strstr(text, "..") != nullptr ||
         std::strchr(text, ':') != nullptr || !IsConfinedName(text);
}

} // namespace

uint32_t ComputeIntegrityAnswer(int32_t kind, const char *text) {
  if (text == nullptr)
    text = "";
  switch (kind) {
  case IQTConfig:
    return ConfigAnswer(text);
  case IQTData:
    return IsRefusedDataPath(text) ? 0 : FileChecksumInBlocks(text, 4096);
  default:
    return 0;
  }
}
