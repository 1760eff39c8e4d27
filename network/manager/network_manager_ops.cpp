// The manager's queries and requests that go to one component: voice through the client's
// transport, values the client received, player limits and administration through the server,
// and the requests the client sends to the server.
#include <cstdint>

#include "core/containers/ref_string.h"
#include "core/log/clock.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/session/net_transp.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"

namespace {

// The client's transport, or null.
NetTranspClient *ClientTransport(NetworkClient *client) {
  return client != nullptr ? client->GetTransport() : nullptr;
}

// Posts a filled request to the server, guaranteed, stamped with the game time; the post's
// result.
int32_t SendToServer(NetworkClient &client, NetworkMessage *message, int32_t type) {
  message->SetTime(GlobalGameTime());
  return client.PostMsg(ServerPlayerId, message, type, MsgGuaranteed);
}

} // namespace

bool NetworkManager::IsVoicePlaying(int32_t player) {
  NetTranspClient *transport = ClientTransport(_client);
  return transport != nullptr && transport->IsVoicePlayerSpeaking(uint32_t(player));
}

bool NetworkManager::GetVoiceState(int32_t player, bool &first, bool &second) {
  first = false;
  second = false;
  NetTranspClient *transport = ClientTransport(_client);
  if (transport == nullptr)
    return false;
  uint8_t a = 0, b = 0;
  const bool result = transport->QueryVoiceSound(player, a, b);
  first = a != 0;
  second = b != 0;
  return result;
}

void NetworkManager::GetVoiceStateFlags(int32_t player, bool &first, bool &second) {
  first = false;
  second = false;
  NetTranspClient *transport = ClientTransport(_client);
  if (transport == nullptr)
    return;
  uint8_t a = 0, b = 0;
  transport->ReadVoiceSound(player, a, b);
  first = a != 0;
  second = b != 0;
}

bool NetworkManager::IsRecordingVoice() {
  NetTranspClient *transport = ClientTransport(_client);
  return transport != nullptr && transport->IsVoiceCapturing();
}

void NetworkManager::EnableVoiceCapture() {
  if (NetTranspClient *transport = ClientTransport(_client))
    transport->SetVoiceSayActive(1);
}

void NetworkManager::DisableVoiceCapture() {
  if (NetTranspClient *transport = ClientTransport(_client))
    transport->SetVoiceSayActive(0);
}

void NetworkManager::SetVoiceCaptureOption(bool flag) {
  if (NetTranspClient *transport = ClientTransport(_client))
    transport->SetVoiceSessionFlag(flag ? 1 : 0);
}

void NetworkManager::SetVoiceTarget(void *target) {
  if (NetTranspClient *transport = ClientTransport(_client))
    transport->SetVoiceCaptureTarget(target);
}

void NetworkManager::StopVoiceRecording() {
  if (NetTranspClient *transport = ClientTransport(_client))
    transport->SetVoiceCapture(0);
}

void NetworkManager::SetVoiceChannel(int32_t channel) {
  if (_client != nullptr)
    _client->SetVoiceChannel(channel);
}

void NetworkManager::ResetCommandValues() {
  if (_client != nullptr)
    _client->SetCommandValues(1, 0);
}

void NetworkManager::GetCommandValues(int32_t &first, int32_t &second) const {
  if (_client == nullptr) {
    first = 1;
    second = 0;
    return;
  }
  _client->GetCommandValues(first, second);
}

int32_t NetworkManager::GetServerTime() {
  if (_client == nullptr)
    return 0;
  // Milliseconds of the wall clock, in 32 bits as the offset was learned.
  const uint32_t now = uint32_t(uint64_t(TimeMicroseconds() / 1000));
  const int32_t time = int32_t(now - uint32_t(_client->GetServerTimeOffset()));
  _client->SetServerTime(time);
  return time;
}

int32_t NetworkManager::GetMissionEndTime() const {
  return _client != nullptr ? _client->GetMissionEndTime() : 0;
}

bool NetworkManager::IsMuted(int64_t player) const {
  const AutoArray<int64_t> &list = _muteList.list;
  for (int32_t i = 0; i < list.Size(); ++i)
    if (list[i] == player)
      return true;
  return false;
}

void NetworkManager::SetMaxPlayersLimit(int32_t limit) {
  if (_server != nullptr)
    _server->SetPlayerLimit(limit);
}

int32_t NetworkManager::GetMaxPlayers() const {
  return _server != nullptr ? _server->GetMaxPlayers() : 1;
}

int32_t NetworkManager::GetMaxPlayersRounded(int32_t step) const {
  if (_server == nullptr)
    return 1;
  const int32_t limit = _server->GetMaxPlayers();
  // The step may come from mission data: one below 1 rounds nothing.
  if (step < 1)
    return limit;
  const int32_t rounded = step * (limit / step);
  return rounded < step ? step : rounded;
}

void NetworkManager::KickOff(int32_t player, int32_t reason) {
  if (_server != nullptr)
    _server->KickOff(player, reason, nullptr);
}

void NetworkManager::SetServerState(int32_t state) {
  if (_server != nullptr)
    _server->SetGameState(state);
}

int32_t NetworkManager::GetPlayerClientState(int32_t player) const {
  return _server != nullptr ? _server->GetPlayerState(player) : 0;
}

int32_t NetworkManager::GetOwnerPlayerNumber(const NetworkId &object) const {
  return _server != nullptr ? _server->GetOwnerPlayerNumber(object) : 0;
}

void NetworkManager::ResetObjectLists() {
  if (_server != nullptr)
    _server->ClearObjects();
  if (_client != nullptr)
    _client->ClearObjects();
}

void NetworkManager::SendMissionFileToAll() {
  if (_server != nullptr)
    _server->SendMissionFile(0);
}

void NetworkManager::SetEstimatedEnd(int32_t time) {
  if (_server != nullptr)
    _server->SetEstimatedEnd(time);
}

float NetworkManager::GetRespawnTimeLeft() const {
  return _client != nullptr ? _client->GetRespawnTimeLeft() : -1.0f;
}

void NetworkManager::SetPlayerRespawnDelay(float seconds) {
  if (_client != nullptr)
    _client->SetRespawnDelay(seconds);
}

int32_t NetworkManager::FreeMessageMemory() {
  int32_t released = 0;
  if (_server != nullptr)
    released += _server->ReleaseMessageMemory();
  if (_client != nullptr)
    released += _client->ReleaseMessageMemory();
  return released;
}

AutoArray<NetworkMissionListItem> *NetworkManager::GetMissionList() {
  return _client != nullptr ? &_client->GetMissionList() : nullptr;
}

NetworkObject *NetworkManager::AddTimedObjectLink(NetworkObject *object) {
  return _client != nullptr ? _client->AddTimedObjectLink(object) : nullptr;
}

bool NetworkManager::IsConnectionStalled() const {
  return _client != nullptr && _client->IsConnectionStalled();
}

float NetworkManager::GetTransportLag() const {
  NetTranspClient *transport = ClientTransport(_client);
  if (transport == nullptr)
    return 0.0f;
  const float age = transport->GetLastArrivalAge();
  return age > 0 ? age : 0.0f;
}

void NetworkManager::SetClientOption(uint32_t address) {
  if (_client != nullptr)
    _client->SetPublicAddress(address);
}

void NetworkManager::AddClientListItem(int32_t value) {
  if (_client != nullptr)
    _client->GetClientValues().Add(value);
}

AutoArray<int32_t> *NetworkManager::GetClientList() {
  return _client != nullptr ? &_client->GetClientValues() : nullptr;
}

int32_t NetworkManager::AskForActivateMine(const NetworkId &mine, bool activate) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageAskForActivateMine> message = new NetworkMessageAskForActivateMine();
  message->mine = mine;
  message->activate = activate;
  return SendToServer(*_client, message.GetRef(), NetworkMessageAskForActivateMine::TypeId);
}

int32_t NetworkManager::AskForInflameFire(const NetworkId &fireplace, bool fire) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageAskForInflameFire> message = new NetworkMessageAskForInflameFire();
  message->fireplace = fireplace;
  message->fire = fire;
  return SendToServer(*_client, message.GetRef(), NetworkMessageAskForInflameFire::TypeId);
}

int32_t NetworkManager::AskWeapon(const NetworkId &from, const NetworkId &to,
                                  const RefString &weapon, int32_t slots, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageAskWeapon> message = new NetworkMessageAskWeapon();
  message->from = from;
  message->to = to;
  message->weapon = weapon;
  message->slots = slots;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageAskWeapon::TypeId);
}

int32_t NetworkManager::AskMagazine(const NetworkId &from, const NetworkId &to,
                                    const RefString &type, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageAskMagazine> message = new NetworkMessageAskMagazine();
  message->from = from;
  message->to = to;
  message->type = type;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageAskMagazine::TypeId);
}

int32_t NetworkManager::ReplaceWeapon(const NetworkId &from, const NetworkId &to,
                                      const RefString &weapon, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReplaceWeapon> message = new NetworkMessageReplaceWeapon();
  message->from = from;
  message->to = to;
  message->weapon = weapon;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReplaceWeapon::TypeId);
}

int32_t NetworkManager::ReplaceMagazine(const NetworkId &from, const NetworkId &to,
                                        NetworkMessage *magazine, bool reload, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReplaceMagazine> message = new NetworkMessageReplaceMagazine();
  message->from = from;
  message->to = to;
  message->magazine = magazine;
  message->reload = reload;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReplaceMagazine::TypeId);
}

int32_t NetworkManager::ReplaceBackpack(const NetworkId &from, const NetworkId &to,
                                        const NetworkId &backpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReplaceBackpack> message = new NetworkMessageReplaceBackpack();
  message->from = from;
  message->to = to;
  message->backpack = backpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReplaceBackpack::TypeId);
}

int32_t NetworkManager::ReturnWeapon(const NetworkId &from, const RefString &weapon) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReturnWeapon> message = new NetworkMessageReturnWeapon();
  message->from = from;
  message->weapon = weapon;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReturnWeapon::TypeId);
}

int32_t NetworkManager::ReturnMagazine(const NetworkId &from, NetworkMessage *magazine) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReturnMagazine> message = new NetworkMessageReturnMagazine();
  message->from = from;
  message->magazine = magazine;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReturnMagazine::TypeId);
}

int32_t NetworkManager::ReturnBackpack(const NetworkId &from, const NetworkId &backpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageReturnBackpack> message = new NetworkMessageReturnBackpack();
  message->from = from;
  message->backpack = backpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessageReturnBackpack::TypeId);
}

int32_t NetworkManager::PoolAskWeapon(const NetworkId &entity, const RefString &weapon,
                                      int32_t slot, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessagePoolAskWeapon> message = new NetworkMessagePoolAskWeapon();
  message->creator = entity.creator;
  message->id = entity.id;
  message->weapon = weapon;
  message->slot = slot;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessagePoolAskWeapon::TypeId);
}

int32_t NetworkManager::PoolAskMagazine(const NetworkId &entity, const RefString &type,
                                        int32_t slot, bool useBackpack) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessagePoolAskMagazine> message = new NetworkMessagePoolAskMagazine();
  message->creator = entity.creator;
  message->id = entity.id;
  message->type = type;
  message->slot = slot;
  message->useBackpack = useBackpack;
  return SendToServer(*_client, message.GetRef(), NetworkMessagePoolAskMagazine::TypeId);
}

int32_t NetworkManager::PoolReturnWeapon(const RefString &weapon) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessagePoolReturnWeapon> message = new NetworkMessagePoolReturnWeapon();
  message->weapon = weapon;
  return SendToServer(*_client, message.GetRef(), NetworkMessagePoolReturnWeapon::TypeId);
}

int32_t NetworkManager::PoolReturnMagazine(NetworkMessage *magazine) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessagePoolReturnMagazine> message = new NetworkMessagePoolReturnMagazine();
  message->magazine = magazine;
  return SendToServer(*_client, message.GetRef(), NetworkMessagePoolReturnMagazine::TypeId);
}

int32_t NetworkManager::SetRoleIndex(const NetworkId &unit, int32_t roleIndex) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageSetRoleIndex> message = new NetworkMessageSetRoleIndex();
  message->unit = unit;
  message->roleIndex = roleIndex;
  return SendToServer(*_client, message.GetRef(), NetworkMessageSetRoleIndex::TypeId);
}

int32_t NetworkManager::RevealTarget(int32_t to, const NetworkId &group, const NetworkId &target) {
  if (_client == nullptr)
    return 0;
  Ref<NetworkMessageRevealTarget> message = new NetworkMessageRevealTarget();
  message->to = to;
  message->group = group;
  message->target = target;
  return SendToServer(*_client, message.GetRef(), NetworkMessageRevealTarget::TypeId);
}

int32_t NetworkManager::SendStatsWrite(int32_t player, int32_t board,
                                       const AutoArray<NetworkRecord16> &stats, int32_t boardTotal,
                                       const AutoArray<NetworkRecord16> &statsTotal) {
  if (_server == nullptr)
    return 0;
  Ref<NetworkMessageAskForStatsWrite> message = new NetworkMessageAskForStatsWrite();
  message->board = board;
  message->stats = stats;
  message->boardTotal = boardTotal;
  message->statsTotal = statsTotal;
  message->SetTime(GlobalGameTime());
  return _server->PostMsg(player, message.GetRef(), NetworkMessageAskForStatsWrite::TypeId,
                          MsgGuaranteed);
}

bool CheckModHashes(const RefString &hashes) {
  if (hashes.IsNull() || hashes.GetLength() == 0)
    return false;
  struct Entries {
    AutoArray<RefString> names;
  } entries;
  ForEachListItem(
      hashes,
      [](const RefString &piece, void *context) {
        if (piece.NotNull() && piece.GetLength() > 0)
          static_cast<Entries *>(context)->names.Add(piece);
        return false;
      },
      &entries);
  struct Local {
    AutoArray<RefString> hashes;
    int32_t mods = 0;
  } local;
  ForEachMod(
      [](const ModInfo *mod, void *context) {
        if (mod == nullptr)
          return false;
        Local &l = *static_cast<Local *>(context);
        ++l.mods;
        l.hashes.Add(mod->hash);
        return false;
      },
      &local);
  if (entries.names.Size() == 0 || local.mods == 0)
    return true;
  for (int32_t i = 0; i < entries.names.Size(); ++i) {
    bool found = false;
    for (int32_t j = 0; j < local.hashes.Size() && !found; ++j)
      found = StrICmp(local.hashes[j].Data(), entries.names[i].Data()) == 0;
    if (!found)
      return true;
  }
  return false;
}
