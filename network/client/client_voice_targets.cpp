// Who hears the player's voice, decided once a frame: the voice channel a dead or spectating
// player may keep, the voice peers (every other player in the session), and the targets (the
// players of the voice channel and those near the player's person), handed to the voice system.
// Main thread; the voice system's lists are guarded by its own lock.
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/client/network_client.h"
#include "network/manager/network_manager.h"
#include "network/payload/session_messages.h"
#include "network/session/net_transp.h"
#include "network/voice/voice_forwarders.h"

namespace {

// The radius (m) within which players hear the person directly: on the direct channel, and on
// any other.
constexpr float NearbyRadiusDirect = 80.0f;
constexpr float NearbyRadius = 50.0f;

bool InGame(int32_t clientState) {
  return clientState == NCSBriefingShown || clientState == NCSBriefingRead;
}

VoNTarget MakeTarget(const uint8_t address[16], int32_t player, uint8_t flags) {
  VoNTarget target;
  static_assert(sizeof(target.address) == 16, "the voice address is a 16-byte socket address");
  std::memcpy(&target.address, address, sizeof(target.address));
  target.id = player;
  target.channel = flags;
  return target;
}

template <class List> void SortByPlayer(List &list) {
  list.QSort([](const VoNTarget *a, const VoNTarget *b) {
    return a->id < b->id ? -1 : a->id > b->id ? 1 : 0;
  });
}

void StoreReportedPort(int32_t player, uint16_t port, void *context) {
  // Reported in network order.
  static_cast<NetworkClientImpl *>(context)->StoreVoicePort(player, ntohs(port));
}

} // namespace

void NetworkClientImpl::SetVoiceChannel(int32_t channel) {
  if (_client != nullptr)
    _client->SetVoiceCapture(channel != -1 ? 1 : 0);
  if (_manager != nullptr)
    static_cast<NetworkManager *>(_manager)->SetVoiceSource(nullptr);
  if (channel != _voiceChannel)
    ::SetVoiceChannel(uint8_t(ConvertChatChannel(channel)));
  _voiceChannel = channel;
}

bool NetworkClientImpl::IsMutedBy(int32_t player) const {
  for (int32_t muted : _remoteMuteList)
    if (muted == player)
      return true;
  return false;
}

bool NetworkClientImpl::UpdateVoiceRestriction(const OwnPersonVoice &own) {
  bool restricted = !(InGame(_clientState) && own.exists && own.livingBrain);
  const bool hosting = _manager != nullptr && _manager->GetServerComponent() != nullptr;
  // An administrator or the host keeps the global channel.
  if (restricted && _voiceChannel == 0 && (_admin || hosting))
    restricted = false;
  if (restricted && _voiceChannel != 3 && _voiceChannel != -1) {
    SetVoiceChannel(3);
    CloseUserDialog();
  }
  return restricted;
}

void NetworkClientImpl::GetChannelPlayers(AutoArray<int32_t> &list, int32_t channel) {
  list.Clear();
  const OwnPersonVoice own = GetOwnPersonVoice();
  if (!own.exists || !own.hasBrain)
    return;
  if (channel == 0) {
    DebugLog("Do not call for global channel");
    return;
  }
  if (channel >= 1 && channel <= 4)
    CollectChannelPlayers(channel, list);
}

void NetworkClientImpl::GetNearbyPlayers(VoiceTargetList &list, int32_t channel) {
  const OwnPersonVoice own = GetOwnPersonVoice();
  if (!own.exists)
    return;
  AutoArray<int32_t> players;
  FindVoicePlayersInRange(players, own.position, channel == 5 ? NearbyRadiusDirect : NearbyRadius);
  for (int32_t player : players) {
    const PlayerIdentity *identity = FindIdentity(player);
    if (identity != nullptr && !IsMutedBy(player))
      list.Add(MakeTarget(identity->voiceAddress, player, VoiceHearsNearby));
  }
}

void NetworkClientImpl::UpdateVoiceTargets(bool restricted, const OwnPersonVoice &own) {
  ProcessVoiceEvents(StoreReportedPort, this);

  VoicePeerList peers;
  bool serverListed = false;
  for (const PlayerIdentity &identity : _identities) {
    if (identity.dpnid == LocalClientPlayerId)
      serverListed = true;
    if (identity.dpnid == _player || (restricted && InGame(identity.clientState)))
      continue;
    peers.Add(MakeTarget(identity.voiceAddress, identity.dpnid, 0));
  }
  // The server's own player without an identity: reached through the address it gave.
  if (!serverListed && (_voiceAddress[2] != 0 || _voiceAddress[3] != 0))
    peers.Add(MakeTarget(_voiceAddress, LocalClientPlayerId, 0));
  SortByPlayer(peers);

  VoiceTargetList targets;
  if (restricted) {
    // Dead and spectating players hear each other only.
    AutoArray<int32_t> silent;
    ListSilentPlayers(silent);
    for (int32_t player : silent) {
      const PlayerIdentity *identity = FindIdentity(player);
      if (identity != nullptr && InGame(identity->clientState))
        targets.Add(MakeTarget(identity->voiceAddress, player, VoiceHearsChannel));
    }
  } else if (_voiceChannel != 0) {
    AutoArray<int32_t> players;
    GetChannelPlayers(players, _voiceChannel);
    for (int32_t player : players) {
      const PlayerIdentity *identity = FindIdentity(player);
      if (identity != nullptr && !IsMutedBy(player))
        targets.Add(MakeTarget(identity->voiceAddress, player, VoiceHearsChannel));
    }
  } else {
    for (const PlayerIdentity &identity : _identities)
      if (identity.dpnid != _player && !IsMutedBy(identity.dpnid))
        targets.Add(MakeTarget(identity.voiceAddress, identity.dpnid, VoiceHearsChannel));
  }
  if (own.exists && own.livingBrain) {
    VoiceTargetList nearby;
    GetNearbyPlayers(nearby, _voiceChannel);
    MergeVoiceTargets(targets, nearby);
  }
  MergeVoiceTargets(peers, targets);
  SortByPlayer(peers);
  ApplyVoiceLists(targets, peers);
}

void NetworkClientImpl::UpdateVoice() {
  const OwnPersonVoice own = GetOwnPersonVoice();
  const bool restricted = UpdateVoiceRestriction(own);
  UpdateVoiceTargets(restricted, own);
}

NetworkClientImpl::OwnPersonVoice NetworkClientImpl::GetOwnPersonVoice() {
  return OwnPersonVoice();
}

void NetworkClientImpl::CollectChannelPlayers(int32_t channel, AutoArray<int32_t> &players) {
  (void)channel, (void)players;
}

void NetworkClientImpl::ListSilentPlayers(AutoArray<int32_t> &players) { (void)players; }

void NetworkClientImpl::FindVoicePlayersInRange(AutoArray<int32_t> &players,
                                                const Vector3 &position, float range) {
  const float at[3] = {position.x, position.y, position.z};
  GetVoicePlayersInRange(players, at, range);
}

void NetworkClientImpl::ApplyVoiceLists(const VoiceTargetList &targets,
                                        const VoicePeerList &peers) {
  UpdateVoiceRecipients(targets.Data(), targets.Size());
  UpdateVoicePlayers(peers.Data(), peers.Size());
}
