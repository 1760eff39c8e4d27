#include "app/addons/addon_configs.h"

#include <cstring>

#include "app/addons/bank_helpers.h"
#include "config/param_bin.h"
#include "config/param_class_owner.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "config/stringtable/stringtable_files.h"
#include "core/containers/map_string_to_class.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_list.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "settings/global_config.h"
#include "settings/shell.h"

namespace {

struct PatchEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  RefString folder;
  const char *GetKey() const { return name.Data(); }
};

// The first configuration (in sorted order) that defines a patch class; names folded.
struct PatchOwner {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  ParamFile *config = nullptr;
  const char *GetKey() const { return name.Data(); }
};

AutoArray<ParamFile *> AddonConfigs;
MapStringToClass<PatchEntry, AutoArray<PatchEntry>, MapClassTraitsExact<PatchEntry>> PatchRegister;

// "CfgPatches" of a configuration (with bases), or null when it is missing or no class.
ParamEntryRef FindPatches(const ParamClass &config) {
  ParamEntryRef patches = config.FindEntry("CfgPatches");
  if (patches.NotNull() && !patches->IsClass())
    return ParamEntryRef();
  return patches;
}

// Whether a class inside GlobalConfig's "CfgAddons" >> "PreloadAddons" lists the patch. Each
// missing class warns once ("No entry '%s'.").
bool IsPreloadAddon(const char *patch) {
  ParamEntryRef addons = GlobalConfig() >> "CfgAddons";
  if (addons.IsNull() || addons->IsError())
    return false;
  ParamEntryRef preload = addons >> "PreloadAddons";
  if (preload.IsNull() || preload->IsError() || !preload->IsClass())
    return false;
  const int32_t count = preload->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = preload->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass())
      continue;
    ParamEntryRef list = entry->FindEntry("list");
    if (list.IsNull() || !list->IsArray())
      continue;
    const int32_t size = list->GetSize();
    for (int32_t j = 0; j < size; ++j)
      if (StrCmpI((*list)[j].GetValue().Data(), patch) == 0)
        return true;
  }
  return false;
}

// Insertion sort: equal folders keep their loading order, so the merge is the same every run.
void SortByFolder(AutoArray<ParamFile *> &list) {
  for (int32_t i = 1; i < list.Size(); ++i) {
    ParamFile *item = list[i];
    int32_t j = i;
    for (; j > 0 && CompareByFolder(list[j - 1], item) > 0; --j)
      list[j] = list[j - 1];
    list[j] = item;
  }
}

} // namespace

int32_t GetAddonConfigCount() { return AddonConfigs.Size(); }
ParamFile *GetAddonConfig(int32_t index) { return AddonConfigs[index]; }
void AddAddonConfig(ParamFile *config) { AddonConfigs.Add(config); }

void ClearAddonConfigs() {
  for (int32_t i = 0; i < AddonConfigs.Size(); ++i)
    delete AddonConfigs[i];
  AddonConfigs.Clear();
}

int32_t GetPatchCount() { return PatchRegister.ItemCount(); }

RefString FindPatchFolder(const char *name) {
  const PatchEntry *entry = PatchRegister.Find(name);
  return entry != nullptr ? entry->folder : RefString();
}

void ForEachPatch(PatchFunction function, void *context) {
  struct Call {
    PatchFunction function;
    void *context;
  } call{function, context};
  PatchRegister.ForEach(
      [](PatchEntry *entry, auto *, void *data) {
        auto *c = static_cast<Call *>(data);
        c->function(entry->name.Data(), entry->folder.Data(), c->context);
      },
      &call);
}

void ClearPatchRegister() { PatchRegister.Clear(true); }

Ref<IParamClassSource> ConfigOwnerForFile(const char *fileName, bool binary) {
  if (!binary)
    return new ParamClassOwnerNoUnload(fileName);
  return new ParamClassOwnerFilename(fileName, &GlobalConfig(), fileName);
}

RefString GetFirstPatchEntryName(const ParamClass &config) {
  ParamEntryRef patches = FindPatches(config);
  if (patches.IsNull() || patches->GetEntryCount() <= 0)
    return RefString();
  ParamEntryRef first = patches->GetEntry(0);
  return first.NotNull() ? first->GetName().GetRefString() : RefString();
}

bool CheckAddonPatches(const char *folder, const ParamClass &config) {
  ParamEntryRef patches = FindPatches(config);
  if (patches.IsNull() || patches->GetEntryCount() <= 0)
    return false;
  const int32_t application = ParseVersionNumber(AddonApplicationVersion);
  const int32_t count = patches->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef patch = patches->GetEntry(i);
    if (patch.IsNull())
      continue;
    const char *name = patch->GetName().Data();
    if (!patch->IsClass())
      ReportLog("Addon %s: CfgPatches entry '%s' is not a class", folder, name);
    if (patch->IsClass()) {
      ParamEntryRef required = patch->FindEntry("requiredVersion");
      if (required.NotNull() && ParseVersionNumber(required->GetValue().Data()) > application) {
        // The patch name is content: it is the argument of the text, never its format.
        WarningMessage("%s", name);
        return false;
      }
    }
    if (const PatchEntry *known = PatchRegister.Find(name)) {
      ReportLog("Conflicting addon %s in '%s', previous definition in '%s'", name, folder,
                known->folder.Data());
      continue;
    }
    PatchRegister.Add(PatchEntry{patch->GetName().GetRefString(), RefString(folder)});
  }
  return true;
}

void LoadAddonConfigs(const AutoArray<RefString> &folders) {
  for (int32_t i = 0; i < folders.Size(); ++i) {
    const RefString &folder = folders[i];
    LoadStringtable("Global", (folder + RefString("stringtable.csv")).Data(), 0.0f, false);

    RefString fileName = folder + RefString("config.cpp");
    bool binary = false;
    if (!FileExists(fileName.Data())) {
      fileName = folder + RefString("config.bin");
      binary = true;
      if (!FileExists(fileName.Data()))
        continue;
    }
    Ref<IParamClassSource> owner = ConfigOwnerForFile(fileName.Data(), binary);
    ParamParseOptions options;
    options.source = owner;
    options.globals = GetDefaultNamespace();
    options.origin = ConfigOrigin::Own;
    auto *config = new ParamFile();
    if (binary) {
      // A damaged binary configuration leaves its addon out, and says so.
      const int32_t result = ParamFileParseBin(*config, fileName.Data(), options);
      if (result != ParamParseOk) {
        ReportLog("Addon %s left out: %s cannot be read (%d)", folder.Data(), fileName.Data(),
                  int(result));
        delete config;
        continue;
      }
    } else {
      ParamFileParse(*config, fileName.Data(), options);
    }
    if (!CheckAddonPatches(folder.Data(), *config)) {
      delete config;
      continue;
    }
    owner->SetOwnerName(GetFirstPatchEntryName(*config).Data());
    AddonConfigs.Add(config);
  }
}

void BuildAddonRecords(AutoArray<AddonRecord> &work) {
  SortByFolder(AddonConfigs);

  MapStringToClass<PatchOwner, AutoArray<PatchOwner>, MapClassTraits<PatchOwner>> owners;
  for (int32_t c = 0; c < AddonConfigs.Size(); ++c) {
    ParamEntryRef patches = FindPatches(*AddonConfigs[c]);
    const int32_t count = patches.NotNull() ? patches->GetEntryCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
      ParamEntryRef patch = patches->GetEntry(i);
      if (patch.NotNull() && patch->IsClass() && owners.Find(patch->GetName().Data()) == nullptr)
        owners.Add(PatchOwner{patch->GetName().GetRefString(), AddonConfigs[c]});
    }
  }

  work.Clear();
  work.Realloc(AddonConfigs.Size());
  for (int32_t c = 0; c < AddonConfigs.Size(); ++c)
    work[work.Append()].configuration = AddonConfigs[c];

  for (int32_t c = 0; c < AddonConfigs.Size(); ++c) {
    ParamFile &config = *AddonConfigs[c];
    ParamEntryRef patches = FindPatches(config);
    const int32_t count = patches.NotNull() ? patches->GetEntryCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
      ParamEntryRef patch = patches->GetEntry(i);
      if (patch.IsNull() || !patch->IsClass())
        continue;
      work[c].preload = IsPreloadAddon(patch->GetName().Data());
      ParamEntryRef required = patch->FindEntry("requiredAddons");
      if (required.NotNull() && !required->IsArray())
        ReportLog("Addon '%s': requiredAddons is not an array; ignored", patch->GetName().Data());
      if (required.IsNull() || !required->IsArray())
        continue;
      const int32_t size = required->GetSize();
      for (int32_t j = 0; j < size; ++j) {
        RefString name = (*required)[j].GetValue();
        if (const PatchOwner *owner = owners.Find(name.Data()))
          work[c].waitsFor.Add(owner->config);
        else
          WarningMessage("Addon '%s' requires addon '%s'", GetFirstPatchName(config).Data(),
                         name.Data());
      }
    }
  }
}

bool OrderAddonRecords(AutoArray<AddonRecord> &work, AutoArray<ParamFile *> &output) {
  while (work.Size() > 0) {
    bool took = false;
    for (bool preloadPass : {true, false}) {
      for (int32_t i = 0; i < work.Size();) {
        if (work[i].preload != preloadPass || work[i].waitsFor.Size() > 0) {
          ++i;
          continue;
        }
        ParamFile *config = work[i].configuration;
        output.Add(config);
        for (int32_t r = 0; r < work.Size(); ++r)
          RemoveConfigFromList(work[r].waitsFor, config);
        work.Delete(i);
        took = true;
      }
    }
    if (!took)
      return false;
  }
  return true;
}

void MergeAddonConfigs() {
  AutoArray<AddonRecord> work;
  BuildAddonRecords(work);
  AutoArray<ParamFile *> order;
  if (!OrderAddonRecords(work, order)) {
    FatalErrorMessage("Circular addon dependency in '%s'",
                      GetFirstPatchName(*work[0].configuration).Data());
    return;
  }
  ParamFile &global = GlobalConfig();
  for (int32_t i = 0; i < order.Size(); ++i)
    ParamClassUpdate(global, *order[i], true, false);
  global.SetFile(&global);
}
