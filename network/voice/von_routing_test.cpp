#include "network/voice/von_routing.h"

#include <gtest/gtest.h>

#include <string>

#include "network/voice/voice_diagnostics.h"
#include "network/voice/von_client.h"
#include "network/voice/von_test_support.h"
#include "testing/fake_clock.h"

namespace {

using namespace vontest;

constexpr int32_t OwnId = 10;
constexpr uint8_t PacketChannel = 0x40;

sockaddr_in PeerAddress(int32_t id) {
  std::string ip = "10.1." + std::to_string(id / 256) + "." + std::to_string(id % 256);
  return Address(ip.c_str(), 2305);
}

struct Parsed {
  VoicePacketKind kind;
  VoicePacketView view;
  std::vector<VoiceRelayRecord> records;
};

Parsed Parse(const std::vector<uint8_t> &data) {
  Parsed out;
  out.kind = ParseVoicePacket(data.data(), uint32_t(data.size()), out.view);
  if (out.kind == VoicePacketKind::Voice)
    for (uint32_t r = 0; r < out.view.recordCount; ++r)
      out.records.push_back(GetVoiceRelayRecord(out.view, r));
  return out;
}

class VoNRoutingTest : public ::testing::Test {
protected:
  VoNRoutingTest() {
    InitVoiceDiagnostics();
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
    VoNClient::resetKeepAliveThrottle();
    Make(false);
  }
  ~VoNRoutingTest() override {
    if (client) {
      client->setPeerChannel(nullptr);
      client->setServerChannel(nullptr);
    }
    client = nullptr;
    if (_ownPool)
      ExitNetMessagePool();
    ExitVoiceDiagnostics();
  }

  void Make(bool relayAllowed) {
    if (client) {
      client->setPeerChannel(nullptr);
      client->setServerChannel(nullptr);
    }
    client = nullptr; // before the new one installs its handlers on the same channel
    client = new VoNClient(&host, relayAllowed);
    client->setOwnId(OwnId);
    client->setPeerChannel(peers.GetRef());
    client->setServerChannel(server.GetRef());
  }

  // Peers with the given ids (sorted), those of `directIds` made direct; stored topology
  // messages are applied.
  void SetPeers(const std::vector<int32_t> &ids, const std::vector<int32_t> &directIds) {
    std::vector<VoNTarget> list;
    for (int32_t id : ids) {
      VoNTarget target;
      target.address = PeerAddress(id);
      target.id = id;
      target.channel = 0xC0;
      list.push_back(target);
    }
    client->updatePeers(list.data(), int32_t(list.size()));
    for (int32_t id : directIds)
      peers->Deliver(Special(id, VoiceSpecialProbeAnswer), PeerAddress(id));
    client->updatePeers(list.data(), int32_t(list.size()));
    peers->Take();
    server->sent.clear();
  }

  // Stored until the next `SetPeers`.
  void SetCliques(const std::vector<std::vector<int32_t>> &cliques) {
    std::vector<int32_t> payload{int32_t(cliques.size())};
    for (const auto &clique : cliques) {
      payload.push_back(int32_t(clique.size()));
      payload.insert(payload.end(), clique.begin(), clique.end());
    }
    Ref<NetMessage> message = ControlMessage(2, VoiceControlTopology, Ints(payload));
    VoNClient::onControlMessage(message.GetRef(), 5, uintptr_t(client.GetRef()));
  }

  static std::vector<VoNTarget> Targets(const std::vector<int32_t> &ids, uint8_t channel = 0x81) {
    std::vector<VoNTarget> out;
    for (int32_t id : ids) {
      VoNTarget target;
      target.address = PeerAddress(id);
      target.id = id;
      target.channel = channel;
      out.push_back(target);
    }
    return out;
  }

  void Speak(const std::vector<VoNTarget> &targets, uint16_t voiceLength = 40) {
    std::vector<uint8_t> packet = VoicePacket(OwnId, PacketChannel, voiceLength);
    packet.pop_back(); // the item holds the packet without a record count
    ASSERT_TRUE(client->queueVoice(packet.data(), int32_t(packet.size()), 17, targets.data(),
                                   int32_t(targets.size()), false));
    client->flushOutgoing();
  }

  testkit::FakeClock clock;
  FakeHost host;
  Ref<FakePeerChannel> peers{new FakePeerChannel};
  Ref<RecordingChannel> server{new RecordingChannel};
  Ref<VoNClient> client;

private:
  bool _ownPool = false;
};

std::vector<int32_t> Range(int32_t first, int32_t count) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i)
    out.push_back(first + i);
  return out;
}

TEST(VoNRoutingSizes, RecordCapsAndRunLengths) {
  EXPECT_EQ(VoNMaxRecords(17, false, 0), 253);   // 17 + 8k + 1 <= 2048
  EXPECT_EQ(VoNMaxRecords(17, true, 1438), 176); // 11 + 17 + 8k + 1 <= 1438
  EXPECT_EQ(VoNMaxRecords(2040, false, 0), 0);
  EXPECT_EQ(VoNMaxRecords(1400, true, 1438), 3);
  struct Case {
    int32_t count;
    int32_t run;
  } cases[] = {{1, 1}, {6, 1}, {7, 2}, {36, 6}, {37, 7}, {100, 10}, {256, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(VoNRunLength(c.count), c.run);
  }
}

// Each datagram to the first target of its run, carrying the run's records in target order.
TEST_F(VoNRoutingTest, TheOwnCliqueIsReachedInRunsOfTheCeilingOfXOverF) {
  struct Case {
    int32_t targets;
    std::vector<int32_t> runs;
  } cases[] = {{1, {1}},
               {7, {2, 2, 2, 1}},
               {37, {7, 7, 7, 7, 7, 2}},
               {100, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.targets);
    Make(false);
    std::vector<int32_t> ids = Range(20, c.targets);
    std::vector<int32_t> all = ids;
    all.insert(all.begin(), 2);
    std::vector<int32_t> clique = ids;
    clique.push_back(OwnId);
    clique.push_back(2);
    SetCliques({{1, 2}, clique});
    SetPeers(all, ids);
    Speak(Targets(ids));
    std::vector<SentDatagram> sent = peers->Take();
    ASSERT_EQ(sent.size(), c.runs.size());
    int32_t next = 0;
    for (size_t d = 0; d < sent.size(); ++d) {
      Parsed parsed = Parse(sent[d].data);
      ASSERT_EQ(parsed.kind, VoicePacketKind::Voice);
      EXPECT_EQ(sent[d].to.sin_addr.s_addr, PeerAddress(ids[size_t(next)]).sin_addr.s_addr);
      if (c.runs[d] == 1) {
        // One record for the addressee itself: folded into byte 4.
        EXPECT_EQ(parsed.view.recordCount, 0u);
        EXPECT_EQ(parsed.view.channel, PacketChannel | 0x81);
        ++next;
        continue;
      }
      ASSERT_EQ(int32_t(parsed.records.size()), c.runs[d]);
      for (const VoiceRelayRecord &record : parsed.records) {
        EXPECT_EQ(record.playerId, ids[size_t(next++)]);
        EXPECT_EQ(record.channel, PacketChannel | 0x81);
      }
    }
    EXPECT_EQ(next, c.targets);
    EXPECT_TRUE(server->sent.empty());
    VoNPeer entry;
    ASSERT_TRUE(client->findPeer(20, entry));
    EXPECT_EQ(entry.voiceSent, 1);
  }
}

TEST_F(VoNRoutingTest, AnotherCliqueGoesThroughItsFirstDirectMember) {
  SetCliques({{20, 21, 22}});
  SetPeers({2, 20, 21, 22}, {21});
  Speak(Targets({22, 20}));
  std::vector<SentDatagram> sent = peers->Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to.sin_addr.s_addr, PeerAddress(21).sin_addr.s_addr);
  Parsed parsed = Parse(sent[0].data);
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[0].playerId, 22);
  EXPECT_EQ(parsed.records[1].playerId, 20);
}

TEST_F(VoNRoutingTest, TargetsInNoUsableCliqueGoToPlayerTwoAsOneMessage) {
  SetCliques({{20, 21}}); // no direct member: unusable
  SetPeers({2, 20, 21}, {});
  Speak(Targets({20, 21, 30}));
  EXPECT_TRUE(peers->Take().empty());
  auto packets = server->Payloads(VoiceControlPacket);
  ASSERT_EQ(packets.size(), 1u);
  Parsed parsed = Parse(packets[0]);
  ASSERT_EQ(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.records[2].playerId, 30);
  EXPECT_EQ(server->sent[0].flags & 0x8008, 0x0008); // the send queue's messages are not urgent

  // Without an entry for player 2 nothing leaves.
  server->sent.clear();
  SetPeers({20, 21}, {});
  Speak(Targets({20, 21}));
  EXPECT_TRUE(peers->Take().empty());
  EXPECT_TRUE(server->Payloads(VoiceControlPacket).empty());
}

TEST_F(VoNRoutingTest, ARelayAllowedClientReachesPeersWithoutADirectLinkThroughTheServer) {
  Make(true);
  SetCliques({{OwnId, 20, 21}});
  SetPeers({20, 21}, {});
  Speak(Targets({20, 21}));
  EXPECT_TRUE(peers->Take().empty());
  auto packets = server->Payloads(VoiceControlPacket);
  ASSERT_EQ(packets.size(), 2u); // two runs of one, each folded
  EXPECT_EQ(Parse(packets[0]).view.recordCount, 0u);
}

TEST_F(VoNRoutingTest, TwoHundredFiftySixRecordsAreSplitUnderTheSizeCaps) {
  std::vector<int32_t> far = Range(1000, 256);
  // Through the server: 11 + 17 + 40 + 8k + 1 <= 1438 gives 171 records a message.
  SetPeers({2}, {});
  Speak(Targets(far));
  auto packets = server->Payloads(VoiceControlPacket);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(Parse(packets[0]).records.size(), 171u);
  EXPECT_EQ(Parse(packets[1]).records.size(), 85u);
  for (const SentControl &control : server->sent)
    EXPECT_LE(control.data.size(), 1438u);
  EXPECT_EQ(Parse(packets[1]).records.back().playerId, 1255);

  // Direct: 17 + 40 + 8k + 1 <= 2048 gives 248.
  SetPeers({2}, {2});
  Speak(Targets(far));
  std::vector<SentDatagram> sent = peers->Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Parse(sent[0].data).records.size(), 248u);
  EXPECT_EQ(Parse(sent[1].data).records.size(), 8u);
  for (const SentDatagram &datagram : sent)
    EXPECT_LE(datagram.data.size(), 2048u);
  EXPECT_GT(host.accounted.size() + server->accounted, 0u);

  std::vector<VoNTarget> tooMany = Targets(Range(1000, 257));
  EXPECT_FALSE(client->queueVoice(sent[0].data.data(), 57, 17, tooMany.data(), 257, false));
}

TEST_F(VoNRoutingTest, TheIdleCallbackSendsAWholeControlMessageItemOnTheServerChannel) {
  std::vector<uint8_t> control(VoiceControlHeaderSize + 3);
  WriteVoiceControl(control.data(), uint32_t(control.size()), OwnId, VoiceControlInfo,
                    Ints({7}).data(), 3);
  ASSERT_TRUE(client->queueVoice(control.data(), int32_t(control.size()), 0, nullptr, 0, true));
  EXPECT_TRUE(server->sent.empty());
  peers->Idle();
  ASSERT_EQ(server->sent.size(), 1u);
  EXPECT_EQ(server->sent[0].data, control);
  EXPECT_EQ(server->sent[0].flags & 0x8008, 0x8008);
  EXPECT_TRUE(server->sent[0].urgent);
  EXPECT_TRUE(peers->Take().empty());
}

TEST_F(VoNRoutingTest, EmptyVoiceIsNotedOnBothSides) {
  SetCliques({{OwnId, 20}});
  SetPeers({2, 20}, {20});
  std::vector<uint8_t> packet = VoicePacket(OwnId, 0, 4);
  packet.pop_back();
  std::vector<VoNTarget> targets = Targets({20}, 0x01);
  client->queueVoice(packet.data(), int32_t(packet.size()), 17, targets.data(), 1, false);
  client->flushOutgoing();
  EXPECT_STREQ(GetVoiceDiagSlot(7).Data(), "BAD: Sending empty voice!");
  peers->Deliver(VoicePacket(20, 0x01, 4), PeerAddress(20));
  EXPECT_STREQ(GetVoiceDiagSlot(8).Data(), "BAD: Got empty voice packet!");
}

TEST_F(VoNRoutingTest, AReceiverPlaysItsOwnRecordAndForwardsTheOthers) {
  SetPeers({2, 20, 21, 22}, {20, 21});
  Ref<CountingSpeaker> speaker30(new CountingSpeaker);
  client->setSpeaker(30, speaker30.GetRef());
  // Speaker 30's packet relayed by clique member 20: records for 21 (direct), 22 (no link),
  // 23 (unknown) and this player.
  std::vector<uint8_t> packet =
      VoicePacket(30, PacketChannel, 12, {{21, 0xC1}, {22, 0xC2}, {23, 0xC3}, {OwnId, 0xC4}});
  peers->Deliver(packet, PeerAddress(20));
  EXPECT_EQ(speaker30->played, 1);
  EXPECT_EQ(speaker30->getLastChannel(), 0xC4);
  EXPECT_EQ(speaker30->lastLength, 17u + 12u);

  std::vector<SentDatagram> sent = peers->Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to.sin_addr.s_addr, PeerAddress(21).sin_addr.s_addr);
  Parsed forwarded = Parse(sent[0].data);
  EXPECT_EQ(forwarded.view.recordCount, 0u);
  EXPECT_EQ(forwarded.view.channel, 0xC1);
  EXPECT_EQ(forwarded.view.speakerId, 30);

  // 22 goes through player 2 with its record, after the next flush.
  client->flushOutgoing();
  auto packets = server->Payloads(VoiceControlPacket);
  ASSERT_EQ(packets.size(), 1u);
  Parsed viaServer = Parse(packets[0]);
  ASSERT_EQ(viaServer.records.size(), 1u);
  EXPECT_EQ(viaServer.records[0].playerId, 22);
  EXPECT_EQ(ReadVoiceDiagnostics().forwardRequesterId, 30);
  EXPECT_EQ(ReadVoiceDiagnostics().forwardPlayerId, 22);

  // Addressed only to others: forwarded, not played.
  peers->Deliver(VoicePacket(30, PacketChannel, 12, {{21, 0xC1}}), PeerAddress(20));
  EXPECT_EQ(speaker30->played, 1);
  EXPECT_EQ(peers->Take().size(), 1u);
}

TEST_F(VoNRoutingTest, MalformedVoicePacketsAreDroppedOrCountedShort) {
  SetPeers({20}, {20});
  Ref<CountingSpeaker> speaker(new CountingSpeaker);
  client->setSpeaker(20, speaker.GetRef());
  std::vector<uint8_t> overrun = VoicePacket(20, PacketChannel, 0);
  overrun.back() = 200; // records reaching before the packet's start
  std::vector<uint8_t> shortVoice = VoicePacket(20, PacketChannel, 10);
  NetWriteU16(shortVoice.data() + 15, 11);
  std::vector<uint8_t> tooShort(16, 1);
  for (const auto &datagram : {overrun, shortVoice, tooShort})
    peers->Deliver(datagram, PeerAddress(20));
  EXPECT_EQ(speaker->played, 0);
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(20, entry));
  EXPECT_EQ(entry.voiceReceived, 1);
  EXPECT_EQ(entry.shortReceived, 1);
}

TEST_F(VoNRoutingTest, HardeningDropsWhatAPeerDoesNotOwn) {
  SetPeers({2, 20, 21, 22}, {20, 21, 22});
  Ref<CountingSpeaker> speaker20(new CountingSpeaker);
  client->setSpeaker(20, speaker20.GetRef());

  // A datagram from an address no peer has.
  peers->Deliver(VoicePacket(20, PacketChannel, 4), Address("10.9.9.9", 2305));
  EXPECT_EQ(speaker20->played, 0);
  peers->Deliver(VoicePacket(20, PacketChannel, 4), PeerAddress(20));
  EXPECT_EQ(speaker20->played, 1);

  // A special packet naming another player than the one at its address, or through the server.
  Make(false);
  SetPeers({2, 20, 21, 22}, {20});
  peers->Deliver(Special(21, VoiceSpecialProbeAnswer), PeerAddress(20));
  client->receiveControlPacket(21, Special(21, VoiceSpecialProbeAnswer).data(), 17,
                               PeerAddress(21));
  VoNPeer entry;
  ASSERT_TRUE(client->findPeer(21, entry));
  EXPECT_EQ(entry.direct, 0);
  EXPECT_EQ(entry.keepAlives, 0);

  // In the server process records reach only the speaker's replication set, datagram or
  // type-7 payload alike.
  SetPeers({20, 21, 22}, {20, 21, 22});
  host.server = true;
  host.targets[30] = {21};
  std::vector<uint8_t> packet = VoicePacket(30, PacketChannel, 4, {{21, 0xC1}, {22, 0xC2}});
  peers->Deliver(packet, PeerAddress(20));
  client->receiveControlPacket(20, packet.data(), int32_t(packet.size()), PeerAddress(20));
  std::vector<SentDatagram> sent = peers->Take();
  ASSERT_EQ(sent.size(), 2u);
  for (const SentDatagram &datagram : sent)
    EXPECT_EQ(datagram.to.sin_addr.s_addr, PeerAddress(21).sin_addr.s_addr);
  EXPECT_EQ(host.accounted[21], 2u * (17u + 4u + 1u));

  // A type-8 notice is forwarded only about its own sender.
  host.channels[40] = new RecordingChannel;
  EXPECT_FALSE(client->forwardLinkLost(20, Ints({40, 21}).data(), 8));
  EXPECT_FALSE(client->forwardLinkLost(20, Ints({40}).data(), 4));
  EXPECT_TRUE(client->forwardLinkLost(20, Ints({40, 20}).data(), 8));
  auto notices = host.channels[40]->Payloads(VoiceControlLinkLost);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], Ints({40, 20}));
}

} // namespace
