// Where the current mission lives: the base directory (a campaign or mission set, optionally in
// the player's profile folder), its missions subdirectory, the current campaign and battle, the
// world and mission names, and the two "description.ext" configurations, reloaded with their
// string tables whenever the base directory or the mission changes. Paths use "\". Main thread.
#pragma once

#include "core/containers/ref_string.h"

class GameDataNamespace;
class ParamClass;
class ParamFile;

// Longest world or mission name kept; longer names are cut (with a report line).
constexpr int MaxMissionNameLength = 79;

// Explicit start-up init: the three subdirectory names, the "parsing" namespace and the init
// record (priority 2) that adds that namespace to the namespace list. Exit releases them.
void InitMissionDirs();
void ExitMissionDirs();

// "missions\", "mpmissions\" and "anims\".
const RefString &GetMissionsSubdirName();
const RefString &GetMPMissionsSubdirName();
const RefString &GetAnimsSubdirName();
// The namespace the description files are parsed in (null outside Init/Exit).
GameDataNamespace *GetParsingNamespace();

bool IsUserMission();
RefString GetBaseSubdirectory();
void SetBaseSubdirectory(const RefString &subdirectory);
RefString GetCurrentCampaign();
RefString GetCurrentBattle();
void SetCurrentCampaign(const RefString &campaign, const RefString &battle);
// The campaign folder that saved games keep as "CurrentCampaign" (SetCampaign).
RefString GetCampaignFolder();
// The base directory as stored (without the profile folder).
RefString GetStoredBaseDirectory();
const char *GetWorldName();
const char *GetMissionName();
RefString GetMissionNameString();

// path + "\".
RefString AppendBackslash(const char *path);
// The user's profile folder + "\"; null for an empty name.
RefString GetProfileDirectoryOf(const char *userName);
// GetProfileDirectoryOf (the current player name).
RefString GetUserProfileDirectory();
// The base directory, behind the profile folder when the user-mission flag is set.
RefString GetBaseDirectory();
// GetBaseDirectory () + the base subdirectory.
RefString GetMissionsDirectory();
// Null for an empty mission name; "<missions dir><mission>\" inside a campaign (except for
// "__cur_sp" and "__cur_mp"), else "<missions dir><mission>.<world>\".
RefString GetMissionDirectory();
// The folder of the current mission's saved games, made (with every missing parent) on each
// call: for a user mission the profile folder + "UserSaved\" + base subdirectory + mission +
// "." + world + "\" (null without a mission name); inside a campaign battle the profile folder
// + "Saved\" + the stored base directory; otherwise the profile folder + "Saved\" + stored base
// directory + base subdirectory + mission + "." + world + "\". Wizard missions (saved by their
// parameter file's name) are not made on this server.
RefString GetSaveDirectory();
// campaign + "\missions\" + mission + "\".
RefString GetCampaignMissionDirectory(const char *campaign, const char *mission);

// Resets the world first when asked (and it exists), then takes the base directory and reloads
// its "stringtable.csv" ("Campaign", 1.0) and "description.ext".
void SetBaseDirectory(bool userMission, const RefString &directory, bool resetWorld);
// Stores the campaign folder and makes it the base directory (null for an empty name).
void SetCampaign(const RefString &campaignFolder);
// The one place where world, mission, subdirectory, campaign and battle change together; then
// the mission's "stringtable.csv" ("Mission", 2.0) and "description.ext" are reloaded. World
// and mission must be single path components: others are refused ("Invalid mission name %s")
// and nothing changes (false).
bool SetMissionAndCampaign(const char *world, const char *mission, const RefString &subdirectory,
                           const RefString &campaign, const RefString &battle, bool resetWorld);
bool SetMission(const char *world, const char *mission, const RefString &subdirectory,
                bool resetWorld);
bool SetMissionInMissionsFolder(const char *world, const char *mission, bool resetWorld);
// Reads the class's text "directory" (e.g. mpmissions\Hold.Isle) and sets the mission from it;
// false, nothing changed, without a "\" or without a "." after the last "\".
bool SetMissionFromEntry(const ParamClass &entry);

// The base directory's and the mission directory's "description.ext".
ParamFile &GetBaseDescription();
ParamFile &GetMissionDescription();
