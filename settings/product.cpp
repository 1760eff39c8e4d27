#include "settings/product.h"

#include <unistd.h>

#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/frame_functions.h"
#include "core/platform/file_system.h"
#include "files/banks/bank_list.h"
#include "settings/mod_list.h"

namespace {

struct ProductSettings {
  RefString profilePathDefault;
  RefString profilePathCommon;
  RefString extensionSave;
  RefString extensionProfile;
  RefString extensionWizardMission;
  RefString extensionAddon;
  RefString scriptsPath;
};

constinit ProductSettings *Settings = nullptr;

ProductSettings &GetSettings() {
  if (Settings == nullptr)
    InitProductSettings();
  return *Settings;
}

RefString ReadWorkingFolder() {
  char buffer[260];
  size_t length = GetCurrentDirectory(sizeof(buffer), buffer);
  if (length == 0 || length >= sizeof(buffer))
    return RefString();
  return RefString(buffer);
}

constinit CurrentFolderFunction CurrentFolder = &ReadWorkingFolder;

// The setting takes what the reporting look-up gives, a missing key included.
RefString ReadProductKey(const ParamFile &config, const char *key) {
  ParamEntryRef entry = config >> key;
  // The look-up has reported a missing key; its stand-in entry gives the empty text.
  if (entry.IsNull() || entry->IsError())
    return RefString();
  return entry->GetValue();
}

} // namespace

void InitProductSettings() {
  static ProductSettings storage;
  storage.profilePathDefault = RefString("ZVK Core Engine");
  storage.profilePathCommon = RefString("ZVK Core Engine Other Profiles");
  storage.extensionSave = RefString("fps");
  storage.extensionProfile = RefString("cfg");
  storage.extensionWizardMission = RefString("par");
  storage.extensionAddon = RefString("pbo");
  storage.scriptsPath = RefString("scripts\\");
  Settings = &storage;
}

bool ReadProductDescription(ParamFile &config, IEvaluatorNamespace *ns, const char *folder) {
  ParamParseOptions options;
  options.globals = ns;
  options.origin = ConfigOrigin::Own;
  RefString base = RefString(folder);
  RefString text = base + RefString("\\product.cpp");
  if (FileExists(text)) {
    ParamFileParse(config, text, options);
    return true;
  }
  RefString binary = base + RefString("\\product.bin");
  if (FileExists(binary)) {
    ParamFileParseBin(config, binary, options);
    return true;
  }
  return false;
}

RefString GetCurrentFolder() { return CurrentFolder(); }

void SetCurrentFolderFunction(CurrentFolderFunction function) {
  CurrentFolder = function != nullptr ? function : &ReadWorkingFolder;
}

bool LoadProductDescription(IEvaluatorNamespace *ns) {
  ParamFile config;
  bool found = ReadProductDescription(config, ns, "expansion\\dta") ||
               ReadProductDescription(config, ns, "dta");
  if (!found) {
    RefString folder = GetCurrentFolder();
    if (folder.NotNull()) {
      found = ReadProductDescription(config, ns, folder + RefString("\\expansion\\dta")) ||
              ReadProductDescription(config, ns, folder + RefString("\\dta"));
      // Later look-ups ("dta", "addons", the basic configuration) are relative to that folder.
      if (found && chdir(folder.Data()) != 0)
        ReportLog("Cannot change the working folder to %s", folder.Data());
    }
  }
  ProductSettings &settings = GetSettings();
  settings.profilePathDefault = ReadProductKey(config, "profilePathDefault");
  settings.profilePathCommon = ReadProductKey(config, "profilePathCommon");
  settings.extensionSave = ReadProductKey(config, "extensionSave");
  settings.extensionProfile = ReadProductKey(config, "extensionProfile");
  settings.extensionWizardMission = ReadProductKey(config, "extensionWizardMission");
  settings.extensionAddon = ReadProductKey(config, "extensionAddon");
  ParamEntryRef mods = config.FindEntry("defaultMods");
  if (mods.NotNull())
    SetModList(mods->GetValue());
  return found;
}

RefString GetProfilePathDefault() { return GetSettings().profilePathDefault; }
RefString GetProfilePathCommon() { return GetSettings().profilePathCommon; }
RefString GetExtensionSave() { return GetSettings().extensionSave; }
RefString GetExtensionProfile() { return GetSettings().extensionProfile; }
RefString GetExtensionWizardMission() { return GetSettings().extensionWizardMission; }
RefString GetExtensionAddon() { return GetSettings().extensionAddon; }
RefString GetScriptsPath() { return GetSettings().scriptsPath; }
void SetScriptsPath(const RefString &path) { GetSettings().scriptsPath = path; }
