#include "settings/basic_config.h"

#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/frame_functions.h"
#include "files/streams/plain_files.h"
#include "settings/options.h"
#include "settings/shell.h"

namespace {

BasicConfigDefaults Defaults;
BasicConfigSettings Settings;
// Whether LoadBasicConfig read the file (or wrote a new one): only such a file is written back.
bool BasicConfigRead = false;

// The entry of an optional key, or null (silent).
ParamEntry *Optional(const ParamFile &config, const char *name, ParamEntryRef &holder) {
  holder = config.FindEntry(name);
  return holder.NotNull() ? holder.GetEntry() : nullptr;
}

// The warning look-up: a missing key logs "No entry '%s'." once and reads as 0.
ParamEntry *Warned(const ParamFile &config, const char *name, ParamEntryRef &holder) {
  holder = config.FindEntry(name);
  if (holder.IsNull())
    WarningMessageLevel(3, "No entry '%s'.", ParamClass::GetContext(&config, name).Data());
  return holder.NotNull() ? holder.GetEntry() : nullptr;
}

float WarnedFloat(const ParamFile &config, const char *name) {
  ParamEntryRef holder;
  ParamEntry *entry = Warned(config, name, holder);
  return entry != nullptr ? entry->GetFloat() : 0.0f;
}

int32_t WarnedInt(const ParamFile &config, const char *name) {
  ParamEntryRef holder;
  ParamEntry *entry = Warned(config, name, holder);
  return entry != nullptr ? entry->GetInt() : 0;
}

void ReadKeys(const ParamFile &config) {
  Defaults.performanceRating = WarnedFloat(config, "3D_Performance");
  Settings.adapter = WarnedInt(config, "adapter");
  ParamEntryRef width = config.FindEntry("Resolution_W");
  ParamEntryRef height = config.FindEntry("Resolution_H");
  if (width.NotNull() && height.NotNull()) {
    int32_t w = width->GetInt(), h = height->GetInt();
    if (w > 0)
      Defaults.screenWidth = w;
    if (h > 0)
      Defaults.screenHeight = h;
  }
  int32_t depth = WarnedInt(config, "Resolution_Bpp");
  if (depth > 0)
    Defaults.colorDepth = depth;

  ParamEntryRef holder;
  if (ParamEntry *entry = Optional(config, "MaxMsgSend", holder))
    Settings.maxMsgSendHost = Settings.maxMsgSendDedicated = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "MaxSizeGuaranteed", holder))
    Settings.maxSizeGuaranteed = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "MaxSizeNonguaranteed", holder))
    Settings.maxSizeNonguaranteed = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "MinBandwidth", holder))
    Settings.minBandwidthHost = Settings.minBandwidthDedicated = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "MaxBandwidth", holder))
    Settings.maxBandwidth = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "MinErrorToSend", holder))
    Settings.minErrorToSend = entry->GetFloat();
  if (ParamEntry *entry = Optional(config, "MaxCustomFileSize", holder))
    Settings.maxCustomFileSize = entry->GetInt();
  if (ParamEntry *entry = Optional(config, "demo", holder))
    Defaults.demo = entry->GetBool();
}

bool WriteNewFile() {
  Defaults.performanceRating = 1.0f;
  ParamFile config;
  config.Add("language", MapLanguageName(RefString("English")).Data());
  config.Add("adapter", Settings.adapter);
  config.Add("3D_Performance", 1.0f);
  config.Add("Resolution_Bpp", Defaults.colorDepth);
  return SaveBasicConfig(config);
}

} // namespace

BasicConfigDefaults &GetBasicConfigDefaults() { return Defaults; }
BasicConfigSettings &GetBasicConfigSettings() { return Settings; }

bool LoadBasicConfig() {
  Defaults = BasicConfigDefaults();
  BasicConfigRead = false;
  const RefString name = GetBasicConfigName();
  int error = 0;
  if (IsUnreadablePlainFile(name, error)) {
    // The operator's file stays as it is: the defaults are used and nothing is written back.
    ReportLog("Cannot read basic configuration %s: %s", name.Data(), strerror(error));
  } else if (PlainFileExists(name)) {
    ParamFile config;
    ParseBasicConfig(config);
    ReadKeys(config);
    BasicConfigRead = true;
  } else {
    BasicConfigRead = WriteNewFile();
  }
  if (Defaults.performanceRating < 3000.0f)
    Defaults.performanceRating = 3000.0f;
  return true;
}

bool IsBasicConfigRead() { return BasicConfigRead; }

RefString ReadBasicConfigStartupKeys(const ParamFile &config, bool windowOption) {
  ParamEntryRef holder;
  ParamEntry *entry = Optional(config, "DisableMouseExclusive", holder);
  Settings.mouseExclusive = !(entry != nullptr && entry->GetBool());
  entry = Optional(config, "mouseSpeed", holder);
  Settings.mouseSpeed = entry != nullptr ? entry->GetFloat() : 1.0f;
  entry = Optional(config, "visitorMouseSpeed", holder);
  Settings.visitorMouseSpeed = entry != nullptr ? entry->GetFloat() : 1.0f;
  if (windowOption) {
    Settings.windowed = true;
  } else {
    entry = Optional(config, "Windowed", holder);
    Settings.windowed = entry != nullptr && entry->GetBool();
  }
  entry = Optional(config, "language", holder);
  RefString language = entry != nullptr ? entry->GetValue() : RefString("English");
  return MapLanguageName(language);
}

bool WriteBackBasicConfig(bool windowed) {
  if (IsWindowOption() || IsBasicConfigWriteBackSuppressed() || !BasicConfigRead)
    return true;
  RefString name = GetBasicConfigName();
  ParamFile config;
  if (PlainFileExists(name)) {
    // The teardown may run after a fatal error: a broken file is reported, never fatal again.
    ParamParseOptions options;
    options.origin = ConfigOrigin::Content;
    if (ParamFileParse(config, name, options) != ParamParseOk) {
      ReportLog("Basic configuration %s not written back", name.Data());
      return true;
    }
  }
  config.Add("Windowed", windowed ? 1 : 0);
  return SaveBasicConfig(config);
}
