#include "network/session/net_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "core/log/net_log.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

constexpr uint32_t RequestMagic = 0xCCCA1E12;
constexpr uint32_t DestroyMagic = 0xDDD15072;

std::vector<uint8_t> ReplyPayload(int32_t status, int32_t id) {
  std::vector<uint8_t> out(12, 0);
  Put32(out, 0, 0xAAA51A7E);
  Put32(out, 4, uint32_t(status));
  Put32(out, 8, uint32_t(id));
  return out;
}

// Sends a crafted channel datagram with the serial given.
void SendRaw(int fd, const sockaddr_in &to, const std::vector<uint8_t> &payload, uint16_t flags,
             uint32_t serial) {
  const std::vector<uint8_t> datagram = Datagram(payload, flags, serial);
  sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
         sizeof to);
}

// A loopback socket standing in for a server: it reads what the client sends and answers with
// crafted datagrams.
class FakeServer {
public:
  FakeServer() {
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    _self = Loopback(0);
    bind(_fd, reinterpret_cast<sockaddr *>(&_self), sizeof _self);
    socklen_t size = sizeof _self;
    getsockname(_fd, reinterpret_cast<sockaddr *>(&_self), &size);
  }
  ~FakeServer() { close(_fd); }
  FakeServer(const FakeServer &) = delete;
  FakeServer &operator=(const FakeServer &) = delete;

  uint16_t Port() const { return ntohs(_self.sin_port); }
  const sockaddr_in &Client() const { return _client; }

  // The next datagram within `ms` (remembering its sender); false when none came.
  bool Receive(Received &out, int ms) {
    pollfd wait{_fd, POLLIN, 0};
    if (poll(&wait, 1, ms) <= 0)
      return false;
    uint8_t buffer[70000];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n =
        recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size);
    if (n < int(NetHeaderSize))
      return false;
    _client = from;
    out.flags = uint16_t(buffer[2] | buffer[3] << 8);
    out.serial = Get32(buffer + 8);
    out.payload.assign(buffer + NetHeaderSize, buffer + n);
    return true;
  }

  // Every datagram with a payload starting with `magic` (or of any payload when 0) until none
  // came for `ms`; datagrams of a serial already seen are skipped.
  std::vector<Received> Drain(uint32_t magic, int ms) {
    std::vector<Received> out;
    Received r;
    while (Receive(r, ms)) {
      if (r.payload.empty() || (magic != 0 && r.Magic() != magic))
        continue;
      bool seen = false;
      for (const Received &s : out)
        seen = seen || s.serial == r.serial;
      if (!seen)
        out.push_back(r);
    }
    return out;
  }

  void Send(const std::vector<uint8_t> &payload, uint16_t flags) {
    SendRaw(_fd, _client, payload, flags, ++_serial);
  }
  void SendSerial(const std::vector<uint8_t> &payload, uint16_t flags, uint32_t serial) {
    SendRaw(_fd, _client, payload, flags, serial);
    if (serial > _serial)
      _serial = serial;
  }

private:
  int _fd = -1;
  sockaddr_in _self{};
  sockaddr_in _client{};
  uint32_t _serial = 0;
};

// A fake clock whose sleeps also pass a tenth of their time for real (so the peer threads get
// to transmit), running a hook on the main thread after each.
class QuickClock {
public:
  explicit QuickClock(std::function<void(uint32_t)> onMain = nullptr)
      : _clock(MonotonicMicroseconds()), _main(std::this_thread::get_id()),
        _onMain(std::move(onMain)) {
    _clock.SetSleepHook([this](uint32_t ms) {
      if (std::this_thread::get_id() != _main)
        return;
      usleep(useconds_t(ms < 10 ? 1000 : ms * 100));
      if (_onMain)
        _onMain(ms);
    });
  }
  testkit::FakeClock &Clock() { return _clock; }

private:
  testkit::FakeClock _clock;
  std::thread::id _main;
  std::function<void(uint32_t)> _onMain;
};

class NetClientTest : public testing::Test {
protected:
  void SetUp() override { _environment.Begin(); }

  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _client;
      _client = nullptr;
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    InitStartupOptions();
    _environment.End();
  }

  // Port options for a session on `port` (the client peer takes port + 2).
  void Options(uint16_t port) {
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
    SetOptions(line);
    SetNetLogEnabled(true);
  }

  // A real server on a fresh loopback port, version 159, mods "base".
  void StartServer(int32_t maxPlayers = 0) {
    _port = FreeLoopbackPort();
    Options(_port);
    _server = new NetServer;
    ASSERT_EQ(_server->GetPort(), _port);
    ASSERT_TRUE(_server->Init(RefString("Test session"), RefString(""), maxPlayers, _port, 0, 0,
                              Version(), true, ApplicationKey));
  }

  int32_t Connect(const char *address, int32_t &port, bool local = false) {
    if (!_client)
      _client = new NetClient;
    return _client->Init(RefString(address), RefString(""), local, port, RefString("Tester"),
                         Version(), ApplicationKey);
  }

  // Connects a new client to the fake server, which accepts the first request with `id`.
  void ConnectToFake(FakeServer &fake, int32_t id = 33) {
    Options(fake.Port());
    int32_t port = fake.Port();
    std::atomic<bool> answered{false};
    QuickClock clock([&](uint32_t) {
      if (answered.load())
        return;
      Received r;
      while (fake.Receive(r, 5)) {
        if (r.Magic() == RequestMagic && !answered.exchange(true))
          fake.Send(ReplyPayload(0, id), 0x1001);
      }
    });
    ASSERT_EQ(Connect("", port), 0);
    ASSERT_EQ(_client->GetPlayerId(), id);
  }

  std::string NetLogText() {
    NetLogFlush();
    return _dir.Dir().Read("net.log");
  }

  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  NetServer *_server = nullptr;
  NetClient *_client = nullptr;
  uint16_t _port = 0;
  SessionTestEnvironment _environment;
};

struct Players {
  std::vector<uint32_t> created;
  std::vector<std::string> names;
  std::vector<uint32_t> deleted;
};

void OnCreate(uint32_t id, bool, bool, const char *name, const char *, uint32_t, void *context) {
  static_cast<Players *>(context)->created.push_back(id);
  static_cast<Players *>(context)->names.push_back(name);
}

void OnDelete(uint32_t id, void *context) {
  static_cast<Players *>(context)->deleted.push_back(id);
}

// Collects the server's player events until `done` holds (bounded).
template <typename Done> bool CollectUntil(NetServer &server, Players &players, Done done) {
  for (int i = 0; i < 300; ++i) {
    server.ProcessPlayers(OnCreate, OnDelete, &players);
    if (done())
      return true;
    usleep(10000);
  }
  return false;
}

TEST_F(NetClientTest, ConnectsToARealServerAndLeavesWithADestroyMessage) {
  StartServer();
  int32_t port = _port;
  // An empty address targets this machine on the given port.
  ASSERT_EQ(Connect("", port), 0);
  EXPECT_EQ(port, _port);
  EXPECT_FALSE(_client->IsSessionTerminated());
  const int32_t id = _client->GetPlayerId();
  EXPECT_GE(id, 20);
  Players players;
  ASSERT_TRUE(CollectUntil(*_server, players, [&] { return !players.created.empty(); }));
  EXPECT_EQ(players.created[0], uint32_t(id));
  EXPECT_EQ(players.names[0], "Tester");
  // A client with a channel does not connect again.
  int32_t again = _port;
  EXPECT_EQ(_client->Init(RefString(""), RefString(""), false, again, RefString("x"), Version(),
                          ApplicationKey),
            3);
  uint32_t ip = 0;
  uint16_t serverPort = 0;
  ASSERT_TRUE(_client->GetServerAddress(ip, serverPort));
  EXPECT_EQ(ntohs(serverPort), _port);
  EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));

  delete _client;
  _client = nullptr;
  ASSERT_TRUE(CollectUntil(*_server, players, [&] { return !players.deleted.empty(); }));
  EXPECT_EQ(players.deleted[0], uint32_t(id));
  const std::string log = NetLogText();
  EXPECT_NE(log.find("cli(connected,"), std::string::npos) << log;
  EXPECT_NE(log.find(":~cli"), std::string::npos) << log;
}

// No answer: 3 after 8 s of the clock, one request every 2 s, the failure logged; the address's
// port wins over the port argument, an empty address takes the argument.
TEST_F(NetClientTest, UnansweredRequestsGiveUpAfterEightSeconds) {
  FakeServer fake;
  struct Case {
    bool emptyAddress;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.emptyAddress);
    Options(fake.Port());
    std::vector<int64_t> seen;
    int64_t start = 0;
    // Each sleep of the client waits up to 20 ms of real time for its datagram, so a request
    // is seen in the poll after its send even when the machine is busy.
    QuickClock clock([&](uint32_t) {
      Received r;
      while (fake.Receive(r, 20)) {
        if (r.Magic() == RequestMagic)
          seen.push_back(TimeMicrosecondsNow() - start);
      }
    });
    start = TimeMicrosecondsNow();
    char address[64];
    std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(fake.Port()));
    int32_t port = c.emptyAddress ? fake.Port() : 2302;
    _client = new NetClient;
    EXPECT_EQ(Connect(c.emptyAddress ? "" : address, port), 3);
    EXPECT_EQ(TimeMicrosecondsNow() - start, 8000000);
    for (const Received &r : fake.Drain(RequestMagic, 100))
      (void)r, seen.push_back(8000000);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // Seen within the poll after the send.
      EXPECT_GE(seen[i], int64_t(i) * 2000000);
      EXPECT_LE(seen[i], int64_t(i) * 2000000 + 300000);
    }
    const std::string log = NetLogText();
    char line[64];
    std::snprintf(line, sizeof line, "cli(127.0.0.1:%u,'Tester',0,", unsigned(fake.Port()));
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("cli(failed,8.000,2)"), std::string::npos) << log;
    delete _client;
    _client = nullptr;
  }
}

// A server answering only the third request still connects; a second reply changes nothing.
TEST_F(NetClientTest, TheThirdRequestsAnswerCountsAndLaterRepliesDoNot) {
  FakeServer fake;
  Options(fake.Port());
  int requests = 0;
  QuickClock clock([&](uint32_t) {
    Received r;
    while (fake.Receive(r, 2)) {
      if (r.Magic() == RequestMagic && ++requests == 3) {
        fake.Send(ReplyPayload(0, 77), 0x1001);
        fake.Send(ReplyPayload(4, 99), 0x1001);
      }
    }
  });
  int32_t port = fake.Port();
  ASSERT_EQ(Connect("", port), 0);
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(port, fake.Port());
  fake.Send(ReplyPayload(1, 55), 0x1001);
  usleep(100000);
  EXPECT_EQ(_client->GetPlayerId(), 77);
  // A reply of another length is no reply.
  fake.Send(std::vector<uint8_t>(13, 0), 0x1001);
}

TEST_F(NetClientTest, ANatAddressFailsThroughTheKit) {
  Options(FreeLoopbackPort());
  int32_t port = 2302;
  _client = new NetClient;
  EXPECT_EQ(Connect("host:2302#1234", port), 3);
  const std::vector<std::string> lines = _log.Lines(testkit::LogChannel::Report);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "  NAT Negotiation failed (NNBeginNegotiationWithSocket) - error 3");
}

// The highest clock value still proposes an id the server takes.
TEST_F(NetClientTest, ProposedIdsStayWithinWhatTheServerAccepts) {
  for (uint64_t clock : {0ull, 19ull, 0x7FFFFFDFull, 0x7FFFFFE0ull, 0x7FFFFFE1ull, 0x7FFFFFFFull,
                         0xFFFFFFFFull, 0x1234567890ull}) {
    SCOPED_TRACE(clock);
    const uint32_t id = NetClient::ProposedPlayerId(clock);
    EXPECT_GE(id, 20u);
    EXPECT_LE(id, 0x7FFFFFF4u);
  }
  StartServer();
  RawClient raw;
  Request request;
  request.id = NetClient::ProposedPlayerId(0x7FFFFFFF);
  raw.Send(Loopback(_port), ConnectPayload(request), 0x0801);
  Received reply;
  ASSERT_TRUE(raw.ReceiveMagic(0xAAA51A7E, reply, 2000));
  EXPECT_EQ(reply.Word(4), 0u);
  EXPECT_EQ(reply.Word(8), request.id);
}

// Kicks end the session with the server's reason and text, read within the message.
TEST_F(NetClientTest, KicksAreReadWithinTheMessage) {
  FakeServer fake;
  ConnectToFake(fake);
  struct Case {
    const char *what;
    std::vector<uint8_t> payload;
    int32_t reason;
    std::string text;
  };
  auto kick = [](int32_t reason, int32_t length, const std::string &text) {
    std::vector<uint8_t> out(12 + text.size(), 0);
    Put32(out, 0, 0x777814A1);
    Put32(out, 4, uint32_t(reason));
    Put32(out, 8, uint32_t(length));
    std::memcpy(out.data() + 12, text.data(), text.size());
    return out;
  };
  std::vector<uint8_t> seven = kick(6, 0, "");
  seven.resize(7);
  std::vector<uint8_t> eleven = kick(6, 0, "");
  eleven.resize(11);
  const Case cases[] = {
      {"reason and text", kick(5, 3, "abc"), 5, "abc"},
      {"7 bytes", seven, 9, ""},
      {"11 bytes", eleven, 6, ""},
      {"negative length", kick(7, -1, "abc"), 7, ""},
      {"length beyond the message", kick(8, 1000, "xyz"), 8, "xyz"},
      {"text beyond the field", kick(10, 600, std::string(600, 'k')), 10, std::string(511, 'k')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake.Send(c.payload, 0x1001);
    bool arrived = false;
    for (int i = 0; i < 200 && !arrived; ++i) {
      arrived = _client->GetTerminationReason() == c.reason;
      if (!arrived)
        usleep(5000);
    }
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(_client->IsSessionTerminated());
    const RefString text = _client->GetTerminationText();
    EXPECT_EQ(std::string(text.GetLength() > 0 ? text.Data() : ""), c.text);
  }
  // Kicked: no destroy message on the way out.
  delete _client;
  _client = nullptr;
  EXPECT_TRUE(fake.Drain(DestroyMagic, 200).empty());
}

TEST_F(NetClientTest, ADestroyedClientTellsTheServerBeforeItsChannelCloses) {
  FakeServer fake;
  ConnectToFake(fake);
  {
    QuickClock clock;
    delete _client;
    _client = nullptr;
  }
  const std::vector<Received> destroys = fake.Drain(DestroyMagic, 200);
  ASSERT_EQ(destroys.size(), 1u);
  EXPECT_EQ(destroys[0].payload.size(), 4u);
  EXPECT_EQ(destroys[0].flags & 0x0001, 0x0001);
}

TEST_F(NetClientTest, OnlyARemoteClientEndsWithAChannelDropOut) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local);
    FakeServer fake;
    Options(fake.Port());
    bool answered = false;
    QuickClock clock([&](uint32_t) {
      Received r;
      while (!answered && fake.Receive(r, 5)) {
        if (r.Magic() == RequestMagic) {
          answered = true;
          fake.Send(ReplyPayload(0, 40), 0x1001);
        }
      }
    });
    int32_t port = fake.Port();
    _client = new NetClient;
    ASSERT_EQ(Connect("", port, local), 0);
    // Silence from the server beyond the drop-out gap (90 s).
    clock.Clock().AdvanceMs(100000);
    EXPECT_EQ(_client->IsSessionTerminated(), !local);
    EXPECT_EQ(_client->GetTerminationReason(), local ? 9 : 0);
    delete _client;
    _client = nullptr;
  }
}

// A relay between a client and a server on loopback: the client talks to its front socket, and
// it forwards to the server from an upstream socket that `Rebind` replaces, as a NAT that gives
// the client a new source port. Whatever comes back on any upstream socket goes to the client.
class PortChangingRelay {
public:
  explicit PortChangingRelay(const sockaddr_in &server) : _server(server) {
    _front = BoundSocket();
    Rebind();
    _thread = std::thread([this] { Run(); });
  }
  ~PortChangingRelay() {
    _stop.store(true);
    _thread.join();
    close(_front);
    for (int fd : _upstream)
      close(fd);
  }
  PortChangingRelay(const PortChangingRelay &) = delete;
  PortChangingRelay &operator=(const PortChangingRelay &) = delete;

  uint16_t FrontPort() const { return PortOf(_front); }
  // Forwards from a new upstream port from now on; the port.
  uint16_t Rebind() {
    std::lock_guard<std::mutex> lock(_lock);
    _upstream.push_back(BoundSocket());
    return PortOf(_upstream.back());
  }

private:
  static int BoundSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self);
    return fd;
  }
  static uint16_t PortOf(int fd) {
    sockaddr_in self{};
    socklen_t size = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr *>(&self), &size);
    return ntohs(self.sin_port);
  }

  void Run() {
    uint8_t buffer[2048];
    while (!_stop.load()) {
      std::vector<pollfd> waits{{_front, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(_lock);
        for (int fd : _upstream)
          waits.push_back({fd, POLLIN, 0});
      }
      if (poll(waits.data(), waits.size(), 10) <= 0)
        continue;
      for (size_t i = 0; i < waits.size(); ++i) {
        if (!(waits[i].revents & POLLIN))
          continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = recvfrom(waits[i].fd, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr *>(&from), &size);
        if (n <= 0)
          continue;
        if (i == 0) {
          _client = from;
          int upstream = -1;
          {
            std::lock_guard<std::mutex> lock(_lock);
            upstream = _upstream.back();
          }
          sendto(upstream, buffer, size_t(n), 0, reinterpret_cast<const sockaddr *>(&_server),
                 sizeof _server);
        } else {
          sendto(_front, buffer, size_t(n), 0, reinterpret_cast<const sockaddr *>(&_client),
                 sizeof _client);
        }
      }
    }
  }

  sockaddr_in _server;
  sockaddr_in _client{};
  int _front = -1;
  std::mutex _lock;
  std::vector<int> _upstream;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// The server knows the client again after a reconnect, also when the client's datagrams come
// from a new port of the same host.
TEST_F(NetClientTest, ReconnectIsAnsweredByTheServer) {
  StartServer();
  _client = new NetClient;
  EXPECT_EQ(_client->Reconnect(), 3);
  int32_t port = _port;
  ASSERT_EQ(Connect("", port), 0);
  EXPECT_EQ(_client->Reconnect(), 0);
  std::string log = NetLogText();
  EXPECT_NE(log.find("cli-re(reconnected,"), std::string::npos) << log;
  delete _client;
  _client = nullptr;

  PortChangingRelay relay(Loopback(_port));
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(relay.FrontPort()));
  port = 0;
  ASSERT_EQ(Connect(address, port), 0);
  EXPECT_EQ(port, relay.FrontPort());
  const uint32_t id = uint32_t(_client->GetPlayerId());
  const uint16_t moved = relay.Rebind();
  EXPECT_EQ(_client->Reconnect(), 0);
  sockaddr_in seen{};
  ASSERT_TRUE(_server->GetPlayerAddress(id, seen));
  EXPECT_EQ(ntohs(seen.sin_port), moved);
  char line[48];
  std::snprintf(line, sizeof line, ":move(%u,127.0.0.1:%u)", id, unsigned(moved));
  log = NetLogText();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Traffic goes on over the new port.
  const uint8_t data[4] = {1, 2, 3, 4};
  uint32_t messageId = 0;
  EXPECT_TRUE(_client->SendMsg(data, 4, messageId, NetClient::SendGuaranteed));
  delete _client;
  _client = nullptr;
}

// What the fake server got of one message: the pieces with their flags, by serial.
std::vector<Received> Pieces(FakeServer &fake, uint32_t tag) { return fake.Drain(tag, 150); }

TEST_F(NetClientTest, GuaranteedMessagesGoWholeOrInPartsOfTheLargestPayload) {
  struct Case {
    const char *what;
    int32_t size;
    int32_t flags;
    std::vector<uint32_t> lengths;
    std::vector<uint16_t> wireFlags; // under the mask 0xC030
  };
  const Case cases[] = {
      {"one datagram", 1438, 1, {1438}, {0x8000}},
      {"three parts", 3000, 1, {1438, 1438, 124}, {0x8020, 0x8020, 0x8030}},
      {"three urgent parts", 3000, 3, {1438, 1438, 124}, {0xC020, 0xC020, 0xC030}},
      {"urgent without guaranteed is plain", 100, 2, {100}, {0x0000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer fake;
    ConnectToFake(fake);
    const std::vector<uint8_t> data(size_t(c.size), 0x5A);
    uint32_t id = 0;
    ASSERT_TRUE(_client->SendMsg(data.data(), c.size, id, c.flags));
    const std::vector<Received> pieces = Pieces(fake, 0x5A5A5A5A);
    ASSERT_EQ(pieces.size(), c.lengths.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].payload.size(), c.lengths[i]);
      EXPECT_EQ(pieces[i].flags & 0xC030, c.wireFlags[i]);
      // Each part after the first names its predecessor.
      if (c.lengths.size() > 1) {
        EXPECT_EQ((pieces[i].flags & 0x2000) != 0, i > 0);
      }
    }
    delete _client;
    _client = nullptr;
  }
}

TEST_F(NetClientTest, NonGuaranteedMessagesAreBoundedAndReportedNewestFirst) {
  FakeServer fake;
  ConnectToFake(fake);
  uint32_t id = 0;
  const std::vector<uint8_t> data(1439, 0x5A);
  EXPECT_FALSE(_client->SendMsg(data.data(), 1439, id, 0));
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Report).back(),
            "NetClient: trying to send too large non-guaranteed message (1439 bytes long)");
  EXPECT_NE(NetLogText().find("):tooLargeC(1439,0)"), std::string::npos);
  EXPECT_FALSE(_client->SendMsg(data.data(), 0, id, 0));
  EXPECT_FALSE(_client->SendMsg(nullptr, 10, id, 0));

  uint32_t first = 0;
  uint32_t second = 0;
  ASSERT_TRUE(_client->SendMsg(data.data(), 1438, first, 0));
  ASSERT_TRUE(_client->SendMsg(data.data(), 10, second, 0));
  const std::vector<Received> got = Pieces(fake, 0x5A5A5A5A);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload.size(), 1438u);
  struct Report {
    uint32_t id;
    bool sent;
  };
  std::vector<Report> reports;
  auto collect = [](uint32_t messageId, bool sent, void *context) {
    static_cast<std::vector<Report> *>(context)->push_back({messageId, sent});
  };
  // Both left (the fake server saw them): one round reports them, the newest first.
  _client->ProcessSendComplete(nullptr, nullptr);
  _client->ProcessSendComplete(collect, &reports);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, second);
  EXPECT_EQ(reports[1].id, first);
  EXPECT_TRUE(reports[0].sent);
  EXPECT_TRUE(reports[1].sent);
  reports.clear();
  _client->ProcessSendComplete(collect, &reports);
  EXPECT_TRUE(reports.empty());
}

// A non-guaranteed message that waited in the queue longer than 800 ms is dropped and reported
// unsent; one that waited exactly 800 ms still goes. The peer's lock, held by the test, keeps
// its thread from transmitting while the clock moves.
TEST_F(NetClientTest, NonGuaranteedMessagesExpireAfterEightHundredMilliseconds) {
  FakeServer fake;
  ConnectToFake(fake);
  Ref<NetPeer> peer = GetClientPeer();
  ASSERT_TRUE(peer);
  testkit::FakeClock clock(MonotonicMicroseconds());
  const std::vector<uint8_t> stale(10, 0x61);
  const std::vector<uint8_t> fresh(10, 0x62);
  uint32_t staleId = 0;
  uint32_t freshId = 0;
  peer->GetPeerLock().Lock();
  const bool queued = _client->SendMsg(stale.data(), 10, staleId, 0);
  clock.AdvanceMs(1);
  const bool queuedToo = _client->SendMsg(fresh.data(), 10, freshId, 0);
  clock.AdvanceMs(800);
  peer->GetPeerLock().Unlock();
  ASSERT_TRUE(queued);
  ASSERT_TRUE(queuedToo);
  struct Report {
    uint32_t id;
    bool sent;
  };
  std::vector<Report> reports;
  auto collect = [](uint32_t messageId, bool sent, void *context) {
    static_cast<std::vector<Report> *>(context)->push_back({messageId, sent});
  };
  for (int i = 0; i < 300 && reports.size() < 2; ++i) {
    _client->ProcessSendComplete(collect, &reports);
    if (reports.size() < 2)
      usleep(5000);
  }
  ASSERT_EQ(reports.size(), 2u);
  for (const Report &r : reports) {
    SCOPED_TRACE(r.id);
    EXPECT_TRUE(r.id == staleId || r.id == freshId);
    EXPECT_EQ(r.sent, r.id == freshId);
  }
  EXPECT_TRUE(fake.Drain(0x61616161, 100).empty());
}

// Serials 7, 5, 6 are handed over as 5, 6, 7; interleaved urgent and normal parts are joined
// apart; voice traffic only counts as an arrival.
TEST_F(NetClientTest, ReceivedMessagesAreJoinedAndHandedOverInSerialOrder) {
  FakeServer fake;
  ConnectToFake(fake);
  auto text = [](const char *t) { return std::vector<uint8_t>(t, t + std::strlen(t)); };
  fake.SendSerial(text("seven"), 0x0000, 7);
  fake.SendSerial(text("five"), 0x0000, 5);
  fake.SendSerial(text("six"), 0x0000, 6);
  fake.SendSerial(text("A1-"), 0x0020, 10);
  fake.SendSerial(text("B1-"), 0x4020, 11);
  fake.SendSerial(text("A2"), 0x0030, 12);
  fake.SendSerial(text("B2"), 0x4030, 13);
  std::vector<std::string> got;
  auto collect = [](const uint8_t *data, uint32_t size, void *context) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(
        reinterpret_cast<const char *>(data), size);
  };
  for (int i = 0; i < 100 && got.empty(); ++i) {
    usleep(10000);
    if (NetLogText().find("rMerC(5,13,") != std::string::npos)
      _client->ProcessUserMessages(collect, &got);
  }
  const std::vector<std::string> expected = {"five", "six", "seven", "A1-A2", "B1-B2"};
  EXPECT_EQ(got, expected);

  QuickClock clock;
  clock.Clock().AdvanceMs(5000);
  EXPECT_GE(_client->GetLastMsgAge(), 5.0f);
  fake.SendSerial(text("voice"), 0x0008, 20);
  for (int i = 0; i < 100 && _client->GetLastMsgAge() >= 5.0f; ++i)
    usleep(10000);
  EXPECT_LT(_client->GetLastMsgAge(), 1.0f);
  got.clear();
  _client->ProcessUserMessages(collect, &got);
  EXPECT_TRUE(got.empty());
}

// A split message of 1,100 parts without its last part is dropped with one report, its tail
// with it, and the next split message is joined whole.
TEST_F(NetClientTest, AnOverlongSplitMessageIsDroppedWithOneReport) {
  FakeServer fake;
  ConnectToFake(fake);
  const std::vector<uint8_t> part(10, 0x70);
  uint32_t serial = 100;
  for (int i = 0; i < 1100; ++i) {
    fake.SendSerial(part, 0x0020, serial++);
    // Paced, so that the client's socket buffer holds every part.
    if (i % 25 == 24)
      usleep(2000);
  }
  fake.SendSerial({'t'}, 0x0030, serial++);
  fake.SendSerial({'x', '-'}, 0x0020, serial++);
  fake.SendSerial({'y'}, 0x0030, serial++);
  std::vector<std::string> got;
  auto collect = [](const uint8_t *data, uint32_t size, void *context) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(
        reinterpret_cast<const char *>(data), size);
  };
  for (int i = 0; i < 300 && got.empty(); ++i) {
    usleep(10000);
    _client->ProcessUserMessages(collect, &got);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "x-y");
  std::vector<std::string> reports;
  for (const std::string &line : _log.Lines(testkit::LogChannel::Report))
    if (line.find("split message") != std::string::npos)
      reports.push_back(line);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "NetClient: split message over 10250 bytes dropped");
}

TEST_F(NetClientTest, StatisticsFollowTheirPattern) {
  {
    NetClient alone;
    EXPECT_STREQ(alone.GetStatistics().Data(), "No NetChannel is connected to this NetClient");
    EXPECT_FLOAT_EQ(alone.GetLastArrivalAge(), 1.0f);
    int32_t latency = 0, bandwidth = 0;
    EXPECT_FALSE(alone.GetConnectionInfo(latency, bandwidth));
  }
  FakeServer fake;
  ConnectToFake(fake);
  const std::string text = _client->GetStatistics().Data();
  // POSIX extended expression of the statistics pattern.
  const char *pattern =
      "ping[ 0-9-]{3}[0-9]+ms\\( *[0-9]+, *[0-9]+\\) BW[a-z`{|}~]{3} *-?[0-9]+[KM]b"
      "\\( *[0-9]+, *[0-9]+, *[0-9]+\\) lost *[0-9]+\\.[0-9]%%\\( *[0-9]+\\) "
      "queue *-?[0-9]+B\\( *-?[0-9]+\\) ackWait *[0-9]+\\([0-9]+\\.[0-9],[0-9]+\\.[0-9]\\)";
  EXPECT_THAT(text, testing::MatchesRegex(pattern));
  int32_t latency = -1, bandwidth = -1;
  EXPECT_TRUE(_client->GetConnectionInfo(latency, bandwidth));
  EXPECT_GE(latency, 0);
  EXPECT_GE(_client->GetLastArrivalAge(), 0.0f);
}

// The main thread sends and collects while the network thread delivers and reports; the client
// is destroyed with traffic still coming in.
class NetClientConcurrency : public NetClientTest {};

TEST_F(NetClientConcurrency, TrafficAndDestructionRaceFree) {
  FakeServer fake;
  ConnectToFake(fake);
  std::atomic<bool> stop{false};
  std::thread blaster([&] {
    uint32_t serial = 100;
    const std::vector<uint8_t> part(200, 0x11);
    for (int i = 0; i < 3000 && !stop.load(); ++i) {
      fake.SendSerial(part, uint16_t(i % 3 == 2 ? 0x0030 : (i % 3 == 1 ? 0x0020 : 0x0000)),
                      serial++);
      Received r;
      fake.Receive(r, 0);
      if (i % 50 == 0)
        usleep(1000);
    }
  });
  uint32_t handed = 0;
  auto count = [](const uint8_t *, uint32_t, void *context) {
    ++*static_cast<uint32_t *>(context);
  };
  auto reported = [](uint32_t, bool, void *) {};
  const std::vector<uint8_t> data(3000, 0x22);
  for (int i = 0; i < 200; ++i) {
    uint32_t id = 0;
    _client->SendMsg(data.data(), 3000, id, 1);
    _client->SendMsg(data.data(), 100, id, 0);
    _client->ProcessUserMessages(count, &handed);
    _client->ProcessSendComplete(reported, nullptr);
    _client->GetStatistics();
    if (i % 20 == 0)
      usleep(1000);
  }
  delete _client;
  _client = nullptr;
  stop.store(true);
  blaster.join();
  EXPECT_GT(handed, 0u);
}

} // namespace
