// Game-state changes of the server: the work of entering each state, the notice to the players
// and the "Session" statistics written to the server log when a played mission ends.
#include <climits>
#include <cstdio>

#include "config/param_file.h"
#include "config/param_save.h"
#include "core/log/clock.h"
#include "files/streams/output_stream.h"
#include "network/manager/network_manager.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"

namespace {

AutoArray<AIStatsMPRow> &ScoreRows() {
  static AutoArray<AIStatsMPRow> rows;
  return rows;
}

} // namespace

AutoArray<AIStatsMPRow> &GetAIStatsMPRows() { return ScoreRows(); }

// The saved games of the current mission and the carried-over weapon pool live in the game's
// save folders, which the options and saving subsystem owns; nothing to delete until it lands.
void DeleteSaveGames() {}
void DeleteWeaponsFile() {}

void NetworkServerImpl::SendServerTimeToRoles() {
  ServerTimeMessage message;
  message.time = int32_t(_elapsed);
  message.endTime = int32_t(_missionEndTime);
  for (int32_t i = 0; i < _roles.Size(); ++i)
    if (_roles[i].player != NoPlayerId)
      SendMsg(_roles[i].player, &message, MsgGuaranteed | MsgUrgent);
}

void NetworkServerImpl::SetGameState(int32_t state) {
  const int32_t previous = _gameState;
  switch (state) {
  case NGSLoadingGame:
    _missionEndTime = 0;
    _missionTimeLeft = 0;
    _elapsed = uint32_t(TimeMicroseconds() / 1000 - _creationTime);
    SendServerTimeToRoles();
    break;
  case NGSPlaying:
    _elapsed = uint32_t(TimeMicroseconds() / 1000 - _creationTime);
    if (_missionEndTime != 0) {
      _missionEndTime = _elapsed + uint32_t(_missionTimeLeft);
      SendServerTimeToRoles();
    }
    _playingStartTime = int32_t(GlobalTickCount());
    break;
  case NGSSendingMission:
    for (int32_t i = 0; i < _roles.Size(); ++i) {
      const int32_t player = _roles[i].player;
      if (player != NoPlayerId && GetPlayerState(player) == NCSMissionAsked)
        SetClientState(player, NCSRoleAssigned);
    }
    for (int32_t i = 0; i < _players.Size(); ++i)
      _players[i].joinedInProgress = false;
    break;
  case NGSAssigningRoles:
    if (previous > NGSAssigningRoles)
      for (int32_t i = 0; i < _players.Size(); ++i) {
        for (float &coordinate : _players[i].cameraPosition)
          coordinate = NoPositionCoordinate;
        _players[i].lastCameraTime = -2147483647;
      }
    if (_dedicated)
      SetPlayerLimit(INT32_MAX);
    break;
  case NGSBriefing:
    for (int32_t i = 0; i < _players.Size(); ++i) {
      const NetworkPlayerInfo &info = _players[i];
      if (info.person.creator == 0)
        continue;
      // The object registry hands the person over once it exists (`ChangeObjectOwner`).
      ChangeObjectOwner(info.person, NoPlayerId, info.dpnid);
      SelectPlayerMessage message;
      message.player = info.dpnid;
      message.creator = info.person.creator;
      message.id = info.person.id;
      message.position =
          Vector3(info.cameraPosition[0], info.cameraPosition[1], info.cameraPosition[2]);
      message.respawn = false;
      SendMsg(info.dpnid, &message, MsgGuaranteed);
    }
    break;
  case NGSDebriefing:
  case NGSMissionAborted:
    if (previous == NGSPlaying)
      WriteSessionStatistics();
    break;
  default:
    break;
  }

  _gameState = state;
  _stateChangeTime = int32_t(GlobalTickCount());
  _stateSecondTime = INT32_MAX;
  if (state == NGSSelectingMission && _dedicated)
    SetPlayerLimit(INT32_MAX);
  if (state == NGSNone)
    return;

  ServerStateMessage notice;
  notice.serverState = state;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &notice, MsgGuaranteed);
  RefreshSessionDescription();
  if (state == NGSEditingMission) {
    DeleteSaveGames();
    DeleteWeaponsFile();
  }
}

void NetworkServerImpl::WriteSessionStatistics() {
  FILE *log = GetNetworkManager().GetLogFile();
  if (log == nullptr)
    return;
  ParamFile file;
  ParamClass *session = file.AddClass("Session");
  session->Add("mission", _missionHeader.name.GetLocalizedValue().Data());
  session->Add("island", _missionHeader.island.Data());
  session->Add("gameType", _missionHeader.gameType.Data());
  session->Add("duration",
               float(int32_t(GlobalTickCount() - uint32_t(_playingStartTime))) * 0.001f);
  const AutoArray<AIStatsMPRow> &rows = GetAIStatsMPRows();
  for (int32_t i = 0; i < rows.Size(); ++i) {
    char name[32];
    snprintf(name, sizeof(name), "Player%d", i + 1);
    ParamClass *player = session->AddClass(name);
    const AIStatsMPRow &row = rows[i];
    player->Add("name", row.name.Data());
    player->Add("killsInfantry", row.killsInfantry);
    player->Add("killsSoft", row.killsSoft);
    player->Add("killsArmor", row.killsArmor);
    player->Add("killsAir", row.killsAir);
    player->Add("killsPlayers", row.killsPlayers);
    player->Add("customScore", row.customScore);
    player->Add("killsTotal", row.killsTotal);
    player->Add("killed", row.killed);
  }
  QOStrStream out;
  ParamEntriesSave(out, file, 0, "\r\n");
  if (out.GetLength() > 0)
    fwrite(out.GetData(), 1, size_t(out.GetLength()), log);
  fflush(log);
}
