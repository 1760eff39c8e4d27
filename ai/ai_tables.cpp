#include "ai/ai_tables.h"

// Stand-in until the AI center and statistics: nothing is counted.
void AIStatsCampaign::Clear() {}

// Stand-in until the AI center and statistics: the colours are not kept.
void AIStatsMission::LoadColors(const ParamClass &config) { (void)config; }

// Stand-in until the AI center and statistics: nothing is counted.
void AIStatsMission::Clear() {}

// Stand-in until the AI center and statistics: the table is not kept.
void LoadExperienceTable(const ParamClass &config) { (void)config; }

// Stand-in until the group AI: group names are not made yet.
void InitGroupNames(const ParamClass &config) { (void)config; }

// Stand-in until the subgroups and state machines: no link list exists.
void ReleaseFSMScriptedLinks() {}

// Stand-in until the unit AI: no link list exists.
void ReleaseUnitAILinks() {}
