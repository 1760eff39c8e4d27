// Players of the session: the record made when the transport reports a player, the login that
// queues his identity, the acceptance that makes it known to everybody, and the client states he
// reports. Main thread.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server_functions.h"
#include "network/component/network_file_pieces.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/chat_messages.h"
#include "network/payload/file_transfer.h"
#include "network/payload/session_messages.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "script/eval_error.h"
#include "settings/mod_list.h"

namespace {

// The version this program requires of its clients (times 100): only it gets the file checks.
constexpr int32_t CheckedVersion = 159;
// The rights bit of the bot client.
constexpr int32_t RightsBotClient = 8;
// Network commands sent here: the time since "PLAYING" or the game time (13), the world clock
// (26).
constexpr int32_t CommandTime = 13;
constexpr int32_t CommandWorldClock = 26;
// The name of the dedicated server's own client.
constexpr const char *ServerIdentityName = "__SERVER__";

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// The localized template filled with text arguments; a template whose conversions are not
// exactly the "%s" of each argument is used as it stands.
RefString Localized(const char *key, const char *first, const char *second = nullptr) {
  const EvalErrorArg args[2] = {EvalErrorArg(first), EvalErrorArg(second)};
  const RefString format = LocalizeString(key);
  return FormatEvalErrorText(Text(format), args, second != nullptr ? 2 : 1);
}

void PutInt32(NetworkByteBuffer &content, int32_t value) {
  const uint32_t bits = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                            uint8_t(bits >> 24)};
  content.Assign(bytes, 4);
}

} // namespace

// --- new players

void NetworkServerImpl::CreatePlayerCallback(int32_t player, bool botConnection,
                                             const RefString &name, const char *mods,
                                             uint32_t address) {
  if (!botConnection) {
    const RefString own = GetModList();
    const char *theirs = mods != nullptr ? mods : "";
    if (StrCmpI(Text(own), theirs) != 0) {
      RefString text = Localized("STR_MP_VALIDERROR_2", Text(name));
      if (theirs[0] != 0)
        text = FormatString("%s - %s", Text(text), theirs);
      SendGlobalChat(RefString(), text);
      // Seam: the local chat list of the chat display gets the line once it exists here.
      ConsoleF("%s", Text(text));
    }
  }
  OnNewPlayer(player, botConnection ? 1 : 0, name, address);
}

void NetworkServerImpl::OnNewPlayer(int32_t player, int32_t flags, const RefString &name,
                                    uint32_t address) {
  (void)flags;
  if (_sessionLocked) {
    if (NetTranspServer *transport = Transport())
      transport->KickOff(uint32_t(player), 7, nullptr);
    return;
  }
  CreatePlayer(player, name, address);
}

NetworkPlayerInfo *NetworkServerImpl::CreatePlayer(int32_t player, const RefString &name,
                                                   uint32_t address) {
  if (NetworkPlayerInfo *known = FindPlayerInfo(player))
    return known;
  const bool bot = IsPlayerBotClient(player);
  const RefString given = bot ? RefString(ServerIdentityName) : name;
  // A name clashing (without regard to case) with another player's gets " (n)"; every rename
  // is checked against all records again. n stays below the number of records + 2.
  RefString unique = given;
  for (int32_t counter = 2, i = 0; i < _players.Size();) {
    if (_players[i].dpnid != player && StrCmpI(Text(_players[i].name), Text(unique)) == 0) {
      unique = FormatString("%s (%d)", Text(given), counter++);
      i = 0;
      continue;
    }
    ++i;
  }

  NetworkPlayerInfo &record = _players[_players.Append()];
  record.dpnid = player;
  record.name = unique;
  record.clientState = NCSCreated;
  record.publicAddr = address;
  record.privateAddr = address;
  record.wizardFileSent = false;
  // The first regular signature check comes 40 to 80 s after the connection.
  record.regularCheckTime =
      GlobalTickCount() + 40000 + uint32_t(std::nearbyint(GetRandom().RandomValue() * 40000));

  // The formats of every type the client takes from the server (0..3 it knows).
  for (int32_t type = 4; type < NetworkMessageTypeCount; ++type) {
    NetworkMessageFormat *format = MessageFormats[type];
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
    if (format == nullptr || message.IsNull())
      continue;
    static_cast<NetworkMessageMsgFormat &>(*message).index = type;
    message->SetTime(GlobalGameTime());
    NetworkMessageContext context(message.GetRef(), this, true);
    if (format->TransferMsg(context) != 0)
      continue;
    PostMsg(player, message.GetRef(), NetworkMessageMsgFormat::TypeId, MsgGuaranteed);
  }

  SetClientState(player, NCSConnected);

  if (_signaturesVerified && !bot) {
    for (int32_t i = 0; i < _acceptedKeys.Size(); ++i) {
      AcceptedKeyMessage key(&_acceptedKeys[i]);
      SendMsg(player, &key, MsgGuaranteed);
    }
    AdditionalSignedFilesMessage files(&_additionalFiles);
    SendMsg(player, &files, MsgGuaranteed);
  }

  PlayerMessage introduction;
  introduction.player = player;
  introduction.name = unique;
  // Only the bot client is the server's identity: a remote player cannot name himself into it.
  introduction.server = bot;
  introduction.vonDisabled = GetNetworkManager().IsVoNDisabled();
  introduction.vonCodecQuality = GetNetworkManager().GetVoNCodecQuality();
  introduction.steamServerId = 0;
  introduction.steamSecure = false;
  introduction.sigVerRequired = _signatureCheck;
  SendMsg(player, &introduction, MsgGuaranteed);

  if (!bot) {
    LocalizedChatMessage notice;
    notice.channel = 0;
    AddLocalizedString(notice.args, RefString("STR_MP_CONNECTING"), LocalizedString::Stringtable);
    AddLocalizedString(notice.args, unique, LocalizedString::PlainText);
    for (int32_t i = 0; i < _players.Size(); ++i)
      if (_players[i].clientState > NCSCreated)
        SendMsg(_players[i].dpnid, &notice, MsgGuaranteed);
  }

  if (_dedicated) {
    if (bot)
      ConsoleF("%s", Text(LocalizeString("STR_DS_SERVER_IDENTITY_CREATED")));
    else
      ConsoleF("%s", Text(Localized("STR_DS_PLAYER_CONNECTING", Text(unique))));
  }
  // The reported maximum follows the players (the transport and the kit with it).
  SetPlayerLimit(GetReportedMaxPlayers());
  return FindPlayerInfo(player);
}

// --- login

void NetworkServerImpl::OnLogin(int32_t from, NetworkMessage *message) {
  if (FindPlayerInfo(from) == nullptr || FindIdentity(from) != nullptr)
    return;
  for (int32_t i = 0; i < _waitingIdentities.Size(); ++i)
    if (_waitingIdentities.Get(i).GetIdentity().dpnid == from)
      return;
  PlayerIdentity identity;
  NetworkMessageContext context(message, this, false);
  identity.TransferMsg(context);
  // Who logs in is the sender; the number is the server's to give.
  identity.dpnid = from;
  identity.playerid = 0;
  identity.kickPending = false;
  identity.kickTime = INT32_MAX;

  if (from != LocalClientPlayerId) {
    if (GFileServerFunctions != nullptr)
      GFileServerFunctions->ForgetFile("ban.txt");
    LoadBanList("ban.txt", _banList);
    const char *id = Text(identity.id);
    bool banned = false;
    for (int32_t i = 0; i < _banList.Size() && !banned; ++i)
      banned = strcmp(Text(_banList[i]), id) == 0;
    for (int32_t i = 0; i < _sessionBanList.Size() && !banned; ++i)
      banned = strcmp(Text(_sessionBanList[i]), id) == 0;
    if (banned) {
      KickOff(from, 1, nullptr);
      return;
    }
  }

  _waitingIdentities.Add(identity);

  ServerTimeMessage time;
  _elapsed = uint32_t(TimeMicroseconds() / 1000 - _creationTime);
  time.time = int32_t(_elapsed);
  time.endTime = int32_t(_missionEndTime);
  SendMsg(from, &time, MsgGuaranteed | MsgUrgent);
  ServerAdminMessage admin;
  admin.admin = _adminVoted;
  admin.gameMaster = _adminPlayer;
  SendMsg(from, &admin, MsgGuaranteed);
}

// --- acceptance

void NetworkServerImpl::AcceptIdentity(PendingIdentity &pending) {
  PlayerIdentity accepted = pending.GetIdentity();
  const int32_t newcomer = accepted.dpnid;
  const NetworkPlayerInfo *record = FindPlayerInfo(newcomer);
  if (record == nullptr || record->kicked || FindIdentity(newcomer) != nullptr)
    return;
  const bool bot = IsBotClient(newcomer);

  // A squad the server knows by its id replaces the checked copy; otherwise the squad is new.
  Ref<SquadIdentity> newSquad;
  if (accepted.squadIdentity.NotNull()) {
    for (Ref<SquadIdentity> &squad : _squads)
      if (squad.NotNull() && strcmp(Text(squad->id), Text(accepted.squadIdentity->id)) == 0) {
        accepted.squadIdentity = squad;
        break;
      }
    bool known = false;
    for (Ref<SquadIdentity> &squad : _squads)
      known = known || squad.GetRef() == accepted.squadIdentity.GetRef();
    if (!known)
      newSquad = accepted.squadIdentity;
  }

  // The bot client keeps the number it took when the session was made.
  if (bot) {
    accepted.playerid = LocalClientPlayerId;
    if (_nextPlayerNumber <= LocalClientPlayerId)
      _nextPlayerNumber = LocalClientPlayerId + 1;
  } else {
    accepted.playerid = _nextPlayerNumber++;
  }
  _identities.Add(accepted);
  const int32_t number = accepted.playerid;

  // The same id twice: announced, the event asked, and the newcomer kicked when configured.
  const int64_t idNumber = ParseIdNumber(Text(accepted.id));
  if ((uint64_t(idNumber) & 0xFFFFFFFFu) != 0) {
    for (int32_t i = 0; i < _identities.Size(); ++i) {
      if (_identities[i].dpnid == newcomer || strcmp(Text(_identities[i].id), Text(accepted.id)))
        continue;
      const PlayerIdentity connected = _identities[i];
      const PlayerIdentity *self = FindIdentity(newcomer);
      if (self == nullptr)
        return;
      OnDoubleIdDetected(PlayerIdentity(*self), connected);
      self = FindIdentity(newcomer);
      if (self == nullptr || self->kickPending)
        return;
    }
  }

  NetworkPlayerInfo *info = FindPlayerInfo(newcomer);
  if (bot) {
    FindIdentity(newcomer)->rights |= RightsBotClient;
  } else if (_signaturesVerified && info != nullptr) {
    DataSignatureAskMessage ask;
    ask.index = -1;
    ask.level = 0;
    SendMsg(newcomer, &ask, MsgGuaranteed);
    RequestBankList(*info);
  }

  const bool botHasIdentity = FindIdentity(LocalClientPlayerId) != nullptr;
  if (newSquad.NotNull()) {
    _squads.Add(newSquad);
    for (int32_t i = 0; i < _identities.Size(); ++i)
      if (_identities[i].dpnid != newcomer)
        SendMsg(_identities[i].dpnid, newSquad.GetRef(), MsgGuaranteed);
    if (_dedicated && !botHasIdentity && !bot)
      SendMsg(LocalClientPlayerId, newSquad.GetRef(), MsgGuaranteed);
  }

  {
    PlayerIdentity &self = *FindIdentity(newcomer);
    if (info != nullptr)
      self.name = info->name;
    self.clientState = NCSConnected;
  }

  const RefString temp = GetInstanceTempDirectory();
  for (int32_t i = 0; i < _squads.Size(); ++i) {
    Ref<SquadIdentity> squad = _squads[i];
    if (squad.IsNull())
      continue;
    // Nick and picture come from the squad's description: a name leaving the folder is never
    // read.
    const RefString below = FormatString("%s\\%s", Text(squad->nick), Text(squad->picture));
    if (temp.GetLength() > 0 && Text(squad->picture)[0] != 0 && IsConfinedName(Text(below))) {
      const RefString local =
          FormatString("%s\\squads\\%s\\%s", Text(temp), Text(squad->nick), Text(squad->picture));
      int64_t size = 0;
      if (IsRegularFile(Text(local), size))
        SendFile(newcomer,
                 FormatString("$\\squads\\%s\\%s", Text(squad->nick), Text(squad->picture)), local);
    }
    SendMsg(newcomer, squad.GetRef(), MsgGuaranteed);
  }

  DeleteCustomFilesMessage stale;
  for (int32_t i = 0; i < _identities.Size(); ++i)
    if (_identities[i].dpnid != newcomer)
      stale.list.Add(_identities[i].name);
  if (stale.list.Size() > 0)
    SendMsg(newcomer, &stale, MsgGuaranteed);

  for (int32_t i = 0; i < _identities.Size(); ++i) {
    if (_identities[i].dpnid == newcomer)
      continue;
    const RefString otherName = _identities[i].name;
    if (StrCmpI(Text(_identities[i].face), "custom") == 0)
      SendCustomFace(*this, newcomer, Text(otherName));
    SendCustomSounds(*this, newcomer, Text(otherName));
    SendMsg(newcomer, &_identities[i], MsgGuaranteed);
  }
  {
    PlayerIdentity self = *FindIdentity(newcomer);
    for (int32_t i = 0; i < _identities.Size(); ++i)
      SendMsg(_identities[i].dpnid, &self, MsgGuaranteed);
    SendRemoteMuteList(self);
    // The bot client hears of the newcomer here only when it is not among the identities
    // (then the loop above told it already).
    if (_dedicated && !botHasIdentity && !bot)
      SendMsg(LocalClientPlayerId, &self, MsgGuaranteed);
  }

  ServerStateMessage state;
  state.serverState = _gameState;
  SendMsg(newcomer, &state, MsgGuaranteed);

  PlayerIdentity &self = *FindIdentity(newcomer);
  self.minPing = 10;
  self.avgPing = 100;
  self.maxPing = 1000;
  self.minBandwidth = 14;
  self.avgBandwidth = 28;
  self.maxBandwidth = 33;
  const RefString name = self.name;
  const RefString id = self.id;
  const int32_t version = self.version;

  if (!bot) {
    LocalizedStringList args;
    AddLocalizedString(args, RefString("STR_MP_CONNECT"), LocalizedString::Stringtable);
    AddLocalizedString(args, name, LocalizedString::PlainText);
    SendGlobalLocalizedChat(args);
    const uint32_t soon = GlobalTickCount() + 5000;
    if (int32_t(uint32_t(_nextPlayerStatsTime) - soon) > 0)
      _nextPlayerStatsTime = int32_t(soon);
    if (_dedicated)
      ConsoleF("%s", Text(Localized("STR_DS_PLAYER_CONNECTED", Text(name), Text(id))));

    if (version == CheckedVersion) {
      AskConfiguredFileChecks(newcomer);
    } else {
      char detail[32];
      if (version == 0)
        snprintf(detail, sizeof(detail), "?.??");
      else
        snprintf(detail, sizeof(detail), "%d.%02d", version / 100, version % 100);
      ReportValidationError(newcomer, 0, detail, true);
    }
  }

  RefreshSessionDescription();
  if (_gameState == NGSSelectingMission && strcmp(Text(_selectedMission), "?") == 0)
    SendMissionListMessages(newcomer);
  RunEventHandler(FindServerEventByName("OnUserConnected"), number);
}

// --- client states

void NetworkServerImpl::OnClientStateChanged(int32_t player, int32_t state) {
  NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr || info->clientState == state)
    return;
  if (state == NCSRoleAssigned && info->clientState > NCSRoleAssigned)
    return;
  const int32_t previous = info->clientState;
  info->clientState = state;
  if (PlayerIdentity *identity = FindIdentity(player))
    identity->clientState = state;

  PlayerClientStateMessage notice;
  notice.dpnid = player;
  notice.clientState = state;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid != player && _players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &notice, MsgGuaranteed);

  const bool bot = IsBotClient(player);
  switch (state) {
  case NCSLoggedIn:
    if (_gameState >= NGSAssigningRoles) {
      SendMissionInfo(player);
      if (NetworkPlayerInfo *record = FindPlayerInfo(player)) {
        record->missionFileSent = false;
        // Seam: set exactly when the current mission's wizard-mission file path is empty;
        // missions the dedicated server chooses have none.
        record->wizardFileSent = true;
      }
    }
    if (_gameState == NGSPlaying) {
      NetworkCommandMessage command;
      command.type = CommandTime;
      PutInt32(command.content, int32_t(GlobalTickCount() - uint32_t(_playingStartTime)));
      SendMsg(player, &command, MsgGuaranteed);
    }
    if (_gameState == NGSSelectingMission)
      SendMissionVotingProgress();
    break;
  case NCSMissionAsked: {
    if (bot)
      break;
    if (_gameState >= NGSLoadingGame)
      RemovePlayerObjects(player, FindPlayerInfo(player)->person);
    if (_gameState >= NGSAssigningRoles && previous < NCSMissionAsked) {
      bool holds = false;
      for (int32_t i = 0; i < _roles.Size() && !holds; ++i)
        holds = _roles[i].player == player;
      if (!holds) {
        const int32_t role = FindFreeRole(FindPlayerInfo(player)->name, player);
        if (role >= 0 && role < _roles.Size()) {
          _roles[role].player = player;
          for (int32_t i = 0; i < _players.Size(); ++i)
            if (_players[i].clientState > NCSCreated)
              SendRole(*this, _players[i].dpnid, _roles[role], role, MsgGuaranteed);
        }
      }
    }
    break;
  }
  case NCSRoleAssigned:
    if (_gameState >= NGSSendingMission)
      SendMissionFile(player);
    if (_gameState >= NGSLoadingGame) {
      SendJoinSequence(player);
      FindPlayerInfo(player)->joinPending = true;
      SetClientState(player, NCSGameLoaded);
      if (_gameState < NGSPlaying) {
        JoinIntoUnit(player);
        FindPlayerInfo(player)->joinPending = false;
      }
    } else {
      FindPlayerInfo(player)->joinPending = false;
    }
    break;
  case NCSMissionReceived:
    if (bot && _gameState < NGSLoadingGame)
      SetGameState(NGSLoadingGame);
    break;
  case NCSGameLoaded:
    if (bot && _gameState <= NGSLoadingGame && !_skipBriefing) {
      ReloadItemPools();
      SetGameState(NGSBriefing);
    }
    if (_skipBriefing)
      FindPlayerInfo(player)->joinPending = true;
    if (FindPlayerInfo(player)->joinPending && _gameState <= NGSBriefing) {
      JoinIntoUnit(player);
      FindPlayerInfo(player)->joinPending = false;
    }
    break;
  case NCSBriefingRead: {
    if (FindPlayerInfo(player)->joinPending) {
      JoinIntoUnit(player);
      FindPlayerInfo(player)->joinPending = false;
    }
    NetworkPlayerInfo &record = *FindPlayerInfo(player);
    if (record.bankReportDeadline == 0 &&
        (record.reportedBankCount < 0 || !record.level2Permitted)) {
      record.bankReportDeadline = GlobalTickCount() + 10000;
      if (record.bankReportDeadline == 0)
        record.bankReportDeadline = 1;
    }
    if (previous != NCSBriefingRead)
      RunPlayerHandler(true, player);
    int32_t lastRole = -1;
    for (int32_t i = 0; i < _roles.Size(); ++i)
      if (_roles[i].player == player)
        lastRole = i;
    if (lastRole >= 0) {
      AIStatsMPRow &row = GetAIStatsMPRows()[GetAIStatsMPRows().Append()];
      row.role = lastRole;
      row.name = FindPlayerInfo(player)->name;
    }
    FindPlayerInfo(player)->briefingReadTime = GlobalGameTime();
    NetworkCommandMessage clock;
    clock.type = CommandWorldClock;
    GetWorldClockContent(clock.content);
    SendMsg(player, &clock, MsgGuaranteed);
    if (_skipBriefing && !bot) {
      NetworkCommandMessage time;
      time.type = CommandTime;
      PutInt32(time.content, GlobalGameTime());
      SendMsg(player, &time, MsgGuaranteed);
    }
    break;
  }
  case NCSGameFinished:
    if (_gameState == NGSPlaying)
      RemovePlayerObjects(player, FindPlayerInfo(player)->person);
    break;
  default:
    break;
  }

  if (previous == NCSBriefingRead && state != NCSBriefingRead)
    RunPlayerHandler(false, player);
}

void NetworkServerImpl::SendJoinSequence(int32_t player) {
  if (NetworkPlayerInfo *info = FindPlayerInfo(player))
    info->joinedInProgress = true;
  PostJoinObjects(player);
}

// --- chat lines and hooks

void NetworkServerImpl::SendGlobalChat(const RefString &name, const RefString &text) {
  ChatMessage line;
  line.channel = 0;
  line.name = name;
  line.text = text;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated && !IsBotClient(_players[i].dpnid))
      SendMsg(_players[i].dpnid, &line, MsgGuaranteed);
  // Seam: the local chat list of the chat display shows the line once it exists here.
}

void NetworkServerImpl::SendGlobalLocalizedChat(const LocalizedStringList &args) {
  LocalizedChatMessage line;
  line.channel = 0;
  line.args = args;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated && !IsBotClient(_players[i].dpnid))
      SendMsg(_players[i].dpnid, &line, MsgGuaranteed);
  // Seam: the local chat list of the chat display shows the localized line once it exists.
}

void NetworkServerImpl::RunPlayerHandler(bool connected, int32_t player) {
  if (_playerHandlerHook == nullptr)
    return;
  const PlayerIdentity *identity = FindIdentity(player);
  const NetworkPlayerInfo *info = FindPlayerInfo(player);
  _playerHandlerHook(connected, player, identity != nullptr ? identity->id : RefString(""),
                     info != nullptr ? info->name : RefString(""), _playerHandlerContext);
}

// --- parts of later subsystems

void NetworkServerImpl::SendMissionVotingProgress() {}

void NetworkServerImpl::JoinIntoUnit(int32_t player) { (void)player; }

void NetworkServerImpl::ReloadItemPools() {}

void NetworkServerImpl::GetWorldClockContent(NetworkByteBuffer &content) { content.Free(); }
