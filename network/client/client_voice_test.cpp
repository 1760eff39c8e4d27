// Voice on the client: the NAT packet filter, the voice start with the user's mask, the own
// endpoint, direct and NAT peers, and the negotiation results reported to the server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "files/streams/input_stream.h"
#include "network/client/client_message_test_support.h"
#include "network/client/client_voice.h"
#include "network/payload/chat_messages.h"
#include "network/session/session_state.h"
#include "settings/global_config.h"

namespace {

using clienttest::As;
using clienttest::DispatchClient;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;

// A transport with a voice socket that records the voice start.
class VoiceTransport : public clienttest::RecordingTransport {
public:
  bool InitVoice(const float *voiceParams, bool relayAllowed, NetRawPacketFilter filter,
                 void *filterContext) override {
    (void)filterContext;
    ++starts;
    hasMask = voiceParams != nullptr;
    if (hasMask)
      mask.assign(voiceParams, voiceParams + 4);
    relay = relayAllowed;
    this->filter = filter;
    return true;
  }
  int GetVoiceSocket() override { return voiceSocket; }

  int voiceSocket = -1;
  int32_t starts = 0;
  bool hasMask = false;
  std::vector<float> mask;
  bool relay = false;
  NetRawPacketFilter filter = nullptr;
};

class MaskServices : public clienttest::RecordingServices {
public:
  RefString CurrentVoiceMask() override { return mask; }
  RefString mask;
};

class ClientVoice : public MessageTest {
protected:
  void SetUp() override {
    MessageTest::SetUp();
    InitGlobalConfig();
  }
  void TearDown() override {
    SetNetworkManager(nullptr);
    MessageTest::TearDown();
    ExitGlobalConfig();
  }
  VoiceTransport &UseVoiceTransport(DispatchClient &c) {
    auto *transport = new VoiceTransport();
    c.AdoptTransport(transport);
    return *transport;
  }
  Ref<NetworkMessage> Direct(int32_t dpnid, uint32_t addr, int32_t port) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageConnectVoiceDirect>();
    As<NetworkMessageConnectVoiceDirect>(message).dpnid = dpnid;
    As<NetworkMessageConnectVoiceDirect>(message).addr = int32_t(addr);
    As<NetworkMessageConnectVoiceDirect>(message).port = port;
    return message;
  }
  Ref<NetworkMessage> Nat(int32_t dpnid) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageConnectVoiceNatNeg>();
    As<NetworkMessageConnectVoiceNatNeg>(message).dpnid = dpnid;
    As<NetworkMessageConnectVoiceNatNeg>(message).cookie = 1234;
    As<NetworkMessageConnectVoiceNatNeg>(message).clientIndex = 1;
    return message;
  }
  static uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
  }
};

TEST_F(ClientVoice, OnlyDatagramsOfMoreThanFiveBytesWithTheMagicAreConsumed) {
  sockaddr_in from{};
  // Exactly sized buffers: a read past the end would be caught.
  auto magic = std::make_unique<uint8_t[]>(6);
  std::memcpy(magic.get(), NatNegotiationMagic, 6);
  EXPECT_TRUE(FilterNatNegotiationPacket(magic.get(), 6, from, nullptr));
  auto shortOne = std::make_unique<uint8_t[]>(5);
  std::memcpy(shortOne.get(), NatNegotiationMagic, 5);
  EXPECT_FALSE(FilterNatNegotiationPacket(shortOne.get(), 5, from, nullptr));
  magic[5] = 0xB3;
  EXPECT_FALSE(FilterNatNegotiationPacket(magic.get(), 6, from, nullptr));
  EXPECT_FALSE(FilterNatNegotiationPacket(nullptr, 0, from, nullptr));
  EXPECT_FALSE(IsKitLockedByThisThread());
}

TEST_F(ClientVoice, TheVoiceStartsWithTheUsersMaskAndTheFilter) {
  const std::string text = "class CfgVoiceMask { class Robot { specEnergyWeight = 0.5; "
                           "pitchScale = 1.25; whisperValue = 2; roboticValue = 3; }; };";
  QIStrStream config(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(GlobalConfig(), config, ParamParseOptions()), ParamParseOk);
  MaskServices services;
  DispatchClient &c = MakeDispatchClient(false);
  VoiceTransport &transport = UseVoiceTransport(c);

  services.mask = RefString("Robot");
  c.InitVoice(true);
  EXPECT_EQ(transport.starts, 1);
  ASSERT_TRUE(transport.hasMask);
  EXPECT_EQ(transport.mask, (std::vector<float>{0.5f, 1.25f, 2.0f, 3.0f}));
  EXPECT_TRUE(transport.relay);
  EXPECT_EQ(transport.filter, &FilterNatNegotiationPacket);

  // A mask the configuration does not have: voice without one.
  services.mask = RefString("Whisper");
  c.InitVoice(false);
  EXPECT_EQ(transport.starts, 2);
  EXPECT_FALSE(transport.hasMask);
  EXPECT_FALSE(transport.relay);
}

TEST_F(ClientVoice, ADirectConnectionOfPlayerTwoIsTheServersVoiceAddress) {
  DispatchClient &c = MakeDispatchClient();
  PlayerIdentity &host = c._identities[c._identities.Append()];
  host.dpnid = LocalClientPlayerId;
  Deliver(c, Direct(LocalClientPlayerId, Address(192, 168, 1, 20), 2305));
  EXPECT_EQ(c._identities[0].voiceConnection, 1);
  EXPECT_EQ(c._serverVoiceConnection, 1);
  const uint8_t expected[16] = {2, 0, 0x09, 0x01, 192, 168, 1, 20};
  EXPECT_EQ(std::memcmp(c._voiceAddress, expected, 16), 0);
  EXPECT_EQ(std::memcmp(c._identities[0].voiceAddress, expected, 16), 0);
  EXPECT_TRUE(c.QueuedTypes().empty());
}

TEST_F(ClientVoice, ALaterDirectConnectionReplacesANegotiatedOne) {
  DispatchClient &c = MakeDispatchClient();
  UseVoiceTransport(c).voiceSocket = 7;
  PlayerIdentity &peer = c._identities[c._identities.Append()];
  peer.dpnid = 9;
  Deliver(c, Nat(9));
  EXPECT_EQ(c._identities[0].voiceConnection, 2);
  EXPECT_EQ(c._serverVoiceConnection, 0);
  Deliver(c, Direct(9, Address(10, 0, 0, 9), 2400));
  EXPECT_EQ(c._identities[0].voiceConnection, 1);
  EXPECT_EQ(c._serverVoiceConnection, 0);
  const uint8_t expected[16] = {2, 0, 0x09, 0x60, 10, 0, 0, 9};
  EXPECT_EQ(std::memcmp(c._identities[0].voiceAddress, expected, 16), 0);
  // Player 2's address is untouched by another player's.
  const uint8_t none[16] = {};
  EXPECT_EQ(std::memcmp(c._voiceAddress, none, 16), 0);
}

TEST_F(ClientVoice, ARefusedNegotiationIsReportedOnceAsFailed) {
  DispatchClient &c = MakeDispatchClient();
  VoiceTransport &transport = UseVoiceTransport(c);
  c.ClearQueues();
  // Without a voice socket nothing starts and nothing is reported.
  Deliver(c, Nat(2));
  EXPECT_EQ(c._serverVoiceConnection, 2);
  EXPECT_TRUE(c.QueuedTypes().empty());

  // Our kit offers no negotiation: even a player without identity gets one failed result.
  transport.voiceSocket = 7;
  Deliver(c, Nat(15));
  std::vector<NetworkMessageNatNegResult *> results = Queued<NetworkMessageNatNegResult>(c);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->dpnid, 15);
  EXPECT_FALSE(results[0]->result);
  EXPECT_FALSE(IsKitLockedByThisThread());
  c.FlushNatNegotiationResults();
  EXPECT_EQ(Queued<NetworkMessageNatNegResult>(c).size(), 1u);
}

TEST_F(ClientVoice, ACompletionIsRecordedUnderTheLockAndSentAfterIt) {
  DispatchClient &c = MakeDispatchClient();
  UseVoiceTransport(c);
  c.InitVoice(false);
  PlayerIdentity &peer = c._identities[c._identities.Append()];
  peer.dpnid = 9;
  c.ClearQueues();
  SetNetworkManager(&manager);

  // No client component: nothing.
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(2444);
  remote.sin_addr.s_addr = Address(10, 1, 2, 3);
  LockKit();
  OnNatNegotiationCompleted(0, 7, &remote, reinterpret_cast<void *>(intptr_t(9)));
  UnlockKit();
  EXPECT_EQ(c._natResults.Size(), 0);

  manager.Attach(nullptr, &c);
  LockKit();
  OnNatNegotiationCompleted(0, 7, &remote, reinterpret_cast<void *>(intptr_t(9)));
  OnNatNegotiationCompleted(2, 7, nullptr, reinterpret_cast<void *>(intptr_t(12)));
  UnlockKit();
  EXPECT_TRUE(c.QueuedTypes().empty());
  c.FlushNatNegotiationResults();
  std::vector<NetworkMessageNatNegResult *> results = Queued<NetworkMessageNatNegResult>(c);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->dpnid, 9);
  EXPECT_TRUE(results[0]->result);
  EXPECT_EQ(results[1]->dpnid, 12);
  EXPECT_FALSE(results[1]->result);
  const uint8_t expected[16] = {2, 0, 0x09, 0x8C, 10, 1, 2, 3};
  EXPECT_EQ(std::memcmp(c._identities[0].voiceAddress, expected, 16), 0);
  c.FlushNatNegotiationResults();
  EXPECT_EQ(Queued<NetworkMessageNatNegResult>(c).size(), 2u);
}

} // namespace
