#include "network/transport/net_pool.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/log/net_log.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/test_peer_channel.h"
#include "testing/temp_dir.h"

namespace {

using transporttest::LoopbackAddress;
using transporttest::ScriptedChannel;
using transporttest::ScriptedFactory;

BitMask Ports(std::initializer_list<int32_t> ports) {
  BitMask mask;
  for (int32_t port : ports)
    mask.SetBit(port);
  return mask;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir))
      ++count;
    closedir(dir);
  }
  return count;
}

// A working folder with the network log on.
class LoggedTest : public testing::Test {
protected:
  LoggedTest() {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
  }
  ~LoggedTest() override {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }
  std::vector<std::string> LogLines(const std::string &prefix) {
    NetLogFlush();
    std::vector<std::string> lines;
    std::istringstream in(_dir.Dir().Read("net.log"));
    for (std::string line; std::getline(in, line);) {
      size_t text = line.find(": " + prefix);
      if (text != std::string::npos)
        lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  testkit::ScopedWorkingDir _dir;
};

using NetPoolTest = LoggedTest;
using PeerFactoryTest = LoggedTest;

TEST_F(NetPoolTest, ChannelsNeedAPeerAndAFreeAddress) {
  Ref<ScriptedFactory> factory = new ScriptedFactory;
  factory->socketless = true;
  Ref<NetPool> pool = new NetPool(factory, nullptr);
  EXPECT_EQ(pool->getFactory(), factory.GetRef());
  EXPECT_EQ(pool->getPortMask(), nullptr);
  EXPECT_EQ(pool->getControlChannel().GetRef(), nullptr);

  // No pooled peer: nothing is made.
  EXPECT_EQ(pool->createChannel(LoopbackAddress(9000), nullptr).GetRef(), nullptr);
  EXPECT_EQ(factory->made, 0);

  BitMask ports = Ports({4000});
  Ref<NetPeer> peer = pool->createPeer(&ports, nullptr);
  ASSERT_NE(peer.GetRef(), nullptr);
  EXPECT_EQ(pool->findPeer(4000).GetRef(), peer.GetRef());
  EXPECT_EQ(pool->findPeer(4001).GetRef(), nullptr);
  const int32_t made = factory->made;

  // On the one pooled peer.
  Ref<NetChannel> channel = pool->createChannel(LoopbackAddress(9000), nullptr);
  ASSERT_NE(channel.GetRef(), nullptr);
  EXPECT_EQ(peer->FindChannel(LoopbackAddress(9000)).GetRef(), channel.GetRef());
  EXPECT_EQ(pool->findChannel(LoopbackAddress(9000)).GetRef(), channel.GetRef());
  EXPECT_EQ(pool->findChannel(LoopbackAddress(9001)).GetRef(), nullptr);

  // The same address again: refused, and the new channel is gone at once.
  EXPECT_EQ(pool->createChannel(LoopbackAddress(9000), peer).GetRef(), nullptr);
  EXPECT_EQ(factory->made, made + 2);
  EXPECT_EQ(pool->GetChannelCount(), 1u);

  pool->removeChannel(channel);
  EXPECT_EQ(static_cast<ScriptedChannel *>(channel.GetRef())->closes, 1);
  EXPECT_EQ(pool->findChannel(LoopbackAddress(9000)).GetRef(), nullptr);
  EXPECT_EQ(peer->FindChannel(LoopbackAddress(9000)).GetRef(), nullptr);

  // A pool without a factory makes nothing.
  Ref<NetPool> bare = new NetPool(nullptr, &ports);
  EXPECT_EQ(bare->createPeer(nullptr, nullptr).GetRef(), nullptr);
  EXPECT_EQ(bare->createChannel(LoopbackAddress(9000), peer).GetRef(), nullptr);
}

TEST_F(NetPoolTest, TablesKeepTheLaterObjectPerKey) {
  Ref<ScriptedFactory> factory = new ScriptedFactory;
  factory->socketless = true;
  Ref<NetPool> pool = new NetPool(factory, nullptr);
  BitMask lowPort = Ports({3});
  BitMask highPort = Ports({7});
  // Port 3 is made first, but port 7 sits in the lower slot (7 mod 5 = 2).
  Ref<NetPeer> three = pool->createPeer(&lowPort, nullptr);
  Ref<NetPeer> seven = pool->createPeer(&highPort, nullptr);
  EXPECT_EQ(pool->getControlChannel().GetRef(), seven->GetControlChannel());
  EXPECT_NE(seven->GetControlChannel(), three->GetControlChannel());

  // Two peers with a channel to one address: the pool keeps the later one; removing either
  // empties the entry.
  Ref<NetChannel> first = pool->createChannel(LoopbackAddress(9000), three);
  Ref<NetChannel> second = pool->createChannel(LoopbackAddress(9000), seven);
  ASSERT_NE(first.GetRef(), nullptr);
  ASSERT_NE(second.GetRef(), nullptr);
  EXPECT_EQ(pool->findChannel(LoopbackAddress(9000)).GetRef(), second.GetRef());
  EXPECT_EQ(pool->GetChannelCount(), 1u);
  pool->removeChannel(first);
  EXPECT_EQ(pool->findChannel(LoopbackAddress(9000)).GetRef(), nullptr);
  EXPECT_EQ(seven->FindChannel(LoopbackAddress(9000)).GetRef(), second.GetRef());

  // A peer made for a port already pooled replaces the older one (not closed).
  Ref<NetPeer> again = pool->createPeer(&lowPort, nullptr);
  EXPECT_EQ(pool->findPeer(3).GetRef(), again.GetRef());
  EXPECT_EQ(pool->GetPeerCount(), 2u);

  // A foreign peer is closed and the table stays as it was.
  Ref<NetPeerUDP> foreign = new NetPeerUDP(-1, 11, pool, nullptr);
  Ref<ScriptedChannel> foreignChannel = new ScriptedChannel;
  ASSERT_EQ(foreignChannel->Open(foreign, LoopbackAddress(9100)), 1);
  pool->removePeer(foreign);
  EXPECT_EQ(foreignChannel->closes, 1);
  EXPECT_EQ(pool->GetPeerCount(), 2u);

  pool->removePeer(seven);
  EXPECT_EQ(pool->findPeer(7).GetRef(), nullptr);
  EXPECT_EQ(static_cast<ScriptedChannel *>(second.GetRef())->closes, 1);
  EXPECT_EQ(pool->getControlChannel().GetRef(), again->GetControlChannel());
  pool->removePeer(nullptr);
  pool->removeChannel(nullptr);
}

// The pool releases what it holds without closing it; a peer it held alone ends then and its
// destructor closes the peer's channels.
TEST_F(NetPoolTest, DestructionReleasesWithoutClosing) {
  Ref<ScriptedFactory> factory = new ScriptedFactory;
  factory->socketless = true;
  BitMask ports = Ports({5000});
  Ref<NetPool> pool = new NetPool(factory, &ports);
  ports.SetBit(5001);
  EXPECT_EQ(pool->getPortMask()->CountSet(), 1);
  Ref<ScriptedChannel> held = new ScriptedChannel;
  Ref<ScriptedChannel> pooled;
  {
    Ref<NetPeer> peer = pool->createPeer(nullptr, nullptr);
    ASSERT_NE(peer.GetRef(), nullptr);
    EXPECT_EQ(peer->GetPort(), 5000);
    ASSERT_EQ(held->Open(peer, LoopbackAddress(9000)), 1);
    pooled =
        static_cast<ScriptedChannel *>(pool->createChannel(LoopbackAddress(9001), peer).GetRef());
  }
  pool = nullptr;
  EXPECT_EQ(held->closes, 1);
  EXPECT_EQ(pooled->closes, 1);
}

// A port set {P, P + 12} with P taken binds P + 12; every port taken, or no port at all, gives
// no peer.
TEST_F(PeerFactoryTest, BindsTheFirstFreePortOfTheSet) {
  Ref<ScriptedFactory> factory = new ScriptedFactory;
  Ref<NetPool> pool = new NetPool(factory, nullptr);
  // Holds P; P + 12 must be free (a few tries).
  int holder = -1;
  uint16_t taken = 0;
  for (int attempt = 0; attempt < 20 && taken == 0; ++attempt) {
    holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in any = LoopbackAddress(0);
    bind(holder, reinterpret_cast<sockaddr *>(&any), sizeof(any));
    socklen_t length = sizeof(any);
    getsockname(holder, reinterpret_cast<sockaddr *>(&any), &length);
    const uint16_t port = ntohs(any.sin_port);
    int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in next = LoopbackAddress(uint16_t(port + 12));
    const bool free =
        port < 65000 && bind(probe, reinterpret_cast<sockaddr *>(&next), sizeof(next)) == 0;
    close(probe);
    if (free)
      taken = port;
    else
      close(holder);
  }
  ASSERT_NE(taken, 0);
  const uint16_t expected = uint16_t(taken + 12);

  // What the socket reports for the asked receive buffer.
  int reference = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int size = 65535;
  setsockopt(reference, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  int receiveSize = 0;
  int sendSize = 0;
  socklen_t length = sizeof(int);
  getsockopt(reference, SOL_SOCKET, SO_RCVBUF, &receiveSize, &length);
  getsockopt(reference, SOL_SOCKET, SO_SNDBUF, &sendSize, &length);
  close(reference);

  BitMask ports = Ports({taken, expected});
  Ref<NetPeer> peer = pool->createPeer(&ports, nullptr);
  ASSERT_NE(peer.GetRef(), nullptr);
  EXPECT_EQ(peer->GetPort(), expected);
  const std::string id = "Pe(" + std::to_string(peer->GetId()) + "):";
  for (int i = 0; i < 400 && LogLines("Pe(").size() < 2; ++i)
    usleep(5000);
  std::vector<std::string> lines = LogLines("Fac:cp");
  EXPECT_EQ(lines, std::vector<std::string>{"Fac:cp(" + std::to_string(expected) + ",0," +
                                            std::to_string(receiveSize) + "," +
                                            std::to_string(sendSize) + ")"});
  lines = LogLines("Pe(");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(id + "succ(", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 7), ":" + std::to_string(expected) + ")");
  EXPECT_EQ(lines[1], id + "list(" + std::to_string(expected) + ")");

  // Every port taken.
  BitMask allTaken = Ports({taken, expected});
  const int descriptors = OpenDescriptors();
  EXPECT_EQ(pool->createPeer(&allTaken, nullptr).GetRef(), nullptr);
  EXPECT_EQ(LogLines("Fac:cp").back(), "Fac:cp: no free ports are available!");
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // No port: no line, no socket.
  const size_t before = LogLines("Fac:cp").size();
  BitMask empty;
  EXPECT_EQ(pool->createPeer(&empty, nullptr).GetRef(), nullptr);
  EXPECT_EQ(pool->createPeer(nullptr, nullptr).GetRef(), nullptr);
  EXPECT_EQ(LogLines("Fac:cp").size(), before);
  EXPECT_EQ(OpenDescriptors(), descriptors);

  pool->removePeer(peer);
  close(holder);
}

} // namespace
