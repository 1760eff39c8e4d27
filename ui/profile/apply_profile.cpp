// Pushing the current player's profile into the running game.
#include "config/param_class.h"
#include "config/param_file.h"
#include "engine/engine.h"
#include "network/manager/network_manager.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/shell.h"
#include "settings/user_profile.h"
#include "ui/difficulty/config.h"
#include "ui/input/input.h"
#include "ui/profile/profile_settings.h"

namespace {

// The language for which blood is off unless the profile says otherwise.
constexpr int32_t NoBloodLanguage = 18;

} // namespace

int32_t GetDefaultBlood() { return GetLangID() == NoBloodLanguage ? 0 : 1; }

void ApplyUserProfile() {
  Config &config = *GConfig;
  ParamFile profile;
  // A missing or unparsable profile leaves an empty tree: every value takes its default.
  ParseUserProfile(profile, nullptr);

  config.blood = GetDefaultBlood();
  if (ParamEntryRef blood = FindProfileValue(profile, "blood"); blood.NotNull())
    config.blood = blood->GetInt();

  ParamEntryRef headBob = FindProfileValue(profile, "headBob");
  config.headBob = headBob.NotNull() ? headBob->GetFloat() : 1.0f;

  if (GInput != nullptr)
    GInput->LoadProfileSettings(profile);

  config.difficulty = config.defaultDifficulty;
  if (ParamEntryRef name = FindProfileValue(profile, "difficulty"); name.NotNull()) {
    const int32_t index = config.FindDifficultyNoCase(name->GetValue());
    if (index >= 0)
      config.difficulty = index;
  }
  ReadDifficultySettings(config, GlobalConfig(), profile);

  ParamFile basic;
  ParseBasicConfig(basic);
  if (GEngine != nullptr)
    GEngine->LoadConfig(&profile, &basic);
  // The scene and the sound system take their profile keys once they exist on the server.

  ParamEntryRef masks = GlobalConfig().FindEntry("CfgVoiceMask");
  if (masks.NotNull() && masks->IsClass() && masks->GetEntryCount() > 0)
    config.voiceMask = masks->GetEntry(0)->GetName();
  ParamEntryRef identity = profile.FindEntry("Identity");
  if (identity.NotNull() && identity->IsClass()) {
    if (ParamEntryRef mask = FindProfileValue(*identity->GetClassInterface(), "mask");
        mask.NotNull())
      config.voiceMask = SharedString(mask->GetValue());
  }
  if (config.voiceMask.GetLength() > 0)
    GetNetworkManager().SetVoiceMask(config.voiceMask.GetRefString());
}
