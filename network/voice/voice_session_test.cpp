// The voice server on a real session server: players connect over UDP on 127.0.0.1, the
// session attaches them to the voice server at the handshake, and their voice control messages
// come in and are relayed over their own channels.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/log/clock.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_wire.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

constexpr uint32_t ReplyMagic = 0xAAA51A7E;

std::vector<uint8_t> Control(int32_t id, uint8_t type, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> out(VoiceControlHeaderSize + payload.size());
  WriteVoiceControl(out.data(), uint32_t(out.size()), id, type, payload.data(),
                    uint16_t(payload.size()));
  return out;
}

class VoiceSessionTest : public testing::Test {
protected:
  void SetUp() override {
    _environment.Begin();
    const uint16_t port = FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
    InitStartupOptions();
    ForEachArgument(line, &ParseOptionsPass3);
    InstallVoiceSystemFactory();
    _server = new NetServer;
    ASSERT_EQ(_server->GetPort(), port);
    NetVersionRecord version;
    version.actualVersion = 159;
    version.requiredVersion = 159;
    std::strcpy(version.mods, "base");
    ASSERT_TRUE(_server->Init(RefString("Voice"), RefString(""), 0, port, 0, 0, version, true,
                              ApplicationKey));
    ASSERT_TRUE(_server->InitVoice());
    _to = Loopback(port);
  }

  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    SetSessionVoiceFactory(nullptr);
    InitStartupOptions();
    _environment.End();
  }

  bool Join(RawClient &client, uint32_t id) {
    Request request;
    request.id = id;
    client.Send(_to, ConnectPayload(request), 0x0801);
    Received reply;
    return client.ReceiveMagic(ReplyMagic, reply, 2000);
  }

  // Waits (bounded) until the condition holds.
  template <class Condition> bool WaitFor(Condition condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition())
        return true;
      SleepMs(10);
    }
    return false;
  }

  testkit::RecordingLog _quiet;
  testkit::ScopedWorkingDir _dir;
  NetServer *_server = nullptr;
  sockaddr_in _to{};
  SessionTestEnvironment _environment;
};

TEST_F(VoiceSessionTest, PlayersAttachedAtTheHandshakeSendAndReceiveVoiceControl) {
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  Ref<VoNServer> server = system->getServer();
  ASSERT_TRUE(server);
  RawClient a;
  RawClient b;
  ASSERT_TRUE(Join(a, 20));
  ASSERT_TRUE(Join(b, 21));
  _server->ProcessPlayers(nullptr, nullptr, nullptr); // the game takes the new players
  // Ids from 8 are the session's players; unknown ids have no channel.
  EXPECT_TRUE(server->getPlayerChannel(20));
  EXPECT_FALSE(server->getPlayerChannel(22));
  // No client in this process: player 2 has no loopback, and asking does not make one.
  EXPECT_FALSE(server->getPlayerChannel(2));
  const int32_t hearsA[] = {21};
  server->setTargets(20, hearsA, 1);
  // A message naming another player is ignored; its own is stored and relayed to 21.
  a.Send(_to, Control(21, VoiceControlInfo, {7}), 0x8008);
  a.Send(_to, Control(20, VoiceControlInfo, {1, 2, 3}), 0x8008);
  ASSERT_TRUE(WaitFor([&] { return server->hasStoredInfo(20); }));
  EXPECT_FALSE(server->hasStoredInfo(21));
  Received relayed;
  ASSERT_TRUE(b.ReceiveMagic(VoiceControlMagic, relayed, 2000));
  EXPECT_EQ(relayed.flags & 0x8008, 0x8008);
  EXPECT_EQ(relayed.payload, Control(20, VoiceControlInfo, {1, 2, 3}));
  // A report makes the topology step send the cliques to player 2's set: nobody here but 21,
  // which does not hear player 2.
  a.Send(_to, Control(20, VoiceControlPeerReport, {1, 0, 0, 0, 21, 0, 0, 0}), 0x8008);
  ASSERT_TRUE(WaitFor([&] { return server->hasStoredReport(20); }));
  server->updateTopology();
  AutoArray<int32_t> ids;
  AutoArray<AutoArray<int32_t>> cliques;
  server->getTopology(ids, cliques);
  EXPECT_EQ(ids.Size(), 2); // 20 and 2; 21 has no replication set
  // The session destroys player 20 and hands the deletion on: its hearer is told.
  _server->finishDestroyPlayer(20);
  _server->ProcessPlayers(nullptr, nullptr, nullptr);
  Received leave;
  bool gotLeave = false;
  for (int i = 0; i < 20 && !gotLeave; ++i) {
    if (b.ReceiveMagic(VoiceControlMagic, leave, 100))
      gotLeave = leave.payload.size() >= 9 && leave.payload[8] == VoiceControlLeave;
  }
  EXPECT_TRUE(gotLeave);
  EXPECT_FALSE(server->hasStoredInfo(20));
  EXPECT_FALSE(server->hasReplicationSet(20));
  // None of the voice traffic reached the game.
  int messages = 0;
  _server->ProcessUserMessages(
      [](uint32_t, const uint8_t *, uint32_t, void *context) { ++*static_cast<int *>(context); },
      &messages);
  EXPECT_EQ(messages, 0);
}

using VoiceSessionConcurrencyTest = VoiceSessionTest;

// The voice server looks up players' channels under its own lock (its topology step) and on the
// network thread (relaying) while the main thread hands deletions over, which removes the
// players from the voice server, and collects the game's messages.
TEST_F(VoiceSessionConcurrencyTest, PlayerLookupsRaceWithPlayerRemoval) {
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  Ref<VoNServer> server = system->getServer();
  ASSERT_TRUE(server);
  RawClient a;
  ASSERT_TRUE(Join(a, 20));
  _server->ProcessPlayers(nullptr, nullptr, nullptr);
  a.Send(_to, Control(20, VoiceControlPeerReport, {1, 0, 0, 0, 21, 0, 0, 0}), 0x8008);
  ASSERT_TRUE(WaitFor([&] { return server->hasStoredReport(20); }));
  std::atomic<bool> stop{false};
  std::thread lookups([&] {
    for (int i = 0; i < 2000 && !stop.load(); ++i) {
      server->setDirty();
      server->updateTopology();
      for (int32_t id = 20; id < 26; ++id)
        (void)server->getPlayerChannel(id);
    }
  });
  int messages = 0;
  for (uint32_t round = 0; round < 4; ++round) {
    RawClient b;
    const uint32_t id = 21 + round;
    ASSERT_TRUE(Join(b, id));
    _server->ProcessPlayers(nullptr, nullptr, nullptr);
    const int32_t hearers[] = {int32_t(id)};
    server->setTargets(20, hearers, 1);
    for (int k = 0; k < 5; ++k)
      a.Send(_to, Control(20, VoiceControlInfo, {uint8_t(k)}), 0x8008);
    _server->ProcessUserMessages(
        [](uint32_t, const uint8_t *, uint32_t, void *context) { ++*static_cast<int *>(context); },
        &messages);
    _server->finishDestroyPlayer(id);
    _server->ProcessPlayers(nullptr, nullptr, nullptr);
    EXPECT_FALSE(server->getPlayerChannel(int32_t(id)));
  }
  stop.store(true);
  lookups.join();
  EXPECT_EQ(messages, 0);
  EXPECT_TRUE(server->getPlayerChannel(20));
}

} // namespace
