// Administration of the server from the client: typed lines that begin with '#' turn into
// network commands (type 118) or mission votes (type 193), or are handled here (the user list);
// the server's network commands and the progress of a mission vote are handled here. A typed
// line may hold the administrator password: it is never logged and never shown.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/param_number.h"
#include "config/stringtable/stringtable.h"
#include "core/containers/format_check.h"
#include "core/log/frame_functions.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/payload/network_command_content.h"
#include "network/payload/session_messages.h"
#include "network/voice/voice_diagnostics.h"

namespace {

const char *const ChatCommandNames[NetworkClientImpl::ChatCmdCount] = {
    "login",    "logout",   "kick",    "restart",  "mission", "missions",
    "shutdown", "reassign", "monitor", "userlist", "vote",    "admin",
    "init",     "debug",    "exec",    "lock",     "unlock",
};

// The network command each typed command sends (-1: none of its own).
constexpr int32_t CommandCodes[NetworkClientImpl::ChatCmdCount] = {
    NetCmdLogin,      NetCmdLogout,
    NetCmdKick,       NetCmdRestart,
    NetCmdMission,    NetCmdMissions,
    NetCmdShutdown,   NetCmdReassign,
    NetCmdMonitorAsk, -1,
    NetCmdVote,       -1,
    NetCmdInit,       NetCmdDebugAsk,
    NetCmdExec,       NetCmdLock,
    NetCmdLock,
};

// The kinds a vote names (the command codes of kick, restart, missions, reassign, and the
// administrator's own).
constexpr int32_t VoteKick = 3;
constexpr int32_t VoteRestart = 4;
constexpr int32_t VoteMissions = 6;
constexpr int32_t VoteReassign = 8;
constexpr int32_t VoteAdmin = 14;

// Bits of an identity's rights as the user list shows them.
constexpr int32_t RightsStatus = 8;
constexpr int32_t RightsAdmin = 2;
constexpr int32_t RightsVotedAdmin = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The word at the text (up to the first blank) and the text after it and its blanks.
const char *SplitWord(const char *text, int32_t &wordLength) {
  wordLength = 0;
  while (text[wordLength] != 0 && !IsBlank(text[wordLength]))
    ++wordLength;
  const char *rest = text + wordLength;
  while (IsBlank(*rest))
    ++rest;
  return rest;
}

// The string-table text of the key; the fallback when the table has none.
RefString Localized(const char *key, const char *fallback) {
  RefString text = FindString(key);
  return text.GetLength() > 0 ? text : RefString(fallback);
}

// The leading decimal digits as a number (saturating); false when the text does not begin
// with a digit.
bool LeadingNumber(const char *text, int32_t &value) {
  if (*text < '0' || *text > '9')
    return false;
  int64_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (number < INT32_MAX)
      number = number * 10 + (*text - '0');
  value = number > INT32_MAX ? INT32_MAX : int32_t(number);
  return true;
}

RefString LowerAscii(const char *text) {
  RefString lower(text);
  if (lower.GetLength() == 0)
    return lower;
  AutoArray<char> buffer;
  buffer.Copy(lower.Data(), lower.GetLength() + 1);
  StrLwr(buffer.Data());
  return RefString(buffer.Data());
}

// A text that is there whole (its zero byte included); false, with the position unchanged,
// for a text cut short.
bool ReadWholeText(NetworkCommandContent::Reader &in, RefString &text) {
  const int32_t start = in.GetPos();
  text = in.ReadString();
  return in.GetPos() > start;
}

// Code 12: records up to the first empty or missing name. A record cut short ends the list and
// is not kept.
void ReadOfferedMissions(NetworkCommandContent::Reader &in,
                         AutoArray<NetworkMissionListItem> &list) {
  list.Clear();
  for (;;) {
    NetworkMissionOffer offer;
    if (!ReadWholeText(in, offer.name) || offer.name.GetLength() == 0)
      return;
    if (!ReadWholeText(in, offer.world) || !ReadWholeText(in, offer.gameType))
      return;
    const int32_t start = in.GetPos();
    offer.briefingName = in.ReadLocalized();
    // The kind byte and at least the text's zero byte, then four 32-bit values.
    if (in.GetPos() - start < 2 || in.Left() < 16)
      return;
    offer.type = in.ReadInt();
    offer.minPlayers = in.ReadInt();
    offer.maxPlayers = in.ReadInt();
    offer.bandwidthPerClient = in.ReadInt();
    static_cast<NetworkMissionOffer &>(list[list.Append()]) = offer;
  }
}

void ResetVoiceDiagnosticValues(VoiceDiagRecord &record, void *) {
  record.playerId = -1;
  record.mismatchSenderId = -1;
  record.flag = 0;
}

} // namespace

int32_t NetworkClientImpl::FindChatCommand(const char *word, int32_t length) {
  if (word == nullptr || length <= 0)
    return ChatCmdNone;
  for (int32_t i = 0; i < ChatCmdCount; ++i)
    if (int32_t(strlen(ChatCommandNames[i])) == length &&
        StrNICmp(ChatCommandNames[i], word, length) == 0)
      return i;
  return ChatCmdNone;
}

bool NetworkClientImpl::CanIssueCommand(int32_t command) const {
  switch (command) {
  case ChatCmdLogin:
  case ChatCmdUserList:
    return true;
  case ChatCmdKick:
  case ChatCmdDebug:
    return _admin || IsHosting();
  case ChatCmdShutdown:
  case ChatCmdExec:
    return _admin && !_adminVoted;
  case ChatCmdVote:
    return _gameMaster == ServerPlayerId;
  case ChatCmdLock:
  case ChatCmdUnlock:
    return (_admin && !_adminVoted) || IsHosting();
  case ChatCmdLogout:
  case ChatCmdRestart:
  case ChatCmdMission:
  case ChatCmdMissions:
  case ChatCmdReassign:
  case ChatCmdMonitor:
  case ChatCmdInit:
    return _admin;
  default:
    // "admin" and any word that is no command.
    return false;
  }
}

bool NetworkClientImpl::IsAllowedChatCommand(const RefString &text) {
  const char *line = text.Data();
  if (line[0] != '#')
    return false;
  int32_t length = 0;
  SplitWord(line + 1, length);
  return CanIssueCommand(FindChatCommand(line + 1, length));
}

int32_t NetworkClientImpl::FindPlayer(const RefString &text) {
  const char *name = text.Data();
  for (const PlayerIdentity &identity : _identities)
    if (StrCmpI(identity.name.Data(), name) == 0)
      return identity.dpnid;
  // Only a text that begins with a digit names a player id: a name that matches no one must
  // not reach the player whose id happens to be 0.
  int32_t number = 0;
  if (LeadingNumber(name, number))
    for (const PlayerIdentity &identity : _identities)
      if (identity.playerid == number)
        return identity.dpnid;
  return ServerPlayerId;
}

RefString NetworkClientImpl::DescribePlayer(const PlayerIdentity &identity) const {
  RefString info;
  if (identity.rights & RightsStatus)
    info = Localized("STR_MP_USERLIST_STATUS", "not ready");
  else
    info = FormatString("%d ms", identity.avgPing);
  if (identity.rights & RightsAdmin)
    info = FormatString("%s, %s", info.Data(), Localized("STR_MP_USERLIST_ADMIN", "admin").Data());
  else if (identity.rights & RightsVotedAdmin)
    info = FormatString("*%s, %s*", info.Data(),
                        Localized("STR_MP_USERLIST_VOTED_ADMIN", "voted admin").Data());
  const RefString name = identity.GetName();
  if (info.GetLength() == 0)
    return name;
  return FormatString("%s (%s)", name.Data(), info.Data());
}

void NetworkClientImpl::SendNetworkCommand(int32_t code, const AutoArray<uint8_t> &content) {
  NetworkCommandMessage payload;
  payload.type = code;
  payload.content.Assign(content.Data(), content.Size());
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::Kick(int32_t player) {
  NetworkCommandContent::Writer content;
  content.WriteInt(player);
  SendNetworkCommand(NetCmdKick, content.Bytes());
}

void NetworkClientImpl::LockSession(bool lock) {
  NetworkCommandContent::Writer content;
  content.WriteByte(lock ? 1 : 0);
  SendNetworkCommand(NetCmdLock, content.Bytes());
}

void NetworkClientImpl::SelectMission(const RefString &mission, int32_t difficulty) {
  if (_admin) {
    NetworkCommandContent::Writer content;
    content.WriteString(mission);
    content.WriteString(GetClientGameServices().DifficultyName(difficulty));
    SendNetworkCommand(NetCmdMission, content.Bytes());
  }
  _missionListShown = false;
  _missionListReceived = false;
}

void NetworkClientImpl::VoteMission(const RefString &mission, int32_t difficulty) {
  VoteMissionMessage payload;
  payload.name = mission;
  payload.diff = GetClientGameServices().DifficultyName(difficulty);
  SendToServer(&payload, MsgGuaranteed);
}

bool NetworkClientImpl::ProcessChatCommand(const RefString &text) {
  const char *line = text.Data();
  if (line[0] != '#')
    return false;
  int32_t wordLength = 0;
  const char *argument = SplitWord(line + 1, wordLength);
  const int32_t command = FindChatCommand(line + 1, wordLength);
  if (!CanIssueCommand(command) && !IsHosting())
    return true;

  IClientGameServices &services = GetClientGameServices();
  NetworkCommandContent::Writer content;
  switch (command) {
  case ChatCmdLogin:
  case ChatCmdDebug:
  case ChatCmdExec:
    content.WriteString(RefString(argument));
    break;
  case ChatCmdMission: {
    // The mission name, then the difficulty named after it or else the current one.
    int32_t nameLength = 0;
    const char *difficulty = SplitWord(argument, nameLength);
    content.WriteString(RefString(argument, nameLength));
    content.WriteString(*difficulty != 0 ? RefString(difficulty)
                                         : services.DifficultyName(services.CurrentDifficulty()));
    break;
  }
  case ChatCmdMonitor: {
    float interval = NetCmdDefaultMonitorInterval;
    if (*argument != 0)
      interval = NarrowToFloat(ParseCDouble(argument, nullptr));
    content.WriteFloat(interval);
    break;
  }
  case ChatCmdLogout:
  case ChatCmdRestart:
  case ChatCmdMissions:
  case ChatCmdShutdown:
  case ChatCmdReassign:
  case ChatCmdInit:
    break;
  case ChatCmdKick: {
    const int32_t player = FindPlayer(RefString(argument));
    if (player != ServerPlayerId)
      Kick(player);
    return true;
  }
  case ChatCmdUserList: {
    const bool showIds = (_admin && !_adminVoted) || IsHosting();
    for (const PlayerIdentity &identity : _identities) {
      const RefString description = DescribePlayer(identity);
      const RefString entry = showIds
                                  ? FormatString("%d: %s (id = %s)", identity.playerid,
                                                 description.Data(), identity.id.Data())
                                  : FormatString("%d: %s", identity.playerid, description.Data());
      services.ChatListAddLine(0, RefString(), entry, false, true);
    }
    return true;
  }
  case ChatCmdLock:
  case ChatCmdUnlock:
    LockSession(command == ChatCmdLock);
    return true;
  case ChatCmdVote: {
    int32_t kindLength = 0;
    const char *rest = SplitWord(argument, kindLength);
    int32_t vote = -1;
    int32_t player = ServerPlayerId;
    switch (FindChatCommand(argument, kindLength)) {
    case ChatCmdKick:
    case ChatCmdAdmin:
      player = FindPlayer(RefString(rest));
      if (player == ServerPlayerId)
        return true;
      vote = FindChatCommand(argument, kindLength) == ChatCmdKick ? VoteKick : VoteAdmin;
      break;
    case ChatCmdRestart:
      vote = VoteRestart;
      break;
    case ChatCmdMissions:
      vote = VoteMissions;
      break;
    case ChatCmdReassign:
      vote = VoteReassign;
      break;
    case ChatCmdMission: {
      VoteMissionMessage payload;
      payload.name = LowerAscii(rest);
      payload.diff = services.DifficultyName(services.CurrentDifficulty());
      SendToServer(&payload, MsgGuaranteed);
      return true;
    }
    default:
      return true;
    }
    content.WriteInt(vote);
    if (vote == VoteKick || vote == VoteAdmin)
      content.WriteInt(player);
    break;
  }
  default:
    // "admin" and words that are no command send nothing.
    return true;
  }
  SendNetworkCommand(CommandCodes[command], content.Bytes());
  return true;
}

void NetworkClientImpl::OnVotingMissionProgress(NetworkMessageContext &context) {
  VotingMissionProgressMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  _votingProgress.missions = payload.missions;
  _votingProgress.missionVotes = payload.missionVotes;
  _votingProgress.diff = payload.diff;
}

void NetworkClientImpl::OnNetworkCommand(NetworkMessageContext &context) {
  NetworkCommandMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  NetworkCommandContent::Reader in(payload.content);
  IClientGameServices &services = GetClientGameServices();
  switch (payload.type) {
  case NetCmdLoggedIn:
    _admin = true;
    if (in.Left() >= 1)
      _adminVoted = in.ReadByte() != 0;
    services.ChatListAddLine(
        0, RefString(), Localized("STR_MP_ADMIN_LOGGED_IN", "Logged in as admin."), false, true);
    break;
  case NetCmdMonitorAnswer: {
    NetworkMonitorReport report;
    report.Read(in);
    const double values[4] = {double(report.framesPerSecond), report.memoryUsed * 0.000001,
                              double(report.sentPerSecond) * 0.008,
                              double(report.receivedPerSecond) * 0.008};
    // The template comes from data: used only when it takes exactly these six values.
    const RefString format = FindString("STR_MP_MONITOR");
    const char *use = FormatTakesExactly(format.Data(), "ffffdd")
                          ? format.Data()
                          : "Fps: %.0f, Mem: %.0f MB, Out: %.0f Kbps, In: %.0f Kbps, NG: %d, G: %d";
    services.ChatListAddLine(0, RefString(),
                             FormatString(use, values[0], values[1], values[2], values[3],
                                          report.commonQueued, report.guaranteedQueued),
                             false, true);
    break;
  }
  case NetCmdMissionList: {
    ReadOfferedMissions(in, _missionList);
    if (_admin)
      _missionListShown = true;
    _missionListReceived = true;
    break;
  }
  case NetCmdServerTime: {
    const int32_t serverTime = in.ReadInt();
    _timeOrigin = GlobalTickCount() - uint32_t(serverTime);
    _gameTimeOffset = int32_t(_timeOrigin);
    break;
  }
  case NetCmdLoggedOut:
    _admin = false;
    _missionListShown = false;
    services.ChatListAddLine(
        0, RefString(), Localized("STR_MP_ADMIN_LOGGED_OUT", "Logged out as admin."), false, true);
    break;
  case NetCmdDebugAnswer: {
    const RefString text = in.ReadString();
    ShowMessage(3000, "%s", text.Data());
    break;
  }
  case NetCmdExecAnswer:
    services.ChatListAddLine(0, RefString(), in.ReadString(), false, true);
    break;
  case NetCmdTransferPacing: {
    const int32_t first = in.ReadInt();
    const int32_t second = in.ReadInt();
    SetCommandValues(first, second);
    break;
  }
  case NetCmdDiagnostics: {
    NetworkCommandContent::Writer answer;
    answer.WriteString(GetConnectionDiagnostics());
    SendNetworkCommand(NetCmdDiagnostics, answer.Bytes());
    // Every diagnostic text but the third is collected afresh for the next request.
    for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot)
      if (slot != 2)
        SetVoiceDiagSlot(slot, "");
    EditVoiceDiagnostics(ResetVoiceDiagnosticValues, nullptr);
    break;
  }
  case NetCmdGameClock:
    services.SetGameClock(payload.content.Data(), payload.content.Length());
    break;
  case NetCmdMissionDescriptions: {
    AutoArray<NetworkMissionOffer> offers;
    offers.Resize(_missionList.Size());
    for (int32_t i = 0; i < _missionList.Size(); ++i)
      offers[i] = _missionList[i];
    ReadMissionDescriptions(in, offers);
    for (int32_t i = 0; i < _missionList.Size() && i < offers.Size(); ++i)
      static_cast<NetworkMissionOffer &>(_missionList[i]) = offers[i];
    break;
  }
  default:
    break;
  }
}
