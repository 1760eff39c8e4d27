// The defaults of the three transport interfaces, seen through minimal implementations.
#include "network/session/net_transp.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_session_enum.h"
#include "network/session/null_session_server_testing.h"

namespace {

class MinimalServer final : public testkit::NullSessionServer {
public:
  bool GetConnectionInfo(uint32_t playerId, int32_t &latencyMs, int32_t &bandwidth) override {
    latencyMs = 5;
    bandwidth = 6;
    return playerId == 20;
  }
  void RemovePlayers() override {}
};

class MinimalClient final : public NetTranspClient {
public:
  int32_t Init(const RefString &, const RefString &, bool, int32_t &, const RefString &,
               const NetVersionRecord &, uint32_t, NetKeepWaitingFunction) override {
    return 0;
  }
  bool InitVoice(const float *, bool, NetRawPacketFilter, void *) override { return true; }
  int32_t GetVoicePort() override { return 0; }
  int GetVoiceSocket() override { return -1; }
  void SetVoiceSayActive(uint8_t) override {}
  void SetVoiceSessionFlag(uint8_t) override {}
  void SetVoiceCaptureTarget(void *) override {}
  bool IsVoicePlayerSpeaking(uint32_t) override { return false; }
  bool IsVoiceCapturing() override { return false; }
  bool QueryVoiceSound(int32_t, uint8_t &, uint8_t &) override { return false; }
  void ReadVoiceSound(int32_t, uint8_t &, uint8_t &) override {}
  uint32_t GetVoiceSoundValue(uint32_t) override { return 0; }
  void VoiceSoundNotify1() override {}
  void VoiceSoundNotify3() override {}
  void VoiceSoundNotify4() override {}
  void SetVoiceSoundRecord(const uint32_t[3]) override {}
  void VoiceSoundNotify8(int32_t, uint8_t, uint8_t) override {}
  bool SendMsg(const uint8_t *, int32_t, uint32_t &, int32_t) override { return true; }
  void GetSendQueueInfo(uint32_t &, uint32_t &, uint32_t &, uint32_t &) override {}
  bool GetConnectionInfo(int32_t &latencyMs, int32_t &bandwidth) override {
    latencyMs = 1;
    bandwidth = 2;
    return connected;
  }
  float GetLastArrivalAge() override { return 0; }
  float GetLastArrivalAgeForWarning() override { return 0; }
  float GetLastMsgAge() override { return 0; }
  void ResetLastMsgAge() override {}
  bool IsSessionTerminated() override { return false; }
  int32_t GetTerminationReason() override { return 0; }
  RefString GetTerminationText() override { return RefString(); }
  void ProcessUserMessages(NetUserMessageFunction, void *) override {}
  void RemoveUserMessages() override {}
  void ProcessSendComplete(NetSendCompleteFunction, void *) override {}
  void RemoveSendComplete() override {}

  bool connected = true;
};

TEST(NetTranspInterfaces, ServerDefaults) {
  MinimalServer server;
  NetTranspServer &s = server;
  int32_t latency = 0;
  int32_t bandwidth = 0;
  EXPECT_EQ(s.GetConnectionInfoFlag(20, latency, bandwidth), 1);
  EXPECT_EQ(latency, 5);
  EXPECT_EQ(bandwidth, 6);
  EXPECT_EQ(s.GetConnectionInfoFlag(7, latency, bandwidth), 0);
  uint32_t most = 0;
  s.GetMaxBandwidth(most);
  EXPECT_EQ(most, 0x7FFFFFFFu);
  s.SetMaxBandwidth(5);
  s.GetMaxBandwidth(most);
  EXPECT_EQ(most, 0x7FFFFFFFu);
  EXPECT_TRUE(s.GetStatistics(20).IsNull());
  EXPECT_EQ(s.FreeMemory(), 0u);
}

TEST(NetTranspInterfaces, ClientDefaults) {
  MinimalClient client;
  NetTranspClient &c = client;
  int32_t latency = 0;
  int32_t bandwidth = 0;
  EXPECT_EQ(c.GetConnectionInfoFlag(latency, bandwidth), 1);
  EXPECT_EQ(latency, 1);
  client.connected = false;
  EXPECT_EQ(c.GetConnectionInfoFlag(latency, bandwidth), 0);
  uint32_t ip = 1;
  uint16_t port = 2;
  sockaddr_in address{};
  EXPECT_FALSE(c.GetLocalAddress(ip));
  EXPECT_FALSE(c.GetServerAddress(ip, port));
  EXPECT_FALSE(c.GetServerSocketAddress(address));
  EXPECT_EQ(ip, 1u);
  EXPECT_EQ(port, 2u);
  EXPECT_TRUE(c.GetStatistics().IsNull());
  EXPECT_EQ(c.FreeMemory(), 0u);
}

// The session classes are what the game holds through the interfaces.
TEST(NetTranspInterfaces, SessionClassesImplementThem) {
  EXPECT_TRUE((std::is_base_of_v<NetTranspServer, NetServer>));
  EXPECT_TRUE((std::is_base_of_v<NetTranspClient, NetClient>));
  EXPECT_TRUE((std::is_base_of_v<NetTranspSessionEnum, NetSessionEnum>));
  EXPECT_TRUE(std::has_virtual_destructor_v<NetTranspServer>);
  EXPECT_TRUE(std::has_virtual_destructor_v<NetTranspClient>);
  EXPECT_TRUE(std::has_virtual_destructor_v<NetTranspSessionEnum>);
}

} // namespace
