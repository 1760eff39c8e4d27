#include "network/session/net_session_enum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_peer.h"
#include "network/transport/socket_handle.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

constexpr uint32_t EnumMagic = 0xEEE191AE;
constexpr uint32_t DescriptionMagic = 0xFFF1E8AC;

// This machine's name resolves to 127.0.0.3; "nowhere.invalid" does not resolve.
bool TestResolver(const char *name, uint32_t &address, char *canonical, size_t size) {
  if (std::strcmp(name, "nowhere.invalid") == 0)
    return false;
  address = htonl(0x7F000003);
  if (canonical && size > 0)
    canonical[0] = 0;
  return true;
}

// A `SessionDescription` answer written from its wire layout; `length` cuts it (352, 445...).
struct Answer {
  uint32_t magic = DescriptionMagic;
  std::string name = "Found";
  int32_t actualVersion = 159;
  int32_t requiredVersion = 158;
  std::string info1 = "i1";
  uint8_t infoNumber = 32;
  std::string info2 = "second";
  std::string info3 = "third";
  uint32_t gameState = 7;
  int32_t maxPlayers = 10;
  uint16_t sessionFlags = 0;
  uint16_t port = 9999;
  int32_t players = 3;
  uint32_t serial = 0;
  std::string mods = "base;extra";
  uint16_t equalModRequired = 1;
  int32_t value1 = 101;
  int32_t value2 = 102;
  int32_t value4 = 104;
  size_t length = 446;
};

std::vector<uint8_t> AnswerPayload(const Answer &a) {
  std::vector<uint8_t> out(446, 0);
  auto text = [&](size_t at, size_t field, const std::string &t) {
    std::memcpy(out.data() + at, t.data(), std::min(field, t.size()));
  };
  Put32(out, 0, a.magic);
  text(4, 256, a.name);
  Put32(out, 260, uint32_t(a.actualVersion));
  Put32(out, 264, uint32_t(a.requiredVersion));
  text(268, 8, a.info1);
  out[276] = a.infoNumber;
  text(277, 39, a.info2);
  text(316, 16, a.info3);
  Put32(out, 332, a.gameState);
  Put32(out, 336, uint32_t(a.maxPlayers));
  out[340] = uint8_t(a.sessionFlags);
  out[341] = uint8_t(a.sessionFlags >> 8);
  out[342] = uint8_t(a.port);
  out[343] = uint8_t(a.port >> 8);
  Put32(out, 344, uint32_t(a.players));
  Put32(out, 348, a.serial);
  text(352, 80, a.mods);
  out[432] = uint8_t(a.equalModRequired);
  out[433] = uint8_t(a.equalModRequired >> 8);
  Put32(out, 434, uint32_t(a.value1));
  Put32(out, 438, uint32_t(a.value2));
  Put32(out, 442, uint32_t(a.value4));
  out.resize(a.length);
  return out;
}

// A UDP socket bound to ip:port (port 0: any), or -1.
int BindUdp(const char *ip, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = Loopback(port, ip);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A loopback socket standing in for a session server at a fixed address: it reads requests and
// sends crafted answers to the last asker.
class FakeSession {
public:
  explicit FakeSession(int fd) : _fd(fd) {}
  ~FakeSession() {
    if (_fd != -1)
      close(_fd);
  }
  FakeSession(const FakeSession &) = delete;
  FakeSession &operator=(const FakeSession &) = delete;

  bool Valid() const { return _fd != -1; }

  // The next datagram within `ms`; false when none came.
  bool Receive(Received &out, int ms) {
    pollfd wait{_fd, POLLIN, 0};
    if (poll(&wait, 1, ms) <= 0)
      return false;
    uint8_t buffer[2048];
    socklen_t size = sizeof _asker;
    const ssize_t n =
        recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&_asker), &size);
    if (n < int(NetHeaderSize))
      return false;
    out.flags = uint16_t(buffer[2] | buffer[3] << 8);
    out.serial = Get32(buffer + 8);
    out.payload.assign(buffer + NetHeaderSize, buffer + n);
    return true;
  }

  // Every datagram until none came for `ms`.
  std::vector<Received> Drain(int ms) {
    std::vector<Received> out;
    Received r;
    while (Receive(r, ms))
      out.push_back(r);
    return out;
  }

  void SendTo(const sockaddr_in &to, const std::vector<uint8_t> &payload, uint16_t flags) {
    const std::vector<uint8_t> datagram = Datagram(payload, flags, ++_serial);
    sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
  }
  void Answer(const std::vector<uint8_t> &payload) { SendTo(_asker, payload, 0x0801); }

private:
  int _fd;
  sockaddr_in _asker{};
  uint32_t _serial = 0;
};

// A base port B for which every port B + 12k (k < 15) can be bound on each of the addresses;
// the sockets are handed out bound, [address][k].
uint16_t BindSweep(const std::vector<const char *> &ips,
                   std::vector<std::vector<std::unique_ptr<FakeSession>>> &out) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const uint16_t base = FreeLoopbackPort();
    if (base < 1024 || base > 65535 - 200)
      continue;
    out.clear();
    out.resize(ips.size());
    bool all = true;
    for (size_t i = 0; i < ips.size() && all; ++i) {
      for (uint16_t k = 0; k < 15 && all; ++k) {
        out[i].push_back(std::make_unique<FakeSession>(BindUdp(ips[i], uint16_t(base + 12 * k))));
        all = out[i].back()->Valid();
      }
    }
    if (all)
      return base;
  }
  out.clear();
  return 0;
}

class NetSessionEnumTest : public testing::Test {
protected:
  void SetUp() override {
    _environment.Begin();
    _previousResolver = SetHostResolverForTesting(&TestResolver);
  }

  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      _enum.reset();
      delete _client;
      _client = nullptr;
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    NetSessionEnum::SetBroadcastAddress(INADDR_BROADCAST);
    SetHostResolverForTesting(_previousResolver);
    InitStartupOptions();
    _environment.End();
  }

  // Port options: the client peer takes port + 2, + 14, ...; a server only `port` itself.
  void Options(uint16_t port) {
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
    InitStartupOptions();
    ForEachArgument(line, &ParseOptionsPass3);
  }

  void MakeEnumerator() {
    _enum = std::make_unique<NetSessionEnum>();
    ASSERT_TRUE(_enum->Init(ApplicationKey));
  }

  // Where answers go: the client peer's port on loopback.
  sockaddr_in ClientPeer() {
    Ref<NetPeer> peer = GetClientPeer();
    return Loopback(peer ? peer->GetPort() : 0);
  }

  // Waits (bounded) until the enumerator knows `count` sessions.
  bool WaitForSessions(int32_t count) {
    for (int i = 0; i < 300; ++i) {
      if (_enum->NSessions() == count)
        return true;
      usleep(5000);
    }
    return false;
  }

  std::vector<SessionInfo> Sessions() {
    AutoArray<SessionInfo> list;
    _enum->GetSessions(list);
    std::vector<SessionInfo> out;
    for (int32_t i = 0; i < list.Size(); ++i)
      out.push_back(list[i]);
    return out;
  }

  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  SessionTestEnvironment _environment;
  HostResolver _previousResolver = nullptr;
  std::unique_ptr<NetSessionEnum> _enum;
  NetServer *_server = nullptr;
  NetClient *_client = nullptr;
};

// A real server on the second candidate port is found by the sweep from the first.
TEST_F(NetSessionEnumTest, TheSweepFindsARealServerOnTheSecondPort) {
  const uint16_t serverPort = FreeLoopbackPort();
  ASSERT_GT(serverPort, 1100);
  const uint16_t base = uint16_t(serverPort - 12);
  Options(serverPort);
  _server = new NetServer;
  ASSERT_EQ(_server->GetPort(), serverPort);
  ASSERT_TRUE(_server->Init(RefString("Test session"), RefString(""), 8, serverPort, 11, 12,
                            Version(), true, ApplicationKey));
  MakeEnumerator();
  EXPECT_FALSE(_enum->IsSearching());
  ASSERT_TRUE(_enum->StartEnumHosts(RefString("127.0.0.1"), base));
  EXPECT_TRUE(_enum->IsSearching());
  ASSERT_TRUE(WaitForSessions(1));
  const std::vector<SessionInfo> found = Sessions();
  ASSERT_EQ(found.size(), 1u);
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(serverPort));
  EXPECT_STREQ(found[0].address.Data(), address);
  EXPECT_STREQ(found[0].name.Data(), "Test session");
  EXPECT_EQ(found[0].actualVersion, 159);
  EXPECT_EQ(found[0].maxPlayers, 7);
  EXPECT_EQ(found[0].players, 0);
  EXPECT_STREQ(found[0].mods.Data(), "base");
  EXPECT_EQ(found[0].equalModRequired, 1);
  EXPECT_EQ(found[0].value1, 11);
  EXPECT_EQ(found[0].value2, 12);
  EXPECT_LT(found[0].ping, 1000u);

  _enum->StopEnumHosts();
  EXPECT_FALSE(_enum->IsSearching());
  _enum->RemoveSessions();
  EXPECT_EQ(_enum->NSessions(), 0);
}

// Without an address the broadcast address and this machine's are swept, 15 ports each; the
// extra hosts follow, an unresolvable one skipped.
TEST_F(NetSessionEnumTest, WithoutAnAddressTheBroadcastAndOwnAddressesAreSwept) {
  std::vector<std::vector<std::unique_ptr<FakeSession>>> sockets;
  const uint16_t base = BindSweep({"127.0.0.2", "127.0.0.3"}, sockets);
  ASSERT_NE(base, 0);
  NetSessionEnum::SetBroadcastAddress(htonl(0x7F000002));
  Options(base);
  MakeEnumerator();
  AutoArray<EnumExtraHost> extra;
  EnumExtraHost unknown;
  unknown.host = RefString("nowhere.invalid");
  unknown.port = base;
  extra.Add(unknown);
  EnumExtraHost again;
  char text[32];
  std::snprintf(text, sizeof text, "127.0.0.2:%u", unsigned(base));
  again.host = RefString(text);
  again.port = 1;
  extra.Add(again);
  ASSERT_TRUE(_enum->StartEnumHosts(RefString(""), base, &extra));
  for (size_t a = 0; a < sockets.size(); ++a) {
    for (size_t k = 0; k < sockets[a].size(); ++k) {
      SCOPED_TRACE(testing::Message() << "address " << a << " port " << base + 12 * k);
      const std::vector<Received> got = sockets[a][k]->Drain(a == 0 && k == 0 ? 300 : 30);
      // The broadcast stand-in is asked again as the extra host.
      ASSERT_EQ(got.size(), a == 0 ? 2u : 1u);
      for (const Received &r : got) {
        EXPECT_EQ(r.payload.size(), 8u);
        EXPECT_EQ(r.Magic(), EnumMagic);
        EXPECT_EQ(r.Word(4), ApplicationKey);
        EXPECT_EQ(r.flags & 0x0801, 0x0801);
      }
    }
  }
  // Stopped, the extra hosts are not walked.
  _enum->StopEnumHosts();
  EXPECT_STREQ(NetSessionEnum::FormatAddressText(RefString("host"), 2302).Data(), "host:2302");
  EXPECT_STREQ(NetSessionEnum::FormatAddressText(RefString(), 7).Data(), ":7");
}

// Answered targets wait 4 s before they are asked again; round trips of 100, 200 and 200 ms
// smooth into pings of 100, 125 and 144; an entry goes once it is more than 15 s old.
TEST_F(NetSessionEnumTest, AnswersSetPingsAndHoldOffRepeatedRequests) {
  std::vector<std::vector<std::unique_ptr<FakeSession>>> sockets;
  const uint16_t base = BindSweep({"127.0.0.2"}, sockets);
  ASSERT_NE(base, 0);
  Options(base);
  testkit::FakeClock clock(MonotonicMicroseconds());
  MakeEnumerator();
  FakeSession &server = *sockets[0][1];
  // One round: the request to the server's port is answered after `roundTrip` ms.
  auto round = [&](uint32_t roundTrip, uint32_t expectedPing) {
    ASSERT_TRUE(_enum->StartEnumHosts(RefString("127.0.0.2"), base));
    Received request;
    ASSERT_TRUE(server.Receive(request, 2000));
    ASSERT_EQ(request.Magic(), EnumMagic);
    clock.AdvanceMs(roundTrip);
    Answer answer;
    answer.serial = request.serial;
    server.Answer(AnswerPayload(answer));
    bool seen = false;
    for (int i = 0; i < 300 && !seen; ++i) {
      const std::vector<SessionInfo> found = Sessions();
      seen = found.size() == 1 && found[0].ping == expectedPing;
      if (!seen)
        usleep(5000);
    }
    EXPECT_TRUE(seen) << "ping " << (Sessions().empty() ? 0 : Sessions()[0].ping);
    for (auto &socket : sockets[0])
      socket->Drain(0);
  };
  round(100, 100);
  // 2 s after the answer the server is not asked; other bases that cover its port neither.
  clock.AdvanceMs(2000);
  struct Case {
    int32_t base;
    bool asked;
  };
  const Case cases[] = {
      {base, false},      {base - 156, false}, {base + 12, false},
      {base - 168, true}, {base + 1, true},    {base + 24, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.base - base);
    EXPECT_EQ(_enum->StartEnumHosts(RefString("127.0.0.2"), c.base), c.asked);
  }
  EXPECT_TRUE(server.Drain(50).empty());
  // 4 s after it, it is.
  clock.AdvanceMs(2000);
  round(200, 125);
  clock.AdvanceMs(4000);
  round(200, 144);

  EXPECT_EQ(_enum->NSessions(), 1);
  clock.AdvanceMs(15000);
  const std::vector<SessionInfo> kept = Sessions();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].lastAnswer, uint32_t(uint64_t(TimeMicrosecondsNow()) / 1000) - 15000);
  clock.AdvanceMs(1);
  EXPECT_TRUE(Sessions().empty());
  EXPECT_EQ(_enum->NSessions(), 0);
}

// What an answer gives and what makes it no answer.
TEST_F(NetSessionEnumTest, AnswersAreReadWithinTheirFields) {
  Options(FreeLoopbackPort());
  MakeEnumerator();
  EXPECT_FALSE(_enum->StartEnumHosts(RefString("nowhere.invalid"), 2302));
  EXPECT_TRUE(_enum->IsSearching());
  StringtableContext &table = FindOrCreateStringtableContext("EnumTest", 0, true);
  AddStringtableItem(table, "STR_ENUM_INFO", RefString("Localized info"));
  const sockaddr_in peer = ClientPeer();

  // Refused answers first, from one socket; then one good answer from another shows they were
  // handled.
  FakeSession refused(BindUdp("127.0.0.2", 0));
  Answer shortByOne;
  shortByOne.length = 445;
  Answer wrongMagic;
  wrongMagic.magic = 0xFFF1E8AD;
  refused.SendTo(peer, AnswerPayload(shortByOne), 0x0801);
  refused.SendTo(peer, AnswerPayload(wrongMagic), 0x0801);
  refused.SendTo(peer, AnswerPayload(Answer()), 0x0800);
  refused.SendTo(peer, {0xAC, 0xE8, 0xF1}, 0x0801);

  struct Case {
    const char *what;
    Answer answer;
    std::string name, info1, info2, info3, mods;
    uint8_t password, locked, equalMods;
    int32_t value1, value2, value4;
  };
  Answer full;
  full.name = std::string(256, 'n');
  full.info1 = std::string(8, '1');
  full.info2 = std::string(39, '2');
  full.info3 = std::string(16, '3');
  full.mods = std::string(80, 'm');
  full.sessionFlags = 3;
  full.equalModRequired = 0x0003;
  Answer shortAnswer;
  shortAnswer.length = 352;
  shortAnswer.sessionFlags = 2;
  Answer keyed;
  keyed.infoNumber = 33;
  keyed.info2 = "STR_ENUM_INFO";
  keyed.sessionFlags = 1;
  keyed.equalModRequired = 0;
  const Case cases[] = {
      {"full fields", full, std::string(255, 'n'), std::string(7, '1'), std::string(38, '2'),
       std::string(15, '3'), std::string(79, 'm'), 1, 1, 1, 101, 102, 104},
      {"352 bytes", shortAnswer, "Found", "i1", "second", "third", "", 1, 0, 0, 0, 0, 0},
      {"string-table key", keyed, "Found", "i1", "Localized info", "third", "base;extra", 0, 1, 0,
       101, 102, 104},
  };
  int32_t expected = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeSession server(BindUdp("127.0.0.2", 0));
    // The answer's own port field is not what the entry keeps.
    server.SendTo(peer, AnswerPayload(c.answer), 0x0801);
    ASSERT_TRUE(WaitForSessions(++expected));
    std::vector<SessionInfo> found = Sessions();
    ASSERT_EQ(found.size(), size_t(expected));
    const SessionInfo &info = found.back();
    EXPECT_EQ(std::string(info.name.Data()), c.name);
    EXPECT_EQ(std::string(info.info1.Data()), c.info1);
    EXPECT_EQ(std::string(info.info2.Data()), c.info2);
    EXPECT_EQ(std::string(info.info3.Data()), c.info3);
    EXPECT_EQ(std::string(info.mods.Data()), c.mods);
    EXPECT_EQ(info.password, c.password);
    EXPECT_EQ(info.locked, c.locked);
    EXPECT_EQ(info.equalModRequired, c.equalMods);
    EXPECT_EQ(info.value1, c.value1);
    EXPECT_EQ(info.value2, c.value2);
    EXPECT_EQ(info.value4, c.value4);
    EXPECT_EQ(info.actualVersion, 159);
    EXPECT_EQ(info.requiredVersion, 158);
    EXPECT_EQ(info.gameState, 7u);
    EXPECT_EQ(info.players, 3);
    EXPECT_EQ(info.maxPlayers, 10);
    EXPECT_EQ(info.ping, 0u);
    EXPECT_STREQ(info.separator.Data(), " ");
    EXPECT_TRUE(info.reservedText.IsNull());
    EXPECT_EQ(info.reservedWord, 0);
    EXPECT_EQ(std::string(info.address.Data()).rfind("127.0.0.2:", 0), 0u);
    EXPECT_EQ(std::string(info.address.Data()).find(":9999"), std::string::npos);
  }
  EXPECT_EQ(_enum->NSessions(), 3);
  RemoveStringtableContext("EnumTest");

  // Neither searching nor with a session client, answers are not taken; with a client they are.
  _enum->StopEnumHosts();
  FakeSession late(BindUdp("127.0.0.2", 0));
  late.SendTo(peer, AnswerPayload(Answer()), 0x0801);
  usleep(100000);
  EXPECT_EQ(_enum->NSessions(), 3);
  _client = new NetClient;
  late.SendTo(peer, AnswerPayload(Answer()), 0x0801);
  EXPECT_TRUE(WaitForSessions(4));
}

// The table holds 16 sessions: a 17th address changes nothing.
TEST_F(NetSessionEnumTest, ASeventeenthSessionIsIgnored) {
  Options(FreeLoopbackPort());
  MakeEnumerator();
  _enum->StartEnumHosts(RefString("127.0.0.9"), 2302);
  const sockaddr_in peer = ClientPeer();
  std::vector<std::unique_ptr<FakeSession>> servers;
  for (int i = 0; i < 17; ++i)
    servers.push_back(std::make_unique<FakeSession>(BindUdp("127.0.0.2", 0)));
  Answer answer;
  for (int i = 0; i < 16; ++i) {
    answer.players = i;
    servers[size_t(i)]->SendTo(peer, AnswerPayload(answer), 0x0801);
  }
  ASSERT_TRUE(WaitForSessions(16));
  const std::vector<SessionInfo> before = Sessions();
  answer.players = 99;
  servers[16]->SendTo(peer, AnswerPayload(answer), 0x0801);
  // A later answer of the first session shows the 17th was handled.
  answer.players = 50;
  servers[0]->SendTo(peer, AnswerPayload(answer), 0x0801);
  bool updated = false;
  for (int i = 0; i < 300 && !updated; ++i) {
    updated = Sessions()[0].players == 50;
    if (!updated)
      usleep(5000);
  }
  ASSERT_TRUE(updated);
  const std::vector<SessionInfo> after = Sessions();
  ASSERT_EQ(after.size(), 16u);
  for (size_t i = 1; i < 16; ++i) {
    EXPECT_STREQ(after[i].address.Data(), before[i].address.Data());
    EXPECT_EQ(after[i].players, int32_t(i));
  }
}

// Without a client peer nothing can be asked.
TEST_F(NetSessionEnumTest, WithoutAClientPeerTheStartFails) {
  // Every port of the client peer's set taken.
  std::vector<std::unique_ptr<FakeSession>> taken;
  uint16_t port = 0;
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    port = FreeLoopbackPort();
    taken.clear();
    for (int k = 0; k < 15 && port != 0; ++k) {
      taken.push_back(
          std::make_unique<FakeSession>(BindUdp("0.0.0.0", uint16_t(port + 2 + 12 * k))));
      if (!taken.back()->Valid())
        port = 0;
    }
  }
  ASSERT_NE(port, 0);
  Options(port);
  MakeEnumerator();
  EXPECT_FALSE(_enum->StartEnumHosts(RefString("127.0.0.2"), 2302));
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Report).back(), "Error: createPeer failed");
}

} // namespace

// Answers arrive on the network thread while the main thread starts searches, lists, forgets
// and finally destroys the enumerator.
class NetSessionEnumConcurrency : public NetSessionEnumTest {};

TEST_F(NetSessionEnumConcurrency, AnswersWhileTheMainThreadListsAndDestroys) {
  Options(FreeLoopbackPort());
  MakeEnumerator();
  _enum->StartEnumHosts(RefString("127.0.0.9"), 2302);
  const sockaddr_in peer = ClientPeer();
  std::atomic<bool> stop{false};
  std::thread answers([&] {
    std::vector<std::unique_ptr<FakeSession>> servers;
    for (int i = 0; i < 20; ++i)
      servers.push_back(std::make_unique<FakeSession>(BindUdp("127.0.0.2", 0)));
    Answer answer;
    for (int i = 0; i < 4000 && !stop.load(); ++i) {
      answer.players = i;
      answer.length = i % 2 ? 446 : 352;
      servers[size_t(i) % servers.size()]->SendTo(peer, AnswerPayload(answer), 0x0801);
      if (i % 40 == 0)
        usleep(1000);
    }
  });
  int32_t most = 0;
  for (int i = 0; i < 300; ++i) {
    _enum->StartEnumHosts(RefString("127.0.0.9"), 2302);
    AutoArray<SessionInfo> list;
    _enum->GetSessions(list);
    most = std::max(most, list.Size());
    EXPECT_LE(_enum->NSessions(), NetSessionEnum::MaxSessions);
    if (i % 50 == 49)
      _enum->RemoveSessions();
    usleep(500);
  }
  _enum.reset();
  stop.store(true);
  answers.join();
  EXPECT_GT(most, 0);
}
