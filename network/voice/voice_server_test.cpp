#include "network/voice/voice_server.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/output_stream.h"
#include "network/channel/direct_channel.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_wire.h"
#include "network/voice/von_client.h"
#include "network/voice/von_test_support.h"
#include "testing/recording_log.h"

namespace {

using vontest::Ints;
using vontest::RecordingChannel;
using Bytes = std::vector<uint8_t>;

// A voice server whose players' channels are recording channels.
class TestServer final : public VoNServer {
public:
  using VoNServer::VoNServer;
  Ref<NetChannel> getPlayerChannel(int32_t id) override {
    std::lock_guard<std::mutex> lock(_lock);
    auto found = channels.find(id);
    return found == channels.end() ? Ref<NetChannel>() : Ref<NetChannel>(found->second);
  }
  RecordingChannel *Add(int32_t id) {
    Ref<RecordingChannel> channel = new RecordingChannel;
    {
      std::lock_guard<std::mutex> lock(_lock);
      channels[id] = channel;
    }
    attachPlayer(id);
    return channel;
  }
  RecordingChannel *Channel(int32_t id) { return channels[id]; }

  std::map<int32_t, Ref<RecordingChannel>> channels;

private:
  std::mutex _lock;
};

// The control messages of one type a channel got: {header id, payload}.
struct Control {
  int32_t id;
  Bytes payload;
  bool operator==(const Control &other) const { return id == other.id && payload == other.payload; }
};

std::vector<Control> Controls(RecordingChannel *channel, uint8_t type) {
  std::vector<Control> out;
  for (const vontest::SentControl &sent : channel->sent) {
    VoiceControlView view;
    if (ParseVoiceControl(sent.data.data(), uint32_t(sent.data.size()), view) &&
        view.type == type) {
      out.push_back({view.playerId, Bytes(view.payload, view.payload + view.payloadLength)});
      EXPECT_EQ(sent.flags & 0x8008, 0x8008);
      EXPECT_TRUE(sent.urgent);
    }
  }
  return out;
}

class VoiceServerTest : public testing::Test {
protected:
  VoiceServerTest() {
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
    system = new VoNSystemRetranslate;
    SetSessionVoiceSystem(system);
    server = new TestServer(system);
    system->setServer(server);
  }
  ~VoiceServerTest() override {
    system->setClient(nullptr);
    system->setServer(nullptr);
    SetSessionVoiceSystem(nullptr);
    server = nullptr;
    system = nullptr;
    if (_ownPool)
      ExitNetMessagePool();
  }

  // A control message from `headerId` arriving on the channel of player `on`.
  void Deliver(int32_t headerId, uint8_t type, const Bytes &payload, int32_t on) {
    Ref<NetMessage> message = vontest::ControlMessage(headerId, type, payload);
    message->SetChannel(server->Channel(on));
    EXPECT_EQ(VoNServer::onControlMessage(message, NetMessage::StatusReceived,
                                          reinterpret_cast<uintptr_t>(server.GetRef())),
              NetMessage::NoMoreEvents);
  }

  Ref<VoNSystemRetranslate> system;
  Ref<TestServer> server;

private:
  bool _ownPool = false;
};

TEST_F(VoiceServerTest, MessagesAreTakenOnlyFromTheChannelOfTheirSender) {
  server->Add(9);
  server->Add(10);
  const int32_t ten[] = {10};
  server->setTargets(9, ten, 1);
  struct Case {
    const char *what;
    int32_t headerId;
    int32_t on;
    uint16_t flags;
    bool stored;
  };
  const Case cases[] = {
      {"another player's id", 10, 9, 0x8008, false},
      {"no voice flag", 9, 9, 0x8000, false},
      {"an unattached channel", 9, 11, 0x8008, false},
      {"its own id", 9, 9, 0x8008, true},
  };
  server->channels[11] = new RecordingChannel; // known, never attached
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Ref<NetMessage> message = vontest::ControlMessage(c.headerId, VoiceControlInfo, {1, 2, 3});
    message->SetFlags(0, c.flags);
    message->SetChannel(server->Channel(c.on));
    VoNServer::onControlMessage(message, NetMessage::StatusReceived,
                                reinterpret_cast<uintptr_t>(server.GetRef()));
    EXPECT_EQ(server->hasStoredInfo(9), c.stored);
    EXPECT_EQ(server->hasStoredInfo(10), false);
  }
  // Stored, and relayed to the sender's replication set.
  EXPECT_EQ(Controls(server->Channel(10), VoiceControlInfo),
            (std::vector<Control>{{9, {1, 2, 3}}}));
  // A handler entry of a server that is no longer installed does nothing.
  Ref<TestServer> old = server;
  system->setServer(new TestServer(system));
  Ref<NetMessage> message = vontest::ControlMessage(9, VoiceControlPeerReport, Ints({0}));
  message->SetChannel(old->Channel(9));
  VoNServer::onControlMessage(message, NetMessage::StatusReceived,
                              reinterpret_cast<uintptr_t>(old.GetRef()));
  EXPECT_FALSE(old->hasStoredReport(9));
}

TEST_F(VoiceServerTest, SetTargetsForwardsStoredInformationOfNewMembersOnly) {
  for (int32_t id : {9, 10, 11, 12})
    server->Add(id);
  Deliver(10, VoiceControlInfo, {0xAA}, 10);
  Deliver(11, VoiceControlInfo, {0xBB}, 11);
  EXPECT_FALSE(server->isDirty());
  // A new player enters the map: dirty; a repeated new id is forwarded once per occurrence and
  // stored once; 12 has no information to forward.
  const int32_t first[] = {10, 10, 12};
  server->setTargets(9, first, 3);
  EXPECT_TRUE(server->isDirty());
  EXPECT_EQ(Controls(server->Channel(9), VoiceControlInfo),
            (std::vector<Control>{{10, {0xAA}}, {10, {0xAA}}}));
  AutoArray<int32_t> targets;
  server->getTargets(9, targets);
  EXPECT_EQ(targets.Size(), 2);
  // The same list again forwards nothing and leaves the flag as it was.
  server->updateTopology();
  EXPECT_FALSE(server->isDirty());
  server->Channel(9)->sent.clear();
  server->setTargets(9, first, 3);
  EXPECT_TRUE(Controls(server->Channel(9), VoiceControlInfo).empty());
  EXPECT_FALSE(server->isDirty());
  // A new member among old ones: only it is forwarded; reserved values are never stored.
  const int32_t second[] = {12, int32_t(0x80000000u), 11, 10, int32_t(0x80000001u)};
  server->setTargets(9, second, 5);
  EXPECT_EQ(Controls(server->Channel(9), VoiceControlInfo), (std::vector<Control>{{11, {0xBB}}}));
  server->getTargets(9, targets);
  EXPECT_EQ(targets.Size(), 3);
  // An empty list empties the set but keeps the entry.
  server->setTargets(9, nullptr, 0);
  server->getTargets(9, targets);
  EXPECT_EQ(targets.Size(), 0);
  EXPECT_TRUE(server->hasReplicationSet(9));
  // Information stored before anybody listed its sender reaches a player that lists it later.
  Deliver(12, VoiceControlInfo, {0xCC}, 12);
  const int32_t third[] = {12};
  server->setTargets(11, third, 1);
  EXPECT_EQ(Controls(server->Channel(11), VoiceControlInfo), (std::vector<Control>{{12, {0xCC}}}));
}

TEST_F(VoiceServerTest, RemovingAPlayerTellsItsSetAndForgetsIt) {
  for (int32_t id : {9, 10, 11, 12})
    server->Add(id);
  const int32_t hearers[] = {10, 11};
  server->setTargets(9, hearers, 2);
  const int32_t nine[] = {9, 11};
  server->setTargets(12, nine, 2);
  Deliver(9, VoiceControlInfo, {1}, 9);
  Deliver(9, VoiceControlPeerReport, Ints({1, 12}), 9);
  server->updateTopology();
  ASSERT_FALSE(server->isDirty());
  server->removePlayer(9);
  for (int32_t id : {10, 11}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Controls(server->Channel(id), VoiceControlLeave), (std::vector<Control>{{9, {}}}));
  }
  EXPECT_TRUE(Controls(server->Channel(9), VoiceControlLeave).empty());
  EXPECT_TRUE(Controls(server->Channel(12), VoiceControlLeave).empty());
  EXPECT_FALSE(server->hasReplicationSet(9));
  EXPECT_FALSE(server->hasStoredInfo(9));
  EXPECT_FALSE(server->hasStoredReport(9));
  EXPECT_TRUE(server->isDirty());
  AutoArray<int32_t> targets;
  server->getTargets(12, targets);
  ASSERT_EQ(targets.Size(), 1);
  EXPECT_EQ(targets[0], 11);
  // The channel no longer routes voice to the server, nor is it known as the player's.
  EXPECT_EQ(server->playerOfChannel(server->Channel(9)), -1);
  // A player without a set: nothing sent, still flagged.
  server->updateTopology();
  server->removePlayer(10);
  EXPECT_TRUE(server->isDirty());
}

TEST_F(VoiceServerTest, ReportsAndLeaveNoticesChangeTheTopologyInputs) {
  for (int32_t id : {9, 10})
    server->Add(id);
  const int32_t ten[] = {10};
  server->setTargets(9, ten, 1);
  server->updateTopology();
  Deliver(9, VoiceControlPeerReport, Ints({1, 10}), 9);
  EXPECT_TRUE(server->hasStoredReport(9));
  EXPECT_TRUE(server->isDirty());
  EXPECT_TRUE(Controls(server->Channel(10), VoiceControlPeerReport).empty());
  server->updateTopology();
  Deliver(9, VoiceControlLeave, {}, 9);
  EXPECT_FALSE(server->hasReplicationSet(9));
  EXPECT_TRUE(server->isDirty());
  EXPECT_TRUE(Controls(server->Channel(10), VoiceControlLeave).empty());
  // A later replication set makes a new entry.
  server->setTargets(9, ten, 1);
  EXPECT_TRUE(server->hasReplicationSet(9));
}

TEST_F(VoiceServerTest, PacketsAndLinkNoticesWithoutAVoiceClientAreDropped) {
  for (int32_t id : {9, 10})
    server->Add(id);
  const int32_t ten[] = {10};
  server->setTargets(9, ten, 1);
  Deliver(9, VoiceControlPacket, vontest::VoicePacket(9, 0x41, 4, {{10, 0x41}}), 9);
  Deliver(9, VoiceControlLinkLost, Ints({10, 9}), 9);
  EXPECT_TRUE(server->Channel(10)->sent.empty());
  EXPECT_TRUE(server->Channel(9)->sent.empty());
}

TEST_F(VoiceServerTest, ALinkNoticeIsForwardedOnlyAboutItsSender) {
  for (int32_t id : {9, 10})
    server->Add(id);
  Ref<VoNClient> client = new VoNClient(system, true);
  system->setClient(client);
  system->connectLocal();
  // A notice about the sender itself goes to the addressee, unchanged; one about anybody else
  // and one cut short go nowhere.
  Deliver(9, VoiceControlLinkLost, Ints({10, 11}), 9);
  Deliver(9, VoiceControlLinkLost, Bytes{10, 0, 0, 0, 9, 0, 0}, 9);
  EXPECT_TRUE(Controls(server->Channel(10), VoiceControlLinkLost).empty());
  Deliver(9, VoiceControlLinkLost, Ints({10, 9}), 9);
  const std::vector<Control> got = Controls(server->Channel(10), VoiceControlLinkLost);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, Ints({10, 9}));
}

TEST(VoiceSystem, TheLoopbackIsConnectedOnlyByConnectLocal) {
  bool ownPool = false;
  if (!GetNetMessagePool()) {
    InitNetMessagePool();
    ownPool = true;
  }
  {
    Ref<VoNSystemRetranslate> system = new VoNSystemRetranslate;
    Ref<VoiceServer> server = new VoiceServer(system, nullptr);
    system->setServer(server);
    // No client: no loopback, and asking for player 2 does not make one.
    EXPECT_FALSE(server->getPlayerChannel(2));
    EXPECT_FALSE(system->getServerLoopback());
    // Ids from 8 reach the session's players: none without a session server.
    EXPECT_FALSE(server->getPlayerChannel(8));
    Ref<VoNClient> client = new VoNClient(system, true);
    system->setClient(client);
    EXPECT_FALSE(system->getServerLoopback());
    system->connectLocal();
    Ref<DirectChannel> serverEnd = system->getServerLoopback();
    Ref<DirectChannel> clientEnd = system->getClientLoopback();
    ASSERT_TRUE(serverEnd && clientEnd);
    EXPECT_TRUE(serverEnd->IsConnected() && clientEnd->IsConnected());
    EXPECT_EQ(client->getServerChannel(), Ref<NetChannel>(clientEnd));
    for (int32_t id : {2, 7}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(server->getPlayerChannel(id), Ref<NetChannel>(serverEnd));
    }
    EXPECT_EQ(server->playerOfChannel(serverEnd), 2);
    // Twice: nothing changes.
    system->connectLocal();
    EXPECT_EQ(system->getServerLoopback(), serverEnd);
    EXPECT_EQ(system->getClientLoopback(), clientEnd);
    // A new client: both ends closed, the client's dropped; connecting again pairs a new
    // client end with the kept server end.
    Ref<VoNClient> second = new VoNClient(system, true);
    system->setClient(second);
    EXPECT_FALSE(serverEnd->IsConnected());
    EXPECT_FALSE(clientEnd->IsConnected());
    EXPECT_FALSE(client->getServerChannel());
    EXPECT_FALSE(system->getClientLoopback());
    system->connectLocal();
    EXPECT_EQ(system->getServerLoopback(), serverEnd);
    Ref<DirectChannel> newClientEnd = system->getClientLoopback();
    ASSERT_TRUE(newClientEnd);
    EXPECT_NE(newClientEnd, clientEnd);
    EXPECT_TRUE(serverEnd->IsConnected());
    EXPECT_EQ(second->getServerChannel(), Ref<NetChannel>(newClientEnd));
    // A new server drops the server end (closing the pair).
    system->setServer(new VoiceServer(system, nullptr));
    EXPECT_FALSE(system->getServerLoopback());
    EXPECT_FALSE(newClientEnd->IsConnected());
    system->setClient(nullptr);
    system->setServer(nullptr);
  }
  if (ownPool)
    ExitNetMessagePool();
}

TEST(VoiceSystem, RelaySystemHooksAndSettings) {
  Ref<VoNSystemRetranslate> system = new VoNSystemRetranslate;
  testkit::RecordingLog log;
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(system->getSoundBuffer(9), nullptr);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Diag),
            (std::vector<std::string>(
                2, "VoNSystemRetranslate::getSoundBuffer called, which should be avoided")));
  EXPECT_TRUE(system->isRelay());
  const int32_t settings[] = {3, 8000, 16, 16};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(system->getSoundSetting(i), settings[i]);
    EXPECT_EQ(system->getVoiceParam(i), -1.0f);
  }
  system->setVoiceParams(0.5f, 1.5f, 2.0f, 3.0f);
  EXPECT_EQ(system->getVoiceParam(3), 3.0f);
  uint8_t a = 7, b = 7;
  EXPECT_FALSE(system->querySound(1, a, b));
  EXPECT_EQ(a + b, 0);
  EXPECT_TRUE(system->onSpeakerRemoved(9, true));
  EXPECT_FALSE(system->soundHook2());
  EXPECT_FALSE(system->hasVoiceServer());
  AutoArray<int32_t> targets;
  EXPECT_FALSE(system->getSpeakerTargets(9, targets));
}

TEST(VoiceSystem, CreateVoiceSystemKeepsTheFirst) {
  SetSessionVoiceSystem(nullptr);
  Ref<VoNSystem> first = CreateVoiceSystem();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isRelay());
  EXPECT_EQ(CreateVoiceSystem(), first);
  EXPECT_EQ(GetVoiceSystem(), first);
  // The session server's start-up reaches the same system.
  EXPECT_EQ(EnsureSessionVoiceSystem(), Ref<SessionVoiceSystem>(first));
  SetSessionVoiceSystem(nullptr);
  SetSessionVoiceFactory(nullptr);
}

TEST(VoiceIdSet, KeepsIdsThroughGrowthAndRemovalsAndRefusesTheMarkers) {
  VoiceIdSet set;
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < 500; ++i) {
    const int32_t id = i * 7919 - 1000000;
    EXPECT_TRUE(set.Insert(id));
    EXPECT_FALSE(set.Insert(id));
    if (i % 3 == 0)
      EXPECT_TRUE(set.Remove(id));
    else
      kept.push_back(id);
  }
  EXPECT_FALSE(set.Insert(VoiceIdSet::EmptyId));
  EXPECT_FALSE(set.Insert(VoiceIdSet::RemovedId));
  EXPECT_FALSE(set.Contains(VoiceIdSet::EmptyId));
  EXPECT_EQ(set.Used(), kept.size());
  for (int32_t id : kept)
    EXPECT_TRUE(set.Contains(id));
  size_t seen = 0;
  set.ForEach([&](int32_t) { ++seen; });
  EXPECT_EQ(seen, kept.size());
  set.Clear();
  EXPECT_EQ(set.Used(), 0u);
  EXPECT_FALSE(set.Contains(kept[0]));
}

} // namespace

namespace {

// Network threads deliver players' control messages while the main thread changes replication
// sets, removes and re-attaches players and recomputes and dumps the topology.
TEST(VoiceServerConcurrency, HandlerThreadsAndTheMainThreadShareTheServer) {
  bool ownPool = false;
  if (!GetNetMessagePool()) {
    InitNetMessagePool();
    ownPool = true;
  }
  {
    Ref<VoNSystemRetranslate> system = new VoNSystemRetranslate;
    SetSessionVoiceSystem(system);
    Ref<TestServer> server = new TestServer(system);
    system->setServer(server);
    constexpr int32_t Players = 12;
    std::vector<RecordingChannel *> channels;
    for (int32_t i = 0; i < Players; ++i)
      channels.push_back(server->Add(10 + i));
    std::atomic<bool> stop{false};
    auto deliverer = [&](uint32_t seed) {
      uint32_t state = seed;
      auto next = [&]() { return state = state * 1664525u + 1013904223u; };
      for (int32_t round = 0; round < 400 && !stop.load(); ++round) {
        const int32_t player = int32_t(next() % Players);
        const uint32_t kind = next() % 8;
        Bytes payload;
        uint8_t type = VoiceControlInfo;
        if (kind < 3) {
          payload = {uint8_t(round), uint8_t(player)};
        } else if (kind < 6) {
          type = VoiceControlPeerReport;
          payload = Ints({2, 10 + int32_t(next() % Players), 10 + int32_t(next() % Players)});
        } else if (kind == 6) {
          type = VoiceControlLeave;
        } else {
          type = VoiceControlPacket;
          payload = vontest::VoicePacket(10 + player, 0x41, 8, {{10, 0x41}});
        }
        Ref<NetMessage> message = vontest::ControlMessage(10 + player, type, payload);
        message->SetChannel(channels[size_t(player)]);
        VoNServer::onControlMessage(message, NetMessage::StatusReceived,
                                    reinterpret_cast<uintptr_t>(server.GetRef()));
      }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 3; ++t)
      threads.emplace_back(deliverer, 17u + t);
    uint32_t state = 5;
    auto next = [&]() { return state = state * 1664525u + 1013904223u; };
    for (int32_t round = 0; round < 150; ++round) {
      const int32_t player = 10 + int32_t(next() % Players);
      std::vector<int32_t> targets;
      for (int32_t k = 0; k < 4; ++k)
        targets.push_back(10 + int32_t(next() % Players));
      server->setTargets(player, targets.data(), int32_t(targets.size()));
      if (round % 7 == 0) {
        const int32_t leaving = 10 + int32_t(next() % Players);
        server->removePlayer(leaving);
        server->attachPlayer(leaving);
      }
      server->updateTopology();
      if (round % 10 == 0) {
        QOStrStream out;
        server->dumpTopology(out, nullptr, 0);
        EXPECT_GT(out.GetLength(), 0);
      }
      AutoArray<int32_t> members;
      server->getTargets(player, members);
      EXPECT_LE(members.Size(), 4);
    }
    stop.store(true);
    for (std::thread &thread : threads)
      thread.join();
    system->setServer(nullptr);
    SetSessionVoiceSystem(nullptr);
  }
  if (ownPool)
    ExitNetMessagePool();
}

} // namespace
