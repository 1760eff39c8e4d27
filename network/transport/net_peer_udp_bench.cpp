// The UDP peer over loopback against bare socket loops on the same kind of socket: datagrams
// delivered to 1, 64 and 256 channels against a recvfrom loop, transmissions from 1, 64 and
// 256 ready channels against a sendto loop, and the time from a channel becoming ready on an
// idle peer to its datagram on the wire.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "network/transport/net_datagram.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/net_pool.h"
#include "network/transport/test_peer_channel.h"

namespace {

using transporttest::LoopbackAddress;
using transporttest::MakeOutgoing;
using transporttest::ScriptedChannel;
using transporttest::ScriptedFactory;

// Datagrams in flight at most: far below what the receive buffer holds, so none is dropped.
constexpr int64_t Window = 32;
// A batch gives up after this long without progress (a datagram lost after all).
constexpr auto Patience = std::chrono::milliseconds(200);

int BoundSocket(uint16_t &port) {
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  sockaddr_in address = LoopbackAddress(0);
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Senders, one per channel, each with its own port; sends a batch round robin keeping at most
// `Window` datagrams ahead of what `received` counts.
class Senders {
public:
  Senders(int32_t count, uint32_t size) : _datagram(MakeOutgoing(size)) {
    SealNetDatagram(_datagram->buffer, size);
    _size = size;
    for (int32_t i = 0; i < count; ++i) {
      uint16_t port;
      _fds.push_back(BoundSocket(port));
      _ports.push_back(port);
    }
  }
  ~Senders() {
    for (int fd : _fds)
      close(fd);
  }
  const std::vector<uint16_t> &Ports() const { return _ports; }
  // Sends `count` datagrams to `port`; returns how many arrived by `received`.
  int64_t Batch(uint16_t port, int64_t count, const std::atomic<int64_t> &received) {
    const sockaddr_in to = LoopbackAddress(port);
    const int64_t start = received.load();
    int64_t sent = 0;
    auto progress = std::chrono::steady_clock::now();
    int64_t seen = start;
    while (received.load() - start < count) {
      const int64_t now = received.load();
      if (now != seen) {
        seen = now;
        progress = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - progress > Patience) {
        break;
      }
      if (sent < count && sent - (now - start) < Window) {
        const int fd = _fds[size_t(_next++ % _fds.size())];
        sendto(fd, _datagram->buffer, _size, 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof(to));
        ++sent;
      } else {
        std::this_thread::yield();
      }
    }
    return received.load() - start;
  }

private:
  Ref<NetMessage> _datagram;
  uint32_t _size;
  std::vector<int> _fds;
  std::vector<uint16_t> _ports;
  size_t _next = 0;
};

// A channel that counts what reaches it into one shared counter.
class CountingChannel final : public NetChannel {
public:
  explicit CountingChannel(std::atomic<int64_t> &counter) : _counter(counter) {}
  int32_t Open(NetPeer *peer, const sockaddr_in &address) override {
    _address = address;
    return peer->AddChannel(address, this) ? 1 : 2;
  }
  int32_t ChangeAddress(const sockaddr_in &) override { return 0; }
  void GetDistantAddress(sockaddr_in &out) override { out = _address; }
  uint32_t GetLatency(uint32_t *, uint32_t *) override { return 0; }
  uint32_t GetBandwidth(ChannelBandwidth *) override { return 0; }
  int64_t GetLastArrival() override { return 0; }
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = b = c = d = 0;
  }
  void Receive(const uint8_t *, const sockaddr_in &) override { _counter.fetch_add(1); }
  bool Send(NetMessage *, bool) override { return false; }
  Ref<NetMessage> GetLastGuaranteed(bool) override { return nullptr; }
  void AddQueueCounts(SendConditions &) override {}
  bool PickNext(SendConditions *) override { return false; }
  int64_t DatagramLeaving(int64_t previous) override { return previous; }
  void MessageSent() override {}
  int64_t GetSendTime(uint32_t) override { return 0; }
  void CancelAll() override {}
  void SendStatus(int64_t) override {}
  bool IsDropped() override { return false; }
  void Tick() override {}
  void Close() override {}

private:
  std::atomic<int64_t> &_counter;
  sockaddr_in _address{};
};

// A channel that is always ready with the same message and counts what it sent: the least a
// channel does, so the peer's own work is what is measured.
class ReadyChannel final : public NetChannel {
public:
  explicit ReadyChannel(NetMessage *message) : _message(message) {}
  int32_t Open(NetPeer *peer, const sockaddr_in &address) override {
    _address = address;
    return peer->AddChannel(address, this) ? 1 : 2;
  }
  int32_t ChangeAddress(const sockaddr_in &) override { return 0; }
  void GetDistantAddress(sockaddr_in &out) override { out = _address; }
  uint32_t GetLatency(uint32_t *, uint32_t *) override { return 0; }
  uint32_t GetBandwidth(ChannelBandwidth *) override { return 0; }
  int64_t GetLastArrival() override { return 0; }
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = b = c = d = 0;
  }
  void Receive(const uint8_t *, const sockaddr_in &) override {}
  bool Send(NetMessage *, bool) override { return false; }
  Ref<NetMessage> GetLastGuaranteed(bool) override { return nullptr; }
  void AddQueueCounts(SendConditions &conditions) override { ++conditions.channels; }
  bool PickNext(SendConditions *) override {
    ScopedLock lock(_channelLock);
    _inTransmission = _message;
    return true;
  }
  int64_t DatagramLeaving(int64_t previous) override { return previous; }
  void MessageSent() override {
    {
      ScopedLock lock(_channelLock);
      _inTransmission = nullptr;
    }
    sent.fetch_add(1, std::memory_order_relaxed);
  }
  int64_t GetSendTime(uint32_t) override { return 0; }
  void CancelAll() override {}
  void SendStatus(int64_t) override {}
  bool IsDropped() override { return false; }
  void Tick() override {}
  void Close() override {}

  std::atomic<int64_t> sent{0};

private:
  Ref<NetMessage> _message;
  sockaddr_in _address{};
};

constexpr int64_t BatchSize = 256;

void BM_NetPeerUDP_Deliver(benchmark::State &state) {
  const int32_t channels = int32_t(state.range(0));
  const uint32_t size = uint32_t(state.range(1));
  std::atomic<int64_t> received{0};
  uint16_t port;
  const int fd = BoundSocket(port);
  Ref<NetPeerUDP> peer = new NetPeerUDP(fd, port, nullptr, nullptr);
  Senders senders(channels, size);
  std::vector<Ref<CountingChannel>> table;
  for (uint16_t from : senders.Ports()) {
    table.push_back(new CountingChannel(received));
    table.back()->Open(peer, LoopbackAddress(from));
  }
  int64_t delivered = 0;
  for (auto _ : state)
    delivered += senders.Batch(port, BatchSize, received);
  state.SetItemsProcessed(delivered);
  peer->Close();
}
BENCHMARK(BM_NetPeerUDP_Deliver)
    ->ArgsProduct({{1, 64, 256}, {64, 512, 1462}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The reference: a thread that waits and reads as the peer thread does, and nothing else.
void BM_RecvFromLoop_Deliver(benchmark::State &state) {
  const int32_t channels = int32_t(state.range(0));
  const uint32_t size = uint32_t(state.range(1));
  std::atomic<int64_t> received{0};
  std::atomic<bool> running{true};
  uint16_t port;
  const int fd = BoundSocket(port);
  std::thread reader([&] {
    uint8_t buffer[NetDatagramBufferSize];
    while (running.load()) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 5) != 1)
        continue;
      sockaddr_in sender;
      socklen_t length = sizeof(sender);
      if (recvfrom(fd, buffer, NetDatagramMaxSize, 0, reinterpret_cast<sockaddr *>(&sender),
                   &length) > 0)
        received.fetch_add(1);
    }
  });
  Senders senders(channels, size);
  int64_t delivered = 0;
  for (auto _ : state)
    delivered += senders.Batch(port, BatchSize, received);
  state.SetItemsProcessed(delivered);
  running = false;
  reader.join();
  close(fd);
}
BENCHMARK(BM_RecvFromLoop_Deliver)
    ->ArgsProduct({{1, 64, 256}, {64, 512, 1462}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Transmissions of 1462-byte datagrams from always-ready channels to a loopback port.
void BM_NetPeerUDP_Transmit(benchmark::State &state) {
  const int32_t channels = int32_t(state.range(0));
  uint16_t port;
  const int fd = BoundSocket(port);
  uint16_t sinkPort;
  const int sink = BoundSocket(sinkPort);
  Ref<NetPeerUDP> peer = new NetPeerUDP(fd, port, nullptr, nullptr);
  Ref<NetMessage> message = MakeOutgoing(1462);
  // Always ready from their opening on: the peer sends as fast as it can.
  std::vector<Ref<ReadyChannel>> table;
  for (int32_t i = 0; i < channels; ++i) {
    table.push_back(new ReadyChannel(message));
    // One receiving port, many distant addresses: 127.0.0.x.
    table.back()->Open(peer, LoopbackAddress(sinkPort, 0x7F000001 + uint32_t(i)));
  }
  auto total = [&] {
    int64_t sum = 0;
    for (const Ref<ReadyChannel> &channel : table)
      sum += channel->sent.load(std::memory_order_relaxed);
    return sum;
  };
  int64_t sent = 0;
  for (auto _ : state) {
    const int64_t before = total();
    int64_t now = before;
    const auto start = std::chrono::steady_clock::now();
    // Looked at now and then: reading every channel's counter in a tight loop would fight the
    // peer thread for those cache lines.
    while (now - before < BatchSize && std::chrono::steady_clock::now() - start < Patience * 10) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      now = total();
    }
    sent += now - before;
  }
  state.SetItemsProcessed(sent);
  peer->Close();
  close(sink);
}
BENCHMARK(BM_NetPeerUDP_Transmit)
    ->Arg(1)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The reference: sendto of the same datagrams in a loop.
void BM_SendToLoop_Transmit(benchmark::State &state) {
  const int32_t channels = int32_t(state.range(0));
  uint16_t port;
  const int fd = BoundSocket(port);
  uint16_t sinkPort;
  const int sink = BoundSocket(sinkPort);
  Ref<NetMessage> message = MakeOutgoing(1462);
  int64_t sent = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < BatchSize; ++i) {
      const sockaddr_in to = LoopbackAddress(sinkPort, 0x7F000001 + uint32_t(i % channels));
      SealNetDatagram(message->buffer, 1462);
      if (sendto(fd, message->buffer, 1462, 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof(to)) > 0)
        ++sent;
    }
  }
  state.SetItemsProcessed(sent);
  close(fd);
  close(sink);
}
BENCHMARK(BM_SendToLoop_Transmit)
    ->Arg(1)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// From a channel turning ready on an idle peer to its datagram arriving: up to one idle wait
// (5 ms) by design.
void BM_NetPeerUDP_IdleLatency(benchmark::State &state) {
  uint16_t port;
  const int fd = BoundSocket(port);
  uint16_t sinkPort;
  const int sink = BoundSocket(sinkPort);
  Ref<NetPeerUDP> peer = new NetPeerUDP(fd, port, nullptr, nullptr);
  Ref<ScriptedChannel> channel = new ScriptedChannel;
  channel->message = MakeOutgoing(100);
  channel->record = false;
  channel->Open(peer, LoopbackAddress(sinkPort));
  uint8_t buffer[NetDatagramBufferSize];
  for (auto _ : state) {
    // Idle first: a few empty cycles.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    const auto start = std::chrono::steady_clock::now();
    channel->budget = 1;
    pollfd wait{sink, POLLIN, 0};
    poll(&wait, 1, 100);
    const auto end = std::chrono::steady_clock::now();
    recv(sink, buffer, sizeof(buffer), 0);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  peer->Close();
  close(sink);
}
BENCHMARK(BM_NetPeerUDP_IdleLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);

} // namespace
