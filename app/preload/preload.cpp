#include "app/preload/preload.h"

#include <cstring>

#include "app/addons/bank_helpers.h"
#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "engine/engine.h"
#include "engine/texture.h"
#include "settings/mod_files.h"

namespace {

bool HasUpperCase(const char *text) {
  for (; *text != 0; ++text)
    if (*text >= 'A' && *text <= 'Z')
      return true;
  return false;
}

// What a walk does with a value of the preload class: entry is that value (its text the flag),
// found the entry of the same name in the target, name the value's name.
using PreloadLeafFunction = void (*)(const ParamEntry &entry, ParamEntry &found, const char *name);

// The walk both preload classes share: each entry of preload meets the entry of its name in
// target (with bases); a missing one is reported as "Preloaded <what> %s not found in %s", a
// class is walked when its match is a class too, and a value goes to leaf.
void WalkPreloadTree(const ParamEntry &preload, const ParamEntry &target, const char *what,
                     PreloadLeafFunction leaf) {
  const int32_t count = preload.GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = preload.GetEntry(i);
    if (entry.IsNull())
      continue;
    const char *name = entry->GetName().Data();
    ParamEntryRef found = target.FindEntry(name);
    if (found.IsNull()) {
      ReportLog("Preloaded %s %s not found in %s", what, name, target.GetContext().Data());
      continue;
    }
    if (entry->IsClass()) {
      if (found->IsClass())
        WalkPreloadTree(*entry, *found, what, leaf);
      continue;
    }
    leaf(*entry, *found, name);
  }
}

void PreloadTextureLeaf(const ParamEntry &entry, ParamEntry &found, const char *name) {
  GlobalAlive();
  const RefString text = found.GetValue();
  const RefString flag = entry.GetValue();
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

void PreloadConfigLeaf(const ParamEntry &entry, ParamEntry &found, const char *name) {
  const RefString flag = entry.GetValue();
  if (StrCmpI(flag.Data(), "fastFind") == 0) {
    found.OptimizeFind();
  } else if (strcmp(flag.Data(), ".") == 0) {
    found.DisableStreaming(false);
  } else {
    if (strcmp(flag.Data(), "*") != 0)
      ReportLog("Unknown preload flag %s in %s", flag.Data(), name);
    found.DisableStreaming(true);
  }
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
  // A texture exists only when an engine does.
  if (texture.NotNull())
    GEngine->TextBank()->PreloadTexture(texture);
}

void PreloadTextureTree(const ParamEntry &preload, const ParamEntry &target) {
  WalkPreloadTree(preload, target, "texture", PreloadTextureLeaf);
}

void PreloadConfigTree(const ParamEntry &preload, const ParamEntry &target) {
  WalkPreloadTree(preload, target, "entry", PreloadConfigLeaf);
}
