// Administration of a running server: the commands of type 118 (login, logout, kick, mission
// selection, restart, reassignment, monitor, shutdown, configuration reload, lock, debug,
// script execution, votes, voice-topology answers), the mission vote of type 193, what becoming
// administrator and a decided voting do, and the two mission-list commands (codes 12 and 27).
// The administrator password travels in clear: the content of a login is never logged.
#include <cstring>

#include "config/param_file.h"
#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "files/signatures/signature_files.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/chat_messages.h"
#include "network/payload/network_command_content.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "settings/global_config.h"
#include "settings/shell.h"

namespace {

using Reader = NetworkCommandContent::Reader;

// Voting kinds (the first int32 of a voting's subject).
enum VoteKind : int32_t {
  VoteKick = 3,
  VoteRestart = 4,
  VoteMission = 5,
  VoteMissions = 6,
  VoteReassign = 8,
  VoteAdmin = 14,
  VoteDifficulty = 20,
};

// The role flag a reassignment gives when AI may take the roles.
constexpr int32_t RoleFlagAI = 2;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

RefString Localized(const char *key, const char *argument) {
  const EvalErrorArg args[1] = {EvalErrorArg(argument)};
  const RefString format = LocalizeString(key);
  return FormatEvalErrorText(Text(format), args, 1);
}

void PutInt(VoteBytes &bytes, int32_t value) {
  for (int32_t i = 0; i < 4; ++i)
    bytes.Add(uint8_t(uint32_t(value) >> (8 * i)));
}

int32_t GetInt(const VoteBytes &bytes, int32_t offset) {
  if (offset < 0 || bytes.Size() - offset < 4)
    return 0;
  uint32_t value = 0;
  for (int32_t i = 0; i < 4; ++i)
    value |= uint32_t(bytes[offset + i]) << (8 * i);
  return int32_t(value);
}

RefString BytesText(const VoteBytes &bytes) {
  return RefString(reinterpret_cast<const char *>(bytes.Data()), bytes.Size());
}

// Seams of the difficulty options (input, difficulty and options screens), which replace them:
// the game's default difficulty and the index of a difficulty name (-1: unknown).
int32_t DefaultDifficulty() { return 0; }
int32_t FindDifficulty(const RefString &name) {
  (void)name;
  return -1;
}

// Seam of the multiplayer screens, which replace it with the full mission list: the missions
// of "mpmissions" (folders and banks named "mission.world"), with only their names known.
void ListMPMissions(AutoArray<NetworkMissionOffer> &list) {
  list.Clear();
  ForEachFile(
      "mpmissions\\", "*",
      [](const FolderEntry &entry, void *data) {
        auto &missions = *static_cast<AutoArray<NetworkMissionOffer> *>(data);
        size_t length = strlen(entry.name);
        if (!entry.isDirectory) {
          if (length < 5 || StrICmp(entry.name + length - 4, ".pbo") != 0)
            return false;
          length -= 4;
        }
        const char *dot = nullptr;
        for (size_t i = 0; i < length; ++i)
          if (entry.name[i] == '.')
            dot = entry.name + i;
        if (dot == nullptr || dot == entry.name || dot + 1 == entry.name + length)
          return false;
        NetworkMissionOffer &offer = missions[missions.Append()];
        offer.name = RefString(entry.name, int32_t(dot - entry.name));
        offer.world = RefString(dot + 1, int32_t(entry.name + length - dot - 1));
        offer.gameType = RefString("Unknown");
        offer.type = -1;
        offer.minPlayers = -1;
        offer.maxPlayers = -1;
        offer.bandwidthPerClient = -1;
        offer.respawn = -1;
        return false;
      },
      &list);
}

// A class of "CfgMissions" >> "MPMissions" of the main configuration with the name, or with
// the name up to its last '.'.
bool IsConfiguredMission(const RefString &mission) {
  if (mission.GetLength() == 0)
    return false;
  ParamEntryRef missions = GlobalConfig().FindEntry("CfgMissions");
  if (missions.IsNull() || !missions->IsClass())
    return false;
  ParamEntryRef list = missions->GetClassInterface()->FindEntry("MPMissions");
  if (list.IsNull() || !list->IsClass())
    return false;
  const ParamClass *classes = list->GetClassInterface();
  ParamEntryRef whole = classes->FindEntry(mission.Data());
  if (whole.NotNull() && whole->IsClass())
    return true;
  const char *dot = strrchr(mission.Data(), '.');
  if (dot == nullptr || dot == mission.Data())
    return false;
  const RefString name(mission.Data(), int32_t(dot - mission.Data()));
  ParamEntryRef part = classes->FindEntry(name.Data());
  return part.NotNull() && part->IsClass();
}

} // namespace

// --- mission lists

void NetworkServerImpl::BuildMissionListContents(const AutoArray<NetworkMissionOffer> &missions,
                                                 NetworkCommandMessage &list,
                                                 NetworkCommandMessage &descriptions) {
  NetworkCommandContent::Writer first;
  for (const NetworkMissionOffer &offer : missions) {
    first.WriteString(offer.name);
    first.WriteString(offer.world);
    first.WriteString(offer.gameType);
    first.WriteLocalized(offer.briefingName);
    first.WriteInt(offer.type);
    first.WriteInt(offer.minPlayers);
    first.WriteInt(offer.maxPlayers);
    first.WriteInt(offer.bandwidthPerClient);
  }
  NetworkCommandContent::Writer second;
  second.WriteInt(missions.Size());
  for (const NetworkMissionOffer &offer : missions) {
    second.WriteLocalized(offer.briefingDescription);
    second.WriteInt(offer.respawn);
  }
  list.type = NetCmdMissionList;
  first.CopyTo(list.content);
  descriptions.type = NetCmdMissionDescriptions;
  second.CopyTo(descriptions.content);
}

void NetworkServerImpl::BuildMissionListMessages(NetworkCommandMessage &list,
                                                 NetworkCommandMessage &descriptions) {
  AutoArray<NetworkMissionOffer> missions;
  ListMPMissions(missions);
  BuildMissionListContents(missions, list, descriptions);
}

void NetworkServerImpl::SendMissionListMessages(int32_t player) {
  NetworkCommandMessage list, descriptions;
  BuildMissionListMessages(list, descriptions);
  SendMsg(player, &list, MsgGuaranteed);
  SendMsg(player, &descriptions, MsgGuaranteed);
}

void NetworkServerImpl::SendMissionListToAll() {
  NetworkCommandMessage list, descriptions;
  BuildMissionListMessages(list, descriptions);
  for (int32_t i = 0; i < _identities.Size(); ++i) {
    SendMsg(_identities[i].dpnid, &list, MsgGuaranteed);
    SendMsg(_identities[i].dpnid, &descriptions, MsgGuaranteed);
  }
}

bool NetworkServerImpl::IsMissionOffered(const RefString &mission) {
  AutoArray<NetworkMissionOffer> missions;
  ListMPMissions(missions);
  for (const NetworkMissionOffer &offer : missions) {
    const RefString name = FormatString("%s.%s", Text(offer.name), Text(offer.world));
    if (StrICmp(name.Data(), Text(mission)) == 0)
      return true;
  }
  // The missions that add-ons define: a class of "CfgMissions" >> "MPMissions" named by the
  // whole name or by the name without its world.
  if (IsConfiguredMission(mission))
    return true;
  ReportLog("Server: Mission %s is not offered, ignored", Text(mission));
  return false;
}

// --- administrator

void NetworkServerImpl::SetAdmin(int32_t player, bool voted) {
  SetMonitorInterval(0);
  _adminPlayer = player;
  _adminVoted = voted;
  const NetworkPlayerInfo *info = FindPlayerInfo(player);
  ConsoleF("%s",
           Text(Localized("STR_DS_ADMIN_LOGGED_IN", info != nullptr ? Text(info->name) : "")));
  _votings.Clear();
  NetworkCommandMessage notice;
  notice.type = NetCmdLoggedIn;
  NetworkCommandContent::Writer content;
  content.WriteByte(voted ? 1 : 0);
  content.CopyTo(notice.content);
  SendMsg(player, &notice, MsgGuaranteed);
  if (strcmp(Text(_selectedMission), "?") == 0)
    SendMissionListMessages(player);
  AnnounceAdmin();
}

void NetworkServerImpl::ApplyVoteResult(const Voting &voting, const VoteBytes *winner) {
  const int32_t kind = GetInt(voting.subject, 0);
  switch (kind) {
  case VoteKick: {
    const int32_t target = GetInt(voting.subject, 4);
    if (target != LocalClientPlayerId)
      KickOff(target, 0, nullptr);
    return;
  }
  case VoteRestart:
    if (_gameState == NGSPlaying) {
      _endRequested = true;
      _reassignRequested = false;
    }
    return;
  case VoteMission: {
    if (winner == nullptr)
      return;
    const RefString mission = BytesText(*winner);
    if (mission.GetLength() > 0 && !IsMissionOffered(mission))
      return;
    _selectedDifficulty = DefaultDifficulty();
    VoteBytes difficultySubject;
    PutInt(difficultySubject, VoteDifficulty);
    const int32_t found = _votings.Find(difficultySubject.Data(), difficultySubject.Size());
    if (found >= 0) {
      int32_t top = 0, second = 0;
      if (const VoteBytes *name = _votings[found].GetWinner(top, second)) {
        const int32_t index = FindDifficulty(BytesText(*name));
        if (index >= 0)
          _selectedDifficulty = index;
      }
      _votings.Remove(difficultySubject.Data(), difficultySubject.Size());
    }
    _selectedMission = mission;
    if (mission.GetLength() > 0)
      _endRequested = true;
    if (_gameState != NGSPlaying) {
      GetNetworkManager().ResetObjectLists();
      SetGameState(NGSSelectingMission);
    }
    return;
  }
  case VoteMissions:
    SelectMissionVote();
    SendMissionListToAll();
    return;
  case VoteReassign:
    ReassignRoles();
    return;
  case VoteAdmin: {
    if (winner == nullptr || winner->Size() < 4)
      return;
    const int32_t candidate = GetInt(*winner, 0);
    if (candidate != NoAdmin && _dedicated && _adminPlayer == NoAdmin)
      SetAdmin(candidate, true);
    return;
  }
  default:
    return;
  }
}

void NetworkServerImpl::SelectMissionVote() {
  _selectedMission = RefString("?");
  _endRequested = true;
  if (_gameState != NGSPlaying) {
    GetNetworkManager().ResetObjectLists();
    SetGameState(NGSSelectingMission);
  }
}

void NetworkServerImpl::ReassignRoles() {
  _endRequested = true;
  _reassignRequested = true;
  if (_gameState == NGSPlaying)
    return;
  GetNetworkManager().ResetObjectLists();
  for (int32_t i = 0; i < _roles.Size(); ++i) {
    _roles[i].player = PlayerRole::NoPlayer;
    _roles[i].flags = _missionHeader.disabledAI ? 0 : RoleFlagAI;
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMissionInfo(_players[i].dpnid, true);
  SetGameState(NGSAssigningRoles);
  _endRequested = false;
  _reassignRequested = false;
}

// --- commands

void NetworkServerImpl::OnNetworkCommand(int32_t from, NetworkMessage *message) {
  if (message == nullptr || message->GetNMType() != NetworkCommandMessage::TypeId)
    return;
  NetworkCommandMessage command;
  NetworkMessageContext context(message, this, false);
  if (command.TransferMsg(context) != TransferResult::Ok)
    return;
  Reader in(command.content);
  const bool admin = from == _adminPlayer;
  const bool bot = from == LocalClientPlayerId;
  const bool privileged = admin || bot;
  const bool adminNotVoted = admin && !_adminVoted;
  switch (command.type) {
  case NetCmdLogin: {
    if (!_dedicated || (_adminPlayer != NoAdmin && !_adminVoted))
      return;
    NetworkPlayerInfo *info = FindPlayerInfo(from);
    if (info == nullptr)
      return;
    CommandLogin(*info, in.ReadString());
    return;
  }
  case NetCmdLogout:
    if (_dedicated && admin)
      CommandLogout(from);
    return;
  case NetCmdKick:
    if (privileged && in.Left() >= 4) {
      const int32_t player = in.ReadInt();
      if (player != LocalClientPlayerId)
        KickOff(player, 0, nullptr);
    }
    return;
  case NetCmdRestart:
    if (_dedicated && _gameState == NGSPlaying && privileged)
      _endRequested = true;
    return;
  case NetCmdMission:
    if (_dedicated && privileged) {
      const RefString mission = in.ReadString();
      const RefString difficulty = in.ReadString();
      CommandMission(mission, difficulty);
    }
    return;
  case NetCmdMissions:
    if (_dedicated && privileged) {
      SelectMissionVote();
      if (_adminPlayer != NoAdmin)
        SendMissionListMessages(_adminPlayer);
    }
    return;
  case NetCmdShutdown:
    if (_dedicated && (adminNotVoted || bot))
      RequestQuit();
    return;
  case NetCmdReassign:
    if (_dedicated && privileged)
      ReassignRoles();
    return;
  case NetCmdMonitorAsk:
    if (_dedicated && privileged && in.Left() >= 4)
      SetMonitorInterval(in.ReadFloat());
    return;
  case NetCmdVote:
    if (_dedicated && _adminPlayer == NoAdmin && FindPlayerInfo(from) != nullptr)
      CommandVote(from, command.content);
    return;
  case NetCmdInit:
    if (_dedicated && privileged)
      ReloadConfig();
    return;
  case NetCmdLock:
    if (_dedicated && (adminNotVoted || bot) && in.Left() >= 1)
      SetSessionLocked(in.ReadByte() != 0);
    return;
  case NetCmdDebugAsk:
    if ((adminNotVoted && _dedicated) || bot)
      DebugCommand(in.ReadString());
    return;
  case NetCmdExec:
    if (_dedicated && (adminNotVoted || bot))
      CommandExec(from, in.ReadString());
    return;
  case NetCmdDiagnostics:
    CommandVoiceAnswer(from, in.ReadString());
    return;
  default:
    DebugLog("%s", "Network command type");
    return;
  }
}

void NetworkServerImpl::CommandLogin(NetworkPlayerInfo &info, const RefString &password) {
  AdminLoginState *state = nullptr;
  for (AdminLoginState &kept : _adminLogins)
    if (kept.player == info.dpnid)
      state = &kept;
  if (state == nullptr) {
    state = &_adminLogins[_adminLogins.Append()];
    state->player = info.dpnid;
  }
  const uint32_t tick = GlobalTickCount();
  if (state->blocked) {
    if (int32_t(tick - state->blockedUntil) < 0)
      return;
    state->blocked = false;
  }
  RefString expected;
  if (_config != nullptr)
    if (ParamEntryRef entry = _config->FindEntry("passwordAdmin"); entry.NotNull())
      expected = entry->GetValue();
  const bool right = expected.GetLength() > 0 && password.Data() != nullptr &&
                     strcmp(expected.Data(), password.Data()) == 0;
  if (!right) {
    if (++state->failures >= AdminLoginAttempts) {
      state->failures = 0;
      state->blocked = true;
      state->blockedUntil = tick + AdminLoginBlockMs;
    }
    return;
  }
  state->failures = 0;
  if (_adminPlayer != NoAdmin) {
    NetworkCommandMessage notice;
    notice.type = NetCmdLoggedOut;
    SendMsg(_adminPlayer, &notice, MsgGuaranteed);
  }
  SetAdmin(info.dpnid, false);
}

void NetworkServerImpl::CommandLogout(int32_t from) {
  NetworkCommandMessage notice;
  notice.type = NetCmdLoggedOut;
  SendMsg(from, &notice, MsgGuaranteed);
  const NetworkPlayerInfo *info = FindPlayerInfo(_adminPlayer);
  ConsoleF("%s",
           Text(Localized("STR_DS_ADMIN_LOGGED_OUT", info != nullptr ? Text(info->name) : "")));
  _adminPlayer = NoAdmin;
  _adminVoted = false;
  // Unlocked as "lock" would: the session description and the transport follow.
  SetSessionLocked(false);
  _debugCategories.Clear();
  AnnounceAdmin();
  if (strcmp(Text(_selectedMission), "?") == 0)
    SendMissionListToAll();
}

void NetworkServerImpl::CommandMission(const RefString &mission, const RefString &difficulty) {
  if (mission.GetLength() > 0 && !IsMissionOffered(mission))
    return;
  _selectedMission = mission;
  _selectedDifficulty = DefaultDifficulty();
  if (difficulty.GetLength() > 0) {
    const int32_t index = FindDifficulty(difficulty);
    if (index >= 0)
      _selectedDifficulty = index;
  }
  if (mission.GetLength() > 0)
    _endRequested = true;
  if (_gameState != NGSPlaying) {
    GetNetworkManager().ResetObjectLists();
    SetGameState(NGSSelectingMission);
  }
}

void NetworkServerImpl::CommandExec(int32_t from, const RefString &code) {
  if (_scriptState == nullptr)
    return;
  GameVarSpace locals(false);
  _scriptState->BeginContext(&locals);
  const GameValue result =
      _scriptState->EvaluateMultiple(Text(code), DefaultEvalFlags, _namespace.GetRef());
  _scriptState->EndContext();
  if (!result.HasData() || result.IsHeldNothing() || result.SingleType() == &GTypeNothing)
    return;
  NetworkCommandMessage answer;
  answer.type = NetCmdExecAnswer;
  NetworkCommandContent::Writer content;
  content.WriteString(result.GetText());
  content.CopyTo(answer.content);
  SendMsg(from, &answer, MsgGuaranteed);
}

void NetworkServerImpl::StartVoiceAnswers(int32_t expected) {
  _voiceAnswers.Clear();
  _voiceAnswersExpected = expected;
}

void NetworkServerImpl::CommandVoiceAnswer(int32_t from, const RefString &answer) {
  if (!IsVoiceDiagnosticsPending())
    return;
  const PlayerIdentity *identity = FindIdentity(from);
  const RefString label = identity != nullptr && identity->id.GetLength() > 0
                              ? identity->id
                              : FormatString("#%d", from);
  const RefString text = answer.GetLength() > MaxVoiceAnswerLength
                             ? RefString(answer.Data(), MaxVoiceAnswerLength)
                             : answer;
  for (VoiceAnswer &kept : _voiceAnswers)
    if (kept.player == from) {
      kept.label = label;
      kept.answer = text;
      return;
    }
  VoiceAnswer &added = _voiceAnswers[_voiceAnswers.Append()];
  added.player = from;
  added.label = label;
  added.answer = text;
  OnVoiceDiagnosticsAnswer();
}

// --- votes

void NetworkServerImpl::AddVoteChecked(const uint8_t *subject, int32_t subjectLength,
                                       float threshold, int32_t voter, const uint8_t *value,
                                       int32_t valueLength, bool earlyDecision, int32_t minVoters) {
  if (_votings.Find(subject, subjectLength) < 0 && _votings.Size() >= _maxVotings) {
    ReportLog("Server: Too many votings (%d), a vote of player %d ignored", _votings.Size(), voter);
    return;
  }
  _votings.AddVote(*this, subject, subjectLength, threshold, voter, value, valueLength,
                   earlyDecision, minVoters);
}

void NetworkServerImpl::AnnounceVote(const char *key, const RefString *names, int32_t count) {
  LocalizedChatMessage chat;
  chat.channel = 0;
  AddLocalizedString(chat.args, RefString(key), LocalizedString::Stringtable);
  for (int32_t i = 0; i < count; ++i)
    AddLocalizedString(chat.args, names[i], LocalizedString::PlainText);
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &chat, MsgGuaranteed);
}

void NetworkServerImpl::CommandVote(int32_t from, const NetworkByteBuffer &content) {
  Reader in(content);
  if (in.Left() < 4)
    return;
  const int32_t kind = in.ReadInt();
  const RefString voter = FindPlayerInfo(from)->name;
  VoteBytes subject;
  PutInt(subject, kind);
  switch (kind) {
  case VoteKick: {
    if (in.Left() < 4)
      return;
    const int32_t target = in.ReadInt();
    PutInt(subject, target);
    AddVoteChecked(subject.Data(), subject.Size(), _voteThreshold, from, nullptr, 0, false, -1);
    if (const NetworkPlayerInfo *info = FindPlayerInfo(target)) {
      const RefString names[2] = {voter, info->name};
      AnnounceVote("STR_DS_VOTES_KICK", names, 2);
    }
    return;
  }
  case VoteRestart:
  case VoteMissions:
  case VoteReassign: {
    AddVoteChecked(subject.Data(), subject.Size(), _voteThreshold, from, nullptr, 0, false, -1);
    const char *key = kind == VoteRestart    ? "STR_DS_VOTES_RESTART"
                      : kind == VoteMissions ? "STR_DS_VOTES_MISSIONS"
                                             : "STR_DS_VOTES_REASSIGN";
    AnnounceVote(key, &voter, 1);
    return;
  }
  case VoteMission:
    DebugLog("Command-style mission voting no longer supported");
    return;
  case VoteAdmin: {
    if (in.Left() < 4)
      return;
    const int32_t candidate = in.ReadInt();
    VoteBytes value;
    PutInt(value, candidate);
    AddVoteChecked(subject.Data(), subject.Size(), _voteThreshold, from, value.Data(), value.Size(),
                   false, -1);
    const NetworkPlayerInfo *info = FindPlayerInfo(candidate);
    const RefString names[2] = {voter, info != nullptr ? info->name : RefString("")};
    AnnounceVote("STR_DS_VOTES_ADMIN", names, 2);
    return;
  }
  default:
    return;
  }
}

void NetworkServerImpl::OnVoteMission(int32_t from, NetworkMessage *message) {
  if (_adminPlayer != NoAdmin || message == nullptr || message->GetNMType() != 193)
    return;
  VoteMissionMessage vote;
  NetworkMessageContext context(message, this, false);
  if (vote.TransferMsg(context) != TransferResult::Ok)
    return;
  if (!IsMissionOffered(vote.name))
    return;
  const int32_t minVoters = (GetReportedMaxPlayers() + 1) / 2;
  VoteBytes subject;
  PutInt(subject, VoteDifficulty);
  AddVoteChecked(subject.Data(), subject.Size(), 1000000.0f, from,
                 reinterpret_cast<const uint8_t *>(Text(vote.diff)), vote.diff.GetLength(), false,
                 minVoters);
  subject.Clear();
  PutInt(subject, VoteMission);
  AddVoteChecked(subject.Data(), subject.Size(), 0.9999f, from,
                 reinterpret_cast<const uint8_t *>(Text(vote.name)), vote.name.GetLength(), true,
                 minVoters);
  SendMissionVotingProgress();
}
