#include "mission/missiondirs/mission_dirs.h"

#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/stringtable/stringtable_files.h"
#include "core/log/frame_functions.h"
#include "core/platform/init_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "landscape/landscape.h"
#include "mission/missiondirs/namespace_list.h"
#include "script/game_variable.h"
#include "settings/file_names.h"
#include "settings/options.h"
#include "world/world.h"

namespace {

struct MissionDirState {
  bool userMission = false;
  RefString baseDirectory;
  RefString baseSubdirectory;
  RefString campaign;
  RefString battle;
  RefString campaignFolder;
  char worldName[MaxMissionNameLength + 1] = {};
  char missionName[MaxMissionNameLength + 1] = {};
  RefString mission;
};

MissionDirState State;
ParamFile *BaseDescription = nullptr;
ParamFile *MissionDescription = nullptr;
GameDataNamespace *ParsingNamespace = nullptr;
RefString MissionsSubdir;
RefString MPMissionsSubdir;
RefString AnimsSubdir;

void AddParsingNamespace() {
  if (ParsingNamespace != nullptr)
    NamespaceList().Add(ParsingNamespace);
}

constinit InitFunctionsRecord MissionDirsInit(2, AddParsingNamespace);

ParamFile &BaseFile() {
  if (BaseDescription == nullptr)
    BaseDescription = new ParamFile();
  return *BaseDescription;
}

ParamFile &MissionFile() {
  if (MissionDescription == nullptr)
    MissionDescription = new ParamFile();
  return *MissionDescription;
}

// The World, the landscape and the mission namespace start over, each only when it exists.
void ResetWorldForMission() {
  if (GWorld != nullptr)
    GWorld->ResetState();
  if (GLandscape != nullptr)
    GLandscape->ResetState();
  if (GWorld != nullptr) {
    if (GameDataNamespace *ns = GWorld->MissionNamespace())
      ns->Reset();
  }
}

// A description is content: a broken file is reported and leaves the description empty.
void LoadDescription(ParamFile &file, const RefString &directory) {
  RefString name = directory + RefString("description.ext");
  if (!FileExists(name))
    return;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Content;
  options.globals = ParsingNamespace;
  if (ParamFileParse(file, name, options) != ParamParseOk)
    file.Clear();
}

// World and mission names become one path component of the mission directory.
bool IsMissionComponent(const char *name) {
  if (name == nullptr)
    return true;
  return IsConfinedName(name) && strchr(name, '\\') == nullptr && strchr(name, '/') == nullptr;
}

void CopyName(char (&field)[MaxMissionNameLength + 1], const char *name, const char *what) {
  if (name == nullptr)
    name = "";
  size_t length = strlen(name);
  if (length > size_t(MaxMissionNameLength)) {
    ReportLog("%s name %s cut to %d characters", what, name, MaxMissionNameLength);
    length = MaxMissionNameLength;
  }
  memcpy(field, name, length);
  field[length] = 0;
}

} // namespace

void InitMissionDirs() {
  MissionsSubdir = "missions\\";
  MPMissionsSubdir = "mpmissions\\";
  AnimsSubdir = "anims\\";
  if (ParsingNamespace == nullptr)
    ParsingNamespace = new GameDataNamespace(nullptr, RefString("parsing"), false, true);
  RegisterInitFunctions(&MissionDirsInit);
}

void ExitMissionDirs() {
  MissionDirsInit.Unlink();
  AutoArray<GameDataNamespace *> &list = NamespaceList();
  for (int32_t i = list.Size() - 1; i >= 0; --i)
    if (list[i] == ParsingNamespace)
      list.Delete(i);
  if (list.Size() == 0)
    list.Clear();
  delete BaseDescription;
  BaseDescription = nullptr;
  delete MissionDescription;
  MissionDescription = nullptr;
  State = MissionDirState();
  if (ParsingNamespace != nullptr) {
    ParsingNamespace->Release();
    ParsingNamespace = nullptr;
  }
  MissionsSubdir.Release();
  MPMissionsSubdir.Release();
  AnimsSubdir.Release();
}

const RefString &GetMissionsSubdirName() { return MissionsSubdir; }
const RefString &GetMPMissionsSubdirName() { return MPMissionsSubdir; }
const RefString &GetAnimsSubdirName() { return AnimsSubdir; }
GameDataNamespace *GetParsingNamespace() { return ParsingNamespace; }

bool IsUserMission() { return State.userMission; }
RefString GetBaseSubdirectory() { return State.baseSubdirectory; }
void SetBaseSubdirectory(const RefString &subdirectory) { State.baseSubdirectory = subdirectory; }
RefString GetCurrentCampaign() { return State.campaign; }
RefString GetCurrentBattle() { return State.battle; }
void SetCurrentCampaign(const RefString &campaign, const RefString &battle) {
  State.campaign = campaign;
  State.battle = battle;
}
RefString GetCampaignFolder() { return State.campaignFolder; }
RefString GetStoredBaseDirectory() { return State.baseDirectory; }
const char *GetWorldName() { return State.worldName; }
const char *GetMissionName() { return State.missionName; }
RefString GetMissionNameString() { return State.mission; }

RefString AppendBackslash(const char *path) { return RefString(path) + RefString("\\"); }

RefString GetProfileDirectoryOf(const char *userName) {
  if (userName == nullptr || userName[0] == 0)
    return RefString();
  return GetProfileFolderName(RefString(userName)) + RefString("\\");
}

RefString GetUserProfileDirectory() { return GetProfileDirectoryOf(GetPlayerName()); }

RefString GetBaseDirectory() {
  if (State.userMission)
    return GetUserProfileDirectory() + State.baseDirectory;
  return State.baseDirectory;
}

RefString GetSaveDirectory() {
  const RefString profile = GetUserProfileDirectory();
  const RefString missionFolder =
      RefString(State.missionName) + RefString(".") + RefString(State.worldName) + RefString("\\");
  RefString folder;
  if (State.userMission) {
    if (State.missionName[0] == 0)
      return RefString();
    folder = profile + RefString("UserSaved\\") + State.baseSubdirectory + missionFolder;
  } else if (State.battle.GetLength() > 0) {
    folder = profile + RefString("Saved\\") + State.baseDirectory;
  } else {
    folder = profile + RefString("Saved\\") + State.baseDirectory + State.baseSubdirectory +
             missionFolder;
  }
  // The last component ends with a backslash: it is made as well.
  CreatePath(folder.Data());
  return folder;
}

RefString GetMissionsDirectory() { return GetBaseDirectory() + State.baseSubdirectory; }

RefString GetMissionDirectory() {
  if (State.missionName[0] == 0)
    return RefString();
  RefString mission(State.missionName);
  if (State.campaign.NotNull() && StrCmpI(State.missionName, "__cur_mp") != 0 &&
      StrCmpI(State.missionName, "__cur_sp") != 0)
    return GetMissionsDirectory() + mission + RefString("\\");
  return GetMissionsDirectory() + mission + RefString(".") + RefString(State.worldName) +
         RefString("\\");
}

RefString GetCampaignMissionDirectory(const char *campaign, const char *mission) {
  return RefString(campaign) + RefString("\\missions\\") + RefString(mission) + RefString("\\");
}

void SetBaseDirectory(bool userMission, const RefString &directory, bool resetWorld) {
  if (resetWorld)
    ResetWorldForMission();
  State.userMission = userMission;
  State.baseDirectory = directory;
  BaseFile().Clear();
  if (directory.IsNull())
    return;
  LoadStringtable("Campaign", directory + RefString("stringtable.csv"), 1.0f, true);
  LoadDescription(BaseFile(), directory);
}

void SetCampaign(const RefString &campaignFolder) {
  State.campaignFolder = campaignFolder;
  if (campaignFolder.IsNull())
    SetBaseDirectory(false, RefString(), true);
  else
    SetBaseDirectory(false, AppendBackslash(campaignFolder), true);
}

bool SetMissionAndCampaign(const char *world, const char *mission, const RefString &subdirectory,
                           const RefString &campaign, const RefString &battle, bool resetWorld) {
  if (!IsMissionComponent(world)) {
    ReportLog("Invalid mission name %s", world);
    return false;
  }
  if (!IsMissionComponent(mission)) {
    ReportLog("Invalid mission name %s", mission);
    return false;
  }
  if (GWorld != nullptr)
    GWorld->ClearMission();
  State.campaign = campaign;
  State.battle = battle;
  CopyName(State.worldName, world, "World");
  CopyName(State.missionName, mission, "Mission");
  State.mission = State.missionName;
  if (resetWorld)
    ResetWorldForMission();
  State.baseSubdirectory = subdirectory;
  MissionFile().Clear();
  RefString directory = GetMissionDirectory();
  if (directory.IsNull())
    return true;
  LoadStringtable("Mission", directory + RefString("stringtable.csv"), 2.0f, true);
  LoadDescription(MissionFile(), directory);
  return true;
}

bool SetMission(const char *world, const char *mission, const RefString &subdirectory,
                bool resetWorld) {
  return SetMissionAndCampaign(world, mission, subdirectory, RefString(), RefString(), resetWorld);
}

bool SetMissionInMissionsFolder(const char *world, const char *mission, bool resetWorld) {
  return SetMission(world, mission, MissionsSubdir, resetWorld);
}

bool SetMissionFromEntry(const ParamClass &entry) {
  ParamEntryRef directoryEntry = entry.FindEntry("directory");
  if (directoryEntry.IsNull())
    return false;
  RefString directory = directoryEntry->GetValue();
  const char *text = directory.Data();
  const char *slash = strrchr(text, '\\');
  if (slash == nullptr)
    return false;
  const char *dot = strrchr(slash + 1, '.');
  if (dot == nullptr)
    return false;
  RefString subdirectory(text, int32_t(slash + 1 - text));
  RefString mission(slash + 1, int32_t(dot - slash - 1));
  RefString world(dot + 1);
  return SetMissionAndCampaign(world, mission, subdirectory, RefString(), RefString(), true);
}

ParamFile &GetBaseDescription() { return BaseFile(); }
ParamFile &GetMissionDescription() { return MissionFile(); }
