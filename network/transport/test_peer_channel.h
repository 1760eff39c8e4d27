// Test-only channels and factory for the UDP peer and the pool: `ScriptedChannel` registers
// with its peer as a UDP channel does, offers one message a given number of times, and records
// what the peer thread asks of it; `ScriptedFactory` makes such channels and peers on given
// sockets. Every member a peer thread touches is atomic or under the channel lock.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/containers/bit_mask.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_peer.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/net_pool.h"

namespace transporttest {

// One ordered record of events shared by several channels (and the wait observer).
class Journal {
public:
  void Add(const std::string &entry) {
    std::lock_guard<std::mutex> lock(_lock);
    _entries.push_back(entry);
  }
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _entries;
  }

private:
  mutable std::mutex _lock;
  std::vector<std::string> _entries;
};

inline sockaddr_in LoopbackAddress(uint16_t port, uint32_t host = 0x7F000001) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  return address;
}

// A message of `size` bytes (header included) in state 8, its data bytes counting up.
inline Ref<NetMessage> MakeOutgoing(uint32_t size, uint16_t flags = 0) {
  Ref<NetMessage> message = new NetMessage(size);
  message->SetDataLength(size - NetHeaderSize);
  for (uint32_t i = 0; i < size - NetHeaderSize; ++i)
    message->GetData()[i] = uint8_t(i);
  NetWriteU16(message->buffer + NetHeaderFlagsOffset, flags);
  message->status = NetMessage::StatusSending;
  return message;
}

class ScriptedChannel final : public NetChannel {
public:
  explicit ScriptedChannel(bool control = false, std::string name = "")
      : _control(control), name(std::move(name)) {}

  int32_t Open(NetPeer *peer, const sockaddr_in &address) override {
    if (!peer)
      return 0;
    {
      ScopedLock lock(_channelLock);
      if (_peer)
        return 0;
      _peer = peer;
    }
    SetAddress(address);
    if (!_control && !peer->AddChannel(address, this)) {
      ScopedLock lock(_channelLock);
      _peer = nullptr;
      return 2;
    }
    return 1;
  }
  int32_t ChangeAddress(const sockaddr_in &address) override {
    NetPeer *peer = GetPeer();
    if (!peer)
      return 0;
    Ref<NetChannel> hold(this);
    peer->RemoveChannel(this);
    SetAddress(address);
    return peer->AddChannel(address, this) ? 1 : 2;
  }
  void GetDistantAddress(sockaddr_in &out) override {
    const uint64_t word = _address.load();
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = in_port_t(word >> 32);
    out.sin_addr.s_addr = in_addr_t(word);
  }
  bool IsControl() override { return _control; }
  uint32_t GetLatency(uint32_t *, uint32_t *) override { return 0; }
  uint32_t GetBandwidth(ChannelBandwidth *) override { return 0; }
  int64_t GetLastArrival() override { return 0; }
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = b = c = d = 0;
  }
  void Receive(const uint8_t *datagram, const sockaddr_in &sender) override {
    if (record) {
      std::lock_guard<std::mutex> lock(_recordLock);
      received.emplace_back(reinterpret_cast<const char *>(datagram),
                            NetReadU16(datagram + NetHeaderLengthOffset));
      senders.push_back(ntohs(sender.sin_port));
    }
    receivedCount.fetch_add(1);
    if (onReceive)
      onReceive();
  }
  bool Send(NetMessage *, bool) override { return false; }
  Ref<NetMessage> GetLastGuaranteed(bool) override { return nullptr; }
  void AddQueueCounts(SendConditions &conditions) override {
    queueCounts.fetch_add(1);
    ++conditions.channels;
  }
  bool PickNext(SendConditions *) override {
    ScopedLock lock(_channelLock);
    if (budget.load() <= 0 || !message)
      return false;
    budget.fetch_sub(1);
    _inTransmission = message;
    return true;
  }
  int64_t DatagramLeaving(int64_t previous) override {
    leavingArguments.fetch_add(previous == 0 ? 1 : 0);
    return previous != 0 ? previous : 1000 + sentCount.load();
  }
  void MessageSent() override {
    int32_t status;
    {
      ScopedLock lock(_channelLock);
      status = _inTransmission ? _inTransmission->status : -1;
      _inTransmission = nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(_recordLock);
      statuses.push_back(status);
    }
    sentCount.fetch_add(1);
    if (journal)
      journal->Add(name);
  }
  int64_t GetSendTime(uint32_t) override { return 0; }
  void CancelAll() override { cancels.fetch_add(1); }
  void SendStatus(int64_t) override {
    std::lock_guard<std::mutex> lock(_recordLock);
    statusAt.push_back(sentCount.load());
  }
  bool IsDropped() override { return false; }
  void Tick() override {
    std::lock_guard<std::mutex> lock(_recordLock);
    ticksAt.push_back(sentCount.load());
  }
  void Close() override {
    NetPeer *peer;
    {
      ScopedLock lock(_channelLock);
      peer = _peer;
      _peer = nullptr;
    }
    closes.fetch_add(1);
    if (peer && !_control)
      peer->RemoveChannel(this);
  }

  NetPeer *GetPeer() {
    ScopedLock lock(_channelLock);
    return _peer;
  }
  void SetAddress(const sockaddr_in &address) {
    _address.store(uint64_t(address.sin_port) << 32 | address.sin_addr.s_addr);
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(_recordLock);
    return received;
  }
  std::vector<uint16_t> Senders() {
    std::lock_guard<std::mutex> lock(_recordLock);
    return senders;
  }
  std::vector<int32_t> Statuses() {
    std::lock_guard<std::mutex> lock(_recordLock);
    return statuses;
  }
  std::vector<int32_t> TicksAt() {
    std::lock_guard<std::mutex> lock(_recordLock);
    return ticksAt;
  }
  std::vector<int32_t> StatusAt() {
    std::lock_guard<std::mutex> lock(_recordLock);
    return statusAt;
  }

  // Set before the channel is reachable by a peer thread.
  const bool _control;
  std::string name;
  Journal *journal = nullptr;
  std::function<void()> onReceive;
  // Keeps the received datagrams (a long fuzzing run does not).
  bool record = true;
  // The message offered (under the channel lock) while the budget lasts.
  Ref<NetMessage> message;
  std::atomic<int32_t> budget{0};

  std::atomic<int32_t> receivedCount{0};
  std::atomic<int32_t> sentCount{0};
  std::atomic<int32_t> queueCounts{0};
  std::atomic<int32_t> leavingArguments{0};
  std::atomic<int32_t> cancels{0};
  std::atomic<int32_t> closes{0};

private:
  NetPeer *_peer = nullptr;
  std::atomic<uint64_t> _address{0};
  std::mutex _recordLock;
  std::vector<std::string> received;
  std::vector<uint16_t> senders;
  std::vector<int32_t> statuses;
  std::vector<int32_t> ticksAt;
  std::vector<int32_t> statusAt;
};

// Channels are `ScriptedChannel`; peers are UDP peers through the socket work of the UDP
// factory, bound to 127.0.0.1. `lastControl` is the control channel made last.
class ScriptedFactory final : public PeerChannelFactory {
public:
  NetPeer *createPeer(NetPool *pool, const BitMask *ports, RawDatagramHandler handler) override {
    if (socketless) {
      if (!ports && pool)
        ports = pool->getPortMask();
      const int32_t port = ports ? ports->FirstSet() : BitMask::None;
      return port == BitMask::None ? nullptr : new NetPeerUDP(-1, uint16_t(port), pool, handler);
    }
    PeerSocketParams params;
    params.bindAddress = htonl(0x7F000001);
    return CreateUdpPeer(pool, ports, handler, params);
  }
  NetChannel *createChannel(NetPool *, bool control) override {
    ScriptedChannel *channel = new ScriptedChannel(control, control ? "control" : "");
    if (control)
      lastControl = channel;
    made.fetch_add(1);
    return channel;
  }

  // Peers without a socket or thread, on the lowest port of the set.
  bool socketless = false;
  std::atomic<ScriptedChannel *> lastControl{nullptr};
  std::atomic<int32_t> made{0};
};

} // namespace transporttest
