#include "network/transport/net_peer_udp.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/containers/bit_mask.h"
#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "core/memory/mem_functions.h"
#include "network/transport/net_datagram.h"
#include "network/transport/net_pool.h"
#include "network/transport/socket_handle.h"

namespace {

// Cycles between two housekeeping rounds: four times 50,000 us over the 5,000 us wait of an
// idle cycle, so about every 200 ms on an idle peer.
constexpr int32_t IdleWaitMicroseconds = 5000;
constexpr int32_t HousekeepingCycles = 4 * 50000 / IdleWaitMicroseconds;
constexpr int32_t MaintenanceCycles = 400;
constexpr int32_t SlotsPerCycle = 3;
constexpr uint32_t ThreadStackSize = 32768;

// The peer whose thread this is; null on every other thread.
thread_local NetPeerUDP *CurrentPeerThread = nullptr;

std::atomic<NetPeerUDP::WaitObserver> WaitObserverHook{nullptr};

uint32_t ClampPacketSize(uint32_t size) {
  return size < NetMinPacketSize ? NetMinPacketSize
                                 : (size > NetMaxPacketSize ? NetMaxPacketSize : size);
}

} // namespace

// Local to the peer thread.
struct NetPeerUDP::ThreadState {
  // The table's channels with their slots, taken under the peer lock at the start of a cycle's
  // transmission phase and kept while the table does not change: no channel can join the table
  // before the lock is released (`AddChannel` takes it), and one that leaves keeps its slot
  // empty, so the slots stay right for the whole cycle. A channel that left is let go at the
  // next cycle, without the peer lock.
  struct Entry {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    Ref<NetChannel> channel;
    uint32_t slot;
  };
  AutoArray<Entry> table;
  AutoArray<Entry> stale;
  uint32_t tableChanges = 0;
  bool tableTaken = false;
  uint8_t buffer[NetDatagramBufferSize];
  SendConditions record;
  // The next wait for the socket does not wait.
  bool poll = true;
  // 0 after a reception, an empty poll or a transmission; grows by 5 with every 5 ms wait.
  int32_t idle = 1;
  // The departure time kept across one burst.
  int64_t sendTime = 0;
  // Where the next round-robin search starts.
  uint32_t position = 0;
  int32_t housekeeping = HousekeepingCycles;
  int32_t maintenance = MaintenanceCycles;
  bool destroyed = false;
};

NetPeerUDP::NetPeerUDP(int socket, uint16_t port, NetPool *pool, RawDatagramHandler rawHandler,
                       const PeerSocketParams &params)
    : NetPeer(pool),
      _rawHandler(rawHandler), _params{params.rcvBufSize, ClampPacketSize(params.maxPacketSize),
                                       params.bindAddress} {
  {
    ScopedLock lock(_channels.TableLock());
    _channels.Rebuild(2);
  }
  ScopedLock lock(_peerLock);
  _port = port;
  _socket.store(socket, std::memory_order_release);
  if (pool) {
    if (PeerChannelFactory *factory = pool->getFactory()) {
      _controlChannel = factory->createChannel(pool, true);
      if (_controlChannel) {
        sockaddr_in anywhere{};
        anywhere.sin_family = 0;
        anywhere.sin_port = 0;
        anywhere.sin_addr.s_addr = 0xFFFFFFFF;
        _controlChannel->Open(this, anywhere);
      }
    }
  }
  if (socket == -1)
    return;
  char text[32];
  NetLog("Pe(%u):succ(%s)", _peerId, GetAddressText(text, sizeof(text)));
  _running.store(true, std::memory_order_release);
  if (!StartThread(&_thread, ThreadStackSize, &NetPeerUDP::ThreadBody, this)) {
    _running.store(false, std::memory_order_release);
    return;
  }
  _threadJoinable.store(true, std::memory_order_release);
  SetThreadPriority(_thread, 2);
}

NetPeerUDP::~NetPeerUDP() {
  NetLog("Pe(%u):~(%d,%d,%x,%u,%u)", _peerId, IsRunning() ? 1 : 0, 0, unsigned(GetSocket()),
         unsigned(_port), GetChannelCount());
  const bool onThread = CurrentPeerThread == this;
  Close();
  if (onThread) {
    // The thread is inside a call this destruction came from: it leaves as soon as that call
    // returns and touches nothing of the peer, so the socket is closed here and nobody joins.
    *_threadDestroyed = true;
    CurrentPeerThread = nullptr;
    if (_threadJoinable.exchange(false))
      DetachThread(_thread);
    CloseSocket();
  }
  AutoArray<Ref<NetChannel>> left;
  {
    ScopedLock lock(_channels.TableLock());
    _channels.TakeAll(left);
    _channels.Free();
  }
}

void *NetPeerUDP::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void NetPeerUDP::operator delete(void *block) { SafeAllocator->Free(block); }

void NetPeerUDP::GetLocalAddress(sockaddr_in &out) {
  if (!GetLocalHostAddress(out, _port)) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(_port);
  }
}

bool NetPeerUDP::AddChannel(const sockaddr_in &address, NetChannel *channel) {
  if (!channel)
    return false;
  Ref<NetChannel> replaced;
  ScopedLock peerLock(_peerLock);
  ScopedLock tableLock(_channels.TableLock());
  if (_channels.Find(NetAddressKey(address)))
    return false;
  // Keyed by the channel's own distant address, which its caller has just set to `address`.
  replaced = _channels.Find(NetChannelKeyTraits::GetKey(channel));
  return _channels.Insert(channel);
}

void NetPeerUDP::RemoveChannel(NetChannel *channel) {
  if (!channel)
    return;
  const uint64_t key = NetChannelKeyTraits::GetKey(channel);
  Ref<NetChannel> removed;
  ScopedLock lock(_channels.TableLock());
  removed = _channels.Find(key);
  // Only the channel's own entry: a channel whose address another one holds must not take
  // that one's entry with it.
  if (removed.GetRef() == channel)
    _channels.Remove(key);
}

Ref<NetChannel> NetPeerUDP::FindChannel(const sockaddr_in &address) {
  ScopedLock lock(_channels.TableLock());
  return _channels.Find(NetAddressKey(address));
}

uint32_t NetPeerUDP::GetMaxPayload() { return _params.maxPacketSize - NetPacketDataReserve; }

uint32_t NetPeerUDP::GetChannelCount() {
  ScopedLock lock(_channels.TableLock());
  return _channels.Used();
}

void NetPeerUDP::CloseChannels() {
  _channels.Walk([](NetChannel *channel) { channel->Close(); });
  AutoArray<Ref<NetChannel>> left;
  {
    ScopedLock lock(_channels.TableLock());
    _channels.TakeAll(left);
  }
  Ref<NetChannel> control;
  {
    ScopedLock lock(_peerLock);
    control = static_cast<Ref<NetChannel> &&>(_controlChannel);
  }
  if (control)
    control->Close();
}

void NetPeerUDP::Close() {
  const bool onThread = CurrentPeerThread == this;
  {
    ScopedLock lock(_peerLock);
    _running.store(false, std::memory_order_release);
  }
  // Channels close without the peer lock: closing cancels their messages, whose callbacks may
  // take the session's locks, which come before the peer lock.
  CloseChannels();
  if (onThread)
    return; // the thread closes the socket as it leaves
  if (_threadJoinable.exchange(false))
    JoinThread(_thread, nullptr);
  CloseSocket();
}

void NetPeerUDP::CloseSocket() {
  ScopedLock lock(_peerLock);
  const int socket = _socket.exchange(-1);
  if (socket != -1)
    close(socket);
}

void NetPeerUDP::OnDatagram(const uint8_t *datagram, const sockaddr_in &sender) {
  (void)datagram;
  (void)sender;
}

int NetPeerUDP::SocketError(int socket, int callError) {
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0)
    error = callError;
  return error;
}

int32_t NetPeerUDP::SendDatagram(const uint8_t *datagram, sockaddr_in destination) {
  ScopedLock lock(_peerLock);
  const int socket = GetSocket();
  if (socket == -1 || !datagram)
    return 0;
  const uint32_t length = NetReadU16(datagram + NetHeaderLengthOffset);
  if (length < NetDatagramMinSize || length > NetDatagramMaxSize) {
    NetLog("Pe(%u):err-s(%d)", _peerId, EMSGSIZE);
    return 0;
  }
  // The message's own bytes stay as they are: other threads may read them meanwhile.
  uint8_t copy[NetDatagramBufferSize];
  memcpy(copy, datagram, length);
  SealNetDatagram(copy, length);
  if (sendto(socket, copy, length, 0, reinterpret_cast<const sockaddr *>(&destination),
             sizeof(destination)) == -1) {
    const int error = errno;
    NetLog("Pe(%u):err-s(%d)", _peerId, SocketError(socket, error));
    return 0;
  }
  return 9;
}

void NetPeerUDP::DropAllQueues() {
  ScopedLock lock(_peerLock);
  _channels.Walk([](NetChannel *channel) { channel->CancelAll(); });
}

int32_t NetPeerUDP::InitStatistics(SendConditions *record) {
  if (record)
    *record = SendConditions{};
  return int32_t(sizeof(SendConditions));
}

bool NetPeerUDP::Reopen() {
  if (CurrentPeerThread != this && _threadJoinable.load() && IsRunning()) {
    // The thread waits on the socket without a lock: it swaps the socket itself between two
    // waits, and this call waits for it (a cycle, bounded).
    _reopenDone.store(false);
    _reopenRequested.store(true);
    for (int32_t i = 0; i < 1000 && _reopenRequested.load(); ++i)
      SleepMs(1);
    if (_reopenRequested.exchange(false))
      return false;
    return _reopenDone.load();
  }
  return ReopenSocket();
}

bool NetPeerUDP::ReopenSocket() {
  ScopedLock lock(_peerLock);
  const int old = GetSocket();
  if (old == -1)
    return false;
  _reopening.store(true);
  _socket.store(-1);
  close(old);
  const int socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  bool done = false;
  if (socket == -1) {
    NetLog("Pe(%u):rec: socket() failed", _peerId);
  } else {
    const int on = 1;
    const int size = int(_params.rcvBufSize);
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
      NetLog("Pe(%u):rec: setsockopt(SO_BROADCAST) failed!", _peerId);
      close(socket);
    } else {
      setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_port = htons(_port);
      local.sin_addr.s_addr = _params.bindAddress;
      if (bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        NetLog("Pe(%u):rec: bind() failed!", _peerId);
        close(socket);
      } else {
        _socket.store(socket, std::memory_order_release);
        done = true;
      }
    }
  }
  _reopening.store(false);
  return done;
}

void NetPeerUDP::SetWaitObserverForTesting(WaitObserver observer) {
  WaitObserverHook.store(observer);
}

void *NetPeerUDP::ThreadBody(void *argument) {
  static_cast<NetPeerUDP *>(argument)->RunThread();
  return nullptr;
}

void NetPeerUDP::RunThread() {
  // Kept apart: the last line is written after the peer may be gone.
  const uint32_t id = GetId();
  const uint16_t port = GetLocalPort();
  ThreadState state;
  _threadDestroyed = &state.destroyed;
  CurrentPeerThread = this;
  NetLog("Pe(%u):list(%u)", id, unsigned(port));
  while (IsRunning()) {
    if (_reopenRequested.load()) {
      _reopenDone.store(ReopenSocket());
      _reopenRequested.store(false);
    }
    if (!ReceivePhase(state))
      break;
    {
      ScopedLock lock(_peerLock);
      TakeTable(state);
      TransmitPhase(state);
      PeriodicWork(state);
    }
    // Dropped without the peer lock: a channel that ends here takes its own locks.
    state.stale.Resize(0);
  }
  if (!state.destroyed) {
    CurrentPeerThread = nullptr;
    CloseSocket();
  }
  NetLog("Pe(%u):stopl(%u)", id, unsigned(port));
}

bool NetPeerUDP::ReceivePhase(ThreadState &state) {
  for (int32_t j = 1;; ++j) {
    const int socket = GetSocket();
    const int timeout = state.poll ? 0 : IdleWaitMicroseconds / 1000;
    if (WaitObserver observer = WaitObserverHook.load())
      observer(_peerId, timeout);
    // poll, not select: a descriptor of 1024 or above does not fit select's set.
    pollfd wait{socket, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeout);
    if (ready != 1 || (wait.revents & (POLLIN | POLLERR)) == 0) {
      if (state.poll)
        state.idle = 0;
      else
        state.idle += 5;
      return true;
    }
    sockaddr_in sender{};
    socklen_t senderLength = sizeof(sender);
    const ssize_t size = recvfrom(socket, state.buffer, NetDatagramMaxSize, 0,
                                  reinterpret_cast<sockaddr *>(&sender), &senderLength);
    if (size < 0) {
      const int error = errno;
      NetLog("Pe(%u):err-l(%x,%d)", _peerId, unsigned(socket), SocketError(socket, error));
    } else {
      ProcessReceived(state.buffer, uint32_t(size), sender);
      if (state.destroyed)
        return false;
    }
    state.idle = 0;
    if (j >= SlotsPerCycle)
      return true;
    state.poll = true;
  }
}

void NetPeerUDP::ProcessReceived(uint8_t *buffer, uint32_t size, const sockaddr_in &sender) {
  switch (CheckNetDatagram(buffer, size)) {
  case NetDatagramCheck::Valid:
    // Nothing of the peer is touched after this: the receiver may have destroyed it.
    Deliver(buffer, sender);
    return;
  case NetDatagramCheck::BadChecksum:
    return;
  case NetDatagramCheck::BadLength:
    break;
  }
  if (_rawHandler && _rawHandler(buffer, size, sender))
    return;
  const int socket = GetSocket();
  NetLog("Pe(%u):err-l(%x,%d)", _peerId, unsigned(socket),
         socket == -1 ? 0 : SocketError(socket, 0));
}

void NetPeerUDP::Deliver(const uint8_t *buffer, const sockaddr_in &sender) {
  Ref<NetChannel> target;
  {
    ScopedLock lock(_peerLock);
    OnDatagram(buffer, sender);
    // A datagram marked for the control channel passes over the sender's own channel.
    if ((NetReadU16(buffer + NetHeaderFlagsOffset) & NetFlagControlChannel) == 0) {
      ScopedLock tableLock(_channels.TableLock());
      target = _channels.Find(NetAddressKey(sender));
    }
    if (!target)
      target = _controlChannel;
  }
  if (target)
    target->Receive(buffer, sender);
}

void NetPeerUDP::TransmitPhase(ThreadState &state) {
  SendConditions *record = &state.record;
  for (int32_t k = 1;; ++k) {
    InitStatistics(record);
    for (int32_t i = 0; i < state.table.Size(); ++i)
      state.table[i].channel->AddQueueCounts(*record);
    Ref<NetChannel> control = _controlChannel;
    if (control)
      control->AddQueueCounts(*record);
    Ref<NetChannel> candidate;
    if (control && control->PickNext(record))
      candidate = control;
    else
      candidate = PickRoundRobin(record, state);
    Ref<NetMessage> message = candidate ? candidate->GetMessageInTransmission() : nullptr;
    if (!message) {
      state.poll = false;
      return;
    }
    Transmit(candidate, message, state);
    state.idle = 0;
    if (k >= SlotsPerCycle) {
      state.poll = true;
      return;
    }
  }
}

void NetPeerUDP::TakeTable(ThreadState &state) {
  ScopedLock lock(_channels.TableLock());
  if (state.tableTaken && state.tableChanges == _channels.Changes())
    return;
  state.stale.Move(state.table);
  state.tableChanges = _channels.Changes();
  state.tableTaken = true;
  for (uint32_t slot = 0; slot < _channels.Capacity(); ++slot) {
    NetChannel *channel = _channels.SlotAt(slot);
    if (NetChannelTable::IsObject(channel))
      state.table.Add(ThreadState::Entry{channel, slot});
  }
}

Ref<NetChannel> NetPeerUDP::PickRoundRobin(SendConditions *record, ThreadState &state) {
  const int32_t count = state.table.Size();
  // The first entry at or after the position; beyond the last slot means slot 0.
  int32_t first = 0;
  while (first < count && state.table[first].slot < state.position)
    ++first;
  if (first == count)
    first = 0;
  for (int32_t n = 0; n < count; ++n) {
    const ThreadState::Entry &entry = state.table[(first + n) % count];
    if (entry.channel->PickNext(record)) {
      state.position = entry.slot + 1;
      return entry.channel;
    }
  }
  return nullptr;
}

void NetPeerUDP::Transmit(NetChannel *candidate, NetMessage *message, ThreadState &state) {
  sockaddr_in destination{};
  if (candidate->IsControl())
    message->GetAddress(destination);
  else
    candidate->GetDistantAddress(destination);
  if (state.idle != 0)
    state.sendTime = candidate->DatagramLeaving(0);
  else
    candidate->DatagramLeaving(state.sendTime);
  const int32_t sent = SendDatagram(message->buffer, destination);
  if (sent == 0)
    message->status = NetMessage::StatusSendFailed;
  else if (message->status == NetMessage::StatusSending)
    message->status = NetMessage::StatusSent;
  else
    message->status = NetMessage::StatusResent;
  candidate->MessageSent();
}

void NetPeerUDP::PeriodicWork(ThreadState &state) {
  if (state.housekeeping > 0) {
    --state.housekeeping;
  } else {
    for (int32_t i = 0; i < state.table.Size(); ++i)
      state.table[i].channel->Tick();
    Ref<NetChannel> control = _controlChannel;
    if (control)
      control->Tick();
    state.housekeeping = HousekeepingCycles;
  }
  if (state.maintenance > 0) {
    --state.maintenance;
  } else {
    const int64_t now = TimeMicroseconds();
    for (int32_t i = 0; i < state.table.Size(); ++i)
      state.table[i].channel->SendStatus(now);
    state.maintenance = MaintenanceCycles;
  }
}

NetPeer *CreateUdpPeer(NetPool *pool, const BitMask *ports, RawDatagramHandler rawHandler,
                       const PeerSocketParams &params) {
  if (!ports && pool)
    ports = pool->getPortMask();
  if (!ports)
    return nullptr;
  int32_t port = ports->FirstSet();
  if (port == BitMask::None)
    return nullptr;
  const int socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == -1) {
    NetLog("Fac:cp: socket() failed!");
    return nullptr;
  }
  const int on = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    NetLog("Fac:cp: setsockopt(SO_BROADCAST) failed!");
    close(socket);
    return nullptr;
  }
  const int asked = int(params.rcvBufSize);
  setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &asked, sizeof(asked));
  int32_t receiveSize = 0;
  socklen_t length = sizeof(receiveSize);
  if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveSize, &length) != 0) {
    NetLog("Fac:cp: getsockopt(SO_RCVBUF) failed!");
    receiveSize = 0;
  }
  int32_t sendSize = 0;
  length = sizeof(sendSize);
  if (getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendSize, &length) != 0) {
    NetLog("Fac:cp: getsockopt(SO_SNDBUF) failed!");
    sendSize = 0;
  }
  for (; port != BitMask::None; port = ports->NextSet(port)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = params.bindAddress;
    if (bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0)
      continue;
    NetLog("Fac:cp(%d,%u,%d,%d)", int(uint16_t(port)), 0u, receiveSize, sendSize);
    return new NetPeerUDP(socket, uint16_t(port), pool, rawHandler, params);
  }
  close(socket);
  NetLog("Fac:cp: no free ports are available!");
  return nullptr;
}
