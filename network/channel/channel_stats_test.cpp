// The channel's network-log lines and statistics queries from scripted states on the fake
// clock (start 10^15 microseconds).
#include "network/channel/net_channel_basic.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/clock_helpers.h"
#include "network/channel/channel_params.h"
#include "network/channel/channel_test_support.h"
#include "testing/fake_clock.h"

using namespace channeltest;

namespace {

std::vector<uint8_t> Header(uint16_t flags, uint32_t serial, uint32_t top, uint32_t mask,
                            uint32_t word20) {
  std::vector<uint8_t> d = Datagram(flags, serial);
  NetWriteU32(d.data() + 12, top);
  NetWriteU32(d.data() + 16, mask);
  NetWriteU32(d.data() + 20, word20);
  return d;
}

void TransmitAll(NetChannelBasic *channel) {
  int64_t previous = 0;
  while (channel->PickNext(nullptr)) {
    previous = channel->DatagramLeaving(previous);
    NetMessage *message = channel->GetInTransmission();
    message->status = message->status == NetMessage::StatusSending ? NetMessage::StatusSent
                                                                   : NetMessage::StatusResent;
    channel->MessageSent();
  }
}

void Queue(NetChannelBasic *channel, uint16_t flags, uint32_t size) {
  Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, channel);
  message->SetDataLength(size);
  message->SetFlags(0, flags);
  channel->Send(message, false);
}

class StatsTest : public ChannelTest {
protected:
  ~StatsTest() override { ResetChannelParamsForTests(); }
  void Feed(NetChannelBasic *channel, const std::vector<uint8_t> &d) {
    channel->Receive(d.data(), distant);
  }
  std::vector<std::string> LinesOf(NetChannel *channel, const std::string &kind) {
    std::vector<std::string> out;
    for (const std::string &line : LogLines())
      if (line.rfind(Ch(channel, kind + "("), 0) == 0)
        out.push_back(line.substr(line.find("):") + 2));
    return out;
  }

  testkit::FakeClock clock;
  const int64_t t0 = testkit::FakeClock::DefaultStart;
};

// Two datagrams out, one acknowledgement in, then the 4-second line. The distant receive
// bandwidth comes from the acknowledgement's report: 100 B/s prints 1 kb, 63 prints 0.
TEST_F(StatsTest, TheStatisticsLineCarriesItsEighteenValues) {
  struct Case {
    uint32_t reported;
    const char *line;
  };
  const Case cases[] = {
      {100, "st(250,325,1,325,209,0,0,3,1/1,0,3.50,1/0,0,3.50,0,0)"},
      {63, "st(250,325,0,325,209,0,0,3,1/1,0,3.50,1/0,0,3.50,0,0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reported);
    clock.Set(t0);
    Ref<NetChannelBasic> channel(new NetChannelBasic(false));
    ASSERT_EQ(channel->Open(peer, distant), 1);
    clock.Advance(500000);
    Queue(channel, NetFlagGuaranteed, 10); // 62 bytes on the wire
    Queue(channel, 0, 4);                  // 56
    TransmitAll(channel);
    Feed(channel, Header(0x0100, 1, 2, 0b11, c.reported));
    clock.Set(t0 + 4000001);
    channel->Tick();
    const std::vector<std::string> lines = LinesOf(channel, "st");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
    channel->Close();
  }
}

TEST_F(StatsTest, AControlChannelWritesEverySixteenSecondsWithoutAges) {
  clock.Set(t0);
  Ref<NetChannelBasic> channel(new NetChannelBasic(true));
  ASSERT_EQ(channel->Open(peer, Address(255, 255, 255, 255, 0, 0)), 1);
  clock.Set(t0 + 4000001);
  channel->Tick();
  EXPECT_TRUE(LinesOf(channel, "st").empty());
  clock.Set(t0 + 16000001);
  channel->Tick();
  EXPECT_EQ(LinesOf(channel, "st"),
            std::vector<std::string>{"st(250,250,0,250,250,0,0,3,0/0,0,-1.00,0/0,0,-1.00,0,0)"});
  channel->Close();
}

TEST_F(StatsTest, StatusLatencyAndDropLines) {
  clock.Set(t0);
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  clock.Set(t0 + 250000);
  channel->SendStatus(0);
  TransmitAll(channel); // the ping, serial 1
  clock.Set(t0 + 1250000);
  channel->SendStatus(0);
  TransmitAll(channel);
  clock.Set(t0 + 1500000);
  for (uint32_t s = 1; s <= 40; ++s)
    Feed(channel, Datagram(0, s));
  EXPECT_EQ(LinesOf(channel, "sInst"), std::vector<std::string>{"sInst(3.25,6.25,1.25,0.25,0)"});
  EXPECT_EQ(LinesOf(channel, "sHB"), std::vector<std::string>{"sHB(1.00,7.25,1.00,1.25,0)"});
  EXPECT_EQ(LinesOf(channel, "sStar"), std::vector<std::string>{"sStar(1.25,7.50,0.25,0.00,0)"});

  char text[512];
  const std::string expected =
      "NetChannelBasic: 1.2.3.4:2302 <-> 5.6.7.8:2304,timeout=1000ms,ctrl=0,serial=3,"
      "inputMax=40,starvation=0,recentVIMs=0\n"
      "now=1000000001500000,lastMsgArrival=1000000001500000,lastMsgDeparture=1000000001500000,"
      "lastPingArrival=999999994000000,lastPingDeparture=1000000000250000,actLatency=0.00ms,"
      "goodAckBandwidth=250kb";
  EXPECT_EQ(std::string(channel->GetDiagnostics(text, sizeof(text))), expected);

  // The ping (serial 1) answered 1.33 s after it left, held 5 ms by the distant end.
  clock.Set(t0 + 330000 + 1250000);
  Feed(channel, Header(0x0400, 41, 1, 0, 5000));
  EXPECT_EQ(LinesOf(channel, "uRTT"),
            std::vector<std::string>{"uRTT(1325.00,0,1,1330000,5000,1325.00)"});

  clock.Set(t0 + 330000 + 1250000 + 91000000);
  EXPECT_TRUE(channel->IsDropped());
  EXPECT_EQ(LinesOf(channel, "drop"), std::vector<std::string>{"drop(91.000,91.000)"});
  channel->Close();
}

TEST_F(StatsTest, PendingAndQueueStatistics) {
  clock.Set(t0);
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  ChannelPendingStats stats{1, 1, 1, 1, 1};
  EXPECT_EQ(channel->GetPendingStats(stats), 1);
  EXPECT_EQ(stats.count, 0u);
  EXPECT_EQ(stats.averageAge, 0u);
  EXPECT_EQ(stats.largestAge, 0u);
  EXPECT_EQ(stats.dropoutWindow, 0u);
  EXPECT_EQ(stats.lost, 0u);

  Queue(channel, NetFlagGuaranteed, 10);
  Queue(channel, NetFlagGuaranteed, 10);
  Queue(channel, 0, 4);
  TransmitAll(channel);
  clock.Set(t0 + 300000);
  Queue(channel, NetFlagGuaranteed, 10);
  TransmitAll(channel);
  clock.Set(t0 + 500000);
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.count, 3u);
  EXPECT_EQ(stats.averageAge, (500000u + 500000u + 200000u) / 3);
  EXPECT_EQ(stats.largestAge, 500000u);
  EXPECT_EQ(stats.dropoutWindow, 5u); // serials 0-4
  EXPECT_EQ(stats.lost, 0u);

  uint32_t counts[4] = {9, 9, 9, 9};
  Queue(channel, 0, 4);
  Queue(channel, 0, 4);
  Queue(channel, NetFlagGuaranteed, 10);
  Queue(channel, NetFlagGuaranteed | NetFlagUrgent, 20);
  channel->GetQueueStats(counts[0], counts[1], counts[2], counts[3]);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[1], 2 * 56u);
  EXPECT_EQ(counts[2], 2u);
  EXPECT_EQ(counts[3], 62u + 72u);
  channel->Close();
}

} // namespace
