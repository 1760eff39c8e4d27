// The server's small operations: formats, look-ups, the session description, transfer rates,
// the monitor interval, system chat, and the parts of later server subsystems with their least
// behaviour.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

#include "config/stringtable/stringtable.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "settings/basic_config.h"

const NetworkMessageFormatBase *NetworkServerImpl::GetFormat(int32_t type) const {
  if (type < 0 || type >= NetworkMessageTypeCount)
    return nullptr;
  return GetComponentFormat(true, type, nullptr, 0);
}

const NetworkMessageFormatBase *NetworkServerImpl::GetFormatForCopy(int32_t type) const {
  return GetFormat(type);
}

NetworkObject *NetworkServerImpl::GetObject(const NetworkId &id) {
  (void)id;
  DebugLog("Server: GetObject is not implemented");
  return nullptr;
}

NetworkPlayerInfo *NetworkServerImpl::FindPlayerInfo(int32_t player) {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid == player)
      return &_players[i];
  return nullptr;
}

int32_t NetworkServerImpl::GetPlayerState(int32_t player) const {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid == player)
      return _players[i].clientState;
  return NCSNone;
}

void NetworkServerImpl::AddMonitorBytes(int32_t count) {
  if (_dedicated)
    _monitorReceived += count;
}

Vector3 NetworkServerImpl::GetPlayerPosition(int32_t player) {
  const NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr)
    return Vector3(0, 0, 0);
  return Vector3(info->cameraPosition[0], info->cameraPosition[1], info->cameraPosition[2]);
}

int32_t NetworkServerImpl::GetPlayerGameTime(int32_t player) {
  const NetworkPlayerInfo *info = FindPlayerInfo(player);
  return info != nullptr ? info->briefingReadTime : INT32_MAX;
}

int32_t NetworkServerImpl::GetIdentityCount(int32_t keyType) const {
  return keyType == 1 ? _identities.Size() : 0;
}

int32_t NetworkServerImpl::GetMaxPlayersRounded(int32_t n) const {
  return RoundToMultiple(_maxPlayers, n);
}

int32_t NetworkServerImpl::GetMinutesLeft() const {
  if (_gameState != NGSPlaying)
    return 0;
  const int32_t end = _missionHeader.estimatedEndTime;
  if (end <= 0)
    return 15;
  const double minutes =
      std::nearbyint((double(end) / 1000.0 - double(GlobalGameTime()) / 1000.0) / 60.0);
  return minutes < 1 ? 1 : minutes > INT32_MAX ? INT32_MAX : int32_t(minutes);
}

void NetworkServerImpl::UpdateSessionDescription() {
  NetTranspServer *transport = Transport();
  if (transport == nullptr)
    return;
  if (_gameState < NGSAssigningRoles) {
    transport->UpdateSessionInfo(uint32_t(_gameState), "", "", LocalizedString::PlainText, "", 0,
                                 _selectedDifficulty);
    return;
  }
  transport->UpdateSessionInfo(uint32_t(_gameState), _missionHeader.gameType.Data(),
                               _missionHeader.name.text.Data(), _missionHeader.name.kind,
                               _missionHeader.island.Data(), GetMinutesLeft(), _selectedDifficulty);
}

void NetworkServerImpl::RefreshSessionDescription() {
  RequestStateReport();
  UpdateSessionDescription();
  const int32_t minutes = GetMinutesLeft();
  _descriptionForcedMinutes = minutes;
  _descriptionMinutes = minutes;
  _descriptionForcedTime = int32_t(GlobalTickCount());
}

void NetworkServerImpl::SetSessionLocked(bool locked) {
  if (locked == _sessionLocked)
    return;
  _sessionLocked = locked;
  RefreshSessionDescription();
  if (NetTranspServer *transport = Transport())
    transport->SetSessionLock(locked ? 1 : 0, _passwordProtected);
}

int32_t NetworkServerImpl::GetTransferRate(int32_t player, int32_t n) {
  if (player == LocalClientPlayerId)
    return INT32_MAX;
  int64_t rate = 100;
  NetTranspServer *transport = Transport();
  int32_t latency = 0, bandwidth = 0;
  if (transport != nullptr && transport->GetConnectionInfo(uint32_t(player), latency, bandwidth))
    rate = int64_t(bandwidth) + bandwidth / 4 + 100;
  const int32_t result = rate > INT32_MAX   ? INT32_MAX
                         : rate < INT32_MIN ? INT32_MIN
                                            : int32_t(rate);
  if (n < 1)
    return result;
  uint32_t limit = 0x7FFFFFFF;
  if (transport != nullptr)
    transport->GetMaxBandwidth(limit);
  const int64_t floorRate =
      std::min<int64_t>(int64_t(limit), int64_t(GetMinBandwidth(_dedicated)) / (8 * int64_t(n)));
  const int64_t chosen = std::max<int64_t>(result, floorRate);
  return int32_t(std::min<int64_t>(int64_t(GetMaxBandwidth()) / 8, chosen));
}

void NetworkServerImpl::SetMonitorInterval(float seconds) {
  _monitorInterval = seconds;
  _monitorFrames = 0;
  _monitorReceived = 0;
  _monitorSent = 0;
  if (seconds > 0) {
    _monitorNextTime =
        int32_t(GlobalTickCount() + uint32_t(std::nearbyint(double(seconds) * 1000.0)));
  } else {
    _monitorInterval = 4294967296.0f;
    _monitorNextTime = int32_t(UINT32_MAX);
  }
}

void NetworkServerImpl::SendSystemChat(const LocalizedStringList &text) {
  const RefString line = LocalizeFormat(text);
  ConsoleF("%s", line.Data());
  // The local chat list (the chat subsystem of the game's screens) has no server-side copy yet.
  // The chat goes out as the manager's localized chat request would route it: on the global
  // channel, with an empty name and no units, to every player that knows the formats.
  LocalizedChatMessage message;
  message.channel = 0;
  message.args = text;
  const int32_t flags = _gameState == NGSPlaying ? MsgGuaranteed : MsgGuaranteed | MsgUrgent;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &message, flags);
}

// --- parts of later subsystems

void NetworkServerImpl::UpdateGameFlow() {}
