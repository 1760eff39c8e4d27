#include "network/transport/socket_handle.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> ResolverCalls{0};
std::string CanonicalName;

// Answers every name with 10.1.2.3 and the configured official name.
bool CountingResolver(const char *, uint32_t &address, char *canonical, size_t size) {
  ++ResolverCalls;
  address = htonl(0x0A010203);
  if (canonical && size > 0) {
    strncpy(canonical, CanonicalName.c_str(), size);
    canonical[size - 1] = 0;
  }
  return true;
}

bool FailingResolver(const char *, uint32_t &, char *, size_t) {
  ++ResolverCalls;
  return false;
}

class AddressHelpers : public ::testing::Test {
protected:
  AddressHelpers() {
    ResolverCalls = 0;
    _previous = SetHostResolverForTesting(&CountingResolver);
  }
  ~AddressHelpers() override { SetHostResolverForTesting(_previous); }

private:
  HostResolver _previous;
};

std::string Dotted(const sockaddr_in &a) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
  return text;
}

TEST_F(AddressHelpers, ResolveAddressReadsNumbersWithoutTheResolver) {
  struct Case {
    const char *host;
    const char *address;
    int resolverCalls;
  };
  const Case cases[] = {
      {nullptr, "255.255.255.255", 0}, {"", "255.255.255.255", 0},
      {"127.0.0.1", "127.0.0.1", 0},   {"255.255.255.255", "255.255.255.255", 0},
      {"127.1", "127.0.0.1", 0},       {"server.example", "10.1.2.3", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    ResolverCalls = 0;
    sockaddr_in out;
    memset(&out, 0xEE, sizeof(out));
    ASSERT_TRUE(ResolveAddress(out, c.host, 2302));
    EXPECT_EQ(out.sin_family, AF_INET);
    const uint8_t *port = reinterpret_cast<const uint8_t *>(&out.sin_port);
    EXPECT_EQ(port[0], 0x08);
    EXPECT_EQ(port[1], 0xFE);
    EXPECT_EQ(Dotted(out), c.address);
    EXPECT_EQ(ResolverCalls.load(), c.resolverCalls);
  }
}

TEST_F(AddressHelpers, UnresolvedNamesFailAndLeaveThePort) {
  SetHostResolverForTesting(&FailingResolver);
  sockaddr_in out{};
  EXPECT_FALSE(ResolveAddress(out, "nowhere.example", 2302));
  EXPECT_EQ(out.sin_family, AF_INET);
  EXPECT_EQ(out.sin_port, 0);
  EXPECT_EQ(ResolverCalls.load(), 1);
}

TEST_F(AddressHelpers, LocalHostNameIsCutToTheBuffer) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host)), 0);
  const size_t n = strlen(host) + 2;
  CanonicalName = std::string(host) + ".a-rather-long-domain.example";
  std::string buffer(n, 'x');
  ASSERT_TRUE(GetLocalHostName(buffer.data(), n));
  EXPECT_EQ(std::string(buffer.c_str()), CanonicalName.substr(0, n - 1));
  EXPECT_EQ(buffer[n - 1], 0);

  CanonicalName = "short";
  char wide[300];
  ASSERT_TRUE(GetLocalHostName(wide, sizeof(wide)));
  EXPECT_STREQ(wide, "short");
  EXPECT_FALSE(GetLocalHostName(nullptr, 10));
  EXPECT_FALSE(GetLocalHostName(wide, 0));

  // Without an answer the plain host name stays.
  SetHostResolverForTesting(&FailingResolver);
  ASSERT_TRUE(GetLocalHostName(wide, sizeof(wide)));
  EXPECT_STREQ(wide, host);
}

TEST_F(AddressHelpers, LocalHostAddressTakesTheResolversAnswer) {
  sockaddr_in out{};
  ASSERT_TRUE(GetLocalHostAddress(out, 2304));
  EXPECT_EQ(Dotted(out), "10.1.2.3");
  EXPECT_EQ(ntohs(out.sin_port), 2304);
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int SocketType(SocketHandle &socket) {
  int type = 0;
  int length = sizeof(type);
  EXPECT_EQ(socket.GetOption(SOL_SOCKET, SO_TYPE, &type, length), 0);
  return type;
}

TEST(SocketHandle, KindsAndClosing) {
  struct Case {
    int kind;
    int type;
  };
  const Case cases[] = {{0, SOCK_DGRAM}, {1, SOCK_STREAM}, {2, SOCK_DGRAM}, {7, SOCK_DGRAM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    SocketHandle socket;
    EXPECT_FALSE(socket.IsValid());
    ASSERT_TRUE(socket.CreateSocketOfKind(c.kind));
    EXPECT_EQ(SocketType(socket), c.type);
    EXPECT_EQ(socket.CloseSocket(), 0);
    EXPECT_FALSE(socket.IsValid());
    EXPECT_EQ(socket.CloseSocket(), 0);
  }
  // Creating again closes the held socket first.
  SocketHandle socket(SOCK_DGRAM, IPPROTO_UDP);
  const int first = socket.Descriptor();
  ASSERT_TRUE(socket.CreateSocket(SOCK_STREAM, IPPROTO_TCP));
  EXPECT_EQ(fcntl(first, F_GETFD), first == socket.Descriptor() ? 0 : -1);
}

// A datagram to itself over loopback: bind, name, send, poll and receive.
TEST(SocketHandle, LoopbackDatagramAndPollOnAHighDescriptor) {
  SocketHandle socket;
  ASSERT_TRUE(socket.CreateSocketOfKind(0));
  ASSERT_EQ(socket.Bind(Loopback(0)), 0);
  sockaddr_in bound{};
  ASSERT_EQ(socket.GetName(bound), 0);
  ASSERT_NE(bound.sin_port, 0);

  // Descriptors at 1024 and above do not fit select's sets.
  rlimit limits{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
  const rlimit saved = limits;
  if (limits.rlim_cur <= 1100) {
    ASSERT_GT(limits.rlim_max, 1100u) << "the hard descriptor limit is too low for this test";
    limits.rlim_cur = 1101;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
  }
  const int high = fcntl(socket.Descriptor(), F_DUPFD, 1100);
  ASSERT_GE(high, 1100);
  {
    SocketHandle dup(high);
    bool readable = true, writable = false, error = true;
    EXPECT_EQ(dup.PollSocket(&readable, &writable, &error), 1);
    EXPECT_FALSE(readable);
    EXPECT_TRUE(writable);
    EXPECT_FALSE(error);

    const char text[] = "ping";
    ASSERT_EQ(socket.SendTo(text, 4, bound), 4);
    for (int i = 0; i < 200 && !readable; ++i) {
      dup.PollSocket(&readable, nullptr, nullptr);
      if (!readable)
        usleep(1000);
    }
    EXPECT_TRUE(readable);
    char received[16] = {};
    sockaddr_in from{};
    EXPECT_EQ(dup.RecvFrom(received, sizeof(received), from), 4);
    EXPECT_STREQ(received, "ping");
    EXPECT_EQ(from.sin_port, bound.sin_port);
  }
  EXPECT_EQ(fcntl(high, F_GETFD), -1);
  setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
