#include "network/transport/net_peer_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "network/transport/net_datagram.h"
#include "network/transport/net_pool.h"
#include "network/transport/test_peer_channel.h"

namespace {

using transporttest::LoopbackAddress;
using transporttest::MakeOutgoing;
using transporttest::ScriptedChannel;
using transporttest::ScriptedFactory;

// The peer thread transmits over 64 always-ready channels and delivers datagrams while the
// main thread opens, re-addresses, replaces and closes channels and drops all queues: no
// deadlock, no lost channel, nothing the thread sanitizer objects to.
TEST(PeerConcurrency, ChannelsChangeWhileThePeerThreadTransmits) {
  Ref<ScriptedFactory> factory = new ScriptedFactory;
  Ref<NetPool> pool = new NetPool(factory, nullptr);
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local = LoopbackAddress(0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)), 0);
  socklen_t length = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
  const uint16_t port = ntohs(local.sin_port);
  Ref<NetPeerUDP> peer = new NetPeerUDP(fd, port, pool, nullptr);

  int sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  Ref<NetMessage> incoming = MakeOutgoing(64);
  SealNetDatagram(incoming->buffer, 64);

  constexpr int32_t Count = 64;
  // Every channel sends to a loopback port nobody listens on; the kernel drops it.
  auto address = [](int32_t i, bool moved) {
    return LoopbackAddress(uint16_t(47000 + i + (moved ? Count : 0)));
  };
  std::vector<Ref<ScriptedChannel>> channels;
  std::vector<bool> moved(Count, false);
  Ref<NetMessage> message = MakeOutgoing(100);
  auto make = [&](int32_t i) {
    Ref<ScriptedChannel> channel = new ScriptedChannel;
    channel->message = message;
    channel->budget = 1 << 30;
    EXPECT_EQ(channel->Open(peer, address(i, moved[size_t(i)])), 1);
    return channel;
  };
  for (int32_t i = 0; i < Count; ++i)
    channels.push_back(make(i));

  for (int32_t round = 0; round < 10000; ++round) {
    const int32_t i = (round * 7) % Count;
    Ref<ScriptedChannel> &channel = channels[size_t(i)];
    switch (round % 4) {
    case 0:
      channel->Close();
      EXPECT_EQ(channel->Open(peer, address(i, moved[size_t(i)])), 1);
      break;
    case 1:
      moved[size_t(i)] = !moved[size_t(i)];
      EXPECT_EQ(channel->ChangeAddress(address(i, moved[size_t(i)])), 1);
      break;
    case 2:
      channel->Close();
      channel = make(i);
      break;
    case 3:
      peer->DropAllQueues();
      break;
    }
    if (round % 16 == 0)
      sendto(sender, incoming->buffer, 64, 0, reinterpret_cast<const sockaddr *>(&local),
             sizeof(local));
  }
  EXPECT_EQ(peer->GetChannelCount(), uint32_t(Count));
  int32_t sent = 0;
  for (const Ref<ScriptedChannel> &channel : channels)
    sent += channel->sentCount;
  EXPECT_GT(sent, 0);
  peer->Close();
  EXPECT_EQ(peer->GetChannelCount(), 0u);
  close(sender);
}

} // namespace
