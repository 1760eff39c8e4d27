#include "network/transport/net_peer_to_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_count.h"
#include "core/log/clock.h"

namespace {

const uint32_t Loopback = htonl(INADDR_LOOPBACK);

sockaddr_in LoopbackAddress(int32_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(uint16_t(port));
  out.sin_addr.s_addr = Loopback;
  return out;
}

// A UDP socket bound on loopback (port 0: the system's choice); null when the port is taken.
std::unique_ptr<SocketHandle> Hold(int32_t port) {
  auto socket = std::make_unique<SocketHandle>();
  if (!socket->CreateSocketOfKind(0) || socket->Bind(LoopbackAddress(port)) != 0)
    return nullptr;
  return socket;
}

int32_t PortOf(SocketHandle &socket) {
  sockaddr_in out{};
  socket.GetName(out);
  return ntohs(out.sin_port);
}

// Holds the ports base + 12 i for each i in `held`, with base chosen by the system, and checks
// that the ports in `free` can be bound; empty when no base worked within a few tries.
std::vector<std::unique_ptr<SocketHandle>>
HoldPattern(const std::vector<int32_t> &held, const std::vector<int32_t> &free, int32_t &base) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::vector<std::unique_ptr<SocketHandle>> sockets;
    sockets.push_back(Hold(0));
    if (!sockets[0])
      continue;
    base = PortOf(*sockets[0]);
    if (base + 12 * (PcPeerToPeerChannel::PortTries - 1) > 65535)
      continue;
    bool ok = true;
    for (int32_t i : held) {
      if (i == 0)
        continue;
      sockets.push_back(Hold(base + 12 * i));
      ok = ok && sockets.back();
    }
    for (int32_t i : free)
      ok = ok && Hold(base + 12 * i);
    if (ok)
      return sockets;
  }
  return {};
}

TEST(PeerToPeerChannel, TakesTheFirstFreePortTwelveApart) {
  int32_t base = 0;
  auto held = HoldPattern({0, 1}, {2}, base);
  ASSERT_FALSE(held.empty());
  Ref<PcPeerToPeerChannel> channel(new PcPeerToPeerChannel);
  ASSERT_TRUE(channel->InitOn(base, Loopback));
  EXPECT_EQ(channel->GetPort(), base + 24);
  EXPECT_GE(channel->GetSocket(), 0);
}

TEST(PeerToPeerChannel, FailsWhenAllFifteenPortsAreHeld) {
  std::vector<int32_t> all;
  for (int32_t i = 0; i < PcPeerToPeerChannel::PortTries; ++i)
    all.push_back(i);
  int32_t base = 0;
  auto held = HoldPattern(all, {}, base);
  ASSERT_EQ(held.size(), size_t(PcPeerToPeerChannel::PortTries));
  Ref<PcPeerToPeerChannel> channel(new PcPeerToPeerChannel);
  EXPECT_FALSE(channel->InitOn(base, Loopback));
  EXPECT_EQ(channel->GetPort(), 0);
}

struct Received {
  std::mutex lock;
  std::vector<int32_t> lengths;
  std::vector<uint8_t> first;
  sockaddr_in sender{};
  std::atomic<int32_t> idle{0};
};

void OnReceive(const uint8_t *data, int32_t length, const sockaddr_in &sender, void *context) {
  Received *r = static_cast<Received *>(context);
  std::lock_guard<std::mutex> guard(r->lock);
  r->lengths.push_back(length);
  if (r->first.empty())
    r->first.assign(data, data + length);
  r->sender = sender;
}

void OnIdle(void *context) { static_cast<Received *>(context)->idle.fetch_add(1); }

size_t CountReceived(Received &r) {
  std::lock_guard<std::mutex> guard(r.lock);
  return r.lengths.size();
}

TEST(PeerToPeerChannel, DeliversDatagramsCutToTheBufferAndSendsBack) {
  Ref<PcPeerToPeerChannel> channel(new PcPeerToPeerChannel);
  ASSERT_TRUE(channel->InitOn(0, Loopback));
  const int32_t port = channel->GetPort();
  ASSERT_GT(port, 0);
  auto client = Hold(0);
  ASSERT_TRUE(client);
  // Without a handler the datagram is read and dropped.
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i * 13);
  ASSERT_EQ(client->SendTo(big.data(), 10, LoopbackAddress(port)), 10);
  Received received;
  // Lets the thread take the first datagram before the handler exists.
  SleepMs(100);
  channel->SetReceiveHandler(&OnReceive, &received);
  ASSERT_EQ(client->SendTo(big.data(), 3000, LoopbackAddress(port)), 3000);
  for (int i = 0; i < 200 && CountReceived(received) == 0; ++i)
    SleepMs(10);
  {
    std::lock_guard<std::mutex> guard(received.lock);
    ASSERT_EQ(received.lengths, (std::vector<int32_t>{PcPeerToPeerChannel::ReceiveBufferSize}));
    EXPECT_TRUE(std::equal(received.first.begin(), received.first.end(), big.begin()));
    EXPECT_EQ(ntohs(received.sender.sin_port), PortOf(*client));
  }
  const uint8_t reply[] = {1, 2, 3};
  channel->SendTo(LoopbackAddress(PortOf(*client)), reply, sizeof(reply));
  uint8_t back[16] = {};
  sockaddr_in from{};
  int got = -1;
  for (int i = 0; i < 200 && got < 0; ++i) {
    bool readable = false;
    client->PollSocket(&readable, nullptr, nullptr);
    if (readable)
      got = client->RecvFrom(back, sizeof(back), from);
    else
      SleepMs(10);
  }
  EXPECT_EQ(got, 3);
  EXPECT_EQ(ntohs(from.sin_port), port);
}

TEST(PeerToPeerChannel, AnIdleChannelCallsItsIdleHandlerAboutFiftyTimesASecond) {
  Ref<PcPeerToPeerChannel> channel(new PcPeerToPeerChannel);
  ASSERT_TRUE(channel->InitOn(0, Loopback));
  Received received;
  channel->SetReceiveHandler(&OnReceive, &received);
  const int64_t start = MonotonicMicroseconds();
  channel->SetIdleHandler(&OnIdle);
  SleepMs(1000);
  const int32_t calls = received.idle.load();
  const double seconds = double(MonotonicMicroseconds() - start) / 1e6;
  const double rate = calls / seconds;
  EXPECT_GE(rate, 30.0) << calls << " in " << seconds << " s";
  EXPECT_LE(rate, 70.0) << calls << " in " << seconds << " s";
  channel = nullptr; // the thread ends before `received` goes
}

} // namespace
