#include "network/transport/net_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

#include "network/transport/net_channel.h"
#include "network/transport/silent_peer.h"
#include "network/transport/test_channel.h"

namespace {

TEST(NetPeer, IdsGrowAndTheAddressTextReadsInNetworkOrder) {
  Ref<SilentPeer> first(new SilentPeer(2302, 0xC0A80105, false));  // 192.168.1.5
  Ref<SilentPeer> second(new SilentPeer(2302, 0xC0A80105, false)); // 192.168.1.5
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
