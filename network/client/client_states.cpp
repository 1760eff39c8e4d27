// The client's state and the server's game state: the transitions and what they bring about
// (reports to the server, the preparation of a remote client's game, the start of play).
#include <climits>

#include "ai/ai_tables.h"
#include "config/param_file.h"
#include "config/stringtable/stringtable.h"
#include "core/containers/enum_names.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_list.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/manager/network_manager.h"
#include "network/payload/session_messages.h"
#include "network/server/server_tables.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"
#include "settings/product.h"

namespace {

const char *const ClientStateNames[] = {
    "NONE",          "CREATED",       "CONNECTED",        "LOGGED IN",   "MISSION SELECTED",
    "MISSION ASKED", "ROLE ASSIGNED", "MISSION RECEIVED", "GAME LOADED", "BRIEFING SHOWN",
    "BRIEFING READ", "GAME FINISHED", "DEBRIEFING READ"};
constexpr int32_t ClientStateCount =
    int32_t(sizeof(ClientStateNames) / sizeof(ClientStateNames[0]));

// The five AI sides the World keeps a center for: West, East, Guerrila, Civilian, Logic.
constexpr int32_t CenterSides[] = {0, 1, 2, 3, 7};

int32_t ReadConfigInt(const char *key, int32_t otherwise) {
  ParamEntryRef entry = GlobalConfig().FindEntry(key);
  return entry.NotNull() ? entry->GetInt() : otherwise;
}

// The name up to its last '.' (the whole name without one).
RefString WithoutExtension(const RefString &name) {
  if (name.IsNull())
    return RefString();
  const char *text = name.Data();
  const char *dot = strrchr(text, '.');
  return dot != nullptr ? RefString(text, int32_t(dot - text)) : name;
}

// "CfgWorlds" >> island >> "worldName" found in the mod folders (".wrp"); null without one.
RefString FindWorldFile(const RefString &island) {
  ParamEntryRef worlds = GlobalConfig().FindEntry("CfgWorlds");
  if (worlds.IsNull() || !worlds->IsClass())
    return RefString();
  ParamEntryRef world = worlds->GetClassInterface()->FindEntry(island.Data());
  if (world.IsNull() || !world->IsClass())
    return RefString();
  ParamEntryRef name = world->GetClassInterface()->FindEntry("worldName");
  if (name.IsNull())
    return RefString();
  return FindModFile(name->GetValue().Data(), ".wrp");
}

} // namespace

const char *NetworkClientImpl::GetClientStateName(int32_t state) {
  return state >= 0 && state < ClientStateCount ? ClientStateNames[state] : "";
}

const char *NetworkClientImpl::GetServerStateName(int32_t state) {
  for (const EnumName *name = GetServerStateNames(); name->name != nullptr; ++name)
    if (name->value == state)
      return name->name;
  return "";
}

void NetworkClientImpl::SetClientState(int32_t state) {
  if (state == NCSRoleAssigned)
    GetClientGameServices().ClearCameraPositions();
  if (state == NCSBriefingRead && _clientState != NCSBriefingRead)
    StartPlaying();
  _clientState = state;
  if (PlayerIdentity *identity = FindIdentity(_player))
    identity->clientState = state;
  if (state > NCSCreated) {
    ClientStateMessage report;
    report.clientState = state;
    SendToServer(&report, MsgGuaranteed);
  }
  if (state == NCSMissionAsked)
    GetClientGameServices().MissionAsked();
}

void NetworkClientImpl::OnClientStateChanged(int32_t state) {
  const int32_t previous = _clientState;
  _clientState = state;
  if (PlayerIdentity *identity = FindIdentity(_player))
    identity->clientState = state;
  if (state == NCSMissionReceived) {
    if (previous != NCSRoleAssigned)
      ReportLog("NetworkClient::OnClientStateChanged state %s, expected %s",
                GetClientStateName(previous), GetClientStateName(NCSRoleAssigned));
    _missionFileValid = true;
    // The machine that hosts the server has its game already.
    if (GetManager() != nullptr && GetManager()->GetServerComponent() != nullptr)
      AIStatsMission::Clear();
    else
      PrepareGame();
    _publicVariableEvents.Clear();
    return;
  }
  if (state == NCSBriefingRead && previous != NCSBriefingRead)
    StartPlaying();
}

void NetworkClientImpl::OnServerState(int32_t state) {
  _serverState = state;
  _serverTimeout = INT_MAX;
  switch (state) {
  case NGSNone:
    SetClientState(NCSNone);
    break;
  case NGSSelectingMission:
  case NGSEditingMission:
    if (_clientState > NCSLoggedIn)
      SetClientState(NCSLoggedIn);
    break;
  case NGSAssigningRoles:
    if (_clientState > NCSMissionAsked)
      SetClientState(NCSMissionAsked);
    break;
  case NGSLoadingGame:
    SetClientState(NCSMissionReceived);
    break;
  case NGSBriefing: {
    if (GetHighestWarningLevel() > 2) {
      RefString text = GetLastWarningText();
      if (text.IsNull() || text.GetLength() == 0)
        text = GetClientGameServices().IntelText();
      if (PlayerIdentity *identity = FindIdentity(_player)) {
        const RefString name = identity->name;
        GetClientGameServices().AddChatLine(0, name, text);
        Chat(0, name, AutoArray<AIBrain *>(), text);
      }
    }
    _respawnQueue.Clear();
    if (_clientState == NCSMissionReceived)
      SetClientState(NCSGameLoaded);
    break;
  }
  case NGSPlaying:
    if (_clientState == NCSGameLoaded || _clientState == NCSBriefingShown)
      SetClientState(NCSBriefingRead);
    // The network time starts at 0 when play starts.
    _timeOrigin = GlobalTickCount();
    break;
  case NGSMissionAborted:
    if (_clientState == NCSBriefingRead)
      SetClientState(NCSGameFinished);
    break;
  default:
    break;
  }
  if (state != NGSSelectingMission) {
    _votingProgress.diff = RefString();
    _missionListReceived = false;
  }
}

void NetworkClientImpl::StartPlaying() {
  // The info object is registered with a new id, the camera position announced; both then go
  // out at once. The camera's create message is queued: it leaves before the updates that go
  // at once, or the server would get updates of an object it does not know yet.
  RegisterLocalObject(_clientInfo.GetRef(), true);
  UpdateObjectAll(_clientInfo.GetRef(), MsgGuaranteed | MsgUrgent);
  _cameraPosition->dpnid = _player;
  CreateObject(_cameraPosition.GetRef(), true);
  FlushGuaranteedQueue();
  UpdateObjectAll(_cameraPosition.GetRef(), MsgGuaranteed | MsgUrgent);

  _bodiesAdded = -ReadConfigInt("maxBodiesAdded", 10);
  _bodies.Clear();
  _wrecksAdded = -ReadConfigInt("maxWrecksAdded", 5);
  _wrecks.Clear();
  _playerRespawnDelay = _missionHeader.respawnDelay;
}

bool NetworkClientImpl::PrepareGame() {
  _toCreateTotal = -1;
  _toCreate = -1;
  _toUpdateTotal = -1;
  _toUpdate = -1;
  const MissionHeader &header = _missionHeader;
  if (header.island.IsNull() || header.island.GetLength() == 0) {
    ReportLog("NetworkClient::PrepareGame - no island");
    return true;
  }
  bool hasRole = false;
  for (int32_t i = 0; i < _roles.Size() && !hasRole; ++i)
    hasRole = _roles[i].player == _player;
  if (!hasRole) {
    ReportLog("NetworkClient::PrepareGame - no role assigned");
    return true;
  }
  const RefString island = header.island;
  // The island's own world: another world in its place would not be the server's.
  const RefString worldFile = FindWorldFile(island);
  if (worldFile.IsNull() || worldFile.GetLength() == 0 || !FileExists(worldFile.Data())) {
    WarningMessage("%s %s", LocalizeString("STR_MSG_NO_WORLD").Data(),
                   worldFile.IsNull() ? island.Data() : worldFile.Data());
    return false;
  }
  IClientGameServices &game = GetClientGameServices();
  game.ClearWorldForMission();

  const RefString displayName = header.name.GetLocalizedValue();
  RefString extension = GetExtensionWizardMission();
  if (extension.IsNull() || extension.GetLength() == 0)
    extension = RefString("par");
  const RefString cachePath = RefString("MPMissionsCache\\__cur_mp.") + extension;
  if (header.noCopy) {
    const RefString mission = WithoutExtension(header.fileName);
    if (header.hasMissionParams)
      game.SelectMission(island, mission, header.fileDir, cachePath, displayName);
    else
      game.SelectMission(island, mission, header.fileDir, RefString(), displayName);
  } else if (header.hasMissionParams) {
    game.SelectMission(island, RefString("__cur_mp"), GetMPMissionsSubdirName(), cachePath,
                       displayName);
  } else {
    game.SelectMission(island, RefString("__CUR_MP"), GetMPMissionsSubdirName(), RefString(),
                       displayName);
    game.SetMissionFileName(WithoutExtension(header.fileName));
  }

  game.ClearMissionTemplate();
  game.ParseMission();
  game.StartLoadProgress(displayName);
  game.SwitchLandscape(island);
  const RefString invalid = game.InvalidTemplateName();
  if (invalid.NotNull() && invalid.GetLength() > 0)
    WarningMessage("%s %s", LocalizeString("STR_MSG_MISSION_INVALID").Data(), invalid.Data());
  game.ResetInGameUI();
  AIStatsMission::Clear();
  game.ActivateMissionAddons(island);
  game.PrepareNetworkGame();
  game.CopyTemplateMarkers();
  game.FinishLoadProgress();
  return true;
}

void NetworkClientImpl::GameLoaded() {
  MissionStatsMessage stats;
  stats.toCreate = 0;
  stats.toUpdate = _localObjects.Size();
  SendToServer(&stats, MsgGuaranteed);

  IClientGameServices &game = GetClientGameServices();
  AutoArray<NetworkObject *> entities;
  game.CollectEntities(entities);
  for (int32_t i = 0; i < entities.Size(); ++i)
    UpdateObjectAll(entities[i], MsgGuaranteed | MsgUrgent);
  for (int32_t side : CenterSides)
    SendCenterState(side);
  AutoArray<ClientPlayedPerson> played;
  game.SendAgents(played);
  for (int32_t i = 0; i < played.Size(); ++i)
    SelectPlayer(played[i].player, played[i].person, false);

  ClientStateMessage report;
  report.clientState = NCSGameLoaded;
  SendToServer(&report, MsgGuaranteed);
}

void NetworkClientImpl::SendCenterState(int32_t side) {
  ClientCenterObjects center;
  if (!GetClientGameServices().GetCenter(side, center))
    return;
  for (int32_t i = 0; i < center.objects.Size(); ++i)
    UpdateObjectAll(center.objects[i], MsgGuaranteed | MsgUrgent);
  for (int32_t i = 0; i < center.players.Size(); ++i)
    SelectPlayer(center.players[i].player, center.players[i].person, false);
}
