#include "network/channel/peer_channel_factory_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sstream>
#include <string>

#include "core/log/net_log.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_peer_udp.h"
#include "testing/temp_dir.h"

namespace {

sockaddr_in Address(uint32_t host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  return address;
}

// A working folder with the network log on.
class PeerChannelFactoryUDPTest : public testing::Test {
protected:
  PeerChannelFactoryUDPTest() {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
  }
  ~PeerChannelFactoryUDPTest() override {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }
  std::vector<std::string> ChannelLines() {
    NetLogFlush();
    std::vector<std::string> lines;
    std::istringstream in(_dir.Dir().Read("net.log"));
    for (std::string line; std::getline(in, line);) {
      size_t text = line.find(": Ch(");
      if (text != std::string::npos)
        lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  testkit::ScopedWorkingDir _dir;
};

// The factory's channels are UDP channels with the control flag asked for; a peer's control
// channel is one, open on the peer and outside its table; a channel the peer refuses ends
// without ever logging "open".
TEST_F(PeerChannelFactoryUDPTest, ChannelsAreUdpChannelsAndARefusedOneNeverOpens) {
  Ref<PeerChannelFactoryUDP> factory = new PeerChannelFactoryUDP;
  for (bool control : {false, true}) {
    Ref<NetChannel> channel = factory->createChannel(nullptr, control);
    ASSERT_NE(dynamic_cast<NetChannelBasic *>(channel.GetRef()), nullptr);
    EXPECT_EQ(channel->IsControl(), control);
  }

  Ref<NetPool> pool = new NetPool(factory, nullptr);
  Ref<NetPeerUDP> peer = new NetPeerUDP(-1, 2302, pool, nullptr);
  auto *control = dynamic_cast<NetChannelBasic *>(peer->GetControlChannel());
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->IsControl());
  EXPECT_TRUE(control->IsOpen());
  EXPECT_EQ(peer->GetChannelCount(), 0u);

  Ref<NetChannel> channel = pool->createChannel(Address(0x0A000001, 2304), peer);
  ASSERT_NE(channel.GetRef(), nullptr);
  EXPECT_EQ(channel->GetMaxPayload(), 1438u);
  EXPECT_EQ(peer->FindChannel(Address(0x0A000001, 2304)).GetRef(), channel.GetRef());
  const size_t before = ChannelLines().size();
  EXPECT_EQ(pool->createChannel(Address(0x0A000001, 2304), peer).GetRef(), nullptr);
  std::vector<std::string> lines = ChannelLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find("):~("), std::string::npos) << lines.back();
  pool->removeChannel(channel);
  EXPECT_EQ(peer->GetChannelCount(), 0u);
  pool->removePeer(peer);
  EXPECT_EQ(peer->GetControlChannel(), nullptr);
}

} // namespace
