// Players leaving: the kick that tells everybody why and asks the transport to drop the player,
// and the removal that undoes what his arrival built. Main thread.
#include <climits>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "network/payload/chat_messages.h"
#include "network/payload/player_role.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "script/eval_error.h"

namespace {

// The time the transport has to report a kicked player gone before the frame step removes him.
constexpr uint32_t KickFallbackMs = 15000;
// Role flag of a role placed by the server or the game master.
constexpr int32_t RoleFlagPlaced = 1;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

RefString Localized(const char *key, const char *argument) {
  const EvalErrorArg args[1] = {EvalErrorArg(argument)};
  const RefString format = LocalizeString(key);
  return FormatEvalErrorText(Text(format), args, 1);
}

} // namespace

int32_t NetworkServerImpl::TransportKickReason(int32_t reason) {
  switch (reason) {
  case 0:
    return 2;
  case 1:
    return 3;
  case 3:
    return 4;
  default:
    return 9;
  }
}

void NetworkServerImpl::KickOff(int32_t player, int32_t reason, const char *text) {
  const char *noticeKey = reason == 0 ? "STR_MP_KICKED" : reason == 1 ? "STR_MP_BANNED" : nullptr;
  if (PlayerIdentity *identity = FindIdentity(player)) {
    if (identity->kickPending)
      return;
    if (noticeKey != nullptr) {
      const RefString notice = Localized(noticeKey, Text(identity->name));
      if (notice.GetLength() > 0)
        SendGlobalChat(RefString(), notice);
    }
    identity = FindIdentity(player);
    identity->kickPending = true;
    identity->kickTime = int32_t(GlobalTickCount() + KickFallbackMs);
  } else {
    // Without an identity the record's mark tells a second kick apart.
    const NetworkPlayerInfo *info = FindPlayerInfo(player);
    if (info != nullptr && info->kicked)
      return;
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid == player)
      _players[i].kicked = true;
  if (NetTranspServer *transport = Transport())
    transport->KickOff(uint32_t(player), TransportKickReason(reason), text);
}

void NetworkServerImpl::KickAllForReload() {
  AutoArray<int32_t> players;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid != LocalClientPlayerId)
      players.Add(_players[i].dpnid);
  for (int32_t player : players)
    KickOff(player, 7, "Game Loaded from MP Save, please reconnect!");
}

void NetworkServerImpl::DeletePlayer(int32_t player) {
  if (player == LocalClientPlayerId) {
    DebugLog("Not implemented.");
    return;
  }
  const bool wasAdmin = player == _adminPlayer;
  RefString adminName;
  NetworkId person;

  for (int32_t i = 0; i < _gateReports.Size();)
    if (_gateReports[i].player == player)
      _gateReports.Delete(i);
    else
      ++i;
  _waitingIdentities.Remove(player);
  DropFileTransfers(player);

  if (NetworkPlayerInfo *info = FindPlayerInfo(player)) {
    const RefString name = info->name;
    if (wasAdmin)
      adminName = name;
    LocalizedStringList args;
    AddLocalizedString(args, RefString("STR_MP_DISCONNECT"), LocalizedString::Stringtable);
    AddLocalizedString(args, name, LocalizedString::PlainText);
    // The one who leaves does not hear it.
    {
      LocalizedChatMessage line;
      line.channel = 0;
      line.args = args;
      for (int32_t i = 0; i < _players.Size(); ++i)
        if (_players[i].dpnid != player && _players[i].clientState > NCSCreated &&
            !IsBotClient(_players[i].dpnid))
          SendMsg(_players[i].dpnid, &line, MsgGuaranteed);
      // Seam: the local chat list shows the localized line once it exists here.
    }
    info = FindPlayerInfo(player);
    if (info->clientState == NCSBriefingRead)
      RunPlayerHandler(false, player);
    info = FindPlayerInfo(player);
    person = info->person;
    if (_dedicated)
      ConsoleF("%s", Text(Localized("STR_DS_PLAYER_DISCONNECTED", Text(name))));
    for (int32_t i = 0; i < _players.Size(); ++i)
      if (_players[i].dpnid == player) {
        _players.Delete(i);
        break;
      }
    if (_players.Size() == 0) {
      _nextPlayerNumber = LocalClientPlayerId;
      _votings.Clear();
    } else if (_dedicated && _players.Size() == 1) {
      _votings.Clear();
    }
  }

  RemovePlayerObjects(player, person);
  if (_dedicated)
    _votings.RemoveVoter(player);

  for (int32_t i = 0; i < _roles.Size(); ++i) {
    if (_roles[i].player != player)
      continue;
    _roles[i].flags &= ~RoleFlagPlaced;
    _roles[i].player = NoPlayerId;
    for (int32_t p = 0; p < _players.Size(); ++p)
      if (_players[p].clientState > NCSCreated)
        SendRole(*this, _players[p].dpnid, _roles[i], i, MsgGuaranteed);
    break;
  }

  for (int32_t i = 0; i < _identities.Size(); ++i) {
    if (_identities[i].dpnid != player)
      continue;
    RunEventHandler(FindServerEventByName("OnUserDisconnected"), _identities[i].playerid);
    // The event may have changed the identities.
    if (i >= _identities.Size() || _identities[i].dpnid != player)
      break;
    const Ref<SquadIdentity> squad = _identities[i].squadIdentity;
    _identities.Delete(i);
    if (const NetworkPlayerInfo *info = FindPlayerInfo(player))
      ReportLog("Server error: identity deleted, player info still exist (%s, id %d)",
                Text(info->name), player);
    if (squad.NotNull()) {
      bool shared = false;
      for (const PlayerIdentity &other : _identities)
        shared = shared || other.squadIdentity.GetRef() == squad.GetRef();
      if (!shared)
        for (int32_t s = 0; s < _squads.Size(); ++s)
          if (_squads[s].GetRef() == squad.GetRef()) {
            _squads.Delete(s);
            break;
          }
    }
    _votings.CheckAll(*this);
    break;
  }

  LogoutMessage logout;
  logout.dpnid = player;
  bool botTold = false;
  for (int32_t i = 0; i < _identities.Size(); ++i) {
    botTold = botTold || _identities[i].dpnid == LocalClientPlayerId;
    SendMsg(_identities[i].dpnid, &logout, MsgGuaranteed);
  }
  // The bot client hears it once, also before its own login.
  if (!botTold && FindPlayerInfo(LocalClientPlayerId) != nullptr)
    SendMsg(LocalClientPlayerId, &logout, MsgGuaranteed);

  RefreshSessionDescription();

  if (_dedicated && wasAdmin) {
    ConsoleF("%s", Text(Localized("STR_DS_ADMIN_LOGGED_OUT", Text(adminName))));
    _adminPlayer = NoAdmin;
    _adminVoted = false;
    SetSessionLocked(false);
    _debugCategories.Clear();
    if (_gameState == NGSSelectingMission && strcmp(Text(_selectedMission), "?") == 0) {
      _selectedMission = RefString("");
      _endRequested = false;
      _reassignRequested = false;
    }
    AnnounceAdmin();
  }
  if (_gameState == NGSSelectingMission)
    SendMissionVotingProgress();
  for (int32_t i = 0; i < _identities.Size(); ++i) {
    const PlayerIdentity identity = _identities[i];
    SendRemoteMuteList(identity);
  }
  _peerToPeer.RemovePlayer(player);
}
