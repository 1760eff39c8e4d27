#include "network/session/session_state.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/containers/bit_mask.h"
#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "network/channel/channel_params.h"
#include "network/channel/peer_channel_factory_udp.h"
#include "network/session/net_server.h"
#include "network/session/net_session_enum.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "network/transport/net_pool.h"
#include "settings/options.h"

namespace {

// The first 6 bytes of a datagram of the kit's NAT negotiation.
const uint8_t NatMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

// Built on first use (no static constructor across files), never destroyed before exit.
struct SessionState {
  CriticalSection sessionLock;
  CriticalSection kitLock;
  Ref<NetPool> pool;
  Ref<NetPeer> clientPeer;
  Ref<NetPeer> serverPeer;
  Ref<SessionVoiceSystem> voice;
};

SessionState &State() {
  static SessionState *state = new SessionState;
  return *state;
}

thread_local int KitDepth = 0;

std::atomic<NetServer *> CurrentServer{nullptr};
std::atomic<NetClient *> CurrentClient{nullptr};
std::atomic<NetSessionEnum *> CurrentEnumerator{nullptr};
std::atomic<int32_t> ServerInFlight{0};
std::atomic<int32_t> ClientInFlight{0};
std::atomic<int32_t> EnumeratorInFlight{0};

std::atomic<bool> QueryReporting{false};
std::atomic<bool> NetworkTimeLogRequested{false};
std::atomic<SessionVoiceFactory> VoiceFactory{nullptr};
std::atomic<void (*)()> ProgressRefreshHook{nullptr};

// Written at start-up before any peer exists; read on the peer threads.
SessionKitHandlers KitHandlers;

void AddPort(BitMask &out, int64_t port) {
  if (port > 0 && port <= 0xFFFF)
    out.SetBit(int32_t(port));
}

// Builds a peer on the port set with the hook; the caller holds the global session lock.
Ref<NetPeer> MakePeer(const BitMask &ports, NetMessageCallback control) {
  Ref<NetPool> pool = GetChannelPool();
  Ref<NetPeer> peer = pool->createPeer(&ports, HandleRawDatagram);
  if (peer && peer->GetControlChannel())
    peer->GetControlChannel()->SetReceiveCallback(control, 0);
  return peer;
}

template <typename T>
void Unregister(std::atomic<T *> &current, std::atomic<int32_t> &inFlight, T *object) {
  if (object != nullptr) {
    ScopedLock lock(GetSessionLock());
    current.store(object);
    return;
  }
  {
    ScopedLock lock(GetSessionLock());
    current.store(nullptr);
  }
  // A callback that raised the count before the store may still use the old object.
  while (inFlight.load() != 0)
    SleepMs(1);
}

} // namespace

CriticalSection &GetSessionLock() { return State().sessionLock; }

void LockKit() {
  State().kitLock.Lock();
  ++KitDepth;
}

void UnlockKit() {
  --KitDepth;
  State().kitLock.Unlock();
}

bool IsKitLockedByThisThread() { return KitDepth > 0; }

Ref<NetPool> GetChannelPool() {
  SessionState &s = State();
  ScopedLock lock(s.sessionLock);
  if (!s.pool) {
    Ref<PeerChannelFactory> factory = new PeerChannelFactoryUDP;
    s.pool = new NetPool(factory, nullptr);
  }
  return s.pool;
}

void MakeClientPortSet(BitMask &out) {
  const int64_t p = GetNetworkPort();
  for (int i = 0; i < 15; ++i)
    AddPort(out, p + 2 + 12 * i);
}

void MakeServerPortSet(BitMask &out) {
  const int64_t s = GetActualNetworkPort();
  if (GetPidFileName().GetLength() > 0) {
    AddPort(out, s);
    return;
  }
  for (int i = 0; i < 15; ++i)
    AddPort(out, s + 12 * i);
}

Ref<NetPeer> GetClientPeer() {
  SessionState &s = State();
  ScopedLock lock(s.sessionLock);
  if (!s.clientPeer) {
    BitMask ports;
    MakeClientPortSet(ports);
    s.clientPeer = MakePeer(ports, NetSessionEnum::OnAnswer);
  }
  return s.clientPeer;
}

Ref<NetPeer> GetServerPeer() {
  SessionState &s = State();
  ScopedLock lock(s.sessionLock);
  if (!s.serverPeer) {
    BitMask ports;
    MakeServerPortSet(ports);
    s.serverPeer = MakePeer(ports, NetServer::OnControlMessage);
  }
  return s.serverPeer;
}

Ref<NetPool> CurrentChannelPool() {
  ScopedLock lock(GetSessionLock());
  return State().pool;
}

Ref<NetPeer> CurrentServerPeer() {
  ScopedLock lock(GetSessionLock());
  return State().serverPeer;
}

uint32_t GetClientPeerId() {
  ScopedLock lock(GetSessionLock());
  return State().clientPeer ? State().clientPeer->GetId() : 0;
}

uint32_t GetServerPeerId() {
  ScopedLock lock(GetSessionLock());
  return State().serverPeer ? State().serverPeer->GetId() : 0;
}

int GetServerSocket() {
  ScopedLock lock(GetSessionLock());
  return State().serverPeer ? State().serverPeer->GetSocket() : -1;
}

Ref<NetMessage> NewSessionMessage(NetChannel *channel, uint32_t size, uint16_t flags) {
  NetMessagePool *pool = GetNetMessagePool();
  Ref<NetMessage> message = pool ? pool->NewMessage(size, channel) : nullptr;
  if (!message)
    return nullptr;
  message->SetDataLength(size);
  if (message->GetDataLength() != size)
    return nullptr;
  message->SetFlags(0, flags);
  return message;
}

void SetSessionKitHandlers(const SessionKitHandlers &handlers) { KitHandlers = handlers; }

int32_t SessionKitNegotiate(int socket, int32_t cookie,
                            void (*completed)(int32_t result, const sockaddr_in *remote,
                                              void *user),
                            void *user) {
  if (!KitHandlers.negotiate)
    return 3;
  return KitHandlers.negotiate(socket, cookie, completed, user);
}

void SessionKitThink() {
  if (KitHandlers.think)
    KitHandlers.think();
}

void SessionKitCancel(int32_t cookie) {
  if (KitHandlers.cancel)
    KitHandlers.cancel(cookie);
}

void SetSessionProgressRefresh(void (*refresh)()) { ProgressRefreshHook.store(refresh); }

void RefreshSessionProgress() {
  if (void (*refresh)() = ProgressRefreshHook.load())
    refresh();
}

void SetQueryReportingActive(bool on) { QueryReporting.store(on); }

bool IsQueryReportingActive() { return QueryReporting.load(); }

bool HandleRawDatagram(const uint8_t *data, uint32_t length, const sockaddr_in &sender) {
  if (data == nullptr)
    return false;
  if (length > 5 && std::memcmp(data, NatMagic, sizeof NatMagic) == 0) {
    LockKit();
    if (KitHandlers.natData)
      KitHandlers.natData(data, length, sender);
    UnlockKit();
    return true;
  }
  if (!IsQueryReportingActive())
    return false;
  const bool query = (length == 1 && data[0] == ';') ||
                     (length >= 2 && (data[0] == ';' || (data[0] == 0xFE && data[1] == 0xFD)));
  if (!query)
    return false;
  // Every kit call goes under the kit lock, the query handler as well.
  LockKit();
  if (KitHandlers.query)
    KitHandlers.query(data, length, sender);
  UnlockKit();
  return true;
}

void RegisterServer(NetServer *server) {
  Unregister(CurrentServer, ServerInFlight, server);
  if (server != nullptr) {
    GetChannelPool();
    GetClientPeer();
    GetServerPeer();
  }
}

void RegisterClient(NetClient *client) {
  Unregister(CurrentClient, ClientInFlight, client);
  if (client != nullptr) {
    GetChannelPool();
    GetClientPeer();
  }
}

void RegisterEnumerator(NetSessionEnum *enumerator) {
  Unregister(CurrentEnumerator, EnumeratorInFlight, enumerator);
  if (enumerator != nullptr) {
    GetChannelPool();
    GetClientPeer();
  }
}

CurrentServerUse::CurrentServerUse() {
  ++ServerInFlight;
  _server = CurrentServer.load();
}

CurrentServerUse::~CurrentServerUse() { --ServerInFlight; }

CurrentClientUse::CurrentClientUse() {
  ++ClientInFlight;
  _client = CurrentClient.load();
}

CurrentClientUse::~CurrentClientUse() { --ClientInFlight; }

CurrentEnumeratorUse::CurrentEnumeratorUse() {
  ++EnumeratorInFlight;
  _enumerator = CurrentEnumerator.load();
}

CurrentEnumeratorUse::~CurrentEnumeratorUse() { --EnumeratorInFlight; }

void SetSessionVoiceSystem(SessionVoiceSystem *voice) {
  ScopedLock lock(GetSessionLock());
  State().voice = voice;
}

Ref<SessionVoiceSystem> GetSessionVoiceSystem() {
  ScopedLock lock(GetSessionLock());
  return State().voice;
}

void SetSessionVoiceFactory(SessionVoiceFactory factory) { VoiceFactory.store(factory); }

Ref<SessionVoiceSystem> EnsureSessionVoiceSystem() {
  ScopedLock lock(GetSessionLock());
  SessionVoiceFactory factory = VoiceFactory.load();
  if (!State().voice && factory)
    State().voice = factory();
  return State().voice;
}

void RequestNetworkTimeLog() { NetworkTimeLogRequested.store(true); }

bool TakeNetworkTimeLogRequest() { return NetworkTimeLogRequested.exchange(false); }

void SplitHostPort(const RefString &address, RefString &host, int32_t &port) {
  const char *text = address.Data();
  const char *colon = std::strrchr(text, ':');
  if (colon == nullptr) {
    host = address;
    return;
  }
  host = RefString(text, int32_t(colon - text));
  port = int32_t(std::strtol(colon + 1, nullptr, 10));
}

void ApplySessionChannelParams(const ParamEntry &config) {
  ChannelParams params;
  ReadChannelParams(params, config);
  SetGlobalChannelParams(params);
}

void ShutdownSessionLayer() {
  SessionState &s = State();
  Ref<SessionVoiceSystem> voice;
  Ref<NetPeer> client;
  Ref<NetPeer> server;
  Ref<NetPool> pool;
  {
    // Only the slots change under the lock: closing a peer joins its thread, whose control
    // handling may take this lock.
    ScopedLock lock(s.sessionLock);
    voice = std::move(s.voice);
    client = std::move(s.clientPeer);
    server = std::move(s.serverPeer);
    pool = std::move(s.pool);
  }
  voice = nullptr;
  for (Ref<NetPeer> *peer : {&client, &server}) {
    if (!*peer)
      continue;
    if (pool)
      pool->removePeer(*peer);
    else
      (*peer)->Close();
    *peer = nullptr;
  }
  pool = nullptr;
  if (IsNetLogEnabled())
    NetLogFlush();
}
