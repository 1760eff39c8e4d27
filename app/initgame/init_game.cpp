#include "app/initgame/init_game.h"

#include <cstring>

#include "app/addons/addon_banks.h"
#include "app/addons/bank_helpers.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_update.h"
#include "core/log/frame_functions.h"
#include "files/fileserver/file_server.h"
#include "files/streams/plain_files.h"
#include "settings/global_config.h"
#include "settings/options.h"
#include "settings/product.h"
#include "settings/shell.h"
#include "settings/user_profile.h"
#include "ui/difficulty/config.h"
#include "ui/input/input.h"
#include "ui/profile/profile_settings.h"
#include "world/camera_shake.h"

namespace {

// "initWorld", or the "world=" option when "CfgWorlds" knows it.
RefString ChooseStartupWorld() {
  ParamEntryRef worlds = GlobalConfig() >> "CfgWorlds";
  RefString world = (worlds >> "initWorld")->GetValue();
  const RefString option = GetWorldOption();
  if (option.NotNull()) {
    if (worlds->FindEntry(option).NotNull()) {
      world = option;
    } else {
      ReportLog("World %s not found in CfgWorlds", option.Data());
      world = RefString();
    }
  }
  // A shorter copy would name another world class.
  if (world.GetLength() > MaxGameNameLength) {
    ReportLog("World name %s is longer than %d characters", world.Data(), MaxGameNameLength);
    world = RefString();
  }
  return world;
}

// The name of the first entry of the class (classes only when asked); empty when none.
SharedString FirstEntryName(const ParamEntryRef &holder, bool classesOnly) {
  if (holder.IsNull() || !holder->IsClass())
    return SharedString();
  for (int32_t i = 0; i < holder->GetEntryCount(); ++i) {
    ParamEntryRef entry = holder->GetEntry(i);
    if (entry.NotNull() && (!classesOnly || entry->IsClass()))
      return entry->GetName();
  }
  return SharedString();
}

void ReadIdentity(Config &config, const ParamClass &profile) {
  ParamEntryRef identity = profile.FindEntry("Identity");
  if (identity.IsNull() || !identity->IsClass())
    return;
  const ParamClass &cls = *identity->GetClassInterface();
  if (ParamEntryRef face = FindProfileValue(cls, "face"); face.NotNull())
    config.face = SharedString(face->GetValue());
  if (ParamEntryRef glasses = FindProfileValue(cls, "glasses"); glasses.NotNull())
    config.glasses = SharedString(glasses->GetValue());
  if (ParamEntryRef speaker = FindProfileValue(cls, "speaker"); speaker.NotNull())
    config.speaker = SharedString(speaker->GetValue());
  if (ParamEntryRef pitch = FindProfileValue(cls, "pitch"); pitch.NotNull())
    config.voicePitch = pitch->GetFloat();
  if (ParamEntryRef mask = FindProfileValue(cls, "mask"); mask.NotNull())
    config.voiceMask = SharedString(mask->GetValue());
}

// A new profile from the configuration's defaults, written where the profile belongs.
void WriteFirstProfile(ParamFile &profile) {
  const char *path = profile.GetName().Data();
  if (path[0] == 0)
    return;
  // Without the defaults (an empty or failed core configuration) there is nothing to write: an
  // empty profile would be kept by every later start.
  ParamEntryRef userInfo = GlobalConfig() >> "CfgDefaultSettings" >> "UserInfo";
  if (!userInfo->IsClass() || userInfo->IsError()) {
    ReportLog("User profile %s not written: no default settings", path);
    return;
  }
  ParamClassUpdate(profile, *userInfo->GetClassInterface(), false, true);
  CreatePath(path);
  SaveUserProfileFile(profile);
}

} // namespace

void InitGame() {
  InitGameAddons();
  InitGameSettings();
}

void InitGameSettings() {
  Config &config = *GConfig;
  DeletePlainFile("clipboard.txt");

  config.missionName[0] = 0;
  const RefString world = ChooseStartupWorld();
  strncpy(config.worldName, world.Data(), MaxGameNameLength);
  config.worldName[MaxGameNameLength] = 0;

  SetScriptsPath((GlobalConfig() >> "scriptsPath")->GetValue());

  config.face = SharedString("Default");
  config.glasses = SharedString("None");
  config.speaker = FirstEntryName(GlobalConfig() >> "CfgVoiceTypes", true);
  config.voicePitch = 1.0f;
  if (SharedString mask = FirstEntryName(GlobalConfig() >> "CfgVoiceMask", false); mask.NotNull())
    config.voiceMask = mask;

  if (!IsBloodDisabled())
    config.blood = GetDefaultBlood();

  GInput->LoadDefaultKeys(GlobalConfig());

  ParamFile profile;
  bool parsed = ParseUserProfile(profile, nullptr);
  const char *name = profile.GetName().Data();
  int error = 0;
  if (name[0] != 0 && IsUnreadablePlainFile(name, error)) {
    // The user's file is never written over when it could not be read.
    ReportLog("Cannot read user profile %s: %s", name, strerror(error));
    GInput->ResetToDefaults();
    config.LoadDifficulties(GlobalConfig());
    return;
  }
  if (parsed && name[0] != 0 && PlainFileSize(name) == 0) {
    ReportLog("User profile %s is empty; written again from the defaults", name);
    parsed = false;
  }
  if (parsed) {
    ReadIdentity(config, profile);
    if (!IsBloodDisabled()) {
      if (ParamEntryRef blood = FindProfileValue(profile, "blood"); blood.NotNull())
        config.blood = blood->GetInt();
    }
    ParamEntryRef headBob = FindProfileValue(profile, "headBob");
    config.headBob = headBob.NotNull() ? headBob->GetFloat() : 1.0f;
    GInput->LoadProfileSettings(profile);
    ReadDifficultySettings(config, GlobalConfig(), profile);
    if (AreTexHeadersEnabled())
      LoadTextureHeaders();
    LoadCameraShakeSettings();
    return;
  }

  GInput->ResetToDefaults();
  config.LoadDifficulties(GlobalConfig());
  const char *path = profile.GetName().Data();
  // A profile that exists but does not parse is the user's data: it is never written over.
  if (path[0] != 0 && PlainFileExists(path) && PlainFileSize(path) != 0) {
    ReportLog("User profile %s does not parse; defaults used", path);
    return;
  }
  WriteFirstProfile(profile);
}
