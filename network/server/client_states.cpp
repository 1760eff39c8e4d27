// Client states, the administrator announcement, remote mute lists and debug texts: the
// notices that keep every player's view of the session in step with the server.
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"

namespace {

// Client state "ROLE ASSIGNED" and game state "LOADING GAME".
constexpr int32_t ClientRoleAssigned = 6;
constexpr int32_t GameLoading = 5;
// Client state "CREATED": others learn of a player's states only above it.
constexpr int32_t ClientCreated = 1;
// The rights bits of the administrator: voted in, logged in.
constexpr int32_t RightsVotedAdmin = 2;
constexpr int32_t RightsLoggedAdmin = 4;
// Network command of a debug text.
constexpr int32_t CommandDebugText = 19;

} // namespace

void NetworkServerImpl::SetClientState(int32_t player, int32_t state) {
  if (NetworkPlayerInfo *info = FindPlayerInfo(player)) {
    info->clientState = state;
    if (state == ClientRoleAssigned && GetGameState() < GameLoading)
      info->joinPending = false;
  }
  if (PlayerIdentity *identity = FindIdentity(player))
    identity->clientState = state;
  ClientStateMessage own;
  own.clientState = state;
  SendMsg(player, &own, MsgGuaranteed);
  PlayerClientStateMessage other;
  other.dpnid = player;
  other.clientState = state;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &info = _players[i];
    if (info.dpnid != player && info.clientState > ClientCreated)
      SendMsg(info.dpnid, &other, MsgGuaranteed);
  }
}

void NetworkServerImpl::SendRemoteMuteList(const PlayerIdentity &identity) {
  RemoteMuteListMessage message;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &info = _players[i];
    if (info.dpnid == identity.dpnid)
      continue;
    for (int32_t j = 0; j < info.muteList.Size(); ++j) {
      if (info.muteList[j] == identity.idNumber) {
        message.list.Add(info.dpnid);
        break;
      }
    }
  }
  SendMsg(identity.dpnid, &message, MsgGuaranteed);
}

void NetworkServerImpl::AnnounceAdmin() {
  ServerAdminMessage message;
  message.admin = _adminVoted;
  message.gameMaster = _adminPlayer;
  for (int32_t i = 0; i < _identities.Size(); ++i) {
    PlayerIdentity &identity = _identities[i];
    identity.rights &= ~(RightsVotedAdmin | RightsLoggedAdmin);
    if (identity.dpnid == _adminPlayer)
      identity.rights |= _adminVoted ? RightsVotedAdmin : RightsLoggedAdmin;
    SendMsg(identity.dpnid, &message, MsgGuaranteed);
  }
  int32_t soon = int32_t(GlobalTickCount() + 1000);
  // Wrap-safe "later than": the new administrator gets a report within a second.
  if (int32_t(uint32_t(_debugNextTime) - uint32_t(soon)) > 0)
    _debugNextTime = soon;
}

void NetworkServerImpl::SendDebugText(const char *text) {
  if (_adminPlayer == NoAdmin)
    return;
  NetworkCommandMessage message;
  message.type = CommandDebugText;
  const char *content = text != nullptr ? text : "";
  message.content.Assign(reinterpret_cast<const uint8_t *>(content), int32_t(strlen(content)) + 1);
  SendMsg(_adminPlayer, &message, MsgGuaranteed);
}
