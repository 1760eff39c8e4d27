#include "network/voice/von_client.h"

#include <gtest/gtest.h>

#include <string>

#include "network/voice/voice_diagnostics.h"
#include "network/voice/von_test_support.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

using namespace vontest;

constexpr int32_t OwnId = 10;

class VoNClientTest : public ::testing::Test {
protected:
  VoNClientTest() {
    InitVoiceDiagnostics();
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
    VoNClient::resetKeepAliveThrottle();
    client = new VoNClient(&host, false);
    client->setOwnId(OwnId);
    client->setPeerChannel(peers.GetRef());
    client->setServerChannel(server.GetRef());
  }
  ~VoNClientTest() override {
    if (client) {
      client->setPeerChannel(nullptr);
      client->setServerChannel(nullptr);
    }
    client = nullptr;
    if (_ownPool)
      ExitNetMessagePool();
    ExitVoiceDiagnostics();
  }

  static VoNTarget Target(int32_t id, const char *ip, uint16_t port = 2305,
                          uint8_t channel = 0xC0) {
    VoNTarget target;
    target.address = Address(ip, port);
    target.id = id;
    target.channel = channel;
    return target;
  }

  // Runs keepAlive every `stepMs` for `ms` and returns the datagrams sent meanwhile.
  std::vector<SentDatagram> RunFor(int64_t ms, int64_t stepMs = 25) {
    for (int64_t t = 0; t < ms; t += stepMs) {
      clock.AdvanceMs(stepMs);
      client->keepAlive();
    }
    return peers->Take();
  }

  static int64_t SpecialValue(const SentDatagram &datagram) {
    VoicePacketView view;
    if (ParseVoicePacket(datagram.data.data(), uint32_t(datagram.data.size()), view) !=
        VoicePacketKind::Special)
      return -1;
    return view.special;
  }

  testkit::FakeClock clock;
  FakeHost host;
  Ref<FakePeerChannel> peers{new FakePeerChannel};
  Ref<RecordingChannel> server{new RecordingChannel};
  Ref<VoNClient> client;

private:
  bool _ownPool = false;
};

TEST_F(VoNClientTest, ProbesDoubleTheirIntervalUpToTwentySecondsAndStopAfterTheTwentieth) {
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  client->setPeerConnect(20, 1);
  int64_t start = MonotonicMicroseconds();
  std::vector<SentDatagram> sent = RunFor(400000);
  ASSERT_EQ(sent.size(), 20u);
  int64_t previous = start;
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SpecialValue(sent[i]), VoiceSpecialProbe);
    EXPECT_EQ(sent[i].to.sin_addr.s_addr, peer.address.sin_addr.s_addr);
    int64_t expected = int64_t(100000) << i;
    if (expected > 20000000)
      expected = 20000000;
    int64_t interval = sent[i].time - previous;
    EXPECT_GE(interval, expected);
    EXPECT_LE(interval, expected + 50000); // keepAlive steps of 25 ms, throttle 20 ms
    previous = sent[i].time;
  }
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(20, entry));
  EXPECT_EQ(entry.attempts, VoNClient::MaxAttempts);
  EXPECT_EQ(entry.direct, 0);
}

TEST_F(VoNClientTest, NothingIsProbedWithoutTheConnectFlag) {
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  EXPECT_TRUE(RunFor(5000).empty());
}

TEST_F(VoNClientTest, AnAnsweredProbeMakesTheLinkDirectWithKeepAlivesEveryTwentySeconds) {
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  client->setPeerConnect(20, 1);
  ASSERT_EQ(RunFor(150).size(), 1u);
  peers->Deliver(Special(20, VoiceSpecialProbeAnswer), peer.address);
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(20, entry));
  EXPECT_EQ(entry.attempts, VoNClient::MaxAttempts);
  EXPECT_EQ(entry.direct, 1);
  EXPECT_EQ(entry.wasDirect, 1);
  EXPECT_EQ(client->getLinksChanged(), 1);

  int64_t answered = MonotonicMicroseconds();
  std::vector<SentDatagram> sent = RunFor(61000, 100);
  ASSERT_EQ(sent.size(), 3u);
  int64_t previous = answered - 25000; // the probe left one step before the answer
  for (const SentDatagram &datagram : sent) {
    EXPECT_EQ(SpecialValue(datagram), VoiceSpecialKeepAlive);
    EXPECT_GE(datagram.time - previous, 20000000);
    EXPECT_LE(datagram.time - previous, 20200000);
    previous = datagram.time;
  }

  // The next list sends the report of the new direct link, once.
  client->updatePeers(&peer, 1);
  client->updatePeers(&peer, 1);
  auto reports = server->Payloads(VoiceControlPeerReport);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Ints({1, 20}));
  EXPECT_EQ(server->sent[0].flags & 0x8008, 0x8008);
  EXPECT_TRUE(server->sent[0].urgent);
}

TEST_F(VoNClientTest, AProbedPeerSilentForTwoMinutesGetsOneLinkLostNoticeThenQuietForHalfAnHour) {
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  peers->Deliver(Special(20, VoiceSpecialProbe), peer.address);
  std::vector<SentDatagram> answer = peers->Take();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(SpecialValue(answer[0]), VoiceSpecialProbeAnswer);

  RunFor(119000, 1000);
  EXPECT_TRUE(server->Payloads(VoiceControlLinkLost).empty());
  RunFor(2000, 1000);
  auto notices = server->Payloads(VoiceControlLinkLost);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], Ints({20, OwnId}));
  RunFor(1800000, 1000);
  EXPECT_EQ(server->Payloads(VoiceControlLinkLost).size(), 1u);
  RunFor(130000, 1000);
  EXPECT_EQ(server->Payloads(VoiceControlLinkLost).size(), 2u);
}

TEST_F(VoNClientTest, TheReportGoesOnlyWhenDirectLinksChange) {
  VoNTarget list[] = {Target(20, "10.0.0.20"), Target(21, "10.0.0.21")};
  client->updatePeers(list, 2);
  client->updatePeers(list, 2);
  EXPECT_TRUE(server->Payloads(VoiceControlPeerReport).empty());

  peers->Deliver(Special(21, VoiceSpecialProbeAnswer), list[1].address);
  client->updatePeers(list, 2);
  client->updatePeers(list, 2);
  ASSERT_EQ(server->Payloads(VoiceControlPeerReport).size(), 1u);
  EXPECT_EQ(server->Payloads(VoiceControlPeerReport)[0], Ints({1, 21}));

  // A link-lost notice from the server clears the direct byte: one more report.
  Ref<NetMessage> notice = ControlMessage(2, VoiceControlLinkLost, Ints({OwnId, 21}));
  EXPECT_EQ(VoNClient::onControlMessage(notice.GetRef(), 5, uintptr_t(client.GetRef())), 14);
  client->updatePeers(list, 2);
  ASSERT_EQ(server->Payloads(VoiceControlPeerReport).size(), 2u);
  EXPECT_EQ(server->Payloads(VoiceControlPeerReport)[1], Ints({0}));
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(21, entry));
  EXPECT_EQ(entry.direct, 0);
  EXPECT_EQ(entry.wasDirect, 1);

  // A peer that leaves the list is a change as well.
  client->updatePeers(list, 1);
  EXPECT_EQ(server->Payloads(VoiceControlPeerReport).size(), 3u);
  EXPECT_EQ(client->peerCount(), 1);
}

TEST_F(VoNClientTest, UpdatePeersMergesBySortedIdAndKeepsTheAddressOfADirectPeer) {
  VoNTarget first[] = {Target(20, "10.0.0.20"), Target(22, "10.0.0.22"), Target(24, "10.0.0.24")};
  client->updatePeers(first, 3);
  peers->Deliver(Special(22, VoiceSpecialProbeAnswer), first[1].address);
  VoNTarget second[] = {Target(21, "10.0.0.21"), Target(22, "10.9.9.9", 1000, 0x41),
                        Target(24, "10.0.0.99", 0), Target(25, "10.0.0.25")};
  client->updatePeers(second, 4);
  struct Case {
    int32_t id;
    const char *ip;
    uint8_t channel;
  } cases[] = {{21, "10.0.0.21", 0xC0},
               {22, "10.0.0.22", 0x41},
               {24, "10.0.0.24", 0xC0},
               {25, "10.0.0.25", 0xC0}};
  EXPECT_EQ(client->peerCount(), 4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    VoNPeer entry;
    ASSERT_TRUE(client->findPeer(c.id, entry));
    EXPECT_EQ(entry.address.sin_addr.s_addr, Address(c.ip, 0).sin_addr.s_addr);
    EXPECT_EQ(entry.channel, c.channel);
  }
  VoNPeer gone;
  EXPECT_FALSE(client->findPeer(20, gone));
}

TEST_F(VoNClientTest, AConnectFlagWaitsThirtySecondsForItsPeer) {
  client->setPeerConnect(30, 1);
  client->setPeerConnect(31, 1);
  EXPECT_EQ(client->pendingConnectCount(), 2);
  clock.AdvanceMs(10000);
  VoNTarget one = Target(30, "10.0.0.30");
  client->updatePeers(&one, 1);
  client->keepAlive();
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(30, entry));
  EXPECT_EQ(entry.connect, 1);
  EXPECT_EQ(client->pendingConnectCount(), 1);

  clock.AdvanceMs(21000);
  client->keepAlive();
  EXPECT_EQ(client->pendingConnectCount(), 0);
  VoNTarget both[] = {one, Target(31, "10.0.0.31")};
  client->updatePeers(both, 2);
  client->keepAlive();
  ASSERT_TRUE(client->findPeer(31, entry));
  EXPECT_EQ(entry.connect, 0);
}

TEST_F(VoNClientTest, TopologyMessagesReplaceOrAppendCliquesWhenPeersAreUpdated) {
  auto deliver = [&](const std::vector<int32_t> &payload) {
    Ref<NetMessage> message = ControlMessage(2, VoiceControlTopology, Ints(payload));
    VoNClient::onControlMessage(message.GetRef(), 5, uintptr_t(client.GetRef()));
  };
  auto cliques = [&] {
    AutoArray<AutoArray<int32_t>> out;
    client->getCliques(out);
    std::vector<std::vector<int32_t>> result;
    for (const AutoArray<int32_t> &clique : out)
      result.emplace_back(clique.begin(), clique.end());
    return result;
  };
  using Cliques = std::vector<std::vector<int32_t>>;
  deliver({-1, 2, 10, 20});
  EXPECT_TRUE(cliques().empty()); // applied with the next peer list
  client->updatePeers(nullptr, 0);
  EXPECT_EQ(cliques(), (Cliques{{10, 20}}));

  deliver({1, 2, 10, 2});
  deliver({-2, 1, 30, 3, 10, 20, 2});
  client->updatePeers(nullptr, 0);
  EXPECT_EQ(cliques(), (Cliques{{10, 2}, {30}, {10, 20, 2}}));

  // A new topology drops what was stored before it; counts beyond the payload stop reading.
  deliver({-1, 1, 99});
  deliver({2, 1, 40, 1000});
  client->updatePeers(nullptr, 0);
  EXPECT_EQ(cliques(), (Cliques{{40}, {}}));

  RefString dump;
  VoNClient::NameOfId names[] = {{40, "Alpha"}};
  client->dumpCliques(dump, names, 1);
  EXPECT_STREQ(dump.Data(), "Cliques:\n  Alpha\n  \n");
  deliver({1, 3, 40, 41, 10});
  client->updatePeers(nullptr, 0);
  client->dumpCliques(dump, names, 1);
  EXPECT_STREQ(dump.Data(), "Cliques:\n  Alpha,Unknown,Unknown\n");
}

TEST_F(VoNClientTest, ControlMessagesRemoveSpeakersAndPlayRelayedData) {
  Ref<CountingSpeaker> speaker(new CountingSpeaker);
  client->setSpeaker(20, speaker.GetRef());
  std::vector<uint8_t> data(17 + 5, 0);
  NetWriteU32(data.data(), VoiceRelayedDataMagic);
  NetWriteU32(data.data() + 4, 20);
  NetWriteU16(data.data() + 15, 5);
  for (size_t size : {data.size(), data.size() - 1}) {
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(uint32_t(size), nullptr);
    message->SetFlags(0, NetFlagVoice);
    message->SetData(data.data(), uint32_t(size));
    VoNClient::onControlMessage(message.GetRef(), 5, uintptr_t(client.GetRef()));
  }
  EXPECT_EQ(speaker->playedData, 1);

  // Without the voice flag nothing is looked at.
  Ref<NetMessage> unflagged = ControlMessage(20, VoiceControlLeave, {});
  unflagged->SetFlags(0, 0);
  VoNClient::onControlMessage(unflagged.GetRef(), 5, uintptr_t(client.GetRef()));
  EXPECT_TRUE(client->getSpeaker(20));

  Ref<NetMessage> leave = ControlMessage(20, VoiceControlLeave, {});
  VoNClient::onControlMessage(leave.GetRef(), 5, uintptr_t(client.GetRef()));
  EXPECT_FALSE(client->getSpeaker(20));
  EXPECT_EQ(host.removed, std::vector<int32_t>{20});
}

TEST_F(VoNClientTest, TargetInfoDescribesTheLink) {
  EXPECT_STREQ(client->targetInfo(20).Data(), "Target not found!");
  VoNTarget peer = Target(20, "10.0.0.20", 2305, 0x83);
  client->updatePeers(&peer, 1);
  clock.AdvanceMs(3500);
  EXPECT_STREQ(client->targetInfo(20).Data(),
               "FAIL, 0 KA, snd: 3 sec, rcv: 3 sec, (10.0.0.20:2305) snd=0 rcv=0(0) Repl(-5,0,0)");

  peers->Deliver(Special(20, VoiceSpecialProbeAnswer), peer.address);
  Ref<CountingSpeaker> speaker(new CountingSpeaker);
  client->setSpeaker(20, speaker.GetRef());
  peers->Deliver(VoicePacket(20, 0x85, 4), peer.address);
  EXPECT_EQ(speaker->played, 1);
  client->setSayActive(1);
  client->setSayChannel(3);
  client->setSayList(&peer, 1);
  EXPECT_STREQ(client->targetInfo(20).Data(),
               "P2P, 1 KA, snd: 3 sec, rcv: 0 sec, (10.0.0.20:2305) snd=0 rcv=1(0) Repl(5,1,0) "
               "SAY(3,1,0)");
}

TEST_F(VoNClientTest, ADirectPeerThatChangesItsPortIsFollowedAndReported) {
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  peers->Deliver(Special(20, VoiceSpecialProbeAnswer), peer.address);
  peers->Deliver(Special(20, VoiceSpecialKeepAlive), Address("10.0.0.20", 4000));
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(20, entry));
  EXPECT_EQ(ntohs(entry.address.sin_port), 4000);
  AutoArray<VoNPortChange> changes;
  client->takePortChanges(changes);
  ASSERT_EQ(changes.Size(), 1);
  EXPECT_EQ(changes[0].id, 20);
  EXPECT_EQ(ntohs(changes[0].port), 4000);
  VoiceDiagRecord record = ReadVoiceDiagnostics();
  EXPECT_EQ(record.mismatchSenderId, 20);
  EXPECT_EQ(record.mismatchReceivedPort, 4000u);
  EXPECT_EQ(record.mismatchStoredPort, 2305u);
  EXPECT_EQ(entry.keepAlives, 2);
}

TEST_F(VoNClientTest, ControlMessagesToPlayersGoOnTheVoiceServersChannelInTheServerProcess) {
  client->sendControlTo(30, VoiceControlLinkLost, Ints({30, OwnId}).data(), 8, true);
  ASSERT_EQ(server->Payloads(VoiceControlLinkLost).size(), 1u);

  host.server = true;
  host.channels[30] = new RecordingChannel;
  client->sendControlTo(30, VoiceControlLinkLost, Ints({30, OwnId}).data(), 8, false);
  client->sendControlTo(1, VoiceControlInfo, nullptr, 0, true);
  ASSERT_EQ(host.channels[30]->sent.size(), 1u);
  EXPECT_EQ(host.channels[30]->sent[0].flags & 0x8008, 0x0008);
  EXPECT_EQ(server->sent.size(), 2u);
}

TEST_F(VoNClientTest, OddDatagramsAndALingeringChannelAreLogged) {
  testkit::RecordingLog log;
  VoNTarget peer = Target(20, "10.0.0.20");
  client->updatePeers(&peer, 1);
  peers->Deliver(Special(20, 7), peer.address);
  peers->Deliver(std::vector<uint8_t>(16, 1), peer.address);
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(20, entry));
  EXPECT_EQ(entry.keepAlives, 0);
  // The test still holds the peer-to-peer channel when the client goes.
  client->setServerChannel(nullptr);
  client = nullptr;
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            (std::vector<std::string>{"Bad special value", "Too short peer to peer packet",
                                      "NetPeerToPeerChannel referenced 1 times"}));
}

} // namespace
