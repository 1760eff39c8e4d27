#include "network/session/net_server.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"
#include "core/memory/mem_functions.h"
#include "network/channel/channel_params.h"
#include "network/session/channel_statistics.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "network/transport/net_pool.h"
#include "network/transport/socket_handle.h"
#include "script/eval_error.h"
#include "settings/console_output.h"

namespace {

// The four bytes of an IPv4 address in network order, for "%u.%u.%u.%u".
struct AddressBytes {
  explicit AddressBytes(const sockaddr_in &address) {
    std::memcpy(b, &address.sin_addr.s_addr, 4);
    port = ntohs(address.sin_port);
  }
  uint8_t b[4];
  unsigned port;
};

// Proposed ids below this get no answer; above `MaxProposedId` neither, so that every candidate
// and the status-4 id (proposed + 12) stay within a signed 32-bit id.
constexpr uint32_t MinProposedId = 20;
constexpr uint32_t MaxProposedId = 0x7FFFFFF4;
// The ids a request may take: proposed, proposed + 1, ..., proposed + 11.
constexpr uint32_t CandidateIds = 12;

// Connect replies: on the player's own channel (then its status), or to the asker's address
// through the control channel the request came in on.
void SendReplyOnChannel(NetChannel *channel, const ConnectReply &reply) {
  Ref<NetMessage> answer =
      NewSessionMessage(channel, uint32_t(ConnectReplySize), ConnectReplyOnChannelFlags);
  if (!answer)
    return;
  WriteConnectReply(reply, answer->GetData());
  channel->Send(answer, true);
  channel->SendStatus(0);
}

void SendReplyToAddress(NetChannel *control, const ConnectReply &reply, const sockaddr_in &to) {
  Ref<NetMessage> answer =
      NewSessionMessage(control, uint32_t(ConnectReplySize), ConnectReplyToAddressFlags);
  if (!answer)
    return;
  WriteConnectReply(reply, answer->GetData());
  answer->SetAddress(to);
  control->Send(answer, true);
}

uint64_t ChannelKey(const NetChannel *channel) { return uint64_t(uintptr_t(channel)); }

void CopyText(char *out, size_t field, const char *text) {
  const size_t n = text ? strnlen(text, field - 1) : 0;
  if (n > 0)
    std::memcpy(out, text, n);
  std::memset(out + n, 0, field - n);
}

} // namespace

NetServer::NetServer() {
  _description.infoNumber = 32;
  RegisterServer(this);
  {
    ScopedLock lock(GetSessionLock());
    Ref<NetPeer> peer = CurrentServerPeer();
    _port.store(peer ? peer->GetPort() : 0);
    _peerId.store(peer ? peer->GetId() : 0);
    _maxPayload.store(peer ? peer->GetMaxPayload() : 0);
  }
  NetLog("Pe(%u):srv", _peerId.load());
}

NetServer::~NetServer() {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem()) {
    if (voice->HasVoiceServer())
      voice->RemoveVoiceServer();
  }
  {
    ScopedLock lock(_serverLock);
    AutoArray<Ref<NetChannel>> channels;
    {
      ScopedLock users(_users.TableLock());
      _users.ForEach([&](uint32_t, Ref<NetChannel> &channel) { channels.Add(channel); });
    }
    for (int32_t i = 0; i < channels.Size(); ++i)
      SendKick(channels[i], 1, nullptr);
  }
  SleepMs(500);
  NetLog("Pe(%u):~srv", _peerId.load());
  CancelAllSends();
  // From here no callback reaches this server.
  RegisterServer(nullptr);
  // The players left (their kicks sent, or arrived meanwhile) go now: their channels leave the
  // pool and their peer.
  AutoArray<uint32_t> left;
  {
    ScopedLock lock(_serverLock);
    ScopedLock users(_users.TableLock());
    _users.ForEach([&](uint32_t id, Ref<NetChannel> &) { left.Add(id); });
  }
  for (int32_t i = 0; i < left.Size(); ++i)
    finishDestroyPlayer(left[i]);
  RemovePlayers();
  RemoveUserMessages();
  RemoveSendComplete();
  FreeMemory();
  {
    ScopedLock kicked(_kickedLock);
    _kicked.Clear();
  }
  ScopedLock lock(_serverLock);
  {
    ScopedLock parts(_parts.TableLock());
    _parts.Free();
  }
  {
    ScopedLock users(_users.TableLock());
    _users.Free();
    _channelOwners.Free();
  }
  _creations.Clear();
  _deletions.Clear();
  _sessionName = RefString();
  _password = RefString();
}

bool NetServer::Init(const RefString &sessionName, const RefString &password, int32_t maxPlayers,
                     int32_t requestedPort, int32_t value1, int32_t value2,
                     const NetVersionRecord &version, bool equalModRequired,
                     uint32_t applicationKey) {
  const uint16_t port = _port.load();
  if (port == 0) {
    // The template comes from the string tables: it is used only when it takes one integer.
    const RefString format = LocalizeString("STR_DS_SERVER_CREATE_FAIL");
    const EvalErrorArg arg(requestedPort);
    const RefString text = FormatEvalErrorText(format.Data(), &arg, 1);
    ConsoleMessage("%s", text.Data());
    return false;
  }
  {
    ScopedLock lock(_serverLock);
    _password = password;
    _applicationKey = applicationKey;
    _description.actualVersion = version.actualVersion;
    _description.requiredVersion = version.requiredVersion;
    _description.equalModRequired = equalModRequired ? 1 : 0;
    _description.players = 0;
    _description.maxPlayers = maxPlayers;
    _description.sessionFlags = password.GetLength() > 0 ? 2 : 0;
    _description.port = port;
    CopyText(_description.name, 256, sessionName.Data());
    _sessionName = sessionName;
    char mods[81] = {};
    std::memcpy(mods, version.mods, 80);
    CopyText(_description.mods, 80, mods);
    CopyText(_description.info1, 8, "");
    CopyText(_description.info2, 39, "");
    CopyText(_description.info3, 16, "");
    _description.infoNumber = 32;
    _description.gameState = 0;
    _description.value4 = 0;
    _description.value1 = value1;
    _description.value2 = value2;
  }
  NetLog("Pe(%u):srv(%d,'%s',%d)", _peerId.load(), int32_t(port), sessionName.Data(),
         int32_t(applicationKey));
  return true;
}

void NetServer::SetMaxPlayers(int32_t maxPlayers) {
  ScopedLock lock(_serverLock);
  _description.maxPlayers = maxPlayers;
}

void NetServer::SetSessionLock(uint8_t lock, bool passwordSet) {
  ScopedLock server(_serverLock);
  _description.sessionFlags = uint16_t(lock + (passwordSet ? 2 : 0));
}

bool NetServer::InitVoice() {
  if (Ref<SessionVoiceSystem> voice = EnsureSessionVoiceSystem())
    voice->StartVoiceServer(this);
  return true;
}

void NetServer::CancelAllSends() {
  ScopedLock lock(GetSessionLock());
  if (Ref<NetPeer> peer = CurrentServerPeer())
    peer->DropAllQueues();
}

Ref<NetChannel> NetServer::UserChannel(uint32_t playerId) {
  ScopedLock users(_users.TableLock());
  Ref<NetChannel> *channel = _users.Find(playerId);
  return channel ? *channel : nullptr;
}

uint32_t NetServer::GetUserCount() {
  ScopedLock users(_users.TableLock());
  return _users.Used();
}

bool NetServer::GetConnectionInfo(uint32_t playerId, int32_t &latencyMs, int32_t &bandwidth) {
  ScopedLock lock(_serverLock);
  Ref<NetChannel> channel = UserChannel(playerId);
  if (!channel)
    return false;
  latencyMs = int32_t(channel->GetLatency(nullptr, nullptr) / 1000);
  bandwidth = int32_t(channel->GetBandwidth(nullptr));
  if (playerId != _localClientId && channel->IsDropped())
    finishDestroyPlayer(playerId);
  return true;
}

void NetServer::GetMaxBandwidth(uint32_t &out) { out = GetChannelParams().maxBandwidth; }

void NetServer::SetMaxBandwidth(uint32_t value) {
  ChannelParams params = GetChannelParams();
  params.maxBandwidth = value;
  SetGlobalChannelParams(params);
}

void NetServer::UpdateNetworkParams(const ParamEntry &config) {
  ChannelParams params;
  ReadChannelParams(params, config);
  ScopedLock lock(_serverLock);
  Ref<NetChannel> first;
  {
    ScopedLock users(_users.TableLock());
    _users.ForEach([&](uint32_t, Ref<NetChannel> &channel) {
      if (!first)
        first = channel;
    });
  }
  if (first)
    first->SetParameters(params);
}

void NetServer::UpdateSessionInfo(uint32_t gameState, const char *info1, const char *info2,
                                  int32_t infoKind, const char *info3, int32_t value4,
                                  int32_t value2) {
  ScopedLock lock(_serverLock);
  _description.gameState = gameState;
  CopyText(_description.info1, 8, info1);
  _description.infoNumber = uint8_t(infoKind + 32);
  CopyText(_description.info2, 39, info2);
  CopyText(_description.info3, 16, info3);
  _description.value4 = value4;
  _description.value2 = value2;
}

void NetServer::KickOff(uint32_t playerId, int32_t reason, const char *text) {
  ScopedLock lock(_serverLock);
  Ref<NetChannel> channel = UserChannel(playerId);
  if (!channel) {
    ReportLog("NetServer::KickOff: player=%d - !users.get", int32_t(playerId));
    return;
  }
  SendKick(channel, reason, text);
}

void NetServer::SendKick(NetChannel *channel, int32_t reason, const char *text) {
  channel->CancelAll();
  const uint32_t n = text ? uint32_t(strnlen(text, KickTextMax)) : 0;
  Ref<NetMessage> message =
      NewSessionMessage(channel, uint32_t(KickMessageHeaderSize) + n, KickMessageFlags);
  if (!message)
    return;
  WriteKickMessage(reason, text, message->GetData());
  const int64_t player = FindPlayerOfChannel(channel);
  message->SetCallback(OnKickSent, NetMessage::StatusSent, uintptr_t(uint32_t(player)));
  channel->Send(message, true);
}

int32_t NetServer::OnKickSent(NetMessage *message, int32_t event, uintptr_t playerId) {
  (void)event;
  CurrentServerUse use;
  NetServer *server = use.Get();
  if (server && message && uint32_t(playerId) != 0xFFFFFFFF)
    server->RecordKicked(uint32_t(playerId), message->GetChannel());
  return NetMessage::NoMoreEvents;
}

void NetServer::RecordKicked(uint32_t playerId, NetChannel *channel) {
  ScopedLock lock(_kickedLock);
  KickedPlayer entry;
  entry.playerId = playerId;
  entry.channel = channel;
  _kicked.Add(std::move(entry));
}

void NetServer::DestroyKickedPlayers() {
  AutoArray<KickedPlayer> kicked;
  {
    ScopedLock lock(_kickedLock);
    kicked.Move(_kicked);
  }
  for (int32_t i = 0; i < kicked.Size(); ++i) {
    ScopedLock lock(_serverLock);
    // Only while the id still names the kicked channel: the id may belong to a newer player.
    Ref<NetChannel> channel = UserChannel(kicked[i].playerId);
    if (channel && channel == kicked[i].channel)
      finishDestroyPlayer(kicked[i].playerId);
  }
}

bool NetServer::GetAddressText(char *buffer, size_t size) {
  ScopedLock lock(GetSessionLock());
  if (!CurrentServerPeer())
    return false;
  sockaddr_in address{};
  GetLocalHostAddress(address, _port.load());
  const AddressBytes a(address);
  std::snprintf(buffer, size, "%u.%u.%u.%u:%u", a.b[0], a.b[1], a.b[2], a.b[3],
                unsigned(_port.load()));
  return true;
}

bool NetServer::GetLocalAddress(sockaddr_in &out) {
  if (!GetLocalHostAddress(out, _port.load())) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(_port.load());
  }
  return true;
}

bool NetServer::GetPlayerAddress(uint32_t playerId, sockaddr_in &out) {
  Ref<NetChannel> channel = UserChannel(playerId);
  if (!channel)
    return false;
  channel->GetDistantAddress(out);
  return true;
}

Ref<NetChannel> NetServer::GetPlayerChannel(uint32_t playerId) { return UserChannel(playerId); }

void NetServer::ProcessPlayers(NetCreatePlayerFunction create, NetDeletePlayerFunction destroy,
                               void *context) {
  DestroyKickedPlayers();
  ScopedLock lock(_serverLock);
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  const bool voiceServer = voice && voice->HasVoiceServer();
  for (int32_t i = 0; i < _deletions.Size(); ++i) {
    if (destroy)
      destroy(_deletions[i], context);
    if (voiceServer)
      voice->RemoveVoicePlayer(_deletions[i]);
    --_description.players;
  }
  if (_description.players < 0)
    _description.players = 0;
  _deletions.Clear();
  for (int32_t i = 0; i < _creations.Size(); ++i) {
    const PlayerCreation &c = _creations[i];
    if (create)
      create(c.playerId, c.localClient != 0, c.reserved != 0, c.name, c.mods, c.address, context);
    ++_description.players;
  }
  _creations.Clear();
}

void NetServer::RemovePlayers() {
  ScopedLock lock(_serverLock);
  _creations.Clear();
  _deletions.Clear();
}

uint32_t NetServer::FreeMemory() {
  const uint32_t released = ReleaseUnusedMessageMemory();
  MainAllocator->CleanUp();
  return released;
}

int64_t NetServer::FindPlayerOfChannel(NetChannel *channel) {
  if (!channel)
    return -1;
  ScopedLock users(_users.TableLock());
  const uint32_t *id = _channelOwners.Find(ChannelKey(channel));
  return id ? int64_t(*id) : -1;
}

void NetServer::finishDestroyPlayer(uint32_t playerId) {
  ScopedLock lock(_serverLock);
  Ref<NetChannel> channel;
  {
    ScopedLock users(_users.TableLock());
    if (Ref<NetChannel> *held = _users.Find(playerId))
      channel = *held;
    if (channel) {
      _users.Remove(playerId);
      _channelOwners.Remove(ChannelKey(channel));
    }
  }
  if (!channel) {
    ReportLog("NetServer::finishDestroyPlayer(%d): users.get failed", int32_t(playerId));
    return;
  }
  sockaddr_in address{};
  channel->GetDistantAddress(address);
  {
    ScopedLock parts(_parts.TableLock());
    _parts.Remove(NetAddressKey(address));
  }
  {
    ScopedLock session(GetSessionLock());
    if (Ref<NetPool> pool = CurrentChannelPool())
      pool->removeChannel(channel);
    else
      channel->Close();
  }
  for (int32_t i = 0; i < _creations.Size(); ++i) {
    if (_creations[i].playerId == playerId) {
      ReportLog("NetServer::finishDestroyPlayer(%d): DESTROY immediately after CREATE, both "
                "cancelled",
                int32_t(playerId));
      _creations.Delete(i);
      return;
    }
  }
  _deletions.Add(playerId);
}

SessionDescription NetServer::GetDescription() const {
  ScopedLock lock(_serverLock);
  return _description;
}

uint32_t NetServer::GetPartTablePlayer(const sockaddr_in &address) {
  ScopedLock parts(_parts.TableLock());
  PartChains *chains = _parts.Find(NetAddressKey(address));
  return chains ? chains->playerId : 0;
}

int32_t NetServer::OnControlMessage(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  (void)context;
  if (!message)
    return NetMessage::NoMoreEvents;
  {
    CurrentServerUse use;
    NetServer *server = use.Get();
    const uint32_t length = message->GetDataLength();
    if (server && length > 3 && (message->GetFlags() & SessionFlagControl)) {
      sockaddr_in from{};
      message->GetAddress(from);
      const uint32_t magic = ControlMagicOf(message->GetData(), length);
      const AddressBytes a(from);
      NetLog("Pe(%u):rCtrlB(%u.%u.%u.%u:%u,%u,%x)", server->_peerId.load(), a.b[0], a.b[1], a.b[2],
             a.b[3], a.port, length, magic);
      if (magic == EnumRequestMagic && length == EnumRequestSize)
        server->AnswerEnumeration(message, from);
      else if (magic == PlayerQueryMagic && length == PlayerQuerySize)
        server->AnswerPlayerQuery(message, from);
      else if (magic == ConnectRequestMagic && length == ConnectRequestSize)
        server->Handshake(message, from);
    }
  }
  // Not recycled here: the channel still writes the answered state into the message after this
  // returns, so it goes back to the pool with the pool's collection of unreturned messages.
  return NetMessage::NoMoreEvents;
}

int32_t NetServer::OnChannelMessage(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  (void)context;
  if (!message)
    return NetMessage::NoMoreEvents;
  CurrentServerUse use;
  NetServer *server = use.Get();
  const uint32_t length = message->GetDataLength();
  const uint16_t flags = message->GetFlags();
  // Voice traffic belongs to the voice system.
  if (!server || length == 0 || (flags & SessionFlagVoice))
    return NetMessage::NoMoreEvents;
  if (flags & SessionFlagControl) {
    if (length < 4)
      return NetMessage::NoMoreEvents;
    sockaddr_in from{};
    message->GetAddress(from);
    const uint32_t magic = ControlMagicOf(message->GetData(), length);
    const AddressBytes a(from);
    NetLog("Pe(%u):rCtrlG(%u.%u.%u.%u:%u,%u,%x)", server->_peerId.load(), a.b[0], a.b[1], a.b[2],
           a.b[3], a.port, length, magic);
    if (magic == DestroyPlayerMagic) {
      ScopedLock lock(server->_serverLock);
      NetChannel *channel = message->GetChannel();
      const int64_t player = server->FindPlayerOfChannel(channel);
      if (player < 0)
        ReportLog("No player found for channel %u - MAGIC_DESTROY_PLAYER message ignored",
                  channel ? channel->GetChannelNumber() : 0);
      else
        server->finishDestroyPlayer(uint32_t(player));
    }
    // Control messages are never queued.
    return NetMessage::NoMoreEvents;
  }
  server->ReceiveUser(message);
  return NetMessage::NoMoreEvents;
}

void NetServer::ReceiveUser(NetMessage *message) {
  Ref<NetMessage> whole(message);
  ScopedLock lock(_receiveLock);
  const uint16_t flags = message->GetFlags();
  if (flags & SessionFlagPart) {
    sockaddr_in from{};
    message->GetAddress(from);
    const uint64_t key = NetAddressKey(from);
    bool known = false;
    {
      // The chains live in the table's values: the lock stays while they change.
      ScopedLock parts(_parts.TableLock());
      if (PartChains *chains = _parts.Find(key)) {
        known = true;
        SplitPartList &list = (flags & NetFlagUrgent) ? chains->urgent : chains->normal;
        whole = AddSplitPart(list, message, "NetServer", int64_t(chains->playerId));
      }
    }
    if (!known) {
      whole = nullptr;
      if (ReportUnknownPartSender(key, TimeMicrosecondsNow())) {
        const AddressBytes a(from);
        ReportLog("NetServer: split message part from unknown address %u.%u.%u.%u:%u dropped",
                  a.b[0], a.b[1], a.b[2], a.b[3], a.port);
      }
    }
    if (!whole)
      return;
    NetLog("Pe(%u):rMerS(%u,%u,%x,%x)", _peerId.load(), whole->GetDataLength(), whole->GetSerial(),
           unsigned(whole->GetFlags()), whole->allocationId);
  }
  InsertReceived(whole);
}

bool NetServer::ReportUnknownPartSender(uint64_t key, int64_t now) {
  UnknownPartSender *oldest = &_unknownPartSenders[0];
  for (UnknownPartSender &sender : _unknownPartSenders) {
    if (sender.key == key && sender.last != 0) {
      if (now - sender.last < UnknownPartReportMicroseconds)
        return false;
      sender.last = now;
      return true;
    }
    if (sender.last < oldest->last)
      oldest = &sender;
  }
  // A new address takes the slot reported longest ago.
  oldest->key = key;
  oldest->last = now;
  return true;
}

void NetServer::InsertReceived(NetMessage *message) {
  ReceivedMessage entry;
  entry.message = message;
  entry.channel = message->GetChannel();
  entry.serial = message->GetSerial();
  message->next = nullptr;
  const int32_t n = _received.Size();
  if (_receivedFirst >= n) {
    _received.Resize(0);
    _receivedFirst = 0;
    _received.Add(std::move(entry));
    return;
  }
  int32_t at = n;
  if (entry.serial < _received[_receivedFirst].serial) {
    // Below the head: in front of it.
    if (_receivedFirst > 0) {
      _received[--_receivedFirst] = std::move(entry);
      return;
    }
    at = 0;
  } else if (_received[n - 1].serial >= entry.serial) {
    // In front of the first message after the head whose serial is not below; the queue is in
    // ascending order, so that is a binary search.
    int32_t low = _receivedFirst + 1;
    int32_t high = n - 1;
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      if (_received[mid].serial < entry.serial)
        low = mid + 1;
      else
        high = mid;
    }
    at = low;
  }
  _received.Append();
  for (int32_t i = n; i > at; --i)
    _received[i] = std::move(_received[i - 1]);
  _received[at] = std::move(entry);
}

uint32_t NetServer::GetReceivedCount() {
  ScopedLock lock(_receiveLock);
  return uint32_t(_received.Size() - _receivedFirst);
}

void NetServer::ProcessUserMessages(NetPlayerMessageFunction callback, void *context) {
  if (!callback)
    return;
  _receiveLock.Lock();
  while (_receivedFirst < _received.Size()) {
    ReceivedMessage entry = std::move(_received[_receivedFirst++]);
    if (_receivedFirst >= _received.Size()) {
      _received.Resize(0);
      _receivedFirst = 0;
    } else if (_receivedFirst >= 256 && _receivedFirst * 2 >= _received.Size()) {
      _received.Delete(0, _receivedFirst);
      _receivedFirst = 0;
    }
    const int64_t player = FindPlayerOfChannel(entry.channel);
    _receiveLock.Unlock();
    if (player < 0)
      ReportLog("No player found for channel %u - message ignored",
                entry.channel ? entry.channel->GetChannelNumber() : 0);
    else
      callback(uint32_t(player), entry.message->GetData(), entry.message->GetDataLength(), context);
    entry = ReceivedMessage();
    _receiveLock.Lock();
  }
  _receiveLock.Unlock();
}

void NetServer::RemoveUserMessages() {
  AutoArray<ReceivedMessage> dropped;
  {
    ScopedLock lock(_receiveLock);
    dropped.Move(_received);
    _receivedFirst = 0;
  }
}

void NetServer::AnswerEnumeration(NetMessage *request, const sockaddr_in &from) {
  EnumRequest r;
  if (!ReadEnumRequest(request->GetData(), request->GetDataLength(), r))
    return;
  NetChannel *control = request->GetChannel();
  Ref<NetMessage> answer;
  {
    ScopedLock lock(_serverLock);
    if (r.applicationKey != _applicationKey)
      return;
    if (!_enumerationLimit.Allow(from.sin_addr.s_addr, TimeMicrosecondsNow()))
      return;
    answer = NewSessionMessage(control, uint32_t(SessionDescriptionSize), SessionDescriptionFlags);
    if (!answer)
      return;
    // The answer's player count replaces the one the collections keep.
    _description.serial = request->GetSerial();
    _description.players = int32_t(GetUserCount());
    SessionDescription copy = _description;
    // This build is always a dedicated server: the game's limit counts the server itself.
    copy.maxPlayers = _description.maxPlayers - 1;
    WriteSessionDescription(copy, answer->GetData());
  }
  answer->SetAddress(from);
  control->Send(answer, true);
}

void NetServer::AnswerPlayerQuery(NetMessage *request, const sockaddr_in &from) {
  PlayerQuery q;
  if (!ReadPlayerQuery(request->GetData(), request->GetDataLength(), q))
    return;
  const uint32_t playerId = uint32_t(q.playerId);
  Ref<NetChannel> channel;
  bool moved = false;
  {
    ScopedLock lock(_serverLock);
    channel = UserChannel(playerId);
    if (channel) {
      sockaddr_in old{};
      channel->GetDistantAddress(old);
      // Only the player's own host (a rebound port) or a channel gone silent may move it:
      // anybody else could take the player's channel with one datagram.
      const bool sameHost = old.sin_addr.s_addr == from.sin_addr.s_addr;
      const bool silent =
          TimeMicrosecondsNow() - channel->GetLastArrival() >= QuerySilenceMicroseconds;
      if (sameHost || silent) {
        const int32_t result = channel->ChangeAddress(from);
        if (result == 1) {
          moved = true;
        } else if (result == 2) {
          // Another channel holds the new address: the player keeps its old one.
          channel->ChangeAddress(old);
        }
      }
      if (moved) {
        const AddressBytes a(from);
        NetLog("Pe(%u):move(%u,%u.%u.%u.%u:%u)", _peerId.load(), playerId, a.b[0], a.b[1], a.b[2],
               a.b[3], a.port);
        ScopedLock parts(_parts.TableLock());
        _parts.Remove(NetAddressKey(old));
        PartChains entry;
        entry.playerId = playerId;
        _parts.Put(NetAddressKey(from), std::move(entry));
      }
    }
  }
  const ConnectReply reply{moved ? ConnectAccepted : ConnectUnknown, q.playerId};
  if (moved)
    SendReplyOnChannel(channel, reply);
  else
    SendReplyToAddress(request->GetChannel(), reply, from);
}

void NetServer::Handshake(NetMessage *request, const sockaddr_in &from) {
  ConnectRequest r;
  if (!ReadConnectRequest(request->GetData(), request->GetDataLength(), r))
    return;
  const uint32_t proposed = uint32_t(r.playerId);
  int32_t status = -1;
  uint32_t candidate = proposed + CandidateIds;
  Ref<NetChannel> channel;
  {
    ScopedLock lock(_serverLock);
    if (r.applicationKey != _applicationKey || proposed < MinProposedId || proposed > MaxProposedId)
      return;
    if (r.actualVersion < _description.requiredVersion ||
        _description.actualVersion < r.requiredVersion)
      status = ConnectVersionMismatch;
    else if (_description.equalModRequired && StrCmpI(_description.mods, r.mods) != 0)
      status = ConnectVersionMismatch;
    else if (std::strncmp(r.password, _password.Data(), 40) != 0)
      status = ConnectBadPassword;
    if (status < 0) {
      ScopedLock session(GetSessionLock());
      bool repeat = false;
      status = AdmitPlayer(r, from, channel, candidate, repeat);
      if (repeat)
        return;
    }
  }
  if (status == ConnectAccepted) {
    SendReplyOnChannel(channel, ConnectReply{ConnectAccepted, int32_t(candidate)});
    return;
  }
  const bool noId = status == ConnectBadPassword || status == ConnectVersionMismatch;
  SendReplyToAddress(request->GetChannel(), ConnectReply{status, noId ? 0 : int32_t(candidate)},
                     from);
}

int32_t NetServer::AdmitPlayer(const ConnectRequest &r, const sockaddr_in &from,
                               Ref<NetChannel> &channel, uint32_t &candidate, bool &repeat) {
  const uint32_t proposed = uint32_t(r.playerId);
  Ref<NetPeer> peer = CurrentServerPeer();
  if (!peer)
    return ConnectUnknown;
  if (Ref<NetChannel> old = peer->FindChannel(from)) {
    for (uint32_t k = 0; k < CandidateIds; ++k) {
      if (UserChannel(proposed - k) == old) {
        repeat = true;
        return ConnectUnknown;
      }
    }
    // An older player at this address: it goes at once, without sleeping or letting go of the
    // locks (the channel closes synchronously).
    const int64_t owner = FindPlayerOfChannel(old);
    if (owner >= 0)
      finishDestroyPlayer(uint32_t(owner));
  }
  bool found = false;
  for (uint32_t k = 0; k < CandidateIds && !found; ++k) {
    if (!UserChannel(proposed + k)) {
      candidate = proposed + k;
      found = true;
    }
  }
  const uint32_t users = GetUserCount();
  const AddressBytes a(from);
  NetLog("Pe(%u):ask(%u.%u.%u.%u:%u,'%s',%d,%d,%d,%d)", _peerId.load(), a.b[0], a.b[1], a.b[2],
         a.b[3], a.port, r.name, int32_t(proposed), int32_t(candidate), _description.maxPlayers,
         int32_t(users));
  if (!found || (_description.maxPlayers > 0 && int64_t(users) + 1 >= _description.maxPlayers))
    return ConnectSessionFull;
  Ref<NetPool> pool = CurrentChannelPool();
  channel = pool ? pool->createChannel(from, peer) : nullptr;
  if (!channel) {
    ReportLog("NetServer: createChannel() failed => cannot insert a new player");
    return ConnectUnknown;
  }
  NetLog("Ch(%u):acc(%u.%u.%u.%u:%u,'%s',%d,%d)", channel->GetChannelNumber(), a.b[0], a.b[1],
         a.b[2], a.b[3], a.port, r.name, int32_t(proposed), int32_t(candidate));
  {
    ScopedLock users(_users.TableLock());
    _users.Put(candidate, channel);
    _channelOwners.Put(ChannelKey(channel), candidate);
  }
  {
    ScopedLock parts(_parts.TableLock());
    PartChains entry;
    entry.playerId = candidate;
    _parts.Put(NetAddressKey(from), std::move(entry));
  }
  PlayerCreation creation{};
  creation.playerId = candidate;
  creation.localClient = (r.flags & ConnectRequestLocalClient) ? 1 : 0;
  if (creation.localClient)
    _localClientId = candidate;
  creation.reserved = 0;
  creation.address = from.sin_addr.s_addr;
  // The request's name is read within its own 40-byte field, so it always fits the 55
  // characters kept here.
  CopyText(creation.name, sizeof creation.name, r.name);
  CopyText(creation.mods, sizeof creation.mods, r.mods);
  _creations.Add(creation);
  channel->SetReceiveCallback(OnChannelMessage, 0);
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem()) {
    if (voice->HasVoiceServer())
      voice->AddVoicePlayer(candidate);
  }
  return ConnectAccepted;
}

void NetServer::PrepareMessage(NetMessage *message, uint16_t baseFlags, int32_t callerFlags) {
  if (baseFlags == 0) {
    // Neither guaranteed nor urgent: always reported, and stale after 0.8 s in the queue.
    message->SetCallback(OnSendComplete, NetMessage::StatusSent, uintptr_t(this));
    message->SetMaxQueueTime(NonGuaranteedQueueTime);
    return;
  }
  if (callerFlags & SendReport)
    message->SetCallback(OnSendComplete, NetMessage::StatusSent, uintptr_t(this));
  // Ordered after the last guaranteed message of its class: an urgent message that is not
  // guaranteed becomes guaranteed when such a predecessor exists (both ends expect it).
  message->LinkToPredecessor();
}

bool NetServer::SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
                        int32_t flags) {
  if (!data || size <= 0) {
    ReportLog("NetServer: trying to send empty message to %d", int32_t(to));
    return false;
  }
  const bool guaranteed = (flags & SendGuaranteed) != 0;
  const bool urgent = (flags & SendUrgent) != 0;
  const uint32_t maxPayload = _maxPayload.load();
  const uint32_t length = uint32_t(size);
  if ((!guaranteed || to == 0) && length > maxPayload) {
    Ref<NetChannel> channel = to != 0 ? UserChannel(to) : nullptr;
    NetLog("Ch(%u):tooLargeS(%d,%d,%x)", channel ? channel->GetChannelNumber() : 0, int32_t(to),
           size, unsigned(flags));
    ReportLog("NetServer: trying to send too large non-guaranteed message (%d bytes long)", size);
    return false;
  }
  const uint16_t base = uint16_t((guaranteed ? 0x8000 : 0) | (urgent ? NetFlagUrgent : 0));
  ScopedLock lock(_serverLock);
  if (to == 0) {
    AutoArray<Ref<NetChannel>> channels;
    {
      ScopedLock users(_users.TableLock());
      _users.ForEach([&](uint32_t, Ref<NetChannel> &channel) { channels.Add(channel); });
    }
    Ref<NetMessage> last;
    for (int32_t i = 0; i < channels.Size(); ++i) {
      Ref<NetMessage> message = NewSessionMessage(channels[i], length, base);
      if (!message) {
        ReportLog("NetServer: pool()->newMessage failed when sending to %d", 0);
        return false;
      }
      PrepareMessage(message, base, flags);
      std::memcpy(message->GetData(), data, length);
      channels[i]->Send(message, urgent);
      last = std::move(message);
    }
    if (last)
      messageId = last->allocationId;
    return true;
  }
  Ref<NetChannel> channel = UserChannel(to);
  if (!channel) {
    ReportLog("NetServer::SendMsg: cannot find channel #%d, users.card=%u", int32_t(to),
              GetUserCount());
    ReportLog("NetServer: users.get failed when sending to %d", int32_t(to));
    return false;
  }
  if (length <= maxPayload) {
    Ref<NetMessage> message = NewSessionMessage(channel, length, base);
    if (!message) {
      ReportLog("NetServer: pool()->newMessage failed when sending to %d", int32_t(to));
      return false;
    }
    PrepareMessage(message, base, flags);
    std::memcpy(message->GetData(), data, length);
    channel->Send(message, urgent);
    messageId = message->allocationId;
    return true;
  }
  NetLog("Ch(%u):sMerS(%d,%d,%x)", channel->GetChannelNumber(), int32_t(to), size, unsigned(flags));
  Ref<NetMessage> last;
  for (uint32_t at = 0; at < length; at += maxPayload) {
    const uint32_t n = length - at < maxPayload ? length - at : maxPayload;
    const bool lastPart = at + n >= length;
    const uint16_t partFlags =
        uint16_t(base | SessionFlagPart | (lastPart ? SessionFlagLastPart : 0));
    Ref<NetMessage> message = NewSessionMessage(channel, n, partFlags);
    if (!message) {
      ReportLog("NetServer: pool()->newMessage failed when sending to %d", int32_t(to));
      return false;
    }
    if (lastPart && (flags & SendReport))
      message->SetCallback(OnSendComplete, NetMessage::StatusSent, uintptr_t(this));
    message->LinkToPredecessor();
    std::memcpy(message->GetData(), data + at, n);
    channel->Send(message, urgent);
    last = std::move(message);
  }
  messageId = last->allocationId;
  return true;
}

int32_t NetServer::OnSendComplete(NetMessage *message, int32_t event, uintptr_t server) {
  (void)event;
  if (!message || server == 0)
    return NetMessage::NoMoreEvents;
  // Only the registered server: a report may come after the server that sent it is gone.
  CurrentServerUse use;
  NetServer *current = use.Get();
  if (current == nullptr || uintptr_t(current) != server)
    return NetMessage::NoMoreEvents;
  ScopedLock lock(current->_sendReportLock);
  current->_sendReports.Add(NetSendReport{message->allocationId, message->IsSent()});
  return NetMessage::NoMoreEvents;
}

void NetServer::ProcessSendComplete(NetServerSendCompleteFunction callback, void *context) {
  if (!callback)
    return;
  // Detached under the leaf lock; the game's callback (which may send) runs with no lock held.
  AutoArray<NetSendReport> reports;
  {
    ScopedLock lock(_sendReportLock);
    reports.Move(_sendReports);
  }
  for (int32_t i = reports.Size() - 1; i >= 0; --i)
    callback(reports[i].messageId, reports[i].sent, context);
}

void NetServer::RemoveSendComplete() {
  AutoArray<NetSendReport> dropped;
  ScopedLock lock(_sendReportLock);
  dropped.Move(_sendReports);
}

void NetServer::GetSendQueueInfo(uint32_t playerId, uint32_t &nonGuaranteedCount,
                                 uint32_t &nonGuaranteedBytes, uint32_t &otherCount,
                                 uint32_t &otherBytes) {
  nonGuaranteedCount = nonGuaranteedBytes = otherCount = otherBytes = 0;
  ScopedLock lock(_serverLock);
  if (Ref<NetChannel> channel = UserChannel(playerId))
    channel->GetQueueStats(nonGuaranteedCount, nonGuaranteedBytes, otherCount, otherBytes);
}

float NetServer::GetLastArrivalAge(uint32_t playerId) {
  ScopedLock lock(_serverLock);
  Ref<NetChannel> channel = UserChannel(playerId);
  if (!channel)
    return 1.0f;
  const int64_t age = TimeMicrosecondsNow() - channel->GetLastArrival();
  return age <= 0 ? 0.0f : float(double(age) / 1e6);
}

void NetServer::AccountSent(uint32_t playerId, uint32_t bytes) {
  // The users lock is let go before the channel is called; the reference keeps it.
  if (Ref<NetChannel> channel = UserChannel(playerId))
    channel->AccountSent(bytes);
}

RefString NetServer::GetStatistics(uint32_t playerId) {
  ChannelStatisticsFigures figures;
  {
    ScopedLock lock(_serverLock);
    Ref<NetChannel> channel = UserChannel(playerId);
    if (!channel) {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown player ID = %d", int32_t(playerId));
      return RefString(text);
    }
    ReadChannelStatistics(*channel, figures);
  }
  return FormatChannelStatistics(figures);
}

void NetServer::logUsers() {
  char text[1024];
  size_t used = 0;
  auto append = [&](const char *format, int32_t value) {
    if (used + 1 >= sizeof text)
      return;
    const int n = std::snprintf(text + used, sizeof text - used, format, value);
    if (n < 0)
      return;
    // A number that does not fit whole is left out.
    if (used + size_t(n) >= sizeof text) {
      text[used] = 0;
      used = sizeof text - 1;
      return;
    }
    used += size_t(n);
  };
  text[0] = 0;
  {
    ScopedLock users(_users.TableLock());
    append("%d: ", int32_t(_users.Used()));
    _users.ForEach([&](uint32_t id, Ref<NetChannel> &) { append(" %d", int32_t(id)); });
  }
  ReportLog("NetServer::logUsers %s", text);
}
