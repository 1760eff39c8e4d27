// `NetPeerUDP`: one bound UDP socket, the table of its channels keyed by distant address, its
// control channel and the peer thread, which alone reads the socket and alone transmits for
// the channels: per cycle up to three receptions, up to three transmissions (round robin over
// the table, the control channel first), housekeeping every 41st cycle and maintenance every
// 401st. Locks: `peerLock` before a channel's lock before the table's `tableLock`; under
// `tableLock` only channel keys are read. Any thread may call; `Close` joins the thread
// unless it runs on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "core/threads/raw_threads.h"
#include "network/transport/net_address_key.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_peer.h"
#include "network/transport/ref_hash_table.h"

class BitMask;

// What a UDP peer and its socket take from the settings: the channel parameters "rcvBufSize"
// and "maxPacketSize" of the class "sockets" (kept in 576..2075), and the address of "ip="
// (network order, 0 for any) that sockets bind to.
struct PeerSocketParams {
  uint32_t rcvBufSize = 65535;
  uint32_t maxPacketSize = 1490;
  uint32_t bindAddress = 0;
};

class NetPeerUDP final : public NetPeer {
public:
  // `socket` is bound, with broadcast on and its receive buffer set. Makes the control channel
  // through the pool's factory and, with a valid socket, logs "Pe(%u):succ(%s)" and starts the
  // peer thread.
  NetPeerUDP(int socket, uint16_t port, NetPool *pool, RawDatagramHandler rawHandler,
             const PeerSocketParams &params = {});
  // Logs "Pe(%u):~(...)" and closes.
  ~NetPeerUDP() override;

  // Peers may end on their own thread: storage from the thread-safe allocator.
  static void *operator new(size_t size);
  static void operator delete(void *block);

  // The local host's address with the port; 0.0.0.0 when the host's address is unknown.
  void GetLocalAddress(sockaddr_in &out) override;
  // False when the table holds a channel under the address already.
  bool AddChannel(const sockaddr_in &address, NetChannel *channel) override;
  // Drops the table's entry of the channel's distant address when it holds that channel.
  void RemoveChannel(NetChannel *channel) override;
  Ref<NetChannel> FindChannel(const sockaddr_in &address) override;
  // "maxPacketSize" - 52.
  uint32_t GetMaxPayload() override;
  int GetSocket() override { return _socket.load(std::memory_order_acquire); }
  // Ends the thread (within one cycle), closes every channel and the control channel, then the
  // socket. On the peer thread itself it does not wait: the thread closes the socket as it
  // leaves.
  void Close() override;
  void OnDatagram(const uint8_t *datagram, const sockaddr_in &sender) override;
  // Sends a copy of the datagram carrying its checksum: 9, or 0 when the peer is closed, the
  // length field is out of range or `sendto` fails ("Pe(%u):err-s(%d)").
  int32_t SendDatagram(const uint8_t *datagram, sockaddr_in destination) override;
  void DropAllQueues() override;
  int32_t InitStatistics(SendConditions *record) override;

  // Replaces the socket by a new one bound to the same port; false when none could be made.
  // With the thread running, the thread makes the swap and the call waits for it.
  bool Reopen();
  bool IsRunning() const { return _running.load(std::memory_order_acquire); }
  uint32_t GetChannelCount();

  // The receive path for `size` bytes read from `sender`, as the peer thread runs it (tests and
  // fuzzing call it on a peer without a thread).
  void ProcessReceived(uint8_t *buffer, uint32_t size, const sockaddr_in &sender);

  // Test seam: told the timeout in milliseconds of every wait of every peer thread, with the
  // peer's id; null removes it.
  using WaitObserver = void (*)(uint32_t peerId, int timeoutMs);
  static void SetWaitObserverForTesting(WaitObserver observer);

private:
  struct ThreadState;

  static void *ThreadBody(void *argument);
  void RunThread();
  // False when the peer was destroyed by a call the phase made (the thread then leaves at
  // once, touching nothing of the peer).
  bool ReceivePhase(ThreadState &state);
  // The table's channels for this cycle's transmission phase and periodic work.
  void TakeTable(ThreadState &state);
  void TransmitPhase(ThreadState &state);
  Ref<NetChannel> PickRoundRobin(SendConditions *record, ThreadState &state);
  void Transmit(NetChannel *candidate, NetMessage *message, ThreadState &state);
  void PeriodicWork(ThreadState &state);
  void Deliver(const uint8_t *buffer, const sockaddr_in &sender);
  // The socket's pending error, else `callError`.
  int SocketError(int socket, int callError);
  void CloseSocket();
  bool ReopenSocket();
  // Closes every channel of the table and the control channel, and empties the table.
  void CloseChannels();

  NetChannelTable _channels;
  std::atomic<int> _socket{-1};
  ThreadHandle _thread{};
  std::atomic<bool> _threadJoinable{false};
  std::atomic<bool> _running{false};
  std::atomic<bool> _reopening{false};
  std::atomic<bool> _reopenRequested{false};
  std::atomic<bool> _reopenDone{false};
  const RawDatagramHandler _rawHandler;
  const PeerSocketParams _params;
  // Set by the peer thread to a flag of its own, which a destructor running on that thread
  // raises; only the peer thread touches it.
  bool *_threadDestroyed = nullptr;
};

// The socket work of the UDP factory: the first free port of `ports` (the pool's default set
// when null) bound with broadcast on and the receive buffer asked for, wrapped in a new peer
// with no references yet. Null without a set or a set bit, silently; null with one of the
// "Fac:cp: ..." lines when the socket cannot be made or no port is free.
NetPeer *CreateUdpPeer(NetPool *pool, const BitMask *ports, RawDatagramHandler rawHandler,
                       const PeerSocketParams &params);
