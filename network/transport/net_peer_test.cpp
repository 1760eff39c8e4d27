#include "network/transport/net_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

#include "network/transport/net_channel.h"
#include "network/transport/test_channel.h"

namespace {

// A peer whose socket address is fixed; it registers nothing.
class FixedPeer final : public NetPeer {
public:
  FixedPeer() : NetPeer(nullptr) { _port = 2302; }
  void GetLocalAddress(sockaddr_in &out) override {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(2302);
    out.sin_addr.s_addr = htonl(0xC0A80105); // 192.168.1.5
  }
  bool AddChannel(const sockaddr_in &, NetChannel *) override { return false; }
  void RemoveChannel(NetChannel *) override {}
  Ref<NetChannel> FindChannel(const sockaddr_in &) override { return nullptr; }
  int GetSocket() override { return -1; }
  void Close() override {}
  void OnDatagram(const uint8_t *, const sockaddr_in &) override {}
  int32_t SendDatagram(const uint8_t *, sockaddr_in) override { return 0; }
  void DropAllQueues() override {}
  int32_t InitStatistics(SendConditions *) override { return 24; }
};

TEST(NetPeer, IdsGrowAndTheAddressTextReadsInNetworkOrder) {
  Ref<FixedPeer> first(new FixedPeer);
  Ref<FixedPeer> second(new FixedPeer);
  EXPECT_EQ(second->GetId(), first->GetId() + 1);
  EXPECT_EQ(first->GetPort(), 2302);
  EXPECT_EQ(first->GetLocalPort(), 2302);
  EXPECT_EQ(first->GetMaxPayload(), 1438u);
  EXPECT_EQ(first->GetOwner(), nullptr);
  EXPECT_EQ(first->GetControlChannel(), nullptr);
  char text[32];
  EXPECT_EQ(std::string(first->GetAddressText(text, sizeof(text))), "192.168.1.5:2302");
  char small[8];
  EXPECT_EQ(std::string(first->GetAddressText(small, sizeof(small))), "192.168");
}

TEST(NetChannel, NumbersGrowAcrossChannels) {
  Ref<transporttest::FakeChannel> a(new transporttest::FakeChannel);
  Ref<transporttest::FakeChannel> b(new transporttest::FakeChannel);
  EXPECT_EQ(b->GetChannelNumber(), a->GetChannelNumber() + 1);
  EXPECT_EQ(a->GetMaxPayload(), 1438u);
  EXPECT_FALSE(a->IsControl());
}

} // namespace
