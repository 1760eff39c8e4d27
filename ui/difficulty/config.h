// The one game configuration record `Config`: the difficulty levels of "CfgDifficulties" and
// the question the whole simulation asks of them (is option n on?), the AI skill tables of
// "CfgAISkill", the processing and view-distance settings, and the start-up game settings
// (world, identity, blood, head bob). `InitConfig` makes it, `ExitConfig` destroys it. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/dyn_enum.h"
#include "core/containers/enum_names.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

class ParamClass;

// The 21 difficulty options: the argument of Config::IsDifficultyEnabled and the position in
// the flag arrays of a level and of a mission header.
enum DifficultyOption : int32_t {
  DTArmor = 0,
  DTFriendlyTag,
  DTEnemyTag,
  DTHUD,
  DTHUDPerm,
  DTHUDWp,
  DTHUDWpPerm,
  DTHUDGroupInfo,
  DTAutoSpot,
  DTMap,
  DTWeaponCursor,
  DTAutoGuideAT,
  DTClockIndicator,
  DT3rdPersonView,
  DTUltraAI,
  DTAutoAim,
  DTCameraShake,
  DTUnlimitedSaves,
  DTDeathMessages,
  DTNetStats,
  DTVonID,
};
constexpr int32_t DifficultyOptionCount = 21;

// One row of the option table: the key inside a level's "Flags" and its display string key.
struct DifficultyOptionDesc {
  const char *name;
  const char *displayKey;
};
extern const DifficultyOptionDesc DifficultyOptions[DifficultyOptionCount];

// The AI skill types and their names ("AimingSpeed" 0 ... "General" 9).
enum AISkillType : int32_t {
  AISkillAimingSpeed = 0,
  AISkillAimingAccuracy,
  AISkillAimingShake,
  AISkillEndurance,
  AISkillSpotDistance,
  AISkillSpotTime,
  AISkillCourage,
  AISkillReloadSpeed,
  AISkillCommanding,
  AISkillGeneral,
};
constexpr int32_t AISkillTypeCount = 10;
extern const EnumName AISkillTypeNames[];
// "AwareFormationSoft" 0, "CombatFormationSoft" 1.
extern const EnumName FormationBehaviourNames[];

// One difficulty level, read from a class of "CfgDifficulties".
struct DifficultySettings {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString displayName;
  RefString description;
  bool enabled[DifficultyOptionCount] = {};
  // Whether the user profile may change the option.
  bool editable[DifficultyOptionCount] = {};
  bool showCadetHints = false;
  bool showCadetWP = false;
  float maxPilotHeight = 0.0f;
  float skillFriendly = 0.0f;
  float skillEnemy = 0.0f;
  float precisionFriendly = 0.0f;
  float precisionEnemy = 0.0f;
  float myArmorCoef = 0.0f;
  float groupArmorCoef = 0.0f;
  float autoAimDistance = 0.0f;
  float autoAimSizeFactor = 0.0f;
  // Radians ("autoAimAngle" is configured in degrees).
  float autoAimAngle = 0.0f;
  float peripheralVisionAid = 0.0f;
  float visionAid = 0.0f;
  RefString scoreImage;
  RefString scoreChar;
  RefString badScoreImage;
  RefString badScoreChar;
};

// Longest world and mission name kept in the record (an 80-byte field).
constexpr int32_t MaxGameNameLength = 79;

class Config {
public:
  Config() = default;
  Config(const Config &) = delete;
  Config &operator=(const Config &) = delete;

  // --- Difficulty ---------------------------------------------------------------------------
  // Reads "CfgDifficulties" and "CfgAISkill" of the configuration; replaces every record.
  void LoadDifficulties(const ParamClass &config);
  // Option 0..20: from the session's mission header when there is one, else from the level in
  // force; off without a level.
  bool IsDifficultyEnabled(int32_t option) const;
  // The level in force (the default one while a mission of type 2 runs), or null.
  const DifficultySettings *GetCurrentDifficulty() const;
  DifficultySettings *GetDifficulty(int32_t index);
  int32_t GetDifficultyCount() const { return _difficulties.Size(); }
  // The level's class name ("" for an index outside).
  const char *GetDifficultyName(int32_t index) const;
  // The index of the level whose class name equals the text ignoring the case of A-Z; -1.
  int32_t FindDifficultyNoCase(const char *name) const;

  // Side 0 friendly, 1 enemy; 0 without a level (and for other sides).
  float GetSkill(int32_t side) const;
  float GetPrecision(int32_t side) const;
  bool ShowCadetHints() const;
  bool ShowCadetWaypoints() const;
  float GetMyArmorCoef() const;
  float GetGroupArmorCoef() const;
  float GetAutoAimDistance() const;
  float GetAutoAimSizeFactor() const;
  float GetAutoAimAngle() const;
  float GetPeripheralVisionAid() const;
  float GetVisionAid() const;
  // New references to the level's strings; null without a level.
  RefString GetScoreImage() const;
  RefString GetScoreChar() const;
  RefString GetBadScoreImage() const;
  RefString GetBadScoreChar() const;

  // The piecewise-linear skill mapping of an AI skill type: skill values and mapped values.
  const AutoArray<float> &GetSkillValues(int32_t type) const { return _skillValues[type]; }
  const AutoArray<float> &GetMappedValues(int32_t type) const { return _mappedValues[type]; }

  // --- Processing and view distance -----------------------------------------------------
  // Start-up: the second drawing flag on, forced off, then UpdateProcessing.
  void InitProcessing();
  // Unless forced, the drawing flag on; the processing count 2 with two processors, else 1.
  void UpdateProcessing();
  void ForceDrawingFlag(bool on);
  float GetViewDistance() const { return viewDistance < 100.0f ? 100.0f : viewDistance; }
  float GetCappedViewDistance() const { return viewDistance > 70.0f ? 70.0f : viewDistance; }

  float viewDistance = 0.0f;
  bool drawingFlag = false;
  bool forced = false;
  int32_t processingCount = 1;
  bool secondDrawingFlag = false;
  bool showTitles = true;
  float presentationFactor = 0.85f;
  // Index of the level chosen by the player, the profile or the session.
  int32_t difficulty = 0;
  // Index of "CfgDifficulties" >> "default" (0 when it names no level).
  int32_t defaultDifficulty = 0;

  // --- Start-up game settings -----------------------------------------------------------
  char missionName[MaxGameNameLength + 1] = {};
  char worldName[MaxGameNameLength + 1] = {};
  SharedString face;
  SharedString glasses;
  SharedString speaker;
  float voicePitch = 1.0f;
  SharedString voiceMask;
  // 0 none, 1 normal, above 1 the strongest effects.
  int32_t blood = 1;
  float headBob = 1.0f;

private:
  float LevelFloat(float DifficultySettings::*member, float fallback) const;
  RefString LevelText(RefString DifficultySettings::*member) const;

  DynEnum _difficultyNames;
  AutoArray<DifficultySettings> _difficulties;
  AutoArray<float> _skillValues[AISkillTypeCount];
  AutoArray<float> _mappedValues[AISkillTypeCount];
};

// The one record; null outside InitConfig / ExitConfig.
extern Config *GConfig;
void InitConfig();
void ExitConfig();

// Radio subtitles of the in-game UI; every load of the difficulties sets it again.
extern bool ShowRadio;

// Loads the levels of "CfgDifficulties" into the settings, then applies the profile's class
// "Difficulties" (per level: the editable "Flags" and the four skills) and "showTitles". All
// profile look-ups are quiet.
void ReadDifficultySettings(Config &settings, const ParamClass &config, const ParamClass &profile);
