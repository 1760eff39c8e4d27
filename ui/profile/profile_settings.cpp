// The profile editing screen's record in the profile file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server.h"
#include "files/streams/plain_files.h"
#include "settings/file_names.h"
#include "settings/options.h"
#include "settings/user_profile.h"
#include "ui/profile/profile_settings.h"

const EnumName SensitivityNames[] = {
    {0, "Low"},
    {1, "Medium"},
    {2, "High"},
    {0, nullptr},
};

namespace {

constexpr int32_t ProfileVersion = 2;

void ReadText(const ParamClass &cls, const char *key, RefString &value) {
  ParamEntryRef entry = FindProfileValue(cls, key);
  if (entry.NotNull())
    value = entry->GetValue();
}

void ReadFloat(const ParamClass &cls, const char *key, float &value) {
  ParamEntryRef entry = FindProfileValue(cls, key);
  if (entry.NotNull())
    value = entry->GetFloat();
}

void ReadBool(const ParamClass &cls, const char *key, bool &value) {
  ParamEntryRef entry = FindProfileValue(cls, key);
  if (entry.NotNull())
    value = entry->GetBool();
}

// The class of that name here, made when missing; an entry of that name that is no class gives
// way to one.
ParamClass *ReplaceClass(ParamClass &holder, const char *name) {
  ParamEntryRef found = holder.FindEntryNoInheritance(name);
  if (found.NotNull() && !found->IsClass())
    holder.Delete(name);
  found.Release();
  return holder.AddClass(name);
}

// A value entry of that name given way to the new kind of value: an entry of another kind
// (class, array) goes first.
void DropNonValue(ParamClass &holder, const char *name) {
  ParamEntryRef found = holder.FindEntryNoInheritance(name);
  if (found.NotNull() && (found->IsClass() || found->IsArray())) {
    found.Release();
    holder.Delete(name);
  }
}

void PutText(ParamClass &holder, const char *name, const char *text) {
  DropNonValue(holder, name);
  ParamEntryRef found = holder.FindEntryNoInheritance(name);
  if (found.NotNull() && !found->IsTextValue()) {
    found.Release();
    holder.Delete(name);
  }
  holder.Add(name, text);
}

void PutInt(ParamClass &holder, const char *name, int32_t value) {
  DropNonValue(holder, name);
  holder.Add(name, value);
}

void PutFloat(ParamClass &holder, const char *name, float value) {
  DropNonValue(holder, name);
  holder.Add(name, value);
}

// The folder of a user (the name itself) in the operating system's form.
bool ToSystemPath(const char *contentPath, char *buffer, size_t size) {
  const size_t length = strlen(contentPath);
  if (length == 0 || length >= size)
    return false;
  memcpy(buffer, contentPath, length + 1);
  ConvertToUnixPath(buffer);
  return true;
}

} // namespace

void LoadProfileSettings(ProfileSettings &settings) {
  ParamFile profile;
  if (!ParseUserProfileOf(profile, settings.name, nullptr))
    return;
  ParamEntryRef identity = profile.FindEntry("Identity");
  if (identity.NotNull() && identity->IsClass()) {
    const ParamClass &cls = *identity->GetClassInterface();
    ReadText(cls, "face", settings.face);
    ReadText(cls, "glasses", settings.glasses);
    ReadText(cls, "speaker", settings.speaker);
    ReadText(cls, "mask", settings.mask);
    ReadFloat(cls, "pitch", settings.pitch);
  }
  ReadText(profile, "controller", settings.controller.scheme);
  ParamEntryRef sensitivity = FindProfileValue(profile, "sensitivity");
  if (sensitivity.NotNull())
    settings.controller.sensitivity = GetEnumValue(SensitivityNames, sensitivity->GetValue());
  ReadBool(profile, "vibrations", settings.controller.vibrations);

  AutoArray<ControllerSchemeState> &kinds = settings.controller.vehicleKinds;
  ParamEntryRef schemes = profile.FindEntry("ControllerSchemes");
  if (schemes.NotNull() && schemes->IsClass()) {
    const int32_t count = schemes->GetEntryCount();
    const int32_t old = kinds.Size();
    kinds.Resize(count);
    for (int32_t i = old; i < count; ++i)
      kinds[i] = ControllerSchemeState();
    for (int32_t i = 0; i < count; ++i) {
      ParamEntryRef entry = schemes->GetEntry(i);
      kinds[i].name = RefString(entry->GetName().Data());
      kinds[i].axisYReversed =
          entry->IsArray() && entry->GetSize() > 1 && (*entry)[1].GetInt() != 0;
    }
  } else {
    kinds.Clear();
  }

  ReadFloat(profile, "volumeCD", settings.volumeCD);
  ReadFloat(profile, "volumeSpeech", settings.volumeSpeech);
  ReadFloat(profile, "volumeFX", settings.volumeFX);
  ReadFloat(profile, "brightness", settings.brightness);
  ReadFloat(profile, "gamma", settings.gamma);
  ReadBool(profile, "showTitles", settings.showTitles);
  ReadBool(profile, "showRadio", settings.showRadio);
}

bool SaveProfileSettings(ProfileSettings &settings, const char *newName) {
  if (newName == nullptr)
    newName = "";
  RefString path;
  if (strcmp(newName, settings.name) != 0) {
    const RefString oldName = settings.name;
    path = GetUserProfilePath(newName);
    if (path.IsNull())
      return false;
    char oldFolder[MaxPathLength + 1];
    char newFolder[MaxPathLength + 1];
    const bool oldValid = IsConfinedName(oldName) &&
                          ToSystemPath(GetProfileFolderName(oldName), oldFolder, sizeof(oldFolder));
    const bool renamable =
        oldValid &&
        ToSystemPath(GetProfileFolderName(RefString(newName)), newFolder, sizeof(newFolder)) &&
        access(oldFolder, R_OK | W_OK) == 0;
    if (renamable) {
      if (rename(oldFolder, newFolder) != 0) {
        ReportLog("Cannot rename file due to %d", errno);
        CreatePath(path);
      }
    } else {
      CreatePath(path);
    }
    if (strcmp(GetPlayerName(), oldName) == 0) {
      SetPlayerName(RefString(newName));
      SetPlayerNameGiven(true);
    }
    settings.name = RefString(newName);
  } else {
    path = GetUserProfilePath(settings.name);
    if (path.IsNull())
      return false;
    CreatePath(path);
  }

  ApplyUserProfile();

  ParamFile profile;
  const bool exists = PlainFileExists(path);
  if (!ParseUserProfileOf(profile, settings.name, nullptr) && exists) {
    // Writing our keys into an empty tree would replace the whole profile.
    ReportLog("User profile %s does not parse; settings not saved", path.Data());
    return false;
  }
  PutInt(profile, "version", ProfileVersion);
  if (ParamClass *identity = ReplaceClass(profile, "Identity")) {
    PutText(*identity, "face", settings.face);
    PutText(*identity, "glasses", settings.glasses);
    PutText(*identity, "speaker", settings.speaker);
    PutFloat(*identity, "pitch", settings.pitch);
    PutText(*identity, "mask", settings.mask);
  }
  PutText(profile, "controller", settings.controller.scheme);
  PutText(profile, "sensitivity", GetEnumName(SensitivityNames, settings.controller.sensitivity));
  PutInt(profile, "vibrations", settings.controller.vibrations ? 1 : 0);
  if (ParamClass *schemes = ReplaceClass(profile, "ControllerSchemes")) {
    for (const ControllerSchemeState &kind : settings.controller.vehicleKinds) {
      ParamEntryRef found = schemes->FindEntryNoInheritance(kind.name);
      if (found.NotNull() && !found->IsArray()) {
        found.Release();
        schemes->Delete(kind.name);
      }
      found.Release();
      ParamEntryRef array = schemes->AddArray(kind.name);
      if (array.IsNull())
        continue;
      array->AddValue("");
      array->AddValue(static_cast<int32_t>(kind.axisYReversed ? 1 : 0));
    }
  }
  PutFloat(profile, "volumeCD", settings.volumeCD);
  PutFloat(profile, "volumeSpeech", settings.volumeSpeech);
  PutFloat(profile, "volumeFX", settings.volumeFX);
  PutFloat(profile, "brightness", settings.brightness);
  PutFloat(profile, "gamma", settings.gamma);
  PutInt(profile, "showTitles", settings.showTitles ? 1 : 0);
  PutInt(profile, "showRadio", settings.showRadio ? 1 : 0);
  return SaveUserProfileFile(profile);
}
