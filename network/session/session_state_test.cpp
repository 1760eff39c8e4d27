#include "network/session/session_state.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/bit_mask.h"
#include "network/transport/net_peer.h"
#include "settings/command_line.h"
#include "settings/options.h"

namespace {

void SetOptions(const char *line) {
  InitStartupOptions();
  ForEachArgument(line, &ParseOptionsPass3);
}

std::vector<int32_t> Ports(const BitMask &mask) {
  std::vector<int32_t> out;
  for (int32_t i = mask.FirstSet(); i != BitMask::None; i = mask.NextSet(i))
    out.push_back(i);
  return out;
}

std::vector<int32_t> Series(int32_t first, int count) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(first + 12 * i);
  return out;
}

// "port=" moves both sets; a non-empty "pid=" leaves the server only its session port.
TEST(SessionState, PortSetsFollowTheOptions) {
  struct Case {
    const char *line;
    std::vector<int32_t> client;
    std::vector<int32_t> server;
  };
  const Case cases[] = {
      {"", Series(2304, 15), Series(2302, 15)},
      {"-port=2402", Series(2404, 15), Series(2402, 15)},
      {"-port=2402 -pid=server.pid", Series(2404, 15), {2402}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    SetOptions(c.line);
    BitMask client;
    BitMask server;
    MakeClientPortSet(client);
    MakeServerPortSet(server);
    EXPECT_EQ(Ports(client), c.client);
    EXPECT_EQ(Ports(server), c.server);
  }
  InitStartupOptions();
}

TEST(SessionState, SplitHostPort) {
  struct Case {
    const char *address;
    const char *host;
    int32_t port;
  };
  const Case cases[] = {
      {"example:2310", "example", 2310},
      {"example", "example", 77},
      {"10.0.0.1:0", "10.0.0.1", 0},
      {"a:b:2302", "a:b", 2302},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    RefString host;
    int32_t port = 77;
    SplitHostPort(RefString(c.address), host, port);
    EXPECT_STREQ(host.Data(), c.host);
    EXPECT_EQ(port, c.port);
  }
}

struct KitCalls {
  int nat = 0;
  int query = 0;
  bool unlocked = false;
};
KitCalls Calls;

void FakeNat(const uint8_t *, uint32_t, const sockaddr_in &) {
  ++Calls.nat;
  Calls.unlocked |= !IsKitLockedByThisThread();
}

void FakeQuery(const uint8_t *, uint32_t, const sockaddr_in &) {
  ++Calls.query;
  Calls.unlocked |= !IsKitLockedByThisThread();
}

// NAT data always reaches the kit; query datagrams only while reporting is on; every call is
// made under the kit lock.
TEST(SessionState, ForeignDatagramsReachTheKit) {
  SessionKitHandlers handlers;
  handlers.natData = FakeNat;
  handlers.query = FakeQuery;
  SetSessionKitHandlers(handlers);
  struct Case {
    std::vector<uint8_t> data;
    bool reporting;
    bool consumed;
    int nat;
    int query;
  };
  const Case cases[] = {
      {{0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2}, false, true, 1, 0},
      {{0xFD, 0xFC, 0x1E, 0x66, 0x6A}, false, false, 0, 0},
      {{0xFE, 0xFD, 0x00}, false, false, 0, 0},
      {{0xFE, 0xFD, 0x00}, true, true, 0, 1},
      {{';'}, true, true, 0, 1},
      {{';', 'x'}, true, true, 0, 1},
      {{'x'}, true, false, 0, 0},
      {{0xFE}, true, false, 0, 0},
  };
  const sockaddr_in sender{};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    Calls = KitCalls{};
    SetQueryReportingActive(c.reporting);
    EXPECT_EQ(HandleRawDatagram(c.data.data(), uint32_t(c.data.size()), sender), c.consumed);
    EXPECT_EQ(Calls.nat, c.nat);
    EXPECT_EQ(Calls.query, c.query);
    EXPECT_FALSE(Calls.unlocked);
  }
  SetQueryReportingActive(false);
  SetSessionKitHandlers(SessionKitHandlers{});
  EXPECT_FALSE(IsKitLockedByThisThread());
}

// A free loopback port, read back from a socket bound to port 0 (kept open when asked).
uint16_t LoopbackPort(int &socketOut) {
  socketOut = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(socketOut, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(socketOut, reinterpret_cast<sockaddr *>(&address), &size);
  return ntohs(address.sin_port);
}

// With "pid=" the server binds only its session port: none while that port is taken, that
// port once it is free; the shutdown closes the peers and lets them be built again.
TEST(SessionState, ServerPeerOnItsOnlyPort) {
  int blocker = -1;
  const uint16_t port = LoopbackPort(blocker);
  char line[96];
  std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
  SetOptions(line);
  EXPECT_EQ(GetServerPeer(), nullptr);
  EXPECT_EQ(GetServerSocket(), -1);
  close(blocker);
  Ref<NetPeer> peer = GetServerPeer();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->GetPort(), port);
  EXPECT_GE(GetServerSocket(), 0);
  EXPECT_EQ(GetServerPeerId(), peer->GetId());
  peer = nullptr;
  ShutdownSessionLayer();
  EXPECT_EQ(GetServerSocket(), -1);
  EXPECT_EQ(GetServerPeerId(), 0u);
  InitStartupOptions();
}

// Registering null waits for a callback that still uses the old object.
TEST(SessionState, UnregisterWaitsForCallbacksInFlight) {
  NetServer *const fake = reinterpret_cast<NetServer *>(uintptr_t(0x1000));
  // Registering a server builds the peers: around a port just read back from the system.
  int probe = -1;
  const uint16_t port = LoopbackPort(probe);
  close(probe);
  char line[64];
  std::snprintf(line, sizeof line, "-port=%u -ip=127.0.0.1", unsigned(port));
  SetOptions(line);
  RegisterServer(fake);
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> sawServer{false};
  std::thread callback([&] {
    CurrentServerUse use;
    sawServer = use.Get() == fake;
    holding = true;
    for (int i = 0; i < 200 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!holding)
    std::this_thread::yield();
  std::atomic<bool> done{false};
  std::thread unregister([&] {
    RegisterServer(nullptr);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done);
  release = true;
  callback.join();
  unregister.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(sawServer);
  CurrentServerUse after;
  EXPECT_EQ(after.Get(), nullptr);
  ShutdownSessionLayer();
  InitStartupOptions();
}

} // namespace
