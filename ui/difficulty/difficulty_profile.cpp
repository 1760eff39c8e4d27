// The user profile's overrides of the difficulty levels.
#include "config/param_class.h"
#include "ui/difficulty/config.h"

namespace {

// A float present in the class, else the value unchanged.
void ReadOptionalFloat(const ParamClass &cls, const char *key, float &value) {
  ParamEntryRef entry = cls.FindEntry(key);
  if (entry.NotNull() && !entry->IsClass() && !entry->IsArray())
    value = entry->GetFloat();
}

} // namespace

void ReadDifficultySettings(Config &settings, const ParamClass &config, const ParamClass &profile) {
  settings.LoadDifficulties(config);
  ParamEntryRef difficulties = profile.FindEntry("Difficulties");
  if (difficulties.NotNull() && difficulties->IsClass()) {
    for (int32_t i = 0; i < settings.GetDifficultyCount(); ++i) {
      ParamEntryRef levelEntry = difficulties->FindEntry(settings.GetDifficultyName(i));
      if (levelEntry.IsNull() || !levelEntry->IsClass())
        continue;
      const ParamClass &levelClass = *levelEntry->GetClassInterface();
      DifficultySettings &level = *settings.GetDifficulty(i);
      ParamEntryRef flags = levelClass.FindEntry("Flags");
      if (flags.NotNull() && flags->IsClass()) {
        for (int32_t option = 0; option < DifficultyOptionCount; ++option) {
          // Options the level does not let the user change keep their default.
          if (!level.editable[option])
            continue;
          ParamEntryRef flag = flags->FindEntry(DifficultyOptions[option].name);
          if (flag.NotNull() && !flag->IsClass() && !flag->IsArray())
            level.enabled[option] = flag->GetBool();
        }
      }
      ReadOptionalFloat(levelClass, "skillFriendly", level.skillFriendly);
      ReadOptionalFloat(levelClass, "skillEnemy", level.skillEnemy);
      ReadOptionalFloat(levelClass, "precisionFriendly", level.precisionFriendly);
      ReadOptionalFloat(levelClass, "precisionEnemy", level.precisionEnemy);
    }
  }
  ParamEntryRef showTitles = profile.FindEntry("showTitles");
  if (showTitles.NotNull() && !showTitles->IsClass() && !showTitles->IsArray())
    settings.showTitles = showTitles->GetBool();
}
