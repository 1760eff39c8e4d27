#include "network/session/net_client.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"
#include "core/memory/mem_functions.h"
#include "network/channel/channel_params.h"
#include "network/channel/channel_stats.h"
#include "network/session/channel_statistics.h"
#include "network/session/net_server.h"
#include "network/session/session_messages.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "network/transport/net_pool.h"
#include "network/transport/socket_handle.h"

namespace {

constexpr int64_t ConnectWaitMicroseconds = 8000000;
constexpr int64_t ConnectResendMicroseconds = 2000000;
constexpr uint32_t ConnectPollMs = 100;
constexpr int64_t NegotiationMicroseconds = 30000000;
constexpr uint32_t NegotiationPollMs = 5;
constexpr uint32_t DestroyWaitMs = 500;
constexpr uint16_t ControlRequestFlags = 0x0801;

// At most field - 1 characters of the text, NUL-terminated.
void CopyField(char *out, size_t field, const char *text) {
  const size_t n = text ? strnlen(text, field - 1) : 0;
  if (n > 0)
    std::memcpy(out, text, n);
  std::memset(out + n, 0, field - n);
}

double SecondsSince(int64_t start) { return double(TimeMicrosecondsNow() - start) / 1e6; }

} // namespace

// The three locks `Init` and `Reconnect` hold: global session lock, the client peer's lock and
// the client lock, taken in that order and released in reverse.
class NetClient::Locks {
public:
  Locks(NetClient &client, NetPeer *peer) : _client(client), _peer(peer) {}
  ~Locks() { ReleaseAll(); }
  Locks(const Locks &) = delete;
  Locks &operator=(const Locks &) = delete;

  void TakeAll() {
    if (!_session) {
      GetSessionLock().Lock();
      _session = true;
    }
    if (!_peerHeld && _peer) {
      _peer->GetPeerLock().Lock();
      _peerHeld = true;
    }
    if (!_clientHeld) {
      _client._clientLock.Lock();
      _clientHeld = true;
    }
  }
  void ReleaseSession() {
    // Only allowed while the inner locks are held too: the order stays intact on retaking.
    if (_session) {
      GetSessionLock().Unlock();
      _session = false;
    }
  }
  void ReleaseAll() {
    if (_clientHeld) {
      _client._clientLock.Unlock();
      _clientHeld = false;
    }
    if (_peerHeld) {
      _peer->GetPeerLock().Unlock();
      _peerHeld = false;
    }
    ReleaseSession();
  }

private:
  NetClient &_client;
  NetPeer *_peer;
  bool _session = false;
  bool _peerHeld = false;
  bool _clientHeld = false;
};

NetClient::NetClient() {
  _lastMessageTime.store(TimeMicrosecondsNow());
  RegisterClient(this);
  NetLog("Pe(%u):cli", GetClientPeerId());
}

NetClient::~NetClient() {
  // The voice system is told first that there is no voice client any more.
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->RemoveVoiceClient();
  bool wait = false;
  {
    ScopedLock lock(_clientLock);
    if (!_terminated.load()) {
      _terminationReason = 1;
      _terminated.store(true);
      if (_channel) {
        if (Ref<NetMessage> message = NewSessionMessage(
                _channel, uint32_t(DestroyPlayerMessageSize), SessionFlagControl)) {
          WriteDestroyPlayerMessage(message->GetData());
          _channel->Send(message, true);
          wait = true;
        }
      }
    }
  }
  // Without the lock: the peer's thread may need the client's callbacks to get the message out.
  if (wait)
    SleepMs(DestroyWaitMs);
  RegisterClient(nullptr);
  RemoveUserMessages();
  RemoveSendComplete();
  {
    ScopedLock lock(_receiveLock);
    _parts.Clear();
    _urgentParts.Clear();
  }
  Ref<NetChannel> channel;
  {
    ScopedLock lock(_clientLock);
    channel = std::move(_channel);
    _channel = nullptr;
  }
  NetLog("Ch(%u):~cli", channel ? channel->GetChannelNumber() : 0);
  if (channel) {
    ScopedLock session(GetSessionLock());
    if (Ref<NetPool> pool = CurrentChannelPool())
      pool->removeChannel(channel);
    else
      channel->Close();
  }
  FreeMemory();
}

uint32_t NetClient::ProposedPlayerId(uint64_t clock) {
  return (uint32_t(clock) & 0x7FFFFFFFu) % 0x7FFFFFE1u + 20u;
}

int32_t NetClient::Init(const RefString &address, const RefString &password, bool localClient,
                        int32_t &port, const RefString &playerName, const NetVersionRecord &version,
                        uint32_t applicationKey, NetKeepWaitingFunction keepWaiting) {
  NetLog("Cli(%s,%d)", address.GetLength() > 0 ? address.Data() : "none", port);
  Ref<NetPeer> peer = GetClientPeer();
  Locks locks(*this, peer);
  locks.TakeAll();
  if (_channel)
    return ConnectUnknown;
  _applicationKey = applicationKey;
  char text[300];
  if (address.GetLength() == 0)
    std::snprintf(text, sizeof text, "127.0.0.1:%d", port);
  else
    std::snprintf(text, sizeof text, "%s", address.Data());

  sockaddr_in target{};
  if (char *hash = std::strrchr(text, '#')) {
    *hash = 0;
    const uint32_t cookie = uint32_t(std::strtoul(hash + 1, nullptr, 10));
    RefString host;
    SplitHostPort(RefString(text), host, port);
    locks.ReleaseAll();
    const int32_t result = Negotiate(cookie, keepWaiting, target);
    if (result != 0)
      return ConnectUnknown;
    locks.TakeAll();
    if (_channel)
      return ConnectUnknown;
  } else {
    RefString host;
    SplitHostPort(RefString(text), host, port);
    if (host.GetLength() == 0 || port < 0 || port > 0xFFFF ||
        !ResolveAddress(target, host.Data(), uint16_t(port)))
      return ConnectUnknown;
  }

  _terminated.store(false);
  _terminationReason = 9;
  _terminationText[0] = 0;
  Ref<NetPool> pool = GetChannelPool();
  Ref<NetChannel> channel = pool && peer ? pool->createChannel(target, peer) : nullptr;
  if (!channel)
    return ConnectUnknown;
  _channel = channel;
  locks.ReleaseSession();
  channel->SetReceiveCallback(OnChannelMessage, uintptr_t(channel.GetRef()));
  _localClient = localClient;

  ConnectRequest request{};
  request.applicationKey = applicationKey;
  CopyField(request.name, 40, playerName.Data());
  CopyField(request.password, 40, password.Data());
  char mods[81] = {};
  std::memcpy(mods, version.mods, 80);
  CopyField(request.mods, 80, mods);
  request.actualVersion = version.actualVersion;
  request.requiredVersion = version.requiredVersion;
  request.flags = localClient ? ConnectRequestLocalClient : 0;
  request.playerId = int32_t(ProposedPlayerId(uint64_t(TimeMicroseconds())));
  uint8_t payload[ConnectRequestSize];
  WriteConnectRequest(request, payload);

  uint8_t b[4];
  std::memcpy(b, &target.sin_addr.s_addr, 4);
  NetLog("Ch(%u):cli(%u.%u.%u.%u:%u,'%s',%d,%d)", channel->GetChannelNumber(), b[0], b[1], b[2],
         b[3], unsigned(ntohs(target.sin_port)), request.name, localClient ? 1 : 0,
         request.playerId);

  int64_t start = 0;
  const bool answered = WaitForAnswer(locks, payload, uint32_t(ConnectRequestSize), true, start);
  if (answered) {
    sockaddr_in distant{};
    channel->GetDistantAddress(distant);
    port = ntohs(distant.sin_port);
  }
  NetLog("Ch(%u):cli(%s,%.3f,%d)", channel->GetChannelNumber(), answered ? "connected" : "failed",
         SecondsSince(start), _playerId);
  return answered ? _connectStatus : int32_t(ConnectUnknown);
}

bool NetClient::WaitForAnswer(Locks &locks, const uint8_t *payload, uint32_t size, bool stepKit,
                              int64_t &start) {
  _connectStatus = -1;
  start = TimeMicrosecondsNow();
  int64_t nextSend = start;
  while (TimeMicrosecondsNow() - start < ConnectWaitMicroseconds) {
    if (TimeMicrosecondsNow() >= nextSend) {
      Ref<NetMessage> message = NewSessionMessage(_channel, size, ControlRequestFlags);
      if (!message)
        return false;
      std::memcpy(message->GetData(), payload, size);
      _channel->Send(message, true);
      nextSend += ConnectResendMicroseconds;
    }
    locks.ReleaseAll();
    SleepMs(ConnectPollMs);
    locks.TakeAll();
    RefreshSessionProgress();
    if (stepKit) {
      LockKit();
      SessionKitThink();
      UnlockKit();
    }
    if (_connectStatus != -1)
      break;
  }
  if (_connectStatus == -1)
    return false;
  _channel->SendStatus(TimeMicrosecondsNow());
  return true;
}

int32_t NetClient::Negotiate(uint32_t cookie, NetKeepWaitingFunction keepWaiting,
                             sockaddr_in &target) {
  struct Record {
    std::atomic<int32_t> result{-1};
    sockaddr_in remote{};
  };
  Record record;
  Ref<NetPeer> peer = GetClientPeer();
  const int socket = peer ? peer->GetSocket() : 0;
  auto completed = [](int32_t result, const sockaddr_in *remote, void *user) {
    Record *r = static_cast<Record *>(user);
    if (remote)
      r->remote = *remote;
    r->result.store(result);
  };
  LockKit();
  const int32_t error = SessionKitNegotiate(socket, int32_t(cookie), completed, &record);
  UnlockKit();
  if (error != 0) {
    ReportLog("  NAT Negotiation failed (NNBeginNegotiationWithSocket) - error %d", error);
    return ConnectUnknown;
  }
  const int64_t deadline = TimeMicrosecondsNow() + NegotiationMicroseconds;
  while (record.result.load() == -1) {
    LockKit();
    SessionKitThink();
    UnlockKit();
    SleepMs(NegotiationPollMs);
    if (record.result.load() != -1)
      break;
    if (keepWaiting && !keepWaiting()) {
      record.result.store(4);
      LockKit();
      SessionKitCancel(int32_t(cookie));
      UnlockKit();
    }
    RefreshSessionProgress();
    if (record.result.load() == -1 && TimeMicrosecondsNow() > deadline) {
      record.result.store(2);
      LockKit();
      SessionKitCancel(int32_t(cookie));
      UnlockKit();
    }
  }
  const int32_t result = record.result.load();
  if (result != 0) {
    ReportLog("  NAT Negotiation failed (NNThink - result %d)", result);
    return ConnectUnknown;
  }
  target = record.remote;
  return 0;
}

int32_t NetClient::Reconnect() {
  Ref<NetPeer> peer = GetClientPeer();
  Locks locks(*this, peer);
  locks.TakeAll();
  if (!_channel)
    return ConnectUnknown;
  Ref<NetChannel> channel = _channel;
  uint8_t payload[PlayerQuerySize];
  WritePlayerQuery(PlayerQuery{_playerId}, payload);
  int64_t start = 0;
  const bool answered = WaitForAnswer(locks, payload, uint32_t(PlayerQuerySize), false, start);
  NetLog("Ch(%u):cli-re(%s,%.3f,%d)", channel->GetChannelNumber(),
         answered ? "reconnected" : "failed", SecondsSince(start), _playerId);
  return answered ? _connectStatus : int32_t(ConnectUnknown);
}

bool NetClient::IsSessionTerminated() {
  ScopedLock lock(_clientLock);
  if (!_channel)
    return true;
  if (!_localClient && _channel->IsDropped()) {
    _terminated.store(true);
    _terminationReason = 0;
  }
  return _terminated.load();
}

int32_t NetClient::GetTerminationReason() {
  ScopedLock lock(_clientLock);
  return _terminationReason;
}

RefString NetClient::GetTerminationText() {
  ScopedLock lock(_clientLock);
  return _terminationText[0] ? RefString(_terminationText) : RefString();
}

bool NetClient::InitVoice(const float *voiceParams, bool relayAllowed, NetRawPacketFilter filter,
                          void *filterContext) {
  if (Ref<SessionVoiceSystem> voice = EnsureSessionVoiceSystem())
    return voice->StartVoiceClient(this, voiceParams, relayAllowed, filter, filterContext);
  return true;
}

int32_t NetClient::GetVoicePort() {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice ? voice->GetVoiceClientPort() : 0;
}

int NetClient::GetVoiceSocket() {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice ? voice->GetVoiceClientSocket() : -1;
}

void NetClient::SetVoiceSayActive(uint8_t value) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->SetVoiceSayActive(value);
}

void NetClient::SetVoiceSessionFlag(uint8_t value) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->SetVoiceSessionFlag(value);
}

void NetClient::SetVoiceCaptureTarget(void *target) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->SetVoiceCaptureTarget(target);
}

bool NetClient::IsVoicePlayerSpeaking(uint32_t playerId) {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice && voice->IsVoicePlayerSpeaking(playerId);
}

bool NetClient::IsVoiceCapturing() {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice && voice->IsVoiceCapturing();
}

bool NetClient::QueryVoiceSound(int32_t value, uint8_t &first, uint8_t &second) {
  first = 0;
  second = 0;
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice && voice->QueryVoiceSound(value, first, second);
}

void NetClient::ReadVoiceSound(int32_t value, uint8_t &first, uint8_t &second) {
  first = 0;
  second = 0;
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->ReadVoiceSound(value, first, second);
}

uint32_t NetClient::GetVoiceSoundValue(uint32_t playerId) {
  Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem();
  return voice ? voice->GetVoiceSoundValue(playerId) : 0;
}

void NetClient::SetVoiceCapture(uint8_t on) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->SetVoiceCapture(on);
}

void NetClient::VoiceSoundNotify1() {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->VoiceSoundNotify1();
}

void NetClient::VoiceSoundNotify3() {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->VoiceSoundNotify3();
}

void NetClient::VoiceSoundNotify4() {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->VoiceSoundNotify4();
}

void NetClient::SetVoiceSoundRecord(const uint32_t record[3]) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->SetVoiceSoundRecord(record);
}

void NetClient::VoiceSoundNotify8(int32_t value, uint8_t first, uint8_t second) {
  if (Ref<SessionVoiceSystem> voice = GetSessionVoiceSystem())
    voice->VoiceSoundNotify8(value, first, second);
}

Ref<NetChannel> NetClient::GetServerChannel() {
  ScopedLock lock(_clientLock);
  return _channel;
}

int32_t NetClient::GetPlayerId() {
  ScopedLock lock(_clientLock);
  return _playerId;
}

bool NetClient::GetLocalAddress(uint32_t &ip) {
  sockaddr_in address{};
  if (!GetLocalHostAddress(address, 0))
    return false;
  ip = address.sin_addr.s_addr;
  return true;
}

bool NetClient::GetServerAddress(uint32_t &ip, uint16_t &port) {
  sockaddr_in address{};
  if (!GetServerSocketAddress(address))
    return false;
  ip = address.sin_addr.s_addr;
  port = address.sin_port;
  return true;
}

bool NetClient::GetServerSocketAddress(sockaddr_in &out) {
  ScopedLock lock(_clientLock);
  if (!_channel)
    return false;
  _channel->GetDistantAddress(out);
  return true;
}

int32_t NetClient::OnChannelMessage(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  (void)context;
  CurrentClientUse use;
  NetClient *client = use.Get();
  if (!client || !message)
    return NetMessage::NoMoreEvents;
  client->_lastMessageTime.store(message->GetTime());
  const uint32_t length = message->GetDataLength();
  const uint16_t flags = message->GetFlags();
  if (length == 0 || (flags & SessionFlagVoice))
    return NetMessage::NoMoreEvents;
  if (flags & SessionFlagControl) {
    if (length > 3)
      client->HandleControl(message);
    return NetMessage::NoMoreEvents;
  }
  client->ReceiveUser(message);
  return NetMessage::NoMoreEvents;
}

void NetClient::HandleControl(NetMessage *message) {
  const uint8_t *data = message->GetData();
  const uint32_t length = message->GetDataLength();
  const uint32_t magic = NetReadU32(data);
  NetChannel *channel = message->GetChannel();
  NetLog("Ch(%u):rCtrlC(%u,%u,%04x,%x)", channel ? channel->GetChannelNumber() : 0, length,
         message->GetSerial(), unsigned(message->GetFlags()), magic);
  if (magic == KickMessageMagic) {
    int32_t reason = 9;
    char text[512] = {};
    if (length > 7)
      reason = int32_t(NetReadU32(data + 4));
    if (length >= 12) {
      // The server's length is not trusted: no more than the message holds, nor the field.
      const int32_t n = int32_t(NetReadU32(data + 8));
      if (n > 0) {
        uint32_t count = uint32_t(n);
        if (count > length - 12)
          count = length - 12;
        if (count > sizeof text - 1)
          count = sizeof text - 1;
        std::memcpy(text, data + 12, count);
        text[count] = 0;
      }
    }
    ScopedLock lock(_clientLock);
    std::memcpy(_terminationText, text, sizeof text);
    _terminationReason = reason;
    _terminated.store(true);
    return;
  }
  if (magic == ConnectReplyMagic && length == ConnectReplySize) {
    ConnectReply reply{};
    if (!ReadConnectReply(data, length, reply))
      return;
    ScopedLock lock(_clientLock);
    if (_connectStatus == -1) {
      _playerId = reply.playerId;
      _connectStatus = reply.status;
    }
  }
}

void NetClient::ReceiveUser(NetMessage *message) {
  Ref<NetMessage> whole(message);
  ScopedLock lock(_receiveLock);
  const uint16_t flags = message->GetFlags();
  if (flags & SessionFlagPart) {
    SplitPartList &list = (flags & NetFlagUrgent) ? _urgentParts : _parts;
    whole = AddSplitPart(list, message, "NetClient");
    if (!whole)
      return;
    NetChannel *channel = whole->GetChannel();
    NetLog("Ch(%u):rMerC(%u,%u,%x,%x)", channel ? channel->GetChannelNumber() : 0,
           whole->GetDataLength(), whole->GetSerial(), unsigned(whole->GetFlags()),
           whole->allocationId);
  }
  // Ascending serials: before the first message whose serial is not smaller; one equal to the
  // head's goes after the head.
  const uint32_t serial = whole->GetSerial();
  whole->next = nullptr;
  if (!_received || (serial < _received->GetSerial())) {
    whole->next = std::move(_received);
    _received = whole;
    return;
  }
  NetMessage *at = _received;
  while (at->next && at->next->GetSerial() < serial)
    at = at->next;
  whole->next = std::move(at->next);
  at->next = whole;
}

Ref<NetMessage> NetClient::SendGuaranteedPiece(const uint8_t *data, uint32_t size, uint16_t flags,
                                               bool urgent) {
  Ref<NetMessage> message = NewSessionMessage(_channel, size, flags);
  if (!message)
    return nullptr;
  message->LinkToPredecessor();
  std::memcpy(message->GetData(), data, size);
  _channel->Send(message, urgent);
  return message;
}

bool NetClient::SendMsg(const uint8_t *data, int32_t size, uint32_t &messageId, int32_t flags) {
  ScopedLock lock(_clientLock);
  if (!_channel || !data || size <= 0)
    return false;
  const uint32_t maxPayload = _channel->GetMaxPayload();
  const uint32_t length = uint32_t(size);
  Ref<NetMessage> last;
  if (flags & SendGuaranteed) {
    const bool urgent = (flags & SendUrgent) != 0;
    const uint16_t base = urgent ? 0xC000 : 0x8000;
    if (length <= maxPayload) {
      last = SendGuaranteedPiece(data, length, base, urgent);
      if (!last)
        return false;
    } else {
      NetLog("Ch(%u):sMerC(%d,%x)", _channel->GetChannelNumber(), size, unsigned(flags));
      for (uint32_t at = 0; at < length; at += maxPayload) {
        const uint32_t n = length - at < maxPayload ? length - at : maxPayload;
        const bool lastPart = at + n >= length;
        const uint16_t partFlags =
            uint16_t(base | SessionFlagPart | (lastPart ? SessionFlagLastPart : 0));
        last = SendGuaranteedPiece(data + at, n, partFlags, urgent);
        if (!last)
          return false;
      }
    }
  } else {
    if (length > maxPayload) {
      NetLog("Ch(%u):tooLargeC(%d,%x)", _channel->GetChannelNumber(), size, unsigned(flags));
      ReportLog("NetClient: trying to send too large non-guaranteed message (%d bytes long)", size);
      return false;
    }
    last = NewSessionMessage(_channel, length, 0);
    if (!last)
      return false;
    last->SetCallback(OnSendReport, NetMessage::StatusSent, uintptr_t(this));
    last->SetMaxQueueTime(NonGuaranteedQueueTime);
    std::memcpy(last->GetData(), data, length);
    _channel->Send(last, false);
  }
  messageId = last->allocationId;
  return true;
}

int32_t NetClient::OnSendReport(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  if (!message || context == 0)
    return NetMessage::NoMoreEvents;
  // Only the registered client: a report may come after the client that sent it is gone.
  CurrentClientUse use;
  NetClient *client = use.Get();
  if (client == nullptr || uintptr_t(client) != context || client->_terminated.load())
    return NetMessage::NoMoreEvents;
  ScopedLock lock(client->_clientLock);
  client->_sendReports.Add(NetSendReport{message->allocationId, message->IsSent()});
  return NetMessage::NoMoreEvents;
}

void NetClient::ProcessUserMessages(NetUserMessageFunction callback, void *context) {
  if (!callback)
    return;
  _receiveLock.Lock();
  while (_received) {
    Ref<NetMessage> message = std::move(_received);
    _received = std::move(message->next);
    message->next = nullptr;
    _receiveLock.Unlock();
    callback(message->GetData(), message->GetDataLength(), context);
    _receiveLock.Lock();
  }
  _receiveLock.Unlock();
}

void NetClient::RemoveUserMessages() {
  ScopedLock lock(_receiveLock);
  ReleaseMessageChain(_received);
}

void NetClient::ProcessSendComplete(NetSendCompleteFunction callback, void *context) {
  if (!callback)
    return;
  ScopedLock lock(_clientLock);
  for (int32_t i = _sendReports.Size() - 1; i >= 0; --i)
    callback(_sendReports[i].messageId, _sendReports[i].sent, context);
  RemoveSendComplete();
}

void NetClient::RemoveSendComplete() {
  ScopedLock lock(_clientLock);
  _sendReports.Clear();
}

RefString NetClient::GetStatistics() {
  ChannelStatisticsFigures figures;
  {
    ScopedLock lock(_clientLock);
    if (!_channel)
      return RefString("No NetChannel is connected to this NetClient");
    ReadChannelStatistics(*_channel, figures);
  }
  return FormatChannelStatistics(figures);
}

void NetClient::GetSendQueueInfo(uint32_t &nonGuaranteedCount, uint32_t &nonGuaranteedBytes,
                                 uint32_t &otherCount, uint32_t &otherBytes) {
  nonGuaranteedCount = nonGuaranteedBytes = otherCount = otherBytes = 0;
  ScopedLock lock(_clientLock);
  if (_channel)
    _channel->GetQueueStats(nonGuaranteedCount, nonGuaranteedBytes, otherCount, otherBytes);
}

bool NetClient::GetConnectionInfo(int32_t &latencyMs, int32_t &bandwidth) {
  ScopedLock lock(_clientLock);
  if (!_channel)
    return false;
  latencyMs = int32_t(_channel->GetLatency(nullptr, nullptr) / 1000);
  bandwidth = int32_t(_channel->GetBandwidth(nullptr));
  return true;
}

float NetClient::GetLastArrivalAge() {
  ScopedLock lock(_clientLock);
  if (!_channel)
    return 1.0f;
  const int64_t age = TimeMicrosecondsNow() - _channel->GetLastArrival();
  return age <= 0 ? 0.0f : float(double(age) / 1e6);
}

float NetClient::GetLastMsgAge() {
  return float(double(TimeMicrosecondsNow() - _lastMessageTime.load()) / 1e6);
}

void NetClient::ResetLastMsgAge() { _lastMessageTime.store(TimeMicrosecondsNow()); }

void NetClient::UpdateNetworkParams(const ParamEntry &config) {
  ChannelParams params;
  ReadChannelParams(params, config);
  ScopedLock lock(_clientLock);
  if (_channel)
    _channel->SetParameters(params);
}

uint32_t NetClient::FreeMemory() {
  const uint32_t released = ReleaseUnusedMessageMemory();
  MainAllocator->CleanUp();
  return released;
}
