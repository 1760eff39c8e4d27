#include "ui/difficulty/config.h"

#include "config/param_class.h"
#include "config/param_value.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "network/manager/network_manager.h"
#include "world/world.h"

Config *GConfig = nullptr;
bool ShowRadio = true;

const DifficultyOptionDesc DifficultyOptions[DifficultyOptionCount] = {
    {"Armor", "STR_DIFF_ARMOR"},
    {"FriendlyTag", "STR_DIFF_FRIENDLY_TAG"},
    {"EnemyTag", "STR_DIFF_ENEMY_TAG"},
    {"HUD", "STR_DIFF_HUD"},
    {"HUDPerm", "STR_DIFF_HUD_PERM"},
    {"HUDWp", "STR_DIFF_HUD_WP"},
    {"HUDWpPerm", "STR_DIFF_HUD_WP_PERM"},
    {"HUDGroupInfo", "STR_DIFF_HUD_GROUP_INFO"},
    {"AutoSpot", "STR_DIFF_AUTO_SPOT"},
    {"Map", "STR_DIFF_MAP"},
    {"WeaponCursor", "STR_DIFF_WEAPON_CURSOR"},
    {"AutoGuideAT", "STR_DIFF_AUTO_GUIDE_AT"},
    {"ClockIndicator", "STR_DIFF_CLOCK_INDICATOR"},
    {"3rdPersonView", "STR_DIFF_3RD_PERSON_VIEW"},
    {"UltraAI", "STR_ULTRA_AI"},
    {"AutoAim", "STR_AUTO_AIM"},
    {"CameraShake", "STR_DIFF_CAMERA_SHAKE"},
    {"UnlimitedSaves", "STR_DIFF_UNLIMITED_SAVES"},
    {"DeathMessages", "STR_DIFF_DEATH_MESSAGES"},
    {"NetStats", "STR_DIFF_NETWORK_STATS"},
    {"VonID", "STR_DIFF_VON_ID"},
};

const EnumName AISkillTypeNames[] = {
    {AISkillAimingSpeed, "AimingSpeed"},
    {AISkillAimingAccuracy, "AimingAccuracy"},
    {AISkillAimingShake, "AimingShake"},
    {AISkillEndurance, "Endurance"},
    {AISkillSpotDistance, "SpotDistance"},
    {AISkillSpotTime, "SpotTime"},
    {AISkillCourage, "Courage"},
    {AISkillReloadSpeed, "ReloadSpeed"},
    {AISkillCommanding, "Commanding"},
    {AISkillGeneral, "General"},
    {0, nullptr},
};

const EnumName FormationBehaviourNames[] = {
    {0, "AwareFormationSoft"},
    {1, "CombatFormationSoft"},
    {0, nullptr},
};

namespace {

constexpr float DegreesToRadians = 0.017453292f;

// Reporting look-ups: a missing key is reported by the configuration layer and reads empty.
RefString ReadText(const ParamClass &cls, const char *key) { return (cls >> key)->GetValue(); }
float ReadFloat(const ParamClass &cls, const char *key) { return (cls >> key)->GetFloat(); }
bool ReadBool(const ParamClass &cls, const char *key) { return (cls >> key)->GetBool(); }

void ReadLevel(const ParamClass &cls, DifficultySettings &level) {
  level.displayName = ReadText(cls, "displayName");
  level.description = ReadText(cls, "description");
  level.showCadetHints = ReadBool(cls, "showCadetHints");
  level.showCadetWP = ReadBool(cls, "showCadetWP");
  level.maxPilotHeight = ReadFloat(cls, "maxPilotHeight");
  level.myArmorCoef = ReadFloat(cls, "myArmorCoef");
  level.groupArmorCoef = ReadFloat(cls, "groupArmorCoef");
  level.autoAimDistance = ReadFloat(cls, "autoAimDistance");
  level.autoAimSizeFactor = ReadFloat(cls, "autoAimSizeFactor");
  level.autoAimAngle = ReadFloat(cls, "autoAimAngle") * DegreesToRadians;
  level.peripheralVisionAid = ReadFloat(cls, "peripheralVisionAid");
  level.visionAid = ReadFloat(cls, "visionAid");
  level.scoreImage = ReadText(cls, "scoreImage");
  level.scoreChar = ReadText(cls, "scoreChar");
  level.badScoreImage = ReadText(cls, "badScoreImage");
  level.badScoreChar = ReadText(cls, "badScoreChar");
  ParamEntryRef flags = cls >> "Flags";
  for (int32_t i = 0; i < DifficultyOptionCount && flags->IsClass(); ++i) {
    ParamEntryRef flag = flags >> DifficultyOptions[i].name;
    level.enabled[i] = flag->GetSize() > 0 && (*flag)[0].GetInt() != 0;
    level.editable[i] = flag->GetSize() > 1 && (*flag)[1].GetInt() != 0;
  }
  level.skillFriendly = ReadFloat(cls, "skillFriendly");
  level.skillEnemy = ReadFloat(cls, "skillEnemy");
  level.precisionFriendly = level.skillFriendly;
  level.precisionEnemy = level.skillEnemy;
}

} // namespace

void InitConfig() {
  if (GConfig == nullptr)
    GConfig = new Config();
}

void ExitConfig() {
  delete GConfig;
  GConfig = nullptr;
}

void Config::LoadDifficulties(const ParamClass &config) {
  _difficultyNames.Clear();
  _difficulties.Clear();
  ParamEntryRef levels = config.FindEntry("CfgDifficulties");
  const ParamClass *levelsClass =
      levels.NotNull() && levels->IsClass() ? levels->GetClassInterface() : nullptr;
  if (levelsClass != nullptr) {
    for (int32_t i = 0; i < levelsClass->GetEntryCount(); ++i) {
      ParamEntryRef entry = levelsClass->GetEntry(i);
      if (entry.IsNull() || !entry->IsClass() || entry->FindEntry("displayName").IsNull())
        continue;
      const int32_t index = _difficultyNames.AddValue(entry->GetName());
      if (index >= _difficulties.Size())
        _difficulties.Resize(index + 1);
      ReadLevel(*entry->GetClassInterface(), _difficulties[index]);
    }
  }
  _difficulties.Resize(_difficultyNames.Size());
  defaultDifficulty = 0;
  if (levelsClass != nullptr) {
    ParamEntryRef name = levelsClass->FindEntry("default");
    if (name.NotNull()) {
      const int32_t index = _difficultyNames.GetValue(name->GetValue());
      if (index >= 0)
        defaultDifficulty = index;
    }
  }
  showTitles = true;
  ShowRadio = true;
  presentationFactor = 0.85f;

  ParamEntryRef skills = config.FindEntry("CfgAISkill");
  for (int32_t type = 0; type < AISkillTypeCount; ++type) {
    _skillValues[type].Clear();
    _mappedValues[type].Clear();
    if (skills.IsNull() || !skills->IsClass())
      continue;
    ParamEntryRef pairs = skills->FindEntry(GetEnumName(AISkillTypeNames, type));
    if (pairs.IsNull() || !pairs->IsArray())
      continue;
    const int32_t size = pairs->GetSize();
    for (int32_t j = 0; j + 1 < size; j += 2) {
      _skillValues[type].Add((*pairs)[j].GetFloat());
      _mappedValues[type].Add((*pairs)[j + 1].GetFloat());
    }
  }
}

const DifficultySettings *Config::GetCurrentDifficulty() const {
  const bool frontEndMission = GWorld != nullptr && GWorld->missionType == 2;
  const int32_t index = frontEndMission ? defaultDifficulty : difficulty;
  if (index < 0 || index >= _difficulties.Size())
    return nullptr;
  return &_difficulties[index];
}

DifficultySettings *Config::GetDifficulty(int32_t index) {
  if (index < 0 || index >= _difficulties.Size())
    return nullptr;
  return &_difficulties[index];
}

const char *Config::GetDifficultyName(int32_t index) const {
  if (index < 0 || index >= _difficultyNames.Size())
    return "";
  return _difficultyNames.GetName(index).Data();
}

int32_t Config::FindDifficultyNoCase(const char *name) const {
  for (int32_t i = 0; i < _difficultyNames.Size(); ++i)
    if (StrCmpI(_difficultyNames.GetName(i).Data(), name) == 0)
      return i;
  return -1;
}

bool Config::IsDifficultyEnabled(int32_t option) const {
  if (option < 0)
    return false;
  const MissionHeader *header = GetNetworkManager().GetMissionHeader();
  if (header != nullptr && option < MissionHeader::DifficultyFlagCount)
    return header->difficultyFlags[option] != 0;
  const DifficultySettings *level = GetCurrentDifficulty();
  return level != nullptr && option < DifficultyOptionCount && level->enabled[option];
}

float Config::GetSkill(int32_t side) const {
  const DifficultySettings *level = GetCurrentDifficulty();
  if (level == nullptr)
    return 0.0f;
  return side == 0 ? level->skillFriendly : side == 1 ? level->skillEnemy : 0.0f;
}

float Config::GetPrecision(int32_t side) const {
  const DifficultySettings *level = GetCurrentDifficulty();
  if (level == nullptr)
    return 0.0f;
  return side == 0 ? level->precisionFriendly : side == 1 ? level->precisionEnemy : 0.0f;
}

bool Config::ShowCadetHints() const {
  const DifficultySettings *level = GetCurrentDifficulty();
  return level != nullptr && level->showCadetHints;
}

bool Config::ShowCadetWaypoints() const {
  const DifficultySettings *level = GetCurrentDifficulty();
  return level != nullptr && level->showCadetWP;
}

float Config::LevelFloat(float DifficultySettings::*member, float fallback) const {
  const DifficultySettings *level = GetCurrentDifficulty();
  return level != nullptr ? level->*member : fallback;
}
float Config::GetMyArmorCoef() const { return LevelFloat(&DifficultySettings::myArmorCoef, 1.0f); }
float Config::GetGroupArmorCoef() const {
  return LevelFloat(&DifficultySettings::groupArmorCoef, 1.0f);
}
float Config::GetAutoAimDistance() const {
  return LevelFloat(&DifficultySettings::autoAimDistance, 0.0f);
}
float Config::GetAutoAimSizeFactor() const {
  return LevelFloat(&DifficultySettings::autoAimSizeFactor, 0.0f);
}
float Config::GetAutoAimAngle() const {
  return LevelFloat(&DifficultySettings::autoAimAngle, 0.0f);
}
float Config::GetPeripheralVisionAid() const {
  return LevelFloat(&DifficultySettings::peripheralVisionAid, 0.0f);
}
float Config::GetVisionAid() const { return LevelFloat(&DifficultySettings::visionAid, 0.0f); }

RefString Config::LevelText(RefString DifficultySettings::*member) const {
  const DifficultySettings *level = GetCurrentDifficulty();
  return level != nullptr ? level->*member : RefString();
}
RefString Config::GetScoreImage() const { return LevelText(&DifficultySettings::scoreImage); }
RefString Config::GetScoreChar() const { return LevelText(&DifficultySettings::scoreChar); }
RefString Config::GetBadScoreImage() const { return LevelText(&DifficultySettings::badScoreImage); }
RefString Config::GetBadScoreChar() const { return LevelText(&DifficultySettings::badScoreChar); }

void Config::InitProcessing() {
  secondDrawingFlag = true;
  forced = false;
  UpdateProcessing();
}

void Config::UpdateProcessing() {
  if (!forced)
    drawingFlag = true;
  processingCount = GetCpuCount() >= 2 ? 2 : 1;
}

void Config::ForceDrawingFlag(bool on) {
  drawingFlag = on;
  forced = true;
}
