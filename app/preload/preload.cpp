#include "app/preload/preload.h"

#include <cstring>

#include "app/addons/bank_helpers.h"
#include "app/mods/mod_files.h"
#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "engine/texture.h"
#include "engine/texture_bank.h"

namespace {

bool HasUpperCase(const char *text) {
  for (; *text != 0; ++text)
    if (*text >= 'A' && *text <= 'Z')
      return true;
  return false;
}

} // namespace

void PreloadTexture(const char *name) {
  if (name == nullptr)
    return;
  RefString lowered;
  if (HasUpperCase(name)) {
    lowered = RefString(name);
    StrLwr(const_cast<char *>(lowered.Data()));
    name = lowered.Data();
  }
  Ref<Texture> texture = LoadTextureByName(name);
  if (texture.NotNull())
    GetTextureBank()->PreloadTexture(texture);
}

void PreloadTextureTree(const ParamEntry &preload, const ParamEntry &target) {
  const int32_t count = preload.GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = preload.GetEntry(i);
    if (entry.IsNull())
      continue;
    const char *name = entry->GetName().Data();
    ParamEntryRef found = target.FindEntry(name);
    if (found.IsNull()) {
      ReportLog("Preloaded texture %s not found in %s", name, target.GetContext().Data());
      continue;
    }
    if (entry->IsClass()) {
      if (found->IsClass())
        PreloadTextureTree(*entry, *found);
      continue;
    }
    GlobalAlive();
    const RefString text = found->GetValue();
    const RefString flag = entry->GetValue();
    if (strcmp(flag.Data(), "\\*") == 0)
      PreloadTexture(text.Data());
    else if (strcmp(flag.Data(), "*") == 0)
      PreloadTexture(GetPictureName(text.Data()).Data());
    else if (strcmp(flag.Data(), "@*") == 0)
      PreloadModel(GetShapeName(text.Data()).Data());
    else if (strcmp(flag.Data(), "\\@*") == 0)
      PreloadModel(text.Data());
    else
      ReportLog("Unknown preload flag %s in %s", flag.Data(), name);
  }
}

void PreloadConfigTree(const ParamEntry &preload, const ParamEntry &target) {
  const int32_t count = preload.GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = preload.GetEntry(i);
    if (entry.IsNull())
      continue;
    const char *name = entry->GetName().Data();
    ParamEntryRef found = target.FindEntry(name);
    if (found.IsNull()) {
      ReportLog("Preloaded entry %s not found in %s", name, target.GetContext().Data());
      continue;
    }
    if (entry->IsClass()) {
      if (found->IsClass())
        PreloadConfigTree(*entry, *found);
      continue;
    }
    const RefString flag = entry->GetValue();
    if (StrCmpI(flag.Data(), "fastFind") == 0) {
      found->OptimizeFind();
    } else if (strcmp(flag.Data(), ".") == 0) {
      found->DisableStreaming(false);
    } else {
      if (strcmp(flag.Data(), "*") != 0)
        ReportLog("Unknown preload flag %s in %s", flag.Data(), name);
      found->DisableStreaming(true);
    }
  }
}
