// The manager's queries and settings on the client component, its administration and role
// operations on the server component, and what it keeps itself: the mute list, the connection
// indicator and the mod-list check of found sessions.
#include <cstdint>
#include <cstring>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/texture.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/payload/families/world_classes.h"
#include "network/session/net_transp.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"
#include "world/world_clock.h"

namespace {

NetworkObject *(*PlayerVehicleSource)() = nullptr;

// Client states "CREATED", "GAME LOADED" and "BRIEFING READ".
constexpr int32_t ClientCreated = 1;
constexpr int32_t ClientGameLoaded = 8;
constexpr int32_t ClientBriefingRead = 10;
// Server game states "SENDING MISSION" and "LOADING GAME".
constexpr int32_t ServerSendingMission = 4;
constexpr int32_t ServerLoadingGame = 5;
// A role with this flag is fixed to the server's own player.
constexpr int32_t RoleFlagFixed = 4;
// A free role's flag that lets the AI take it.
constexpr int32_t RoleFlagAIAllowed = 2;

// Every role of the server, with its index, to every player above "CREATED", guaranteed.
void SendRolesToPlayers(NetworkServer &server) {
  AutoArray<PlayerRole> &roles = server.GetRoles();
  const AutoArray<NetworkPlayerInfo> &players = server.GetPlayerRecords();
  for (int32_t i = 0; i < roles.Size(); ++i)
    for (int32_t j = 0; j < players.Size(); ++j) {
      const int32_t player = players[j].dpnid;
      if (server.GetPlayerState(player) > ClientCreated)
        SendRole(server, player, roles[i], i, MsgGuaranteed);
    }
}

// The piece of a mod list without the folders before it ("\\" first, then "/").
RefString ModNameOf(const RefString &piece) {
  const char *name = piece.Data();
  if (const char *slash = std::strrchr(name, '\\'))
    name = slash + 1;
  if (const char *slash = std::strrchr(name, '/'))
    name = slash + 1;
  return RefString(name);
}

} // namespace

void SetPlayerVehicleSource(NetworkObject *(*source)()) { PlayerVehicleSource = source; }

int32_t NetworkManager::GetServerGameState() const {
  return _client != nullptr ? _client->GetServerGameState() : 0;
}

int32_t NetworkManager::GetServerTimeout() const {
  return _client != nullptr ? _client->GetServerTimeout() : INT32_MAX;
}

int32_t NetworkManager::GetClientState() const {
  return _client != nullptr ? _client->GetClientState() : 0;
}

void NetworkManager::SetClientState(int32_t state) {
  if (_client != nullptr)
    _client->SetClientState(state);
}

bool NetworkManager::GetTransferSuccessRate(float &rate) const {
  if (_client == nullptr)
    return false;
  int32_t sent1 = 0, lost1 = 0, sent2 = 0, lost2 = 0;
  _client->GetTransferCounters(sent1, lost1, sent2, lost2);
  if (sent1 < 0 || sent2 < 0)
    return false;
  // In 64 bits: two large counters must not wrap their sum.
  const int64_t sent = int64_t(sent1) + sent2;
  rate = sent == 0 ? 1.0f : float(1.0 - double(int64_t(lost1) + lost2) / double(sent));
  return true;
}

int32_t NetworkManager::SyncGameTimeWithServer() {
  if (_client == nullptr)
    return 0;
  const int32_t time = GetServerGameTime();
  WorldGameTime = time;
  return time;
}

int32_t NetworkManager::GetServerGameTime() const {
  if (_client == nullptr)
    return 0;
  return int32_t(GlobalTickCount() - uint32_t(_client->GetGameTimeOffset()));
}

bool NetworkManager::IsAdmin() const { return _client != nullptr && _client->IsAdmin(); }

bool NetworkManager::IsVotedAdmin() const { return _client != nullptr && _client->IsVotedAdmin(); }

int32_t NetworkManager::GetConnectionQuality() const {
  return _client != nullptr ? _client->GetConnectionQuality() : 0;
}

void NetworkManager::GetMissionParams(float &param1, float &param2) const {
  if (_client != nullptr)
    _client->GetMissionParams(param1, param2);
}

float NetworkManager::GetMissionParamValue(int32_t index) const {
  if (_client == nullptr)
    return 0.0f;
  const AutoArray<float> &values = _client->GetMissionParamValues();
  return index >= 0 && index < values.Size() ? values[index] : 0.0f;
}

AutoArray<float> NetworkManager::GetMissionParamValues() const {
  AutoArray<float> values;
  if (_client != nullptr)
    values = _client->GetMissionParamValues();
  return values;
}

const MissionHeader *NetworkManager::GetMissionHeader() const {
  if (_server != nullptr)
    return &_server->GetMissionHeader();
  if (_client != nullptr)
    return &_client->GetMissionHeader();
  return nullptr;
}

int32_t NetworkManager::GetPlayerId() const {
  return _client != nullptr ? _client->GetPlayerId() : 0;
}

int32_t NetworkManager::GetPlayerNumber() const {
  return _client != nullptr ? _client->GetPlayerNumber() : 0;
}

int32_t NetworkManager::GetRoleCount() const {
  return _client != nullptr ? _client->GetRoles().Size() : 0;
}

const PlayerRole *NetworkManager::GetRole(int32_t index) const {
  if (_client == nullptr)
    return nullptr;
  const AutoArray<PlayerRole> &roles = _client->GetRoles();
  return index >= 0 && index < roles.Size() ? &roles[index] : nullptr;
}

const PlayerRole *NetworkManager::FindOwnRole() const {
  return _client != nullptr ? FindRoleOfPlayer(_client->GetPlayerId()) : nullptr;
}

const PlayerRole *NetworkManager::FindRoleOfPlayer(int32_t player) const {
  if (_client == nullptr)
    return nullptr;
  const AutoArray<PlayerRole> &roles = _client->GetRoles();
  for (int32_t i = 0; i < roles.Size(); ++i)
    if (roles[i].player == player)
      return &roles[i];
  return nullptr;
}

PlayerIdentity *NetworkManager::FindIdentity(int32_t player) const {
  return _client != nullptr ? _client->FindIdentity(player) : nullptr;
}

AutoArray<PlayerIdentity> *NetworkManager::GetIdentities() const {
  return _client != nullptr ? &_client->GetIdentities() : nullptr;
}

NetworkObject *NetworkManager::GetNetworkObject(const NetworkId &id) const {
  return _client != nullptr ? _client->GetObject(id) : nullptr;
}

void NetworkManager::GetFileTransferProgress(int32_t &received, int32_t &total) const {
  if (_client == nullptr)
    return;
  const AutoArray<ReceivingFile> &files = _client->GetFileTransfers();
  if (files.Size() == 0) {
    received = 0;
    total = 0;
    return;
  }
  const ReceivingFile &last = files[files.Size() - 1];
  received = last.bytesReceived;
  total = last.data.Size();
}

void NetworkManager::ScheduleUnitRespawn(Person *unit, const Vector3 &spot) {
  if (_client == nullptr)
    return;
  const int32_t state = _client->GetClientState();
  if (state >= ClientGameLoaded && state <= ClientBriefingRead)
    _client->ScheduleRespawn(unit, spot, false, 1.0f);
}

void NetworkManager::ScheduleVehicleRespawn(EntityAI *vehicle, const Vector3 &spot) {
  if (_client == nullptr)
    return;
  const int32_t state = _client->GetClientState();
  if (state >= ClientGameLoaded && state <= ClientBriefingRead)
    _client->ScheduleRespawn(vehicle, spot, true, 1.0f);
}

int32_t NetworkManager::GetEstimatedEnd() const {
  return _client != nullptr ? _client->GetMissionHeader().estimatedEndTime : INT32_MIN + 1;
}

void NetworkManager::AddPublicVariableEventHandler(const RefString &name,
                                                   const GameValue &handler) {
  if (_client != nullptr)
    _client->AddPublicVariableEventHandler(name, handler);
}

void NetworkManager::ClearClientList() {
  if (_client != nullptr)
    _client->GetClientValues().Clear();
}

float NetworkManager::GetPlayerVehicleRespawnTimeLeft() const {
  if (_client == nullptr || PlayerVehicleSource == nullptr)
    return -1.0f;
  NetworkObject *vehicle = PlayerVehicleSource();
  if (vehicle == nullptr)
    return -1.0f;
  const AutoArray<NetworkRespawnEntry> &respawns = _client->GetRespawnList();
  for (int32_t i = 0; i < respawns.Size(); ++i)
    if (respawns[i].vehicle == vehicle)
      return float(respawns[i].time - GlobalGameTime()) * 0.001f;
  return -1.0f;
}

void NetworkManager::SelectMissionBank(const RefString &mission, const RefString &world) {
  if (_server != nullptr)
    _server->SelectMissionBank(mission, world);
}

void NetworkManager::SetMissionBankName(const RefString &name) {
  if (_server != nullptr)
    _server->SetMissionBankName(name);
}

int32_t NetworkManager::ClearRoles() {
  if (_server == nullptr)
    return 0;
  const int32_t state = _server->GetGameState();
  if (state <= ServerSendingMission)
    _server->GetRoles().Clear();
  else if (state == ServerLoadingGame)
    _server->SetRoleBindIndex(0);
  return state;
}

int32_t NetworkManager::RegisterPlayableUnit(Person *person) {
  return _server != nullptr ? _server->RegisterPlayableUnit(person) : -1;
}

void NetworkManager::SetResumeSaveType(int32_t type) {
  if (_server != nullptr)
    _server->SetResumeSaveType(type);
}

int32_t NetworkManager::GetResumeSaveType() const {
  return _server != nullptr ? _server->GetResumeSaveType() : -1;
}

void NetworkManager::ClearResumeSaveType(int32_t type) {
  if (_server != nullptr && (type < 0 || type == _server->GetResumeSaveType()))
    _server->SetResumeSaveType(-1);
}

void NetworkManager::SetSkipBriefing(bool skip) {
  if (_server != nullptr)
    _server->SetSkipBriefing(skip);
}

bool NetworkManager::GetSkipBriefing() const {
  return _server != nullptr && _server->GetSkipBriefing();
}

void NetworkManager::KickAllForReload() {
  if (_server != nullptr)
    _server->KickAllForReload();
}

void NetworkManager::ResetRoleAssignments() {
  if (_server == nullptr)
    return;
  const bool disabledAI = _server->GetMissionHeader().disabledAI;
  AutoArray<PlayerRole> &roles = _server->GetRoles();
  for (int32_t i = 0; i < roles.Size(); ++i) {
    PlayerRole &role = roles[i];
    if ((role.flags & RoleFlagFixed) != 0) {
      role.player = LocalClientPlayerId;
      role.flags = disabledAI ? RoleFlagFixed : RoleFlagFixed | RoleFlagAIAllowed;
    } else {
      role.player = PlayerRole::NoPlayer;
      role.flags = disabledAI ? 0 : RoleFlagAIAllowed;
    }
    role.lifeState = 0;
  }
  SendRolesToPlayers(*_server);
}

void NetworkManager::RestoreRolesFromSave() {
  if (_server == nullptr)
    return;
  _server->LoadRoles();
  _server->AssignRolesToPlayers();
  SendRolesToPlayers(*_server);
}

void NetworkManager::SetRoleLifeState(int32_t index, int32_t lifeState) {
  if (_server != nullptr)
    _server->SetRoleLifeState(index, lifeState);
}

int32_t NetworkManager::SerializeNetworkState(ParamArchive &archive) {
  if (_server != nullptr) {
    const int32_t result = _server->SerializeState(archive);
    if (result != 0)
      return result;
  }
  return _client != nullptr ? _client->SerializeState(archive) : 0;
}

void NetworkManager::BanPlayer(int32_t player) {
  if (_server != nullptr)
    _server->BanPlayer(player);
}

void NetworkManager::SetSessionLocked(bool locked) {
  if (_server == nullptr || _server->IsSessionLocked() == locked)
    return;
  _server->SetSessionLockedFlag(locked);
  _server->RefreshSessionDescription();
  if (NetTranspServer *transport = _server->GetTransport())
    transport->SetSessionLock(locked ? 1 : 0, _server->IsPasswordProtected());
}

RefString NetworkManager::GetPlayerName(int32_t player) const {
  return _server != nullptr ? _server->GetPlayerName(player) : RefString("Unknown player");
}

Vector3 NetworkManager::GetPlayerPosition(int32_t player) const {
  return _server != nullptr ? _server->GetPlayerPosition(player) : Vector3(0, 0, 0);
}

void NetworkManager::DebugCommand(const RefString &command) {
  if (_server != nullptr)
    _server->DebugCommand(command);
}

int32_t NetworkManager::GetPlayerGameTime(int32_t player) const {
  return _server != nullptr ? _server->GetPlayerGameTime(player) : INT32_MAX;
}

void NetworkManager::ToggleMute(int64_t player) {
  AutoArray<int64_t> &list = _muteList.list;
  int32_t found = -1;
  for (int32_t i = 0; i < list.Size() && found < 0; ++i)
    if (list[i] == player)
      found = i;
  if (found >= 0)
    list.Delete(found);
  else
    list.Add(player);
  if (_client != nullptr && _client->GetClientState() > ClientCreated)
    _client->SendMsg(ServerPlayerId, &_muteList, MsgGuaranteed);
}

int32_t NetworkManager::DrawConnectionIndicator() {
  Texture *texture = nullptr;
  const int32_t quality = GetConnectionQuality();
  if (quality == 1)
    texture = _indicatorTextures[0].GetRef();
  else if (quality == 2)
    texture = _indicatorTextures[1].GetRef();
  else {
    const int32_t desync = _server != nullptr   ? _server->GetDesyncLevel()
                           : _client != nullptr ? _client->GetDesyncLevel()
                                                : 0;
    if (desync == 1)
      texture = _indicatorTextures[2].GetRef();
    else if (desync == 2)
      texture = _indicatorTextures[3].GetRef();
  }
  if (texture != nullptr && GEngine != nullptr) {
    const float width = float(GEngine->UIAreaWidth());
    const float height = float(GEngine->UIAreaHeight());
    const Rect rect{float(GEngine->UIAreaLeft()) + _indicatorX * width,
                    float(GEngine->UIAreaTop()) + _indicatorY * height, _indicatorW * width,
                    _indicatorH * height};
    Draw2DParameters pars;
    pars.Init();
    pars.SetColor(0xFFFFFFFF);
    pars.mip = GEngine->TextBank() != nullptr ? GEngine->TextBank()->UseMipmap(texture, 0, 0, 100)
                                              : MipInfo{texture, 0};
    GEngine->Draw2D(pars, rect, NoClipRect);
  }
  int32_t result = 0;
  if (_server != nullptr)
    result = _server->ShowLagDiagnostics();
  if (_client != nullptr)
    result = _client->ShowLagDiagnostics();
  return result;
}

RefString NetworkManager::NotifyRemoteControl(int32_t a, int32_t b, const RefString &text1,
                                              const RefString &text2) {
  (void)text1, (void)text2;
  if (_client != nullptr)
    _client->NotifyRemoteControl(a, b);
  return RefString();
}

void NetworkManager::NotifyJoin(const RefString &text1, const RefString &text2, int32_t a,
                                int32_t b) {
  if (_client != nullptr)
    _client->NotifyJoin(text1, text2, a, b);
}

bool NetworkManager::IsAnyModMissing(const RefString &list) {
  if (list.IsNull() || list.GetLength() == 0)
    return false;
  struct Pieces {
    AutoArray<RefString> names;
  } pieces;
  ForEachListItem(
      list,
      [](const RefString &piece, void *context) {
        if (piece.NotNull()) {
          const RefString name = ModNameOf(piece);
          if (name.GetLength() > 0)
            static_cast<Pieces *>(context)->names.Add(name);
        }
        return false;
      },
      &pieces);
  if (pieces.names.Size() == 0)
    return true;
  struct Local {
    AutoArray<RefString> names;
  } local;
  ForEachMod(
      [](const ModInfo *mod, void *context) {
        if (mod != nullptr)
          static_cast<Local *>(context)->names.Add(mod->name.NotNull() ? mod->name : mod->dir);
        return false;
      },
      &local);
  for (int32_t i = 0; i < pieces.names.Size(); ++i) {
    const RefString &piece = pieces.names[i];
    const int32_t length = piece.GetLength();
    bool found = false;
    for (int32_t j = 0; j < local.names.Size() && !found; ++j)
      found = local.names[j].NotNull() && local.names[j].GetLength() >= length &&
              StrNICmp(local.names[j].Data(), piece.Data(), length) == 0;
    if (!found)
      return true;
  }
  return false;
}
