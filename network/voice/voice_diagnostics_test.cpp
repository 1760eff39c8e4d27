#include "network/voice/voice_diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "network/channel/direct_channel.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_message_pool.h"

namespace {

class VoiceDiagnosticsTest : public ::testing::Test {
protected:
  VoiceDiagnosticsTest() { InitVoiceDiagnostics(); }
  ~VoiceDiagnosticsTest() override { ExitVoiceDiagnostics(); }
};

using VoiceDiagnosticsConcurrency = VoiceDiagnosticsTest;

TEST_F(VoiceDiagnosticsTest, ChannelOversizeTextsGoToTheirSlots) {
  RecordChannelOversize(false);
  EXPECT_STREQ(GetVoiceDiagSlot(3).Data(), "BAD: Packet Size Overflow!");
  EXPECT_TRUE(GetVoiceDiagSlot(4).IsNull());
  RecordChannelOversize(true);
  EXPECT_STREQ(GetVoiceDiagSlot(4).Data(), "BAD: Voice Packet Size Overflow!");
}

TEST_F(VoiceDiagnosticsTest, AnInProcessChannelStoresTheTextOfItsRefusal) {
  InitNetMessagePool();
  SetChannelOversizeHook(&RecordChannelOversize);
  Ref<DirectChannel> a(new DirectChannel), b(new DirectChannel);
  a->Connect(b);
  b->Connect(a);
  for (uint16_t flags : {uint16_t(NetFlagVoice), uint16_t(0)}) {
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(1439, a);
    message->SetDataLength(1439);
    message->SetFlags(0, flags);
    EXPECT_FALSE(a->Send(message, false));
  }
  EXPECT_STREQ(GetVoiceDiagSlot(4).Data(), "BAD: Voice Packet Size Overflow!");
  EXPECT_STREQ(GetVoiceDiagSlot(3).Data(), "BAD: Packet Size Overflow!");
  a->Close();
  SetChannelOversizeHook(nullptr);
  ExitNetMessagePool();
}

TEST_F(VoiceDiagnosticsTest, StartsWithNoAnomalies) {
  const VoiceDiagRecord r = ReadVoiceDiagnostics();
  EXPECT_EQ(r.playerId, -1);
  EXPECT_EQ(r.counter1, 0);
  EXPECT_EQ(r.counter2, 0);
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.mismatchSenderId, -1);
  EXPECT_EQ(r.forwardRequesterId, -1);
  EXPECT_EQ(r.emptyRelaySeen, 0);
  EXPECT_EQ(r.pairs.Size(), 0);
  for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot)
    EXPECT_TRUE(GetVoiceDiagSlot(slot).IsNull()) << slot;
}

TEST_F(VoiceDiagnosticsTest, SlotsHoldTheLastText) {
  SetVoiceDiagSlot(8, VoiceDiagGotEmptyVoice);
  SetVoiceDiagSlot(8, VoiceDiagGotEmptyVoice);
  EXPECT_STREQ(GetVoiceDiagSlot(8).Data(), "BAD: Got empty voice packet!");
  SetVoiceDiagSlot(3, VoiceDiagPacketSizeOverflow);
  SetVoiceDiagSlot(3, "");
  EXPECT_TRUE(GetVoiceDiagSlot(3).IsNull());
  SetVoiceDiagSlot(9, "out of range");
  SetVoiceDiagSlot(-1, "out of range");
  EXPECT_TRUE(GetVoiceDiagSlot(9).IsNull());
  // A reader's copy survives the slot being replaced.
  RefString held = GetVoiceDiagSlot(8);
  SetVoiceDiagSlot(8, VoiceDiagSendingEmptyVoice);
  EXPECT_STREQ(held.Data(), "BAD: Got empty voice packet!");
  EXPECT_STREQ(GetVoiceDiagSlot(8).Data(), "BAD: Sending empty voice!");
}

TEST_F(VoiceDiagnosticsTest, AnomaliesAreWrittenWhole) {
  ReportVoiceAddressMismatch(12, 0x7F000001, 2305, 0x7F000002, 2306);
  ReportVoiceForwardRefused(3, 9);
  ReportVoiceEmptyRelayRequest(4, 5);
  EditVoiceDiagnostics(
      [](VoiceDiagRecord &r, void *) {
        r.playerId = 7;
        r.pairs.Add({RefString("a"), RefString("b")});
        r.text = RefString("seen");
      },
      nullptr);
  const VoiceDiagRecord r = ReadVoiceDiagnostics();
  EXPECT_EQ(r.mismatchSenderId, 12);
  EXPECT_EQ(r.mismatchReceivedPort, 2305u);
  EXPECT_EQ(r.mismatchStoredAddress, 0x7F000002u);
  EXPECT_EQ(r.forwardRequesterId, 3);
  EXPECT_EQ(r.forwardPlayerId, 9);
  EXPECT_EQ(r.emptyRelaySeen, 1);
  EXPECT_EQ(r.emptyRelayRecordId, 5);
  EXPECT_EQ(r.playerId, 7);
  ASSERT_EQ(r.pairs.Size(), 1);
  EXPECT_STREQ(r.pairs[0].second.Data(), "b");
  EXPECT_STREQ(r.text.Data(), "seen");
}

TEST(VoiceDiagnostics, OutsideInitAndExitNothingIsKept) {
  SetVoiceDiagSlot(7, VoiceDiagSendingEmptyVoice);
  ReportVoiceForwardRefused(1, 2);
  EXPECT_TRUE(GetVoiceDiagSlot(7).IsNull());
  EXPECT_EQ(ReadVoiceDiagnostics().forwardRequesterId, -1);
  InitVoiceDiagnostics();
  SetVoiceDiagSlot(7, VoiceDiagSendingEmptyVoice);
  ExitVoiceDiagnostics();
  InitVoiceDiagnostics();
  EXPECT_TRUE(GetVoiceDiagSlot(7).IsNull());
  ExitVoiceDiagnostics();
}

// Writers on four threads replace slots and anomalies while the main thread reads: every text
// read is whole and every anomaly consistent (its fields written together).
TEST_F(VoiceDiagnosticsConcurrency, WritersAndAReader) {
  const char *const texts[] = {VoiceDiagPacketSizeOverflow, VoiceDiagVoicePacketSizeOverflow,
                               VoiceDiagSendingEmptyVoice, VoiceDiagGotEmptyVoice};
  const int32_t slots[] = {3, 4, 7, 8};
  std::atomic<int> running{4};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int32_t i = 0; i < 100000; ++i) {
        SetVoiceDiagSlot(slots[t], (i & 1) ? texts[t] : "");
        ReportVoiceAddressMismatch(i, uint32_t(i), uint32_t(i), uint32_t(i), uint32_t(i));
        ReportVoiceEmptyRelayRequest(t, i);
      }
      --running;
    });
  }
  int reads = 0;
  int torn = 0;
  while (running.load() > 0 || reads < 10) {
    for (int t = 0; t < 4; ++t) {
      RefString text = GetVoiceDiagSlot(slots[t]);
      if (!text.IsNull() && std::string(text.Data()) != texts[t])
        ++torn;
    }
    const VoiceDiagRecord r = ReadVoiceDiagnostics();
    if (r.mismatchSenderId != -1 && (uint32_t(r.mismatchSenderId) != r.mismatchStoredPort ||
                                     r.mismatchReceivedAddress != r.mismatchStoredAddress))
      ++torn;
    ++reads;
  }
  for (std::thread &w : writers)
    w.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(ReadVoiceDiagnostics().mismatchSenderId, 99999);
}

} // namespace
