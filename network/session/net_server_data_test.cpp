// The session server's data path on loopback: whole and split messages from real clients and
// crafted datagrams, the bounds of split chains, player events, sends, send reports and the
// per-player figures.
#include "network/session/net_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "network/session/net_client.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_messages.h"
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

constexpr uint32_t ReplyMagic = 0xAAA51A7E;
constexpr uint32_t KickMagic = 0x777814A1;

std::vector<uint8_t> Text(const char *t) { return std::vector<uint8_t>(t, t + std::strlen(t)); }

struct Message {
  uint32_t player;
  std::string data;
};

void Collect(uint32_t player, const uint8_t *data, uint32_t size, void *context) {
  static_cast<std::vector<Message> *>(context)->push_back(
      {player, std::string(reinterpret_cast<const char *>(data), size)});
}

struct Report {
  uint32_t id;
  bool sent;
};

void CollectReport(uint32_t id, bool sent, void *context) {
  static_cast<std::vector<Report> *>(context)->push_back({id, sent});
}

// Player events in the order the game saw them: "+id" or "-id".
void OnCreate(uint32_t id, bool, bool, const char *, const char *, uint32_t, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back("+" + std::to_string(id));
}

void OnDelete(uint32_t id, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back("-" + std::to_string(id));
}

class NetServerDataTest : public testing::Test {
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
    _clock.reset();
    InitStartupOptions();
    _environment.End();
  }

  void Start() {
    _port = FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(_port));
    SetOptions(line);
    SetNetLogEnabled(true);
    _server = new NetServer;
    ASSERT_EQ(_server->GetPort(), _port);
    ASSERT_TRUE(_server->Init(RefString("Test session"), RefString(""), 0, _port, 0, 0, Version(),
                              true, ApplicationKey));
    _to = Loopback(_port);
  }

  // A raw player with the proposed id (accepted as that id on a fresh server).
  void Join(RawClient &client, uint32_t id) {
    Request r;
    r.id = id;
    client.Send(_to, ConnectPayload(r), 0x0801);
    Received reply;
    ASSERT_TRUE(client.ReceiveMagic(ReplyMagic, reply, 2000));
    ASSERT_EQ(reply.Word(8), id);
  }

  // A real client; its player id.
  uint32_t JoinClient() {
    _client = new NetClient;
    int32_t port = _port;
    EXPECT_EQ(_client->Init(RefString(""), RefString(""), false, port, RefString("Tester"),
                            Version(), ApplicationKey),
              0);
    return uint32_t(_client->GetPlayerId());
  }

  bool WaitForReceived(uint32_t count) {
    for (int i = 0; i < 300; ++i) {
      if (_server->GetReceivedCount() >= count)
        return true;
      usleep(10000);
    }
    return false;
  }

  bool WaitForUsers(uint32_t count) {
    for (int i = 0; i < 300; ++i) {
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

  std::vector<std::string> ReportsWith(const char *text) {
    std::vector<std::string> out;
    for (const std::string &line : _log.Lines(testkit::LogChannel::Report))
      if (line.find(text) != std::string::npos)
        out.push_back(line);
    return out;
  }

  // A message as the player channel hands it over (address and channel of the player).
  Ref<NetMessage> Part(NetChannel *channel, const sockaddr_in &from, uint32_t size, uint16_t flags,
                       char fill = 'p') {
    Ref<NetMessage> m = NewSessionMessage(channel, size, flags);
    if (m) {
      m->SetAddress(from);
      std::memset(m->GetData(), fill, size);
    }
    return m;
  }

  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  std::unique_ptr<testkit::FakeClock> _clock;
  NetServer *_server = nullptr;
  NetClient *_client = nullptr;
  uint16_t _port = 0;
  sockaddr_in _to{};
  SessionTestEnvironment _environment;
};

// A guaranteed 4,000-byte message goes in three parts and is queued once, joined, with the
// third part's serial and without the split bits.
TEST_F(NetServerDataTest, AGuaranteedSplitMessageIsQueuedOnceWhole) {
  Start();
  const uint32_t id = JoinClient();
  std::vector<uint8_t> data(4000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 7);
  uint32_t messageId = 0;
  ASSERT_TRUE(_client->SendMsg(data.data(), 4000, messageId, NetClient::SendGuaranteed));
  ASSERT_TRUE(WaitForReceived(1));
  std::vector<Message> got;
  _server->ProcessUserMessages(Collect, &got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].player, id);
  EXPECT_EQ(got[0].data, std::string(data.begin(), data.end()));
  const std::string log = NetLogText();
  const size_t at = log.find("):rMerS(4000,");
  ASSERT_NE(at, std::string::npos) << log;
  unsigned serial = 0;
  unsigned flags = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "):rMerS(4000,%u,%x", &serial, &flags), 2);
  EXPECT_EQ(flags & 0x0030u, 0u);
  EXPECT_NE(flags & 0x8000u, 0u);
  // The parts took three consecutive serials after the join: the third is the highest.
  EXPECT_GE(serial, 3u);
  got.clear();
  _server->ProcessUserMessages(Collect, &got);
  EXPECT_TRUE(got.empty());
}

// Serials 7 then 5 are handed over as 5, 7; interleaved urgent and normal parts are joined
// apart; voice and unknown control traffic is never queued.
TEST_F(NetServerDataTest, MessagesAreJoinedPerClassAndHandedOverInSerialOrder) {
  Start();
  RawClient client;
  Join(client, 20);
  client.SendSerial(_to, Text("seven"), 0x0000, 7);
  client.SendSerial(_to, Text("five"), 0x0000, 5);
  client.SendSerial(_to, Text("voice"), 0x0008, 8);
  client.SendSerial(_to, WordsPayload(0x12345678, 0), 0x1001, 9);
  client.SendSerial(_to, Text("A1-"), 0x0020, 10);
  client.SendSerial(_to, Text("B1-"), 0x4020, 11);
  client.SendSerial(_to, Text("A2"), 0x0030, 12);
  client.SendSerial(_to, Text("B2"), 0x4030, 13);
  ASSERT_TRUE(WaitForReceived(4));
  usleep(50000);
  std::vector<Message> got;
  _server->ProcessUserMessages(nullptr, nullptr);
  _server->ProcessUserMessages(Collect, &got);
  std::vector<std::string> texts;
  for (const Message &m : got) {
    EXPECT_EQ(m.player, 20u);
    texts.push_back(m.data);
  }
  const std::vector<std::string> expected = {"five", "seven", "A1-A2", "B1-B2"};
  EXPECT_EQ(texts, expected);
  EXPECT_NE(NetLogText().find("rCtrlG("), std::string::npos);
}

// The queue keeps the order of the list it stands for: below the head in front, else in front
// of the first later message whose serial is not below, else at the end.
TEST_F(NetServerDataTest, InsertReceivedKeepsTheListOrder) {
  Start();
  RawClient client;
  Join(client, 20);
  Ref<NetChannel> channel = _server->GetPlayerChannel(20);
  ASSERT_TRUE(channel);
  const uint32_t serials[] = {10, 12, 11, 4, 12, 30, 3, 20};
  std::vector<Ref<NetMessage>> held;
  for (uint32_t serial : serials) {
    std::vector<uint8_t> datagram = Datagram(Text(std::to_string(serial).c_str()), 0, serial);
    Ref<NetMessage> m = NewSessionMessage(channel, uint32_t(datagram.size() - NetHeaderSize), 0);
    ASSERT_TRUE(m);
    m->SetFromDatagram(datagram.data());
    held.push_back(m);
    ASSERT_EQ(m->GetSerial(), serial);
    NetServer::OnChannelMessage(m, NetMessage::StatusReceived, 0);
  }
  std::vector<Message> got;
  _server->ProcessUserMessages(Collect, &got);
  std::vector<std::string> texts;
  for (const Message &m : got)
    texts.push_back(m.data);
  const std::vector<std::string> expected = {"3", "4", "10", "11", "12", "12", "20", "30"};
  EXPECT_EQ(texts, expected);
}

// A message whose player left before the game collected it is reported and dropped.
TEST_F(NetServerDataTest, AMessageOfADestroyedPlayerIsReported) {
  Start();
  RawClient client;
  Join(client, 20);
  std::vector<std::string> events;
  _server->ProcessPlayers(OnCreate, OnDelete, &events);
  const uint32_t channelNumber = _server->GetPlayerChannel(20)->GetChannelNumber();
  client.Send(_to, Text("late"), 0x0000);
  ASSERT_TRUE(WaitForReceived(1));
  client.Send(_to, DestroyPayload(), 0x1001);
  ASSERT_TRUE(WaitForUsers(0));
  std::vector<Message> got;
  _server->ProcessUserMessages(Collect, &got);
  EXPECT_TRUE(got.empty());
  char expected[96];
  std::snprintf(expected, sizeof expected, "No player found for channel %u - message ignored",
                channelNumber);
  EXPECT_EQ(ReportsWith("No player found"), std::vector<std::string>{expected});
}

// The game's callback may send and kick; messages arriving meanwhile come in the same call.
struct Reentry {
  NetServer *server = nullptr;
  RawClient *client = nullptr;
  sockaddr_in to{};
  std::vector<Message> got;
  bool sent = false;
  bool arrived = false;
};

void SendAndKick(uint32_t player, const uint8_t *data, uint32_t size, void *context) {
  Reentry &r = *static_cast<Reentry *>(context);
  r.got.push_back({player, std::string(reinterpret_cast<const char *>(data), size)});
  if (r.got.size() != 1)
    return;
  uint32_t id = 0;
  const uint8_t answer[] = {'o', 'k'};
  r.sent = r.server->SendMsg(player, answer, 2, id, NetServer::SendGuaranteed);
  r.client->Send(r.to, Text("during"), 0x0000);
  for (int i = 0; i < 300 && !r.arrived; ++i) {
    r.arrived = r.server->GetReceivedCount() > 0;
    usleep(10000);
  }
  r.server->KickOff(player, 2, "bye");
}

TEST_F(NetServerDataTest, ACallbackMaySendAndKickAndSeesLaterArrivals) {
  Start();
  RawClient client;
  Join(client, 20);
  client.Send(_to, Text("first"), 0x0000);
  ASSERT_TRUE(WaitForReceived(1));
  Reentry r;
  r.server = _server;
  r.client = &client;
  r.to = _to;
  _server->ProcessUserMessages(SendAndKick, &r);
  EXPECT_TRUE(r.sent);
  EXPECT_TRUE(r.arrived);
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[1].data, "during");
  Received kick;
  EXPECT_TRUE(client.ReceiveMagic(KickMagic, kick, 2000));
}

// One deletion and two creations: the deletion first, and the count rises by one.
TEST_F(NetServerDataTest, DeletionsComeBeforeCreations) {
  Start();
  RawClient a;
  RawClient b;
  RawClient c;
  Join(a, 20);
  std::vector<std::string> events;
  _server->ProcessPlayers(OnCreate, OnDelete, &events);
  const int32_t before = _server->GetDescription().players;
  Join(b, 40);
  Join(c, 60);
  a.Send(_to, DestroyPayload(), 0x1001);
  ASSERT_TRUE(WaitForUsers(2));
  events.clear();
  _server->ProcessPlayers(OnCreate, OnDelete, &events);
  const std::vector<std::string> expected = {"-20", "+40", "+60"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(_server->GetDescription().players, before + 1);
}

// Split chains are bounded: 10,000 parts without a last part give one report and a bounded
// number of held messages, and the next split message is joined whole. A part from an address
// without a player and a last part on an empty chain are dropped.
TEST_F(NetServerDataTest, SplitChainsAreBounded) {
  Start();
  RawClient client;
  Join(client, 20);
  Ref<NetChannel> channel = _server->GetPlayerChannel(20);
  ASSERT_TRUE(channel);
  const sockaddr_in from = client.Address();
  NetMessagePool *pool = GetNetMessagePool();
  const uint32_t inUse = pool->InUseCount();
  uint32_t most = 0;
  for (int i = 0; i < 10000; ++i) {
    Ref<NetMessage> m = Part(channel, from, 100, 0x8020);
    ASSERT_TRUE(m);
    NetServer::OnChannelMessage(m, NetMessage::StatusReceived, 0);
    m = nullptr;
    const uint32_t now = pool->InUseCount();
    most = now > most ? now : most;
  }
  // At most one chain's worth held, plus released parts the pool has not collected yet.
  EXPECT_LE(most, inUse + 2 * SplitPartList::MaxParts + 100);
  EXPECT_EQ(ReportsWith("split message from player"),
            std::vector<std::string>{
                "NetServer: split message from player 20 over 102500 bytes dropped"});
  // The dropped message's last part ends it; the next message is whole.
  for (const uint16_t flags : {uint16_t(0x8030), uint16_t(0x8020), uint16_t(0x8030)}) {
    Ref<NetMessage> m = Part(channel, from, 3, flags, flags == 0x8030 ? 'z' : 'y');
    NetServer::OnChannelMessage(m, NetMessage::StatusReceived, 0);
  }
  std::vector<Message> got;
  _server->ProcessUserMessages(Collect, &got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, "yyyzzz");

  // A last part on an empty chain.
  NetServer::OnChannelMessage(Part(channel, from, 5, 0x8030), NetMessage::StatusReceived, 0);
  // Parts from an address without an entry: reported once per address within 10 s.
  const sockaddr_in stranger = Loopback(9, "127.0.0.9");
  for (int i = 0; i < 3; ++i)
    NetServer::OnChannelMessage(Part(channel, stranger, 5, 0x8020), NetMessage::StatusReceived, 0);
  NetServer::OnChannelMessage(Part(channel, stranger, 5, 0x8030), NetMessage::StatusReceived, 0);
  got.clear();
  _server->ProcessUserMessages(Collect, &got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(ReportsWith("unknown address").size(), 1u);
  EXPECT_EQ(ReportsWith("unknown address")[0],
            "NetServer: split message part from unknown address 127.0.0.9:9 dropped");
}

// The flags and sizes of what `SendMsg` puts on the wire, and the id it returns (the report of
// the last part carries the same id).
TEST_F(NetServerDataTest, SendMsgSplitsGuaranteedMessagesIntoPartsOfTheLargestPayload) {
  struct Case {
    const char *what;
    int32_t size;
    int32_t flags;
    std::vector<size_t> lengths;
    std::vector<uint16_t> wireFlags; // under the mask 0xC030
  };
  const Case cases[] = {
      {"one datagram", 1438, 0x09, {1438}, {0x8000}},
      {"three parts", 3000, 0x09, {1438, 1438, 124}, {0x8020, 0x8020, 0x8030}},
      {"three urgent parts", 3000, 0x0B, {1438, 1438, 124}, {0xC020, 0xC020, 0xC030}},
      {"non-guaranteed", 1438, 0x00, {1438}, {0x0000}},
  };
  Start();
  RawClient client;
  Join(client, 20);
  client.Drain(100, 500);
  // Each case has its own fill byte: resends of an earlier case (never acknowledged here) are
  // not counted.
  int fill = 0x50;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ++fill;
    const std::vector<uint8_t> data(size_t(c.size), uint8_t(fill));
    uint32_t id = 0;
    ASSERT_TRUE(_server->SendMsg(20, data.data(), c.size, id, c.flags));
    const std::vector<Received> pieces = client.Drain(150, 1000, fill);
    ASSERT_EQ(pieces.size(), c.lengths.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].payload.size(), c.lengths[i]);
      EXPECT_EQ(pieces[i].flags & 0xC030, c.wireFlags[i]);
    }
    std::vector<Report> reports;
    _server->ProcessSendComplete(CollectReport, &reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, id);
    EXPECT_TRUE(reports[0].sent);
  }
  // Without 0x08 a guaranteed message gives no report.
  uint32_t id = 0;
  const std::vector<uint8_t> data(3000, 0x5A);
  ASSERT_TRUE(_server->SendMsg(20, data.data(), 3000, id, 0x01));
  EXPECT_EQ(client.Drain(150, 1000, 0x5A).size(), 3u);
  std::vector<Report> reports;
  _server->ProcessSendComplete(CollectReport, &reports);
  EXPECT_TRUE(reports.empty());
}

// Refusals: each leaves the id unchanged with its reports.
TEST_F(NetServerDataTest, SendMsgRefusals) {
  Start();
  const std::vector<uint8_t> data(2000, 0x41);
  uint32_t id = 77;
  // No players: a send to all answers true and writes no id.
  EXPECT_TRUE(_server->SendMsg(0, data.data(), 10, id, 0));
  EXPECT_EQ(id, 77u);
  RawClient client;
  Join(client, 20);
  EXPECT_FALSE(_server->SendMsg(20, data.data(), 1439, id, 0));
  EXPECT_FALSE(_server->SendMsg(0, data.data(), 2000, id, 0x01));
  EXPECT_FALSE(_server->SendMsg(7, data.data(), 10, id, 0x01));
  EXPECT_FALSE(_server->SendMsg(20, data.data(), 0, id, 0x01));
  EXPECT_FALSE(_server->SendMsg(20, nullptr, 10, id, 0x01));
  EXPECT_EQ(id, 77u);
  const std::vector<std::string> expected = {
      "NetServer: trying to send too large non-guaranteed message (1439 bytes long)",
      "NetServer: trying to send too large non-guaranteed message (2000 bytes long)",
      "NetServer::SendMsg: cannot find channel #7, users.card=1",
      "NetServer: users.get failed when sending to 7",
      "NetServer: trying to send empty message to 20",
      "NetServer: trying to send empty message to 20",
  };
  EXPECT_EQ(ReportsWith("NetServer"), expected);
  const std::string log = NetLogText();
  EXPECT_NE(log.find("):tooLargeS(20,1439,0)"), std::string::npos) << log;
  EXPECT_NE(log.find("Ch(0):tooLargeS(0,2000,1)"), std::string::npos) << log;
}

// Reports come newest first; a message that waited more than 0.8 s is reported unsent; a send
// to all reaches every player and returns the last message's id.
TEST_F(NetServerDataTest, SendReportsNewestFirstAndStaleMessagesUnsent) {
  Start();
  RawClient a;
  RawClient b;
  Join(a, 20);
  Join(b, 40);
  a.Drain(100, 500);
  b.Drain(100, 500);
  uint32_t ids[3] = {};
  const uint8_t data[] = {'m'};
  for (uint32_t &id : ids) {
    ASSERT_TRUE(_server->SendMsg(20, data, 1, id, 0));
    // One at a time: each is on the wire before the next is queued.
    ASSERT_EQ(a.Drain(100).size(), 1u);
  }
  std::vector<Report> reports;
  _server->ProcessSendComplete(CollectReport, &reports);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].id, ids[2]);
  EXPECT_EQ(reports[1].id, ids[1]);
  EXPECT_EQ(reports[2].id, ids[0]);

  uint32_t all = 0;
  ASSERT_TRUE(_server->SendMsg(0, data, 1, all, 0));
  EXPECT_EQ(a.Drain(100).size(), 1u);
  EXPECT_EQ(b.Drain(100).size(), 1u);
  reports.clear();
  _server->ProcessSendComplete(CollectReport, &reports);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].id == all || reports[1].id == all);

  // The server peer's lock keeps its thread from transmitting while the clock moves (taken
  // before the server lock only here, on a quiet server).
  Ref<NetPeer> peer = GetServerPeer();
  ASSERT_TRUE(peer);
  uint32_t stale = 0;
  {
    testkit::FakeClock clock(MonotonicMicroseconds());
    peer->GetPeerLock().Lock();
    const bool queued = _server->SendMsg(20, data, 1, stale, 0);
    clock.AdvanceMs(801);
    peer->GetPeerLock().Unlock();
    ASSERT_TRUE(queued);
    reports.clear();
    for (int i = 0; i < 300 && reports.empty(); ++i) {
      _server->ProcessSendComplete(CollectReport, &reports);
      if (reports.empty())
        usleep(5000);
    }
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, stale);
  EXPECT_FALSE(reports[0].sent);
}

// Figures of unknown players, the statistics text and the users list.
TEST_F(NetServerDataTest, FiguresOfKnownAndUnknownPlayers) {
  Start();
  uint32_t counts[4] = {1, 1, 1, 1};
  _server->GetSendQueueInfo(7, counts[0], counts[1], counts[2], counts[3]);
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 0u);
  EXPECT_FLOAT_EQ(_server->GetLastArrivalAge(7), 1.0f);
  EXPECT_STREQ(_server->GetStatistics(7).Data(), "Unknown player ID = 7");
  _server->AccountSent(7, 100);
  RawClient client;
  Join(client, 20);
  EXPECT_LT(_server->GetLastArrivalAge(20), 1.0f);
  const std::string text = _server->GetStatistics(20).Data();
  EXPECT_EQ(text.rfind("ping", 0), 0u) << text;
  EXPECT_NE(text.find(" ackWait"), std::string::npos) << text;
  _server->AccountSent(20, 100);
  {
    // An arrival ahead of the clock is age 0.
    testkit::FakeClock clock(MonotonicMicroseconds() - 10000000);
    EXPECT_FLOAT_EQ(_server->GetLastArrivalAge(20), 0.0f);
  }
  _server->logUsers();
  EXPECT_EQ(ReportsWith("logUsers"), std::vector<std::string>{"NetServer::logUsers 1:  20"});
}

TEST_F(NetServerDataTest, LogUsersStaysWithinItsBuffer) {
  Start();
  // Each on its own port for the whole test: a port used again would replace its player.
  std::vector<std::unique_ptr<RawClient>> clients;
  for (uint32_t i = 0; i < 500; ++i) {
    clients.push_back(std::make_unique<RawClient>());
    Request r;
    r.id = 1000000 + i * 20;
    clients.back()->Send(_to, ConnectPayload(r), 0x0801);
    Received reply;
    ASSERT_TRUE(clients.back()->ReceiveMagic(ReplyMagic, reply, 2000));
  }
  ASSERT_EQ(_server->GetUserCount(), 500u);
  _server->logUsers();
  const std::vector<std::string> lines = ReportsWith("logUsers");
  ASSERT_EQ(lines.size(), 1u);
  const std::string text = lines[0].substr(std::strlen("NetServer::logUsers "));
  EXPECT_LE(text.size(), 1023u);
  EXPECT_GT(text.size(), 1000u);
  EXPECT_EQ(text.rfind("500:  ", 0), 0u);
}

} // namespace

namespace {

// The game holds both ends through the transport interfaces only.
TEST_F(NetServerDataTest, BothEndsWorkThroughTheInterfaces) {
  Start();
  const uint32_t id = JoinClient();
  NetTranspServer &server = *_server;
  NetTranspClient &client = *_client;
  const uint8_t up[] = {'u', 'p'};
  uint32_t messageId = 0;
  ASSERT_TRUE(client.SendMsg(up, 2, messageId, NetClient::SendGuaranteed));
  ASSERT_TRUE(WaitForReceived(1));
  std::vector<Message> got;
  server.ProcessUserMessages(Collect, &got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].player, id);
  EXPECT_EQ(got[0].data, "up");
  int32_t latency = -1;
  int32_t bandwidth = -1;
  EXPECT_EQ(server.GetConnectionInfoFlag(id, latency, bandwidth), 1);
  EXPECT_EQ(server.GetConnectionInfoFlag(id + 1, latency, bandwidth), 0);
  EXPECT_FALSE(server.GetStatistics(id).IsNull());
  EXPECT_EQ(client.GetConnectionInfoFlag(latency, bandwidth), 1);
  const uint8_t down[] = {'d', 'o', 'w', 'n'};
  ASSERT_TRUE(server.SendMsg(id, down, 4, messageId, NetServer::SendGuaranteed));
  std::vector<std::string> received;
  auto take = [](const uint8_t *data, uint32_t size, void *context) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(
        reinterpret_cast<const char *>(data), size);
  };
  for (int i = 0; i < 300 && received.empty(); ++i) {
    client.ProcessUserMessages(take, &received);
    if (received.empty())
      usleep(10000);
  }
  EXPECT_EQ(received, std::vector<std::string>{"down"});
}

} // namespace
