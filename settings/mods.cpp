#include "settings/mods.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "core/containers/auto_array.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "settings/core_stringtables.h"
#include "settings/file_names.h"
#include "settings/mod_files.h"
#include "settings/mod_list.h"
#include "settings/mod_lists.h"
#include "settings/options.h"
#include "settings/user_profile.h"

namespace {

const char *const OriginNames[ModOriginCount] = {"CONFIG", "GAME DIR", "MY DOCUMENTS DIR",
                                                 "REGISTRY", "NOT FOUND"};

AutoArray<ModInfo> ActiveMods;
AutoArray<ModInfo> LauncherMods;
AutoArray<ModInfo> KnownMods;
bool LauncherOff = false;
RefString JoinedModHash;
ModFolderAccessFunction FolderAccess = nullptr;

// The platform test: read and search access, on the path in the system's form.
bool PlatformFolderAccess(const char *path) {
  char system[MaxPathLength + 1];
  int n = snprintf(system, sizeof(system), "%s", path);
  if (n < 0 || n > MaxPathLength)
    return false;
  ConvertToUnixPath(system);
  return access(system, R_OK | X_OK) == 0;
}

int LoadedModCount() { return ActiveMods.Size(); }
const ModInfo *LoadedModAt(int index) { return &ActiveMods[index]; }

RefString UserFolderPath(const char *name) {
  return GetPlatformUserDirectory() + RefString("\\") + RefString(name);
}

// What follows the last "\" and then the last "/".
RefString BareFolderName(const char *dir) {
  AutoArray<RefString> names;
  SplitModNames(dir, names);
  return names.Size() > 0 ? names[names.Size() - 1] : RefString();
}

bool IsDuplicateMod(const ModInfo &a, const ModInfo &b) {
  if (a.path.NotNull() && StrCmpI(a.path, b.path) == 0)
    return true;
  return a.origin == ModOriginConfig && b.origin == ModOriginConfig && StrCmpI(a.dir, b.dir) == 0;
}

bool IsActive(const ModInfo &mod) {
  for (const ModInfo &active : ActiveMods)
    if (IsDuplicateMod(active, mod))
      return true;
  return false;
}

void PutInFront(const ModInfo &mod) {
  if (IsActive(mod))
    return;
  AutoArray<ModInfo> list;
  list.Realloc(ActiveMods.Size() + 1);
  list.Add(mod);
  for (const ModInfo &active : ActiveMods)
    list.Add(active);
  ActiveMods = std::move(list);
}

RefString ReadText(const ParamClass &holder, const char *name) {
  ParamEntryRef entry = holder.FindEntry(name);
  return entry.NotNull() ? entry->GetValue() : RefString();
}

struct DescriptionText {
  const char *name;
  RefString ModInfo::*field;
};
// The text keys of a description; a class of "CfgMods" reads the first three (name, picture,
// action) with reporting look-ups instead.
constexpr DescriptionText DescriptionTexts[] = {{"name", &ModInfo::name},
                                                {"picture", &ModInfo::picture},
                                                {"action", &ModInfo::action},
                                                {"actionName", &ModInfo::actionName},
                                                {"hash", &ModInfo::hash}};
constexpr int32_t DescriptionTextCount = sizeof(DescriptionTexts) / sizeof(DescriptionTexts[0]);
constexpr int32_t ReportedCfgModsTexts = 3;

// The present keys of a description (mod.cpp root or a class of "CfgMods"): the text keys from
// firstText on, then the two flags; a missing key leaves its field as it is.
void TakeDescription(const ParamClass &holder, ModInfo &mod, int32_t firstText = 0) {
  for (int32_t i = firstText; i < DescriptionTextCount; ++i) {
    ParamEntryRef entry = holder.FindEntry(DescriptionTexts[i].name);
    if (entry.NotNull())
      mod.*DescriptionTexts[i].field = entry->GetValue();
  }
  ParamEntryRef hidePicture = holder.FindEntry("hidePicture");
  if (hidePicture.NotNull())
    mod.hidePicture = hidePicture->GetBool();
  ParamEntryRef hideName = holder.FindEntry("hideName");
  if (hideName.NotNull())
    mod.hideName = hideName->GetBool();
}

} // namespace

const char *GetModOriginName(int32_t origin) {
  return origin >= 0 && origin < ModOriginCount ? OriginNames[origin] : nullptr;
}

int32_t FindModOrigin(const char *name) {
  if (name == nullptr)
    return -1;
  for (int32_t i = 0; i < ModOriginCount; ++i)
    if (strcmp(OriginNames[i], name) == 0)
      return i;
  return -1;
}

void AddMods(const char *text) {
  RefString list = GetModList();
  if (list.NotNull())
    SetModList(list + RefString(";") + RefString(text));
  else
    SetModList(RefString(text));
}

bool ForEachModName(ModNameFunction function, void *context) {
  RefString list = GetModList(); // a callback may change the list
  AutoArray<RefString> names;
  if (list.NotNull()) {
    const char *start = list.Data();
    for (;;) {
      const char *end = start;
      while (*end != 0 && *end != ';')
        ++end;
      names.Add(RefString(start, int32_t(end - start)));
      if (*end == 0)
        break;
      start = end + 1;
    }
  }
  for (int32_t i = names.Size() - 1; i >= 0; --i)
    if (function(names[i], context))
      return true;
  return function(RefString(), context);
}

bool ForEachModFolder(ModFolderFunction function, void *context) {
  InitMods();
  return ForEachMod(function, context);
}

int32_t GetActiveModCount() { return ActiveMods.Size(); }
const ModInfo &GetActiveMod(int32_t index) { return ActiveMods[index]; }
ModInfo &GetActiveModForChange(int32_t index) { return ActiveMods[index]; }
void ClearActiveMods() { ActiveMods.Clear(); }
int32_t GetLauncherModCount() { return LauncherMods.Size(); }
const ModInfo &GetLauncherMod(int32_t index) { return LauncherMods[index]; }
int32_t GetKnownModCount() { return KnownMods.Size(); }
ModInfo &GetKnownMod(int32_t index) { return KnownMods[index]; }
void AddKnownMod(const ModInfo &mod) { KnownMods.Add(mod); }
void ClearKnownMods() { KnownMods.Clear(); }
bool IsModLauncherOff() { return LauncherOff; }
void SetModLauncherOff(bool off) { LauncherOff = off; }
const RefString &GetJoinedModHash() { return JoinedModHash; }

void SetModFolderAccessFunction(ModFolderAccessFunction function) { FolderAccess = function; }

bool IsModFolderAccessible(const char *path) {
  return FolderAccess != nullptr ? FolderAccess(path) : PlatformFolderAccess(path);
}

void ResolveMod(const char *name, ModInfo &mod) {
  mod.described = true;
  mod.origin = ModOriginNotFound;
  mod.dir = name;
  if (name != nullptr && name[0] == '%') {
    for (const ModInfo &known : KnownMods)
      if (StrCmpI(known.dir, name + 1) == 0) {
        mod = known;
        break;
      }
    return;
  }
  RefString description;
  if (IsModFolderAccessible(name)) {
    description = RefString(name) + RefString("\\mod.cpp");
    mod.origin = ModOriginGameDir;
  } else {
    RefString inUserFolder = UserFolderPath(name);
    if (IsModFolderAccessible(inUserFolder)) {
      description = inUserFolder + RefString("\\mod.cpp");
      mod.origin = ModOriginMyDocuments;
    }
  }
  ReadModCpp(description, mod);
  if (mod.name.IsNull())
    mod.name = BareFolderName(mod.dir);
  RefString folder = mod.origin == ModOriginMyDocuments ? UserFolderPath(name) : RefString(name);
  if (IsModFolderAccessible(folder))
    mod.path = folder;
}

bool ReadModCpp(const char *file, ModInfo &mod) {
  if (file == nullptr || file[0] == 0 || !FileExists(file))
    return false;
  mod.described = true;
  ParamFile description;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Content;
  if (ParamFileParse(description, file, options) == ParamParseOk)
    TakeDescription(description, mod);
  return true;
}

bool AddModFromList(const RefString &name, void *context) {
  (void)context;
  if (name.IsNull())
    return false;
  ModInfo mod;
  ResolveMod(name, mod);
  mod.enabled = true;
  if (!IsActive(mod))
    ActiveMods.Add(mod);
  return false;
}

void BuildActiveMods() {
  InitMods();
  ActiveMods.Clear();
  ForEachModName(AddModFromList, nullptr);
  for (int32_t i = 0; i < ActiveMods.Size(); ++i) {
    const ModInfo &mod = ActiveMods[i];
    if (mod.origin != ModOriginNotFound)
      continue;
    bool reported = false;
    for (int32_t j = 0; j < i && !reported; ++j)
      reported =
          ActiveMods[j].origin == ModOriginNotFound && StrCmpI(ActiveMods[j].dir, mod.dir) == 0;
    if (!reported)
      ReportLog("Mod %s not found", mod.dir.Data());
  }
}

void MarkActiveModsDefault() {
  for (ModInfo &mod : ActiveMods)
    mod.defaultMod = true;
}

void ReadModLauncherList() {
  if (AreModsGiven())
    return;
  ParamFile profile;
  if (!ParseUserProfile(profile, nullptr))
    return;
  ParamEntryRef list = profile.FindEntry("ModLauncherList");
  if (list.IsNull() || !list->IsClass())
    return;

  ParamEntryRef disabled = list->FindEntry("disabled");
  if (disabled.NotNull() && disabled->IsArray()) {
    for (int32_t i = 0; i < disabled->GetSize(); ++i) {
      RefString dir = (*disabled)[i].GetValue();
      for (ModInfo &known : KnownMods)
        if (StrCmpI(known.dir, dir) == 0) {
          known.enabled = false;
          known.disabledByLauncher = true;
          break;
        }
    }
  }

  const int32_t count = list->GetEntryCount();
  for (int32_t n = 1; n <= count; ++n) {
    char className[32];
    snprintf(className, sizeof(className), "Mod%d", int(n));
    ParamEntryRef entry = list->FindEntry(className);
    if (entry.IsNull() || !entry->IsClass())
      continue;
    const ParamClass &item = *entry->GetClassInterface();
    ModInfo mod;
    mod.enabled = !LauncherOff;
    mod.name = ReadText(item, "name");
    mod.dir = ReadText(item, "dir");
    int32_t origin = FindModOrigin(ReadText(item, "origin"));
    mod.origin = origin >= 0 ? origin : ModOriginGameDir;
    ParamEntryRef fullPath = item.FindEntry("fullPath");
    if (fullPath.NotNull()) {
      mod.path = fullPath->GetValue();
      if (!IsModFolderAccessible(mod.path) && mod.origin != ModOriginConfig)
        mod.origin = ModOriginNotFound;
    } else if (mod.origin == ModOriginGameDir) {
      if (IsModFolderAccessible(mod.dir))
        mod.path = mod.dir;
      else
        mod.origin = ModOriginNotFound;
    } else if (mod.origin == ModOriginMyDocuments) {
      RefString folder = UserFolderPath(mod.dir);
      if (IsModFolderAccessible(folder))
        mod.path = folder;
      else
        mod.origin = ModOriginNotFound;
    } else if (mod.origin == ModOriginConfig) {
      if (IsModFolderAccessible(mod.dir))
        mod.path = mod.dir;
    }
    // Without a folder there is no description to read (and "\mod.cpp" would leave the
    // working folder).
    if (mod.path.NotNull())
      ReadModCpp(mod.path + RefString("\\mod.cpp"), mod);
    LauncherMods.Add(mod);
  }

  if (AreModsGiven() || LauncherOff)
    return;
  for (ModInfo &known : KnownMods) {
    if (!known.enabled)
      continue;
    ModInfo *registry = nullptr;
    for (ModInfo &launcher : LauncherMods)
      if (launcher.origin == ModOriginRegistry && strcmp(launcher.dir, known.dir) == 0) {
        registry = &launcher;
        break;
      }
    if (registry != nullptr) {
      *registry = known;
      continue;
    }
    AddMods(known.dir);
    PutInFront(known);
  }
  for (const ModInfo &launcher : LauncherMods) {
    if (launcher.dir.IsNull())
      continue;
    AddMods(launcher.dir);
    PutInFront(launcher);
  }
}

void ReadCfgMods(ModInfo &mod, const ParamClass &config) {
  ParamEntryRef cfgMods = config.FindEntry("CfgMods");
  if (cfgMods.NotNull() && cfgMods->IsClass()) {
    ParamEntryRef entry = cfgMods->FindEntry(mod.dir);
    if (entry.NotNull() && entry->IsClass()) {
      // The reporting look-ups: a missing key is named by the configuration reader.
      mod.name = (*entry >> "name")->GetValue();
      mod.picture = (*entry >> "picture")->GetValue();
      mod.action = (*entry >> "action")->GetValue();
      TakeDescription(*entry->GetClassInterface(), mod, ReportedCfgModsTexts);
    }
  }
  if (mod.path.NotNull())
    ReadModCpp(mod.path + RefString("\\mod.cpp"), mod);
}

bool LoadModCoreData(const ModInfo *mod, void *context) {
  (void)context;
  if (mod == nullptr) {
    LoadCoreStringtables(RefString());
    return false;
  }
  if (mod->origin == ModOriginNotFound || mod->path.IsNull())
    return false;
  LoadCoreStringtables(mod->path);
  return false;
}

void OpenModBanks(const char *folder, BankFolderRequest &request, BankFolderOpener opener) {
  for (int32_t i = 0; i < ActiveMods.Size(); ++i) {
    const ModInfo &mod = ActiveMods[i];
    if (mod.origin == ModOriginNotFound || mod.path.IsNull())
      continue;
    RefString path = mod.path + RefString("\\") + RefString(folder);
    opener(request, path);
  }
  opener(request, folder);
}

void ComputeModHashes() {
  for (ModInfo &mod : ActiveMods) {
    // A mod without a folder (not found, or registered elsewhere) has nothing to hash.
    if (mod.origin == ModOriginNotFound || mod.hash.NotNull() || mod.path.IsNull())
      continue;
    mod.hash = ComputeModHash(mod.path);
  }
  RefString joined;
  for (int32_t i = 0; i < ActiveMods.Size(); ++i)
    joined = i == 0 ? ActiveMods[i].hash : joined + RefString(";") + ActiveMods[i].hash;
  JoinedModHash = joined;
}

void InitMods() { SetLoadedModListAccess(LoadedModCount, LoadedModAt); }

void ExitMods() {
  SetLoadedModListAccess(nullptr, nullptr);
  ActiveMods.Clear();
  LauncherMods.Clear();
  KnownMods.Clear();
  LauncherOff = false;
  JoinedModHash.Release();
}
