// What start-up and the shutdown call of the AI subsystems: the campaign and mission statistics
// with the experience table, the group names, and the global link lists of the scripted state
// machines and of the unit AI. Stand-in until the AI subsystems: nothing is read or held yet.
// Main thread only.
#pragma once

class ParamClass;

// The campaign statistics.
class AIStatsCampaign {
public:
  // Resets the statistics.
  static void Clear();
};

// The mission statistics; their colours come from "CfgInGameUI" >> "MPTable".
class AIStatsMission {
public:
  // Reads the colours of the statistics rows from the configuration root.
  static void LoadColors(const ParamClass &config);
  // Resets the statistics.
  static void Clear();
};

// Loads the experience table from "CfgExperience" of the configuration root.
void LoadExperienceTable(const ParamClass &config);
// Sets up group naming from "CfgWorlds" ("groupNameFormat") of the configuration root.
void InitGroupNames(const ParamClass &config);
// Shutdown: the global link list of the scripted state machines.
void ReleaseFSMScriptedLinks();
// Shutdown: the global link list of the unit AI.
void ReleaseUnitAILinks();
