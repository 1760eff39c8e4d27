// The voice side of the session objects: the session client's voice start-up over a real
// session on 127.0.0.1 (peer-to-peer port, the way to the voice server, the end of the client),
// and the diagnostics text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/log/clock.h"
#include "files/streams/output_stream.h"
#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_peer_to_peer.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/voice_forwarders.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_wire.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

void CountServerMessage(uint32_t, const uint8_t *, uint32_t, void *context) {
  ++*static_cast<int *>(context);
}

void CountClientMessage(const uint8_t *, uint32_t, void *context) {
  ++*static_cast<int *>(context);
}

class VoiceClientSessionTest : public testing::Test {
protected:
  void SetUp() override {
    _environment.Begin();
    _port = FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(_port));
    SetOptions(line);
    InstallVoiceSystemFactory();
    _server = new NetServer;
    ASSERT_EQ(_server->GetPort(), _port);
    ASSERT_TRUE(_server->Init(RefString("Voice"), RefString(""), 0, _port, 0, 0, Version(), true,
                              ApplicationKey));
  }

  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _client;
      _client = nullptr;
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    for (int fd : _blockers)
      close(fd);
    SetSessionVoiceFactory(nullptr);
    InitStartupOptions();
    _environment.End();
  }

  void JoinClient() {
    _client = new NetClient;
    int32_t port = _port;
    ASSERT_EQ(_client->Init(RefString(""), RefString(""), false, port, RefString("Tester"),
                            Version(), ApplicationKey),
              0);
  }

  // Occupies every port the voice client may take on 127.0.0.1 (those taken by others already
  // count as taken).
  void TakeVoicePorts() {
    for (int k = 0; k < PcPeerToPeerChannel::PortTries; ++k) {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in address = Loopback(uint16_t(_port + 3 + PcPeerToPeerChannel::PortStep * k));
      if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        _blockers.push_back(fd);
      else
        close(fd);
    }
  }

  bool IsVoicePort(int32_t port) const {
    for (int k = 0; k < PcPeerToPeerChannel::PortTries; ++k) {
      if (port == _port + 3 + PcPeerToPeerChannel::PortStep * k)
        return true;
    }
    return false;
  }

  template <class Condition> bool WaitFor(Condition condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition())
        return true;
      usleep(10000);
    }
    return false;
  }

  // Without a voice server here, the voice client talks to the server over the session
  // channel: a voice message from the server reaches the voice client and never the game, and
  // the client's own voice message never reaches the server's game either.
  void ExpectVoiceOverSessionChannel(VoNClient &voice) {
    ASSERT_EQ(voice.getServerChannel(), _client->GetServerChannel());
    const int32_t speaker = 40;
    voice.setSpeaker(speaker, new VoNSpeaker);
    ASSERT_TRUE(voice.getSpeaker(speaker));
    Ref<NetChannel> toClient = _server->GetPlayerChannel(uint32_t(_client->GetPlayerId()));
    ASSERT_TRUE(toClient);
    uint8_t leave[VoiceControlHeaderSize];
    ASSERT_EQ(WriteVoiceControl(leave, sizeof leave, speaker, VoiceControlLeave, nullptr, 0),
              VoiceControlHeaderSize);
    Ref<NetMessage> message = NewSessionMessage(toClient, sizeof leave, 0x8008);
    ASSERT_TRUE(message);
    std::memcpy(message->GetData(), leave, sizeof leave);
    toClient->Send(message, true);
    EXPECT_TRUE(WaitFor([&] { return !voice.getSpeaker(speaker); }));
    const uint8_t info[] = {1, 2, 3};
    EXPECT_TRUE(voice.sendControl(VoiceControlInfo, info, sizeof info));
    usleep(100000);
    int clientMessages = 0;
    int serverMessages = 0;
    _client->ProcessUserMessages(&CountClientMessage, &clientMessages);
    _server->ProcessUserMessages(&CountServerMessage, &serverMessages);
    EXPECT_EQ(clientMessages, 0);
    EXPECT_EQ(serverMessages, 0);
  }

  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  SessionTestEnvironment _environment;
  int32_t _port = 0;
  NetServer *_server = nullptr;
  NetClient *_client = nullptr;
  std::vector<int> _blockers;
};

TEST_F(VoiceClientSessionTest, ClientWithoutLocalServerTakesAVoicePortAndTheSessionChannel) {
  JoinClient();
  EXPECT_EQ(_client->GetVoicePort(), 0);
  EXPECT_EQ(_client->GetVoiceSocket(), -1);
  const float params[4] = {0.5f, 1.5f, 2.0f, 3.0f};
  ASSERT_TRUE(_client->InitVoice(params, false));
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  Ref<VoNClient> voice = system->getClient();
  ASSERT_TRUE(voice);
  EXPECT_FALSE(voice->isRelayAllowed());
  EXPECT_EQ(voice->getOwnId(), _client->GetPlayerId());
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(system->getVoiceParam(i), params[i]);
  EXPECT_TRUE(IsVoicePort(_client->GetVoicePort())) << _client->GetVoicePort();
  EXPECT_GE(_client->GetVoiceSocket(), 0);
  EXPECT_EQ(_log.Count(testkit::LogChannel::Report), 0u);
  ExpectVoiceOverSessionChannel(*voice);
  // Destroying the session client takes its voice client out of the voice system.
  delete _client;
  _client = nullptr;
  EXPECT_FALSE(system->getClient());
  EXPECT_FALSE(voice->getServerChannel());
}

TEST_F(VoiceClientSessionTest, EveryVoicePortTakenLeavesVoiceOnTheSessionChannel) {
  JoinClient();
  TakeVoicePorts();
  ASSERT_TRUE(_client->InitVoice(nullptr, true));
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  Ref<VoNClient> voice = system->getClient();
  ASSERT_TRUE(voice);
  EXPECT_TRUE(voice->isRelayAllowed());
  EXPECT_FALSE(voice->getPeerChannel());
  EXPECT_EQ(_client->GetVoicePort(), 0);
  EXPECT_EQ(_client->GetVoiceSocket(), -1);
  const std::vector<std::string> reports = _log.Lines(testkit::LogChannel::Report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Peer to peer channel init failed");
  ExpectVoiceOverSessionChannel(*voice);
}

TEST_F(VoiceClientSessionTest, ClientAndServerInOneProcessJoinInProcess) {
  ASSERT_TRUE(_server->InitVoice());
  JoinClient();
  ASSERT_TRUE(_client->InitVoice(nullptr, true));
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  // The same system serves both; none of the voice-mask values was given.
  EXPECT_EQ(system->getVoiceParam(0), -1.0f);
  Ref<VoNClient> voice = system->getClient();
  Ref<VoNServer> server = system->getServer();
  ASSERT_TRUE(voice && server);
  Ref<DirectChannel> clientEnd = system->getClientLoopback();
  Ref<DirectChannel> serverEnd = system->getServerLoopback();
  ASSERT_TRUE(clientEnd && serverEnd);
  EXPECT_EQ(voice->getServerChannel(), Ref<NetChannel>(clientEnd));
  // The voice server's player channels: the in-process one up to 7, the session's above.
  EXPECT_EQ(server->getPlayerChannel(7), Ref<NetChannel>(serverEnd));
  EXPECT_EQ(server->getPlayerChannel(_client->GetPlayerId()),
            _server->GetPlayerChannel(uint32_t(_client->GetPlayerId())));
  EXPECT_TRUE(server->getPlayerChannel(_client->GetPlayerId()));
  EXPECT_FALSE(server->getPlayerChannel(_client->GetPlayerId() + 1));
  delete _client;
  _client = nullptr;
  EXPECT_FALSE(system->getClient());
  EXPECT_FALSE(clientEnd->IsConnected());
  // The server stays.
  EXPECT_EQ(system->getServer(), server);
}

class LoudSpeaker final : public VoNSpeaker {
public:
  int32_t getLevel() override { return 5; }
};

class TestRecorder final : public VoNRecorder {
public:
  void setCaptureEnabled(bool on) override { _on = on; }
  bool isCapturing() override { return _on; }

private:
  bool _on = false;
};

void CountEvent(int32_t, uint16_t, void *context) { ++*static_cast<int *>(context); }

TEST_F(VoiceClientSessionTest, VoiceSlotsAndFunctionsWithoutAVoiceClientGiveTheirDefaults) {
  JoinClient();
  ASSERT_FALSE(GetVoiceSystem());
  uint8_t first = 9;
  uint8_t second = 9;
  EXPECT_FALSE(_client->QueryVoiceSound(1, first, second));
  EXPECT_EQ(first + second, 0);
  first = second = 9;
  _client->ReadVoiceSound(1, first, second);
  EXPECT_EQ(first + second, 0);
  EXPECT_EQ(_client->GetVoiceSoundValue(20), 0u);
  EXPECT_FALSE(_client->IsVoicePlayerSpeaking(20));
  EXPECT_FALSE(_client->IsVoiceCapturing());
  _client->SetVoiceSayActive(1);
  _client->SetVoiceCapture(1);
  _client->SetVoiceCaptureTarget(&first);
  const uint32_t record[3] = {1, 2, 3};
  _client->SetVoiceSoundRecord(record);
  uint32_t out = 0;
  _client->GetMaxBandwidth(out);
  EXPECT_EQ(out, 0x7FFFFFFFu);
  EXPECT_TRUE(GetVoiceClientText(20).IsNull());
  int events = 0;
  ProcessVoiceEvents(&CountEvent, &events);
  EXPECT_EQ(events, 0);
  SetVoiceChannel(3);
  SetPlayerVoiceFlag(1, 20);
  UpdateVoicePlayers(nullptr, 0);
  UpdateVoiceRecipients(nullptr, 0);
  QOStrStream text;
  WriteVoiceDiagnostics(text, nullptr, 0);
  EXPECT_EQ(text.GetLength(), 0);
  EXPECT_EQ(_log.Count(testkit::LogChannel::Diag), 0u);
}

TEST_F(VoiceClientSessionTest, VoiceSlotsAndFunctionsReachTheVoiceClient) {
  JoinClient();
  ASSERT_TRUE(_client->InitVoice(nullptr, false));
  Ref<VoNSystem> system = GetVoiceSystem();
  ASSERT_TRUE(system);
  Ref<VoNClient> voice = system->getClient();
  ASSERT_TRUE(voice);
  // The sound buffer of the relay system: 0 and the warning, once per call.
  EXPECT_EQ(_client->GetVoiceSoundValue(20), 0u);
  EXPECT_EQ(_client->GetVoiceSoundValue(21), 0u);
  const std::vector<std::string> diag = _log.Lines(testkit::LogChannel::Diag);
  ASSERT_EQ(diag.size(), 2u);
  for (const std::string &line : diag)
    EXPECT_EQ(line, "VoNSystemRetranslate::getSoundBuffer called, which should be avoided");
  uint8_t first = 9;
  uint8_t second = 9;
  EXPECT_FALSE(_client->QueryVoiceSound(1, first, second));
  EXPECT_EQ(first + second, 0);
  first = second = 9;
  _client->ReadVoiceSound(1, first, second);
  EXPECT_EQ(first + second, 0);
  const uint32_t record[3] = {4, 5, 6};
  _client->SetVoiceSoundRecord(record);
  uint32_t stored[3] = {};
  uint32_t timeMs = 0;
  system->getSoundRecord(stored, timeMs);
  EXPECT_EQ(stored[0] + stored[1] + stored[2], 15u);
  // Speakers and the capture unit.
  voice->setSpeaker(20, new VoNSpeaker);
  voice->setSpeaker(21, new LoudSpeaker);
  EXPECT_FALSE(_client->IsVoicePlayerSpeaking(20));
  EXPECT_TRUE(_client->IsVoicePlayerSpeaking(21));
  EXPECT_FALSE(_client->IsVoicePlayerSpeaking(22));
  Ref<TestRecorder> recorder = new TestRecorder;
  voice->setRecorder(recorder);
  int target = 0;
  _client->SetVoiceCaptureTarget(&target);
  EXPECT_EQ(recorder->getCaptureTarget(), &target);
  EXPECT_FALSE(_client->IsVoiceCapturing());
  _client->SetVoiceCapture(1);
  EXPECT_TRUE(_client->IsVoiceCapturing());
  _client->SetVoiceCapture(0);
  EXPECT_FALSE(_client->IsVoiceCapturing());
  // The plain functions.
  EXPECT_STREQ(GetVoiceClientText(77).Data(), "Target not found!");
  SetPlayerVoiceFlag(1, 30);
  EXPECT_EQ(voice->pendingConnectCount(), 1);
  QOStrStream text;
  const VoNClient::NameOfId names[] = {{20, "Alpha"}};
  WriteVoiceDiagnostics(text, names, 1);
  ASSERT_GT(text.GetLength(), 0);
  EXPECT_EQ(std::string(text.GetData(), size_t(text.GetLength())).rfind("Cliques:\n", 0), 0u);
  int events = 0;
  ProcessVoiceEvents(&CountEvent, &events);
  EXPECT_EQ(events, 0);
  AutoArray<int32_t> inRange;
  inRange.Add(5);
  const float position[3] = {0, 0, 0};
  GetVoicePlayersInRange(inRange, position, 80.0f);
  EXPECT_EQ(inRange.Size(), 0);
  ReleaseVoiceSystem();
  EXPECT_FALSE(GetVoiceSystem());
  EXPECT_TRUE(GetVoiceClientText(77).IsNull());
}

TEST(NetworkTimeLogTest, ARequestIsTakenOnce) {
  EXPECT_FALSE(TakeNetworkTimeLogRequest());
  RequestNetworkTimeLog();
  RequestNetworkTimeLog();
  EXPECT_TRUE(TakeNetworkTimeLogRequest());
  EXPECT_FALSE(TakeNetworkTimeLogRequest());
}

class VoiceDiagnosticsTextTest : public testing::Test {
protected:
  void SetUp() override { InitVoiceDiagnostics(); }
  void TearDown() override { InitVoiceDiagnostics(); }
};

TEST_F(VoiceDiagnosticsTextTest, FormatsTheRecordAgainstThePlayerNames) {
  const VoicePlayerName names[] = {{20, "Alpha"}, {21, "Bravo"}};
  struct Case {
    const char *name;
    void (*fill)(VoiceDiagRecord &record);
    const char *text;
  };
  const Case cases[] = {
      {"empty", [](VoiceDiagRecord &) {}, ""},
      {"mismatch",
       [](VoiceDiagRecord &r) {
         r.mismatchSenderId = 21;
         r.mismatchReceivedAddress = 0x7F000001;
         r.mismatchReceivedPort = 2305;
         r.mismatchStoredAddress = 0xC0A80A02;
         r.mismatchStoredPort = 2317;
       },
       "BAD: IPs do not match: id=Bravo, recv=127.0.0.1:2305, tgt=192.168.10.2:2317\n"},
      {"mismatch of an unknown player", [](VoiceDiagRecord &r) { r.mismatchSenderId = 99; },
       "BAD: IPs do not match: id=Unknown, recv=0.0.0.0:0, tgt=0.0.0.0:0\n"},
      {"out of set, empty voice and extra text",
       [](VoiceDiagRecord &r) {
         r.forwardRequesterId = 20;
         r.forwardPlayerId = 77;
         r.emptyRelaySeen = 1;
         r.emptyRelaySenderId = 21;
         r.emptyRelayRecordId = 20;
         r.text = "extra";
       },
       "BAD: Retranslate request (from: Alpha to: Unknown) is out of my peerToPeer set!\n"
       "BAD: Empty voice (from: Bravo to: Alpha)\n"
       "extra\n"},
      {"player lines replace the rest",
       [](VoiceDiagRecord &r) {
         r.mismatchSenderId = 21;
         r.text = "extra";
         r.pairs.Add(VoiceDiagTextPair{RefString("Alpha"), RefString("line one\n")});
         r.pairs.Add(VoiceDiagTextPair{RefString("Bravo"), RefString("")});
       },
       "=Player=: Alpha\nline one\n=Player=: Bravo\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VoiceDiagRecord record;
    c.fill(record);
    EXPECT_STREQ(FormatVoiceDiagnostics(record, names, 2).Data(), c.text);
  }
}

TEST_F(VoiceDiagnosticsTextTest, DiagnosticTextsComeFirstAndTheProcessRecordIsRead) {
  SetVoiceDiagSlot(0, VoiceDiagGetClientAddressFailed);
  SetVoiceDiagSlot(5, VoiceDiagSendingEmptyVoice);
  ReportVoiceForwardRefused(21, 20);
  const VoicePlayerName names[] = {{20, "Alpha"}, {21, "Bravo"}};
  EXPECT_STREQ(FormatVoiceDiagnostics(names, 2).Data(),
               "BAD: Get client address failed!\n"
               "BAD: Sending empty voice!\n"
               "BAD: Retranslate request (from: Bravo to: Alpha) is out of my peerToPeer set!\n");
  // Player lines leave the texts out.
  VoiceDiagRecord record = ReadVoiceDiagnostics();
  record.pairs.Add(VoiceDiagTextPair{RefString("Alpha"), RefString("x\n")});
  EXPECT_STREQ(FormatVoiceDiagnostics(record, names, 2).Data(), "=Player=: Alpha\nx\n");
}

} // namespace
