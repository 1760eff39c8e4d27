// The players' voice announcements (direct connections or negotiation pairs) and the server's
// debug command: file checks, the voice-topology collection and the debug output categories.
// Main thread.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/param_number.h"
#include "core/containers/enum_names.h"
#include "core/log/frame_functions.h"
#include "network/payload/chat_messages.h"
#include "network/payload/network_command_content.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// Debug texts to the administrator are at most this long.
constexpr int32_t MaxDebugText = 511;
// A voice-topology collection waits this long for the clients' answers.
constexpr uint32_t VoiceCollectionMs = 30000;

// Direct voice: the receiver learns the peer's id, address and voice port.
void SendDirect(NetworkServerImpl &server, int32_t to, int32_t peer, uint32_t address,
                int32_t port) {
  ConnectVoiceDirectMessage direct;
  direct.dpnid = peer;
  direct.addr = int32_t(address);
  direct.port = port;
  server.SendMsg(to, &direct, MsgGuaranteed);
}

} // namespace

RefString SplitFirstWord(RefString &text) {
  const char *all = Text(text);
  const char *blank = strchr(all, ' ');
  if (blank == nullptr) {
    RefString word = text;
    text = RefString("");
    return word;
  }
  RefString word(all, int32_t(blank - all));
  text = RefString(blank + 1);
  return word;
}

int32_t FindDebugCategory(const char *name) {
  for (const EnumName *row = GetDebugCategoryNames(); row->name != nullptr; ++row)
    if (StrICmp(row->name, name) == 0)
      return row->value;
  return INT32_MIN;
}

// --- voice announcements

void NetworkServerImpl::OnAskConnectVoice(int32_t from, NetworkMessage *message) {
  NetworkPlayerInfo *sender = FindPlayerInfo(from);
  if (sender == nullptr || message == nullptr ||
      message->GetNMType() != AskConnectVoiceMessage::TypeId)
    return;
  AskConnectVoiceMessage ask;
  NetworkMessageContext context(message, this, false);
  if (ask.TransferMsg(context) != TransferResult::Ok)
    return;
  // The public address stays the one the transport saw the player come from: an announced one
  // could name a third party that others would then send voice to. The bot client keeps the
  // addresses the session was made with.
  if (from != LocalClientPlayerId)
    sender->privateAddr = uint32_t(ask.privateAddr);
  sender->voicePort = ask.voicePort;
  const int32_t senderId = sender->dpnid;
  const uint32_t senderPublic = sender->publicAddr;
  const uint32_t senderPrivate = sender->privateAddr;
  const int32_t senderPort = sender->voicePort;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &other = _players[i];
    if (other.dpnid == senderId || other.voicePort == 0)
      continue;
    const bool bothOpen = other.publicAddr == other.privateAddr && senderPublic == senderPrivate;
    const bool sameNetwork = other.publicAddr == senderPublic;
    if (!bothOpen && !sameNetwork) {
      _peerToPeer.AddPair(senderId, other.dpnid);
      continue;
    }
    const uint32_t otherAddress =
        ask.serverAcc && other.dpnid == LocalClientPlayerId ? other.publicAddr : other.privateAddr;
    const int32_t otherId = other.dpnid;
    const int32_t otherPort = other.voicePort;
    SendDirect(*this, senderId, otherId, otherAddress, otherPort);
    SendDirect(*this, otherId, senderId, senderPrivate, senderPort);
  }
}

void NetworkServerImpl::OnNatNegotiationResult(int32_t from) {
  _peerToPeer.OnNegotiationResult(from);
}

// --- the debug command

void NetworkServerImpl::DebugCommand(const RefString &command) {
  RefString rest = command;
  const RefString word = SplitFirstWord(rest);
  if (StrICmp(Text(word), "checkfile") == 0) {
    const RefString path = SplitFirstWord(rest);
    const char *text = Text(path);
    if (text[0] == 0)
      return;
    if (text[0] == '\\' || text[0] == '/' || strstr(text, "..") != nullptr ||
        strchr(text, ':') != nullptr) {
      char line[1024];
      snprintf(line, sizeof(line), "Only relative path check allowed: %s", text);
      AddServerChatListLine("", line);
      return;
    }
    AskFileCheck(text, -1);
    return;
  }
  if (StrICmp(Text(word), "von") == 0) {
    if (Transport() == nullptr || IsVoiceDiagnosticsPending())
      return;
    char status[128];
    snprintf(status, sizeof(status), "P2PManager: waiting edges: %d, active negotiations: %d",
             int(_peerToPeer.GetWaitingPairCount()), int(_peerToPeer.GetActiveCount()));
    _voiceStatusText = RefString(status);
    NetworkCommandMessage ask;
    ask.type = NetCmdDiagnostics;
    for (int32_t i = 0; i < _players.Size(); ++i)
      SendMsg(_players[i].dpnid, &ask, MsgGuaranteed);
    int32_t deadline = int32_t(GlobalTickCount() + VoiceCollectionMs);
    if (deadline == -1)
      deadline = -2;
    StartVoiceAnswers(_players.Size());
    RequestVoiceDiagnostics(deadline, _players.Size());
    return;
  }
  SetDebugOutput(command);
}

void NetworkServerImpl::SetDebugOutput(const RefString &setting) {
  const char *text = Text(setting);
  char *end = nullptr;
  const double number = ParseCDouble(text, &end);
  if (end != text && end != nullptr && *end == 0) {
    double interval = number;
    if (!(interval >= 0.1))
      interval = 0.1;
    if (interval > 3600)
      interval = 3600;
    _debugInterval = float(interval);
    char line[64];
    snprintf(line, sizeof(line), "Debug: Interval %g", double(_debugInterval));
    SendDebugText(line);
    return;
  }
  if (StrICmp(text, "off") == 0) {
    _debugCategories.Clear();
    SendDebugText("Debug: All off");
    _debugNextTime = 0x7FFFFFFF;
    return;
  }
  RefString rest = setting;
  const RefString word = SplitFirstWord(rest);
  const int32_t category = FindDebugCategory(Text(word));
  if (category == INT32_MIN)
    return;
  const char *after = Text(rest);
  while (*after == ' ')
    ++after;
  char line[MaxDebugText + 1];
  if (StrICmp(after, "off") == 0) {
    for (int32_t i = 0; i < _debugCategories.Size(); ++i)
      if (_debugCategories[i] == category) {
        _debugCategories.Delete(i);
        break;
      }
    snprintf(line, sizeof(line), "Debug: %s off", Text(word));
    SendDebugText(line);
    return;
  }
  int32_t at = 0;
  while (at < _debugCategories.Size() && _debugCategories[at] < category)
    ++at;
  if (at == _debugCategories.Size() || _debugCategories[at] != category) {
    _debugCategories.Add(category);
    for (int32_t i = _debugCategories.Size() - 1; i > at; --i)
      _debugCategories[i] = _debugCategories[i - 1];
    _debugCategories[at] = category;
  }
  snprintf(line, sizeof(line), "Debug: %s", Text(word));
  SendDebugText(line);
  if (_debugInterval <= 0) {
    _debugInterval = 10;
    _debugNextTime = int32_t(uint32_t(_debugNextTime) + 10000u);
  }
  const uint32_t next =
      GlobalTickCount() + uint32_t(std::nearbyint(double(_debugInterval) * 1000.0));
  if (next < uint32_t(_debugNextTime))
    _debugNextTime = int32_t(next);
}
