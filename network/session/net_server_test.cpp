#include "network/session/net_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

constexpr uint32_t ReplyMagic = 0xAAA51A7E;
constexpr uint32_t DescriptionMagic = 0xFFF1E8AC;
constexpr uint32_t KickMagic = 0x777814A1;
// The session bits and the guaranteed bit; the channel may add its own bits on the wire.
constexpr uint16_t FlagsSeen = 0x8801 | 0x1000;

struct Players {
  struct Created {
    uint32_t id;
    bool local;
    std::string name;
    std::string mods;
    uint32_t address;
  };
  std::vector<Created> created;
  std::vector<uint32_t> deleted;
};

void OnCreate(uint32_t id, bool local, bool reserved, const char *name, const char *mods,
              uint32_t address, void *context) {
  (void)reserved;
  static_cast<Players *>(context)->created.push_back({id, local, name, mods, address});
}

void OnDelete(uint32_t id, void *context) {
  static_cast<Players *>(context)->deleted.push_back(id);
}

class NetServerTest : public testing::Test {
protected:
  void SetUp() override { _environment.Begin(); }

  void TearDown() override {
    {
      // The destructor's waits pass at once on a still clock.
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    // Peer threads read the clock: a test's clock goes once they are gone.
    _clock.reset();
    InitStartupOptions();
    _environment.End();
  }

  // A server on a fresh loopback port (only that port), version 159, mods "base".
  void Start(const char *password = "", int32_t maxPlayers = 0, bool equalMods = true) {
    _port = FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(_port));
    SetOptions(line);
    SetNetLogEnabled(true);
    _server = new NetServer;
    ASSERT_EQ(_server->GetPort(), _port);
    NetVersionRecord version;
    version.actualVersion = 159;
    version.requiredVersion = 159;
    std::strcpy(version.mods, "base");
    ASSERT_TRUE(_server->Init(RefString("Test session"), RefString(password), maxPlayers, _port, 11,
                              12, version, equalMods, ApplicationKey));
    _to = Loopback(_port);
  }

  // Sends the request and waits for the answer; false when none came within `ms`.
  bool Connect(RawClient &client, const Request &request, Received &reply, int ms = 2000,
               uint32_t skipSerial = 0) {
    client.Send(_to, ConnectPayload(request), 0x0801);
    return client.ReceiveMagic(ReplyMagic, reply, ms, skipSerial);
  }

  // Waits (bounded) until the server holds `count` players.
  bool WaitForUsers(uint32_t count) {
    for (int i = 0; i < 200; ++i) {
      if (_server->GetUserCount() == count)
        return true;
      usleep(10000);
    }
    return false;
  }

  std::string NetLogText() {
    NetLogFlush();
    return _dir.Dir().Read("net.log");
  }

  bool NetLogHas(const std::string &text) { return NetLogText().find(text) != std::string::npos; }

  // Installs a still clock at `start` (µs of the monotonic reading) for the rest of the test.
  testkit::FakeClock &UseClock(int64_t start) {
    _clock = std::make_unique<testkit::FakeClock>(start);
    return *_clock;
  }

  // Keeps the reports of the teardown (players destroyed uncollected) off the console.
  testkit::RecordingLog _quiet;
  testkit::ScopedWorkingDir _dir;
  std::unique_ptr<testkit::FakeClock> _clock;
  NetServer *_server = nullptr;
  uint16_t _port = 0;
  sockaddr_in _to{};
  SessionTestEnvironment _environment;
};

// Without a server peer, Init writes the localized text once its template proved to take one
// integer; a template that does not is printed as it is.
TEST_F(NetServerTest, InitWithoutServerPeerPrintsTheLocalizedText) {
  struct Case {
    const char *text;
    bool filled; // the port goes into the template
  };
  const Case cases[] = {
      {"Cannot host on port %d.", true},
      {"Cannot host %s on port %d.", false},
      {"Dedicated host could not be created.", false},
  };
  RawClient blocker;
  const uint16_t port = ntohs(blocker.Address().sin_port);
  char line[96];
  std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
  SetOptions(line);
  _server = new NetServer;
  EXPECT_EQ(_server->GetPort(), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    StringtableContext &context = FindOrCreateStringtableContext("Temporary", 10, true);
    AddStringtableItem(context, "STR_DS_SERVER_CREATE_FAIL", RefString(c.text));
    std::string expected = c.text;
    if (c.filled)
      expected = "Cannot host on port " + std::to_string(port) + ".";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(_server->Init(RefString("x"), RefString(""), 0, port, 0, 0, NetVersionRecord{},
                               false, ApplicationKey));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(expected), std::string::npos) << out;
  }
  RemoveStringtableContext("Temporary");
}

// Ids, refusals and silences of the handshake, one client per row unless it reuses one.
TEST_F(NetServerTest, HandshakeTable) {
  Start();
  RawClient first;
  RawClient second;
  RawClient third;
  struct Case {
    const char *what;
    RawClient *client;
    Request request;
    bool answered;
    int32_t status;
    int32_t id;
    uint16_t flags;
  };
  auto request = [](uint32_t id) {
    Request r;
    r.id = id;
    return r;
  };
  Request foreign = request(20);
  foreign.key = 0x12345678;
  Request wrongPassword = request(20);
  wrongPassword.password = "x";
  Request oldClient = request(20);
  oldClient.actualVersion = 150;
  Request newClient = request(20);
  newClient.requiredVersion = 160;
  Request otherMods = request(20);
  otherMods.mods = "other";
  Request upperMods = request(21);
  upperMods.mods = "BASE";
  const Case cases[] = {
      {"id 20 is free", &first, request(20), true, 0, 20, 0x8001},
      {"foreign key", &third, foreign, false, 0, 0, 0},
      {"id 19", &third, request(19), false, 0, 0, 0},
      {"id 0x7FFFFFF5", &third, request(0x7FFFFFF5), false, 0, 0, 0},
      {"wrong password", &third, wrongPassword, true, 1, 0, 0x1001},
      {"client too old", &third, oldClient, true, 2, 0, 0x1001},
      {"server too old", &third, newClient, true, 2, 0, 0x1001},
      {"other mods", &third, otherMods, true, 2, 0, 0x1001},
      {"mods differ in case only", &second, upperMods, true, 0, 21, 0x8001},
      {"20 and 21 taken", &third, request(20), true, 0, 22, 0x8001},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Received reply;
    const bool answered = Connect(*c.client, c.request, reply, c.answered ? 2000 : 300);
    ASSERT_EQ(answered, c.answered);
    if (!answered)
      continue;
    EXPECT_EQ(reply.payload.size(), 12u);
    EXPECT_EQ(int32_t(reply.Word(4)), c.status);
    EXPECT_EQ(int32_t(reply.Word(8)), c.id);
    EXPECT_EQ(reply.flags & FlagsSeen, c.flags);
    if (c.status == 0) {
      // The channel's status follows the reply: a ping on the reply itself while it still
      // waited in the urgent queue, else a status message of its own.
      bool status = (reply.flags & 0x0200) != 0;
      Received next;
      for (int i = 0; i < 20 && !status && c.client->Receive(next, 100); ++i)
        status = (next.flags & 0x0040) != 0;
      EXPECT_TRUE(status);
    }
  }
  EXPECT_EQ(_server->GetUserCount(), 3u);
  // The first client asks again: its channel already holds 20, so nothing new is sent.
  Received reply;
  first.Send(_to, ConnectPayload(request(20)), 0x0801);
  bool fresh = false;
  for (int i = 0; i < 10 && !fresh; ++i)
    fresh = first.ReceiveMagic(ReplyMagic, reply, 30) && reply.serial != 1;
  EXPECT_FALSE(fresh);
  EXPECT_EQ(_server->GetUserCount(), 3u);
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  ASSERT_EQ(players.created.size(), 3u);
  EXPECT_EQ(players.created[0].id, 20u);
  EXPECT_EQ(players.created[1].id, 21u);
  EXPECT_EQ(players.created[2].id, 22u);
  EXPECT_EQ(players.created[2].address, third.Address().sin_addr.s_addr);
  EXPECT_EQ(_server->GetDescription().players, 3);
  EXPECT_TRUE(NetLogHas("Ch("));
  EXPECT_TRUE(NetLogHas(",'Player',20,22)"));
}

// Maximum players 5 on a dedicated server takes four players; the fifth gets status 4 and the
// enumeration answer shows 4 of 4.
TEST_F(NetServerTest, MaxPlayersAndTheEnumerationAnswer) {
  Start("", 5);
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    clients.push_back(std::make_unique<RawClient>());
    Request r;
    r.id = uint32_t(100 + 20 * i);
    Received reply;
    ASSERT_TRUE(Connect(*clients.back(), r, reply));
    EXPECT_EQ(int32_t(reply.Word(4)), i < 4 ? 0 : 4);
    EXPECT_EQ(reply.Word(8), r.id);
  }
  _server->UpdateSessionInfo(3, "ABCDEFGHIJ", "second", 2, "third", 44, 55);
  _server->SetSessionLock(1, true);
  RawClient asker;
  asker.Send(_to, WordsPayload(0xEEE191AE, ApplicationKey), 0x0001);
  Received answer;
  ASSERT_TRUE(asker.ReceiveMagic(DescriptionMagic, answer, 2000));
  SessionDescription d;
  ASSERT_TRUE(ReadSessionDescription(answer.payload.data(), answer.payload.size(), d));
  EXPECT_EQ(answer.flags & FlagsSeen, 0x0801);
  EXPECT_EQ(d.maxPlayers, 4);
  EXPECT_EQ(d.players, 4);
  EXPECT_EQ(d.serial, 1u);
  EXPECT_EQ(d.port, _port);
  EXPECT_STREQ(d.name, "Test session");
  EXPECT_STREQ(d.mods, "base");
  EXPECT_EQ(d.value1, 11);
  EXPECT_EQ(d.value2, 55);
  EXPECT_EQ(d.value4, 44);
  EXPECT_EQ(d.gameState, 3u);
  EXPECT_STREQ(d.info1, "ABCDEFG");
  EXPECT_EQ(d.infoNumber, 34);
  EXPECT_STREQ(d.info2, "second");
  EXPECT_STREQ(d.info3, "third");
  EXPECT_EQ(d.sessionFlags, 3);
  EXPECT_EQ(d.equalModRequired, 1);
  char text[64] = {};
  ASSERT_TRUE(_server->GetAddressText(text, sizeof text));
  EXPECT_NE(std::string(text).find(":" + std::to_string(_port)), std::string::npos) << text;
  // The stored figure stays as the game set it.
  EXPECT_EQ(_server->GetDescription().maxPlayers, 5);
  // A foreign key gets no description.
  RawClient foreign;
  foreign.Send(_to, WordsPayload(0xEEE191AE, 7), 0x0001);
  EXPECT_FALSE(foreign.ReceiveMagic(DescriptionMagic, answer, 300));
}

// A second request from the address of player 25 repeats it when 25 is among the 12 ids below
// the proposal; otherwise the old player goes at once (no sleep) and the new one is accepted.
TEST_F(NetServerTest, OldPlayerAtTheSameAddressGoesAtOnce) {
  Start();
  RawClient client;
  Request r;
  r.id = 25;
  Received reply;
  ASSERT_TRUE(Connect(client, r, reply));
  EXPECT_EQ(reply.Word(8), 25u);
  const uint32_t firstSerial = reply.serial;
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  r.id = 30;
  EXPECT_FALSE(Connect(client, r, reply, 300, firstSerial));
  testkit::FakeClock &clock = UseClock(MonotonicMicroseconds());
  r.id = 40;
  client.Send(_to, ConnectPayload(r), 0x0801);
  bool accepted = false;
  for (int i = 0; i < 200 && !accepted; ++i) {
    accepted = _server->GetPlayerChannel(40) != nullptr;
    usleep(10000);
  }
  EXPECT_TRUE(accepted);
  EXPECT_EQ(_server->GetPlayerChannel(25), nullptr);
  for (uint32_t ms : clock.Sleeps())
    EXPECT_LT(ms, 100u);
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  EXPECT_EQ(players.deleted, std::vector<uint32_t>{25});
  ASSERT_EQ(players.created.size(), 2u);
  EXPECT_EQ(players.created[1].id, 40u);
}

// A name filling its 40-byte field is taken whole and the password after it goes nowhere.
TEST_F(NetServerTest, FortyCharacterNameAndSecretPassword) {
  testkit::RecordingLog log;
  Start("secret");
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_EQ(name.size(), 40u);
  RawClient client;
  Request r;
  r.name = name;
  r.password = "secret";
  Received reply;
  ASSERT_TRUE(Connect(client, r, reply));
  EXPECT_EQ(int32_t(reply.Word(4)), 0);
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(players.created[0].name, name);
  EXPECT_EQ(players.created[0].mods, "base");
  EXPECT_TRUE(NetLogHas("'" + name + "'"));
  EXPECT_EQ(NetLogText().find("secret"), std::string::npos);
  for (const std::string &line : log.Transcript())
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // The same name with another password is refused.
  RawClient other;
  r.password = "secreT";
  ASSERT_TRUE(Connect(other, r, reply));
  EXPECT_EQ(int32_t(reply.Word(4)), 1);
}

// A query moves the player's channel only from the player's own host or after 12 s of silence.
TEST_F(NetServerTest, PlayerQueryTable) {
  Start();
  RawClient home;
  Request r;
  Received reply;
  ASSERT_TRUE(Connect(home, r, reply));
  RawClient rebound;
  RawClient stranger("127.0.0.2");
  RawClient later("127.0.0.3");
  struct Case {
    const char *what;
    RawClient *client;
    uint32_t id;
    bool silence;
    int32_t status;
    bool moved;
  };
  const Case cases[] = {
      {"same host, new port", &rebound, 20, false, 0, true},
      {"another host while active", &stranger, 20, false, 3, false},
      {"unknown id", &stranger, 99, false, 3, false},
      {"reserved id", &stranger, 0xFFFFFFFF, false, 3, false},
      {"another host after 12 s of silence", &later, 20, true, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sockaddr_in before{};
    ASSERT_TRUE(_server->GetPlayerAddress(20, before));
    if (c.silence)
      UseClock(MonotonicMicroseconds() + 13000000);
    c.client->Send(_to, WordsPayload(0x111044EC, c.id), 0x0801);
    Received answer;
    ASSERT_TRUE(c.client->ReceiveMagic(ReplyMagic, answer, 2000));
    EXPECT_EQ(int32_t(answer.Word(4)), c.status);
    EXPECT_EQ(answer.Word(8), c.id);
    EXPECT_EQ(answer.flags & FlagsSeen, c.moved ? 0x8001 : 0x1001);
    sockaddr_in after{};
    ASSERT_TRUE(_server->GetPlayerAddress(20, after));
    const sockaddr_in &expected = c.moved ? c.client->Address() : before;
    EXPECT_EQ(after.sin_addr.s_addr, expected.sin_addr.s_addr);
    EXPECT_EQ(after.sin_port, expected.sin_port);
    if (c.moved) {
      EXPECT_EQ(_server->GetPartTablePlayer(c.client->Address()), 20u);
      EXPECT_EQ(_server->GetPartTablePlayer(before), 0u);
      const AddressLine line(c.client->Address());
      char text[96];
      std::snprintf(text, sizeof text, "Pe(%u):move(20,%s)", _server->GetServerPeerIdAtStart(),
                    line.text);
      EXPECT_TRUE(NetLogHas(text)) << text;
    }
  }
  // The player's channel now sends to the last host.
  _server->KickOff(20, 0, "bye");
  Received kick;
  EXPECT_TRUE(later.ReceiveMagic(KickMagic, kick, 2000));
}

// A kick carries its text (cut to 1,023 bytes) with flags 0x0001; the player goes at the first
// collection after the message left, and not before.
TEST_F(NetServerTest, KickOffSendsTheTextAndDestroysAfterItLeft) {
  testkit::RecordingLog log;
  Start();
  struct Case {
    const char *what;
    std::string text;
    size_t payload;
  };
  const Case cases[] = {
      {"ten characters", "abcdefghij", 22},
      {"no text", "", 12},
      {"2,000 characters", std::string(2000, 'k'), 1035},
  };
  uint32_t id = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client;
    Request r;
    r.id = id;
    Received reply;
    ASSERT_TRUE(Connect(client, r, reply));
    Players players;
    _server->ProcessPlayers(OnCreate, OnDelete, &players);
    ASSERT_EQ(players.created.size(), 1u);
    _server->KickOff(id, 7, c.text.empty() ? nullptr : c.text.c_str());
    Received kick;
    ASSERT_TRUE(client.ReceiveMagic(KickMagic, kick, 2000));
    EXPECT_EQ(kick.payload.size(), c.payload);
    EXPECT_EQ(kick.flags & FlagsSeen, 0x0001);
    EXPECT_EQ(int32_t(kick.Word(4)), 7);
    EXPECT_EQ(kick.Word(8), uint32_t(c.payload - 12));
    EXPECT_EQ(std::string(kick.payload.begin() + 12, kick.payload.end()), c.text.substr(0, 1023));
    for (int i = 0; i < 200 && players.deleted.empty(); ++i) {
      _server->ProcessPlayers(OnCreate, OnDelete, &players);
      usleep(5000);
    }
    EXPECT_EQ(players.deleted, std::vector<uint32_t>{id});
    EXPECT_EQ(_server->GetPlayerChannel(id), nullptr);
    sockaddr_in address{};
    EXPECT_FALSE(_server->GetPlayerAddress(id, address));
    id += 20;
  }
  EXPECT_EQ(_server->GetDescription().players, 0);
  _server->KickOff(99, 0, nullptr);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"NetServer::KickOff: player=99 - !users.get"});
}

// A player that leaves before the game collected it is never heard of.
TEST_F(NetServerTest, DestroyBeforeCollectionCancelsBoth) {
  testkit::RecordingLog log;
  Start();
  RawClient client;
  Request r;
  Received reply;
  ASSERT_TRUE(Connect(client, r, reply));
  // On the player's own channel, unsequenced.
  client.Send(_to, DestroyPayload(), 0x1001);
  ASSERT_TRUE(WaitForUsers(0));
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  EXPECT_TRUE(players.created.empty());
  EXPECT_TRUE(players.deleted.empty());
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{
                "NetServer::finishDestroyPlayer(20): DESTROY immediately after CREATE, both "
                "cancelled"});
  // Once collected, leaving queues a deletion.
  RawClient second;
  r.id = 30;
  ASSERT_TRUE(Connect(second, r, reply));
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  second.Send(_to, DestroyPayload(), 0x1001);
  ASSERT_TRUE(WaitForUsers(0));
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  EXPECT_EQ(players.deleted, std::vector<uint32_t>{30});
  EXPECT_EQ(_server->GetDescription().players, 0);
}

// A silent channel is reaped when its figures are asked for, unless it is the local client's.
TEST_F(NetServerTest, GetConnectionInfoReapsDropOuts) {
  Start();
  RawClient remote;
  RawClient local;
  Request r;
  Received reply;
  ASSERT_TRUE(Connect(remote, r, reply));
  r.id = 30;
  r.flags = 1;
  ASSERT_TRUE(Connect(local, r, reply));
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  ASSERT_EQ(players.created.size(), 2u);
  EXPECT_FALSE(players.created[0].local);
  EXPECT_TRUE(players.created[1].local);
  int32_t latency = -1;
  int32_t bandwidth = -1;
  EXPECT_TRUE(_server->GetConnectionInfo(20, latency, bandwidth));
  EXPECT_GE(latency, 0);
  EXPECT_NE(_server->GetPlayerChannel(20), nullptr);
  UseClock(MonotonicMicroseconds() + 200000000LL);
  EXPECT_TRUE(_server->GetConnectionInfo(20, latency, bandwidth));
  EXPECT_TRUE(_server->GetConnectionInfo(30, latency, bandwidth));
  EXPECT_EQ(_server->GetPlayerChannel(20), nullptr);
  EXPECT_NE(_server->GetPlayerChannel(30), nullptr);
  EXPECT_FALSE(_server->GetConnectionInfo(20, latency, bandwidth));
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  EXPECT_EQ(players.deleted, std::vector<uint32_t>{20});
}

// One address gets its burst and then about one answer a second; another is still answered.
TEST_F(NetServerTest, EnumerationAnswersAreRateLimited) {
  Start();
  RawClient flood;
  for (int i = 0; i < 100; ++i)
    flood.Send(_to, WordsPayload(0xEEE191AE, ApplicationKey), 0x0001);
  int answers = 0;
  Received answer;
  while (flood.ReceiveMagic(DescriptionMagic, answer, 300))
    ++answers;
  EXPECT_GE(answers, 10);
  EXPECT_LE(answers, 11);
  RawClient other("127.0.0.2");
  other.Send(_to, WordsPayload(0xEEE191AE, ApplicationKey), 0x0001);
  EXPECT_TRUE(other.ReceiveMagic(DescriptionMagic, answer, 2000));
  EXPECT_TRUE(NetLogHas("Srv:enum refused 1 requests"));
}

// A voice system in the slot gets a voice server from `InitVoice`, each accepted player (whose
// channel it can take), each collected deletion and, at the end, the removal of its server.
class FakeVoice final : public SessionVoiceSystem {
public:
  bool HasVoiceServer() override { return server != nullptr; }
  void StartVoiceServer(NetServer *s) override { server = s; }
  void RemoveVoiceServer() override {
    server = nullptr;
    ++removedServer;
  }
  void AddVoicePlayer(uint32_t id) override {
    added.push_back(id);
    channelFound = server && server->GetPlayerChannel(id) != nullptr;
  }
  void RemoveVoicePlayer(uint32_t id) override { removed.push_back(id); }

  NetServer *server = nullptr;
  std::vector<uint32_t> added;
  std::vector<uint32_t> removed;
  bool channelFound = false;
  int removedServer = 0;
};

TEST_F(NetServerTest, VoiceBranchesUseTheVoiceSystemSlot) {
  Ref<FakeVoice> voice = new FakeVoice;
  SetSessionVoiceSystem(voice);
  Start();
  EXPECT_TRUE(_server->InitVoice());
  EXPECT_EQ(voice->server, _server);
  RawClient client;
  Request r;
  Received reply;
  ASSERT_TRUE(Connect(client, r, reply));
  EXPECT_EQ(voice->added, std::vector<uint32_t>{20});
  EXPECT_TRUE(voice->channelFound);
  Players players;
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  client.Send(_to, DestroyPayload(), 0x1001);
  ASSERT_TRUE(WaitForUsers(0));
  _server->ProcessPlayers(OnCreate, OnDelete, &players);
  EXPECT_EQ(voice->removed, std::vector<uint32_t>{20});
  {
    testkit::FakeClock clock(MonotonicMicroseconds());
    delete _server;
    _server = nullptr;
  }
  EXPECT_EQ(voice->removedServer, 1);
}

} // namespace
