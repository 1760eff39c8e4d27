// Session control on the client: the messages by which the server tells who is in the session
// and in which state, the roles and who holds them, the unit a player controls, the mission
// parameters and the session's timing, and that the client is thrown out; and the few requests
// of the same kind that the client sends. Main thread.
#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/chat_messages.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/player_role.h"
#include "network/payload/session_messages.h"
#include "network/session/net_transp.h"

namespace {

// Role indices the client accepts from the server: a role list never holds more.
constexpr int32_t MaxRoleIndex = 1023;

// The update of one object of this machine, sent at once and guaranteed.
constexpr int32_t SendNow = MsgGuaranteed | MsgUrgent;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

} // namespace

void NetworkClientImpl::OnSessionMessage(NetworkMessageContext &context, int32_t type) {
  switch (type) {
  case ServerStateMessage::TypeId: {
    ServerStateMessage payload;
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      OnServerState(payload.serverState);
    return;
  }
  case ClientStateMessage::TypeId: {
    ClientStateMessage payload;
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      OnClientStateChanged(payload.clientState);
    return;
  }
  case PlayerClientStateMessage::TypeId:
    OnPlayerClientState(context);
    return;
  case PlayerIdentity::LoginTypeId:
    OnLogin(context);
    return;
  case LogoutMessage::TypeId:
    OnLogout(context);
    return;
  case NetworkMessageSetSpeaker::TypeId:
    DebugLog("Network message 'SetSpeaker' not implemented!");
    return;
  case PlayerRole::TypeId:
    OnPlayerRole(context);
    return;
  case SelectPlayerMessage::TypeId:
    OnSelectPlayer(context);
    return;
  case MissionParamsMessage::TypeId:
    OnMissionParams(context);
    return;
  case CleanupPlayerMessage::TypeId: {
    CleanupPlayerMessage payload;
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      CleanupPlayer(payload.dpnid, payload.creator, payload.id);
    return;
  }
  case SetRoleIndexMessage::TypeId:
    OnSetRoleIndex(context);
    return;
  case RemoteMuteListMessage::TypeId: {
    RemoteMuteListMessage payload;
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      _remoteMuteList = payload.list;
    return;
  }
  case ServerTimeoutMessage::TypeId: {
    ServerTimeoutMessage payload;
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      _serverTimeout = payload.timeout;
    return;
  }
  case DisconnectMessage::TypeId:
    OnDisconnect(context);
    return;
  case MissionStatsMessage::TypeId: {
    MissionStatsMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    _toCreateTotal = _toCreate = payload.toCreate;
    _toUpdateTotal = _toUpdate = payload.toUpdate;
    return;
  }
  case PlayerRoleUpdateMessage::TypeId:
    OnPlayerRoleUpdate(context);
    return;
  case ServerTimeMessage::TypeId: {
    ServerTimeMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    _serverTime = payload.time;
    _serverEndTime = payload.endTime;
    // Milliseconds of the wall clock in 32 bits, as the network manager reads the offset back.
    const uint32_t now = uint32_t(uint64_t(TimeMicroseconds() / 1000));
    _serverTimeOffset = int32_t(now - uint32_t(payload.time));
    return;
  }
  case ServerAdminMessage::TypeId: {
    ServerAdminMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    _serverAdmin = payload.admin;
    _gameMaster = payload.gameMaster;
    return;
  }
  default:
    return;
  }
}

void NetworkClientImpl::OnPlayerClientState(NetworkMessageContext &context) {
  PlayerClientStateMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (PlayerIdentity *identity = FindIdentity(payload.dpnid))
    identity->clientState = payload.clientState;
}

void NetworkClientImpl::OnLogin(NetworkMessageContext &context) {
  const int32_t dpnid = static_cast<NetworkMessageLogin &>(*context.message).dpnid;
  // The local client hears each new identity twice (from the acceptance and from the list of
  // identities): a known player is read again in place, never listed twice.
  PlayerIdentity *identity = FindIdentity(dpnid);
  const bool known = identity != nullptr;
  if (!known)
    identity = &_identities[_identities.Append()];
  if (TransferResult::Stops(identity->TransferMsg(context)))
    return;

  if (identity->squad.GetLength() > 0)
    for (int32_t i = 0; i < _squads.Size(); ++i)
      if (_squads[i].NotNull() && strcmp(Text(_squads[i]->id), Text(identity->squad)) == 0) {
        identity->squadIdentity = _squads[i];
        break;
      }

  if (known || dpnid != _player)
    return;
  _creatorId = identity->playerid;
  SetClientState(NCSLoggedIn);
  if (PlayerIdentity *own = FindIdentity(dpnid))
    AskConnectVoice(*own);
}

void NetworkClientImpl::AskConnectVoice(PlayerIdentity &identity) {
  uint32_t local = 0;
  if (_client == nullptr || !_client->GetLocalAddress(local))
    return;
  const int32_t port = _client->GetVoicePort();
  // {family 2, port big-endian, IPv4 as the socket layer holds it, 8 zero bytes}
  uint8_t address[16] = {2, 0, uint8_t(port >> 8), uint8_t(port)};
  std::memcpy(address + 4, &local, 4);
  std::memcpy(identity.voiceAddress, address, sizeof address);

  AskConnectVoiceMessage ask;
  ask.publicAddr = int32_t(_publicAddress != 0 ? _publicAddress : local);
  ask.privateAddr = int32_t(local);
  ask.voicePort = port;
  ask.serverAcc = !_addressHasHash;
  ask.verNo = VoiceProtocolVersion;
  SendToServer(&ask, MsgGuaranteed);
}

void NetworkClientImpl::OnLogout(NetworkMessageContext &context) {
  LogoutMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  for (int32_t i = 0; i < _identities.Size(); ++i)
    if (_identities[i].dpnid == payload.dpnid) {
      _identities.Delete(i);
      return;
    }
}

void NetworkClientImpl::OnPlayerRole(NetworkMessageContext &context) {
  // The list grows to the index from the wire: it is bounded before anything is allocated.
  const int32_t index = static_cast<NetworkMessagePlayerRole &>(*context.message).index;
  if (index < 0 || index > MaxRoleIndex) {
    ReportLog("Client: PlayerRole index %d ignored", index);
    return;
  }
  ReceiveRole(_roles, context);
}

void NetworkClientImpl::OnPlayerRoleUpdate(NetworkMessageContext &context) {
  PlayerRoleUpdateMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (payload.index < 0 || payload.index >= _roles.Size())
    return;
  PlayerRole &role = _roles[payload.index];
  role.player = payload.player;
  role.lifeState = payload.lifeState;
}

void NetworkClientImpl::OnSelectPlayer(NetworkMessageContext &context) {
  SelectPlayerMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  NetworkId id;
  id.creator = payload.creator;
  id.id = payload.id;
  Person *person = DynCast<Person>(GetObject(id));
  ApplySelectPlayer(person, payload.respawn, payload.position);
}

void NetworkClientImpl::OnMissionParams(NetworkMessageContext &context) {
  MissionParamsMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  StoreMissionParams(payload.param1, payload.param2, payload.paramsArray);
  if (payload.updateOnly)
    return;
  AskMissionFileMessage ask;
  ask.valid = _missionFileValid;
  SendToServer(&ask, MsgGuaranteed);
  SetClientState(NCSMissionAsked);
}

void NetworkClientImpl::OnSetRoleIndex(NetworkMessageContext &context) {
  SetRoleIndexMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (AIUnit *unit = payload.unit.GetLink())
    GetClientGameServices().SetUnitRoleIndex(unit, payload.roleIndex);
}

void NetworkClientImpl::OnDisconnect(NetworkMessageContext &context) {
  DisconnectMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  // The server's text is shown, never used as a format.
  GetClientGameServices().AddChatLine(0, RefString(), payload.message);
  WarningMessage("%s", Text(payload.message));
  if (_client != nullptr)
    _client->RemoveUserMessages();
  // Both states go to "NONE" now, so that every later message is dropped; the transport is
  // closed once the receive pass is over, which lets the session's loss be seen.
  RequestClose();
}

void NetworkClientImpl::CleanupPlayer(int32_t dpnid, int32_t creator, int32_t id) {
  NetworkId person;
  person.creator = creator;
  person.id = id;
  if (creator != 0 && GetObject(person) == nullptr)
    ReportLog("Warning: Cleanup player - person %d:%d not found", creator, id);
  IClientGameServices &services = GetClientGameServices();
  if (NetworkObject *row = services.ClearStatisticsRole(dpnid))
    UpdateObjectAll(row, SendNow);
  if (NetworkObject *bird = services.FindPlayerBird(dpnid)) {
    ForceDeleteObject(bird);
    services.RemoveFromWorld(bird);
  }
}

void NetworkClientImpl::SelectPlayer(int32_t player, Person *person, bool respawn) {
  IClientGameServices &services = GetClientGameServices();
  SelectPlayerMessage select;
  select.player = player;
  select.respawn = respawn;
  if (person != nullptr) {
    if (person->IsLocal()) {
      IClientGameServices::UnitLinks unit;
      const bool hasBrain = services.GetUnitLinks(person, unit) && unit.brain != nullptr;
      if (player == _player && hasBrain && !unit.brainDead)
        services.SetWorldPlayer(person);
      UpdateObjectAll(person, SendNow);
      if (hasBrain) {
        UpdateObjectAll(unit.brain, SendNow);
        if (unit.roleIndex >= 0 && unit.roleIndex < _roles.Size())
          AssignRole(unit.roleIndex, player, _roles[unit.roleIndex].flags, false);
        NetworkObject *const related[] = {unit.vehicle, unit.subgroup, unit.group};
        for (NetworkObject *object : related)
          if (object != nullptr && object->IsLocal())
            UpdateObjectAll(object, SendNow);
      }
    } else {
      ReportLog("SelectPlayer - on remote person");
    }
    const NetworkId id = person->GetNetworkId();
    select.creator = id.creator;
    select.id = id.id;
    select.position = person->GetCurrentPosition();
  } else {
    Vector3 position;
    if (services.FirstEntityPosition(position))
      select.position = position;
  }
  SendToServer(&select, MsgGuaranteed);
  if (player == _player)
    ApplySelectPlayer(person, respawn, select.position);
}

bool NetworkClientImpl::TakeOverUnit(int32_t player, Person *from, Person *to, EntityAI *killer,
                                     bool respawn) {
  (void)killer, (void)respawn;
  if (from == nullptr || to == nullptr || !to->IsLocal())
    return false;
  IClientGameServices &services = GetClientGameServices();
  if (!services.HandOverUnit(player, from, to))
    return false;
  UpdateObjectAll(to, SendNow);
  IClientGameServices::UnitLinks unit;
  if (services.GetUnitLinks(to, unit) && unit.brain != nullptr)
    UpdateObjectAll(unit.brain, SendNow);
  SelectPlayer(player, to, false);
  return true;
}

void NetworkClientImpl::SetRoleIndex(AIUnit *unit, int32_t roleIndex) {
  SetRoleIndexMessage message;
  message.unit = unit;
  message.roleIndex = roleIndex;
  SendToServer(&message, MsgGuaranteed);
}

void NetworkClientImpl::SendMissionParams(float param1, float param2,
                                          const AutoArray<float> &values, bool updateOnly) {
  MissionParamsMessage message;
  message.param1 = param1;
  message.param2 = param2;
  message.paramsArray = values;
  message.updateOnly = updateOnly;
  StoreMissionParams(param1, param2, message.paramsArray);
  SendToServer(&message, MsgGuaranteed);
}

void NetworkClientImpl::SendMissionParamsKeepArray(float param1, float param2, bool updateOnly) {
  // A copy: the stored array is replaced by the values passed.
  const AutoArray<float> values = _paramsArray;
  SendMissionParams(param1, param2, values, updateOnly);
}

void NetworkClientImpl::ApplySelectPlayer(Person *person, bool respawn, const Vector3 &position) {
  (void)person, (void)respawn, (void)position;
}
