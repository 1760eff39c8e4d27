// The channel protocol between two ends: headers and acknowledgement masks, retransmission,
// picks, expiry, in-order delivery, the estimators and the receive-window limits. Time is the
// fake clock's; datagrams travel over an in-test wire with a fixed delay and a loss rule.
#include "network/channel/net_channel_basic.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/clock_helpers.h"
#include "network/channel/channel_params.h"
#include "network/channel/channel_test_support.h"
#include "testing/fake_clock.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

using namespace channeltest;

namespace {

constexpr uint16_t FlagStatus = 0x0040;
constexpr uint16_t FlagBandwidthReport = 0x0100;
constexpr uint16_t FlagPing = 0x0200;
constexpr uint16_t FlagPingReply = 0x0400;

uint16_t FlagsOf(const std::vector<uint8_t> &d) { return NetReadU16(d.data() + 2); }
uint32_t SerialOf(const std::vector<uint8_t> &d) { return NetReadU32(d.data() + 8); }
uint32_t AckOf(const std::vector<uint8_t> &d) { return NetReadU32(d.data() + 12); }
uint32_t Word20Of(const std::vector<uint8_t> &d) { return NetReadU32(d.data() + 20); }
// The serials a header reports.
std::vector<uint32_t> Reported(const std::vector<uint8_t> &d) {
  const bool narrow = FlagsOf(d) & (NetFlagOrdered | FlagPingReply | FlagBandwidthReport);
  uint64_t mask = NetReadU32(d.data() + 16);
  if (!narrow)
    mask |= uint64_t(Word20Of(d)) << 32;
  std::vector<uint32_t> out;
  const uint32_t top = AckOf(d);
  for (uint32_t k = 0; k < (narrow ? 32u : 64u) && k <= top; ++k)
    if ((mask >> k) & 1)
      out.push_back(top - k);
  return out;
}

// A header from the distant end acknowledging by a 64-bit mask below `top`.
std::vector<uint8_t> AckDatagram(uint32_t serial, uint32_t top, uint64_t mask, uint16_t flags = 0) {
  std::vector<uint8_t> d = Datagram(flags, serial);
  NetWriteU32(d.data() + 12, top);
  NetWriteU32(d.data() + 16, uint32_t(mask));
  NetWriteU32(d.data() + 20, uint32_t(mask >> 32));
  return d;
}

// One transmission as the peer's thread makes it: pick, departure, hand-over, booking.
bool Transmit(NetChannelBasic *channel, SendConditions *conditions, std::vector<uint8_t> &out,
              int64_t &previous) {
  if (!channel->PickNext(conditions))
    return false;
  previous = channel->DatagramLeaving(previous);
  NetMessage *message = channel->GetInTransmission();
  out.assign(message->GetHeader(), message->GetHeader() + NetReadU16(message->GetHeader()));
  message->status = message->status == NetMessage::StatusSending ? NetMessage::StatusSent
                                                                 : NetMessage::StatusResent;
  channel->MessageSent();
  return true;
}
std::vector<uint8_t> TransmitOne(NetChannelBasic *channel) {
  std::vector<uint8_t> out;
  int64_t previous = 0;
  EXPECT_TRUE(Transmit(channel, nullptr, out, previous));
  return out;
}

Ref<NetMessage> NewMessage(NetChannel *channel, uint16_t flags, uint32_t tag, uint32_t size = 4) {
  Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size < 4 ? 4 : size, channel);
  message->SetDataLength(size < 4 ? 4 : size);
  NetWriteU32(message->GetData(), tag);
  message->SetFlags(0, flags);
  return message;
}

struct Event {
  uint32_t tag;
  int32_t event;
};
struct Events {
  std::vector<Event> seen;
  int32_t answer = NetMessage::StatusAcknowledged;
};
int32_t Note(NetMessage *message, int32_t event, uintptr_t data) {
  Events *events = reinterpret_cast<Events *>(data);
  events->seen.push_back({NetReadU32(message->GetData()), event});
  return events->answer;
}
size_t CountEvents(const Events &events, int32_t event) {
  size_t n = 0;
  for (const Event &e : events.seen)
    n += e.event == event;
  return n;
}

// Receive callback: the first data word of each delivered message, in order.
int32_t Received(NetMessage *message, int32_t, uintptr_t data) {
  auto *out = reinterpret_cast<std::vector<uint32_t> *>(data);
  out->push_back(message->GetDataLength() >= 4 ? NetReadU32(message->GetData()) : 0);
  message->ReleaseToPool();
  return NetMessage::NoMoreEvents;
}

// Two open channels joined by a wire: a datagram sent at t arrives at t + delay unless `lose`
// says otherwise. Each cycle delivers what arrived, runs a transmission pass of up to three
// datagrams per end and their periodic work, then advances the clock.
class PairTest : public ChannelTest {
protected:
  PairTest() {
    for (int e = 0; e < 2; ++e) {
      ends[e] = new NetChannelBasic(false);
      EXPECT_EQ(ends[e]->Open(peers[e], addresses[1 - e]), 1);
      ends[e]->SetReceiveCallback(&Received, reinterpret_cast<uintptr_t>(&delivered[e]));
    }
  }
  ~PairTest() override {
    for (int e = 0; e < 2; ++e)
      ends[e]->Close();
    ResetChannelParamsForTests();
  }

  void Cycle() {
    const int64_t now = TimeMicrosecondsNow();
    for (size_t i = 0; i < wire.size();) {
      if (wire[i].due <= now) {
        Flight flight = std::move(wire[i]);
        wire.erase(wire.begin() + long(i));
        ends[flight.to]->Receive(flight.bytes.data(), addresses[1 - flight.to]);
      } else {
        ++i;
      }
    }
    for (int e = 0; e < 2; ++e) {
      ends[e]->SendStatus(0);
      SendConditions conditions;
      ends[e]->AddQueueCounts(conditions);
      int64_t previous = 0;
      std::vector<uint8_t> out;
      for (int k = 0; k < 3 && Transmit(ends[e], &conditions, out, previous); ++k) {
        sent[e].push_back({now, out});
        if (!(lose && lose(e, out)))
          wire.push_back({now + delay, 1 - e, out});
      }
      ends[e]->Tick();
    }
  }
  // Runs cycles for `micros` of fake time, or until `done` answers true.
  void Run(int64_t micros, const std::function<bool()> &done = nullptr) {
    for (int64_t t = 0; t < micros; t += Step) {
      Cycle();
      clock.Advance(Step);
      if (done && done())
        return;
    }
  }

  static constexpr int64_t Step = 1000;
  struct Flight {
    int64_t due;
    int to;
    std::vector<uint8_t> bytes;
  };
  struct Stamped {
    int64_t time;
    std::vector<uint8_t> bytes;
  };
  testkit::FakeClock clock;
  Ref<FakePeer> peers[2] = {Ref<FakePeer>(new FakePeer), Ref<FakePeer>(new FakePeer)};
  const sockaddr_in addresses[2] = {Address(10, 0, 0, 1, 2302), Address(10, 0, 0, 2, 2302)};
  Ref<NetChannelBasic> ends[2];
  std::vector<uint32_t> delivered[2];
  std::vector<Flight> wire;
  std::vector<Stamped> sent[2];
  int64_t delay = 50000;
  std::function<bool(int from, const std::vector<uint8_t> &)> lose;
};

// A lone open channel on the fake clock, fed hand-made datagrams.
class LoneTest : public ChannelTest {
protected:
  LoneTest() {
    channel = new NetChannelBasic(false);
    EXPECT_EQ(channel->Open(peer, distant), 1);
    channel->SetReceiveCallback(&Received, reinterpret_cast<uintptr_t>(&delivered));
  }
  ~LoneTest() override {
    channel->Close();
    ResetChannelParamsForTests();
  }
  void Feed(const std::vector<uint8_t> &datagram) { channel->Receive(datagram.data(), distant); }
  // Drops every queued status message by transmitting them.
  void DrainQueues() {
    std::vector<uint8_t> out;
    int64_t previous = 0;
    while (Transmit(channel, nullptr, out, previous)) {
    }
  }

  testkit::FakeClock clock;
  Ref<NetChannelBasic> channel;
  std::vector<uint32_t> delivered;
};

TEST_F(LoneTest, TheFirstStatusAfterOpenIsAPing) {
  channel->SendStatus(0);
  const std::vector<uint8_t> status = TransmitOne(channel);
  EXPECT_EQ(FlagsOf(status) & 0x0240, 0x0240);
  EXPECT_EQ(SerialOf(status), 1u);
  // Nothing received yet: the highest received serial, nothing in the mask.
  EXPECT_EQ(AckOf(status), 1u);
  EXPECT_TRUE(Reported(status).empty());
}

// The word at byte 20 carries a hold time or a bandwidth report instead of mask bits: the mask
// narrows to 32 serials.
TEST_F(LoneTest, PingRepliesAndBandwidthReportsNarrowTheMask) {
  Feed(Datagram(FlagPing, 5));
  clock.Advance(3000);
  const std::vector<uint8_t> reply = TransmitOne(channel);
  EXPECT_EQ(FlagsOf(reply) & FlagPingReply, FlagPingReply);
  EXPECT_EQ(AckOf(reply), 5u);       // the ping's serial
  EXPECT_EQ(Word20Of(reply), 3000u); // held 3 ms
  EXPECT_EQ(Reported(reply), std::vector<uint32_t>{5});
  DrainQueues();

  // A pair-marked datagram 1 ms after its predecessor: 56 bytes in 1 ms.
  Feed(Datagram(0, 10));
  clock.Advance(1000);
  Feed(Datagram(0x0080, 11));
  clock.Advance(1000);
  DrainQueues();
  channel->Send(NewMessage(channel, 0, 1), false);
  const std::vector<uint8_t> report = TransmitOne(channel);
  EXPECT_EQ(FlagsOf(report) & FlagBandwidthReport, FlagBandwidthReport);
  EXPECT_EQ(Word20Of(report), 56000u);
  EXPECT_LE(Reported(report).size(), 32u);
  ChannelBandwidth bandwidth{};
  channel->GetBandwidth(&bandwidth);
  EXPECT_EQ(bandwidth.ownReceive, 56000u);
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The committed datagrams are what their independent generator writes; a fresh channel's first
// status and a ping reply match them byte for byte, and an extended acknowledgement payload is
// read as far as its whole mask words go.
TEST_F(LoneTest, ProtocolDatagramsMatchTheIndependentGenerator) {
  const std::string folder = testkit::FixturePath("network/channel");
  const char *const names[] = {"first_status.bin", "ping_reply.bin", "extended_ack.bin"};
  {
    testkit::TempDir temp;
    const std::string command = "python3 " + folder +
                                "/../../../../network/channel/make_channel_fixtures.py " +
                                temp.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char *name : names) {
      SCOPED_TRACE(name);
      const std::string made = temp.Read(name);
      EXPECT_EQ(std::vector<uint8_t>(made.begin(), made.end()), ReadBytes(folder + "/" + name));
    }
  }
  channel->SendStatus(0);
  EXPECT_EQ(TransmitOne(channel), ReadBytes(folder + "/first_status.bin"));

  channel->Close();
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Feed(Datagram(FlagPing, 5));
  clock.Advance(3000);
  EXPECT_EQ(TransmitOne(channel), ReadBytes(folder + "/ping_reply.bin"));

  channel->Close();
  ASSERT_EQ(channel->Open(peer, distant), 1);
  for (uint32_t i = 1; i <= 40; ++i)
    channel->Send(NewMessage(channel, NetFlagGuaranteed, i), false);
  for (uint32_t i = 1; i <= 40; ++i)
    ASSERT_EQ(SerialOf(TransmitOne(channel)), i);
  Feed(ReadBytes(folder + "/extended_ack.bin"));
  ChannelPendingStats stats{};
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.count, 9u); // 3 and 33-40
  EXPECT_EQ(stats.lost, 1u);  // 3, below the highest serial acknowledged
  ChannelBandwidth bandwidth{};
  channel->GetBandwidth(&bandwidth);
  EXPECT_EQ(bandwidth.distantReceive, 5000u);
}

// Which serial a header acknowledges: the highest when nothing is pending, then the
// re-acknowledgement ring, then the oldest pending serial + W - 1 while that is received.
TEST_F(LoneTest, TheAcknowledgementSerialFollowsTheReceiveHistory) {
  for (uint32_t s = 1; s <= 100; ++s)
    Feed(Datagram(0, s));
  DrainQueues();
  // Counters start at 2 ("ackRedundancy"); the status messages above took one report of the
  // serials their masks covered.
  struct Step {
    uint16_t flags;
    uint32_t top;
  };
  std::vector<uint32_t> counts(101, 0);
  for (int i = 0; i < 8; ++i) {
    channel->Send(NewMessage(channel, 0, 7), false);
    const std::vector<uint8_t> out = TransmitOne(channel);
    for (uint32_t s : Reported(out))
      ++counts[s];
  }
  for (uint32_t s = 1; s <= 100; ++s) {
    SCOPED_TRACE(s);
    EXPECT_GE(counts[s] + 0u, 1u);
  }
  // Everything reported twice now: the highest received serial.
  channel->Send(NewMessage(channel, 0, 7), false);
  std::vector<uint8_t> out = TransmitOne(channel);
  EXPECT_EQ(AckOf(out), 100u);

  // A far run moves the ring; duplicates below it go to the re-acknowledgement ring.
  for (uint32_t s = 101; s <= 2000; ++s)
    Feed(Datagram(0, s));
  DrainQueues();
  for (uint32_t s = 1; s <= 9; ++s)
    Feed(Datagram(NetFlagGuaranteed, s + 500)); // below the ring (lowest 977)
  for (uint32_t s = 1; s <= 9; ++s) {
    channel->Send(NewMessage(channel, 0, 7), false);
    out = TransmitOne(channel);
    if (s <= 8)
      EXPECT_EQ(AckOf(out), s + 500) << s; // the ring held 8; the 9th was not re-armed
    else
      EXPECT_NE(AckOf(out), 509u);
  }
}

TEST_F(LoneTest, OldestPendingSerialStartsTheMask) {
  for (uint32_t s = 1; s <= 100; ++s)
    Feed(Datagram(0, s));
  // Pending from 1: the 64-bit mask starts there; an ordered message narrows it to 32.
  channel->Send(NewMessage(channel, 0, 1), false);
  Ref<NetMessage> ordered = NewMessage(channel, NetFlagGuaranteed, 2);
  NetWriteU16(ordered->GetHeader() + 2, NetFlagGuaranteed | NetFlagOrdered);
  NetWriteU32(ordered->GetHeader() + 20, 77);
  // The status messages queued while receiving go first; count what they took.
  std::vector<std::vector<uint8_t>> out;
  channel->Send(ordered, false);
  std::vector<uint8_t> d;
  int64_t previous = 0;
  while (Transmit(channel, nullptr, d, previous))
    out.push_back(d);
  ASSERT_GE(out.size(), 2u);
  const std::vector<uint8_t> &first = out[0];
  EXPECT_EQ(AckOf(first), 64u);
  EXPECT_EQ(Reported(first).size(), 64u);
  const std::vector<uint8_t> *ordered2 = nullptr;
  for (const std::vector<uint8_t> &d2 : out)
    if (d2.size() >= 28 && NetReadU32(d2.data() + 24) == 2)
      ordered2 = &d2;
  ASSERT_NE(ordered2, nullptr);
  const std::vector<uint8_t> &last = *ordered2;
  EXPECT_EQ(FlagsOf(last) & NetFlagOrdered, NetFlagOrdered);
  EXPECT_EQ(Word20Of(last), 77u); // the predecessor, not mask bits
  EXPECT_LE(Reported(last).size(), 32u);
}

// Serials far enough apart that a mask cannot cover them all at once.
TEST_F(LoneTest, EveryReceivedSerialIsReportedTwiceAndARepeatTwiceMore) {
  for (uint32_t s = 1; s <= 300; ++s)
    Feed(Datagram(NetFlagGuaranteed, s));
  std::vector<uint32_t> counts(301, 0);
  auto sendAndCount = [&](int n) {
    for (int i = 0; i < n; ++i) {
      channel->Send(NewMessage(channel, 0, 7), false);
      std::vector<uint8_t> out;
      int64_t previous = 0;
      while (Transmit(channel, nullptr, out, previous))
        for (uint32_t s : Reported(out))
          ++counts[s];
    }
  };
  sendAndCount(20);
  for (uint32_t s = 1; s <= 300; ++s)
    ASSERT_GE(counts[s], 2u) << s;
  Feed(Datagram(NetFlagGuaranteed, 5));
  std::fill(counts.begin(), counts.end(), 0);
  sendAndCount(20);
  EXPECT_EQ(counts[5], 2u);
  // A repeated non-guaranteed datagram is not re-armed.
  Feed(Datagram(0, 6));
  std::fill(counts.begin(), counts.end(), 0);
  sendAndCount(20);
  EXPECT_EQ(counts[6], 0u);
}

TEST_F(LoneTest, AHoleInTheMaskDeclaresEarlierSerialsInFlightLostAtOnce) {
  DrainQueues();
  Events events;
  for (uint32_t i = 1; i <= 12; ++i) {
    Ref<NetMessage> m = NewMessage(channel, NetFlagGuaranteed, i);
    m->SetCallback(&Note, NetMessage::StatusAcknowledged, reinterpret_cast<uintptr_t>(&events));
    channel->Send(m, false);
  }
  std::vector<uint32_t> serials;
  for (int i = 0; i < 12; ++i)
    serials.push_back(SerialOf(TransmitOne(channel)));
  ASSERT_EQ(serials.front(), 1u);
  // Serials 1-9 acknowledged, then 12 and 10 with 11 missing between them.
  Feed(AckDatagram(1, 9, 0x1FF));
  ChannelPendingStats stats{};
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.count, 3u);
  EXPECT_EQ(stats.lost, 0u);
  Feed(AckDatagram(2, 12, 0b101));
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.count, 1u);
  EXPECT_EQ(stats.lost, 1u);
  EXPECT_EQ(CountEvents(events, NetMessage::StatusAcknowledged), 11u);
  // Acknowledging again calls nobody.
  Feed(AckDatagram(3, 12, 0b101));
  EXPECT_EQ(CountEvents(events, NetMessage::StatusAcknowledged), 11u);
}

TEST_F(LoneTest, PicksStopAtSixtyFiveUrgentAndTwentyFiveGuaranteed) {
  DrainQueues();
  struct Case {
    uint32_t urgent;
    uint32_t guaranteed;
    uint32_t plain;
    uint32_t picks; // in one pass with one record
  };
  const Case cases[] = {
      {65, 3, 3, 65}, // guaranteed stopped
      {64, 3, 3, 70}, // 64 urgent, the 3 guaranteed, the 3 plain
      {0, 25, 3, 25}, // plain stopped
      {0, 24, 3, 27},
  };
  ChannelParams params;
  params.initBandwidth = 2000000;
  SetGlobalChannelParams(params);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.urgent * 100 + c.guaranteed);
    channel->Close();
    ASSERT_EQ(channel->Open(peer, distant), 1);
    for (uint32_t i = 0; i < c.urgent; ++i)
      channel->Send(NewMessage(channel, NetFlagGuaranteed, i), true);
    for (uint32_t i = 0; i < c.guaranteed; ++i)
      channel->Send(NewMessage(channel, NetFlagGuaranteed, i), false);
    for (uint32_t i = 0; i < c.plain; ++i)
      channel->Send(NewMessage(channel, 0, i), false);
    SendConditions conditions;
    channel->AddQueueCounts(conditions);
    std::vector<uint8_t> out;
    int64_t previous = 0;
    uint32_t picks = 0;
    while (Transmit(channel, &conditions, out, previous))
      ++picks;
    EXPECT_EQ(picks, c.picks);
  }
}

TEST_F(LoneTest, AQueuedMessagePastItsDeadlineExpiresAtTheNextPick) {
  DrainQueues();
  Events events;
  Ref<NetMessage> m = NewMessage(channel, 0, 5);
  m->SetMaxQueueTime(100000);
  m->SetCallback(&Note, NetMessage::StatusSent, reinterpret_cast<uintptr_t>(&events));
  channel->Send(m, false);
  clock.Advance(150000);
  std::vector<uint8_t> out;
  int64_t previous = 0;
  EXPECT_FALSE(Transmit(channel, nullptr, out, previous));
  EXPECT_EQ(m->GetStatus(), NetMessage::StatusExpired);
  ASSERT_EQ(events.seen.size(), 1u);
  EXPECT_EQ(events.seen[0].event, NetMessage::StatusExpired);
  EXPECT_EQ(m->GetSerial(), 0u); // never transmitted
}

TEST_F(LoneTest, AnAcknowledgedPlainMessageAnswersGetSendTimeForTheOutWindow) {
  DrainQueues();
  channel->Send(NewMessage(channel, 0, 5), false);
  const int64_t sentAt = TimeMicrosecondsNow();
  const uint32_t serial = SerialOf(TransmitOne(channel));
  Feed(AckDatagram(1, serial, 1));
  clock.Advance(2900000);
  channel->Tick();
  EXPECT_EQ(channel->GetSendTime(serial), sentAt);
  // Gone within half a second more (retention is swept twice a second).
  clock.Advance(200000);
  channel->Tick();
  clock.Advance(500000);
  channel->Tick();
  EXPECT_EQ(channel->GetSendTime(serial), 0);
}

TEST_F(LoneTest, AnOversizeSendIsCancelledAndRecorded) {
  static std::vector<bool> Recorded;
  Recorded.clear();
  SetChannelOversizeHook([](bool voice) { Recorded.push_back(voice); });
  Events events;
  for (uint16_t flags : {uint16_t(NetFlagGuaranteed), uint16_t(NetFlagVoice)}) {
    Ref<NetMessage> m = NewMessage(channel, flags, 9, channel->GetMaxPayload() + 1);
    m->SetCallback(&Note, NetMessage::StatusSent, reinterpret_cast<uintptr_t>(&events));
    EXPECT_FALSE(channel->Send(m, false));
    EXPECT_EQ(m->GetStatus(), NetMessage::StatusCancelled);
  }
  Ref<NetMessage> fits = NewMessage(channel, 0, 9, channel->GetMaxPayload());
  EXPECT_TRUE(channel->Send(fits, false));
  SetChannelOversizeHook(nullptr);
  EXPECT_EQ(Recorded, (std::vector<bool>{false, true}));
  EXPECT_EQ(CountEvents(events, NetMessage::StatusCancelled), 2u);
}

// A ping reply from the distant end after `rtt`, holding the ping for `hold`.
class LatencyTest : public LoneTest {
protected:
  uint32_t Ping() {
    DrainQueues();
    clock.Advance(3100000);
    channel->SendStatus(0);
    const std::vector<uint8_t> ping = TransmitOne(channel);
    EXPECT_EQ(FlagsOf(ping) & FlagPing, FlagPing);
    return SerialOf(ping);
  }
  void Reply(uint32_t ping, uint32_t rtt, uint32_t hold) {
    clock.Advance(rtt);
    std::vector<uint8_t> reply = AckDatagram(++_serial, ping, 0, FlagPingReply);
    NetWriteU32(reply.data() + 20, hold);
    Feed(reply);
  }
  uint32_t Latency() { return channel->GetLatency(nullptr, nullptr); }
  uint32_t _serial = 0;
};

TEST_F(LatencyTest, TheFirstSampleSetsTheLatencyAndLaterOnesMixInThirtyPercent) {
  Reply(Ping(), 80000, 0);
  EXPECT_EQ(Latency(), 80000u);
  Reply(Ping(), 50000, 10000);
  EXPECT_EQ(Latency(), 68000u); // 0.3 x 40 ms + 0.7 x 80 ms
  const uint32_t before = Latency();
  const uint32_t ping = Ping();
  const NetChannelBasic::ReceiveSnapshot old = channel->SnapshotReceiveState();
  Reply(ping, 30000, 40000); // a hold above the round trip
  EXPECT_EQ(Latency(), before);
  EXPECT_EQ(channel->SnapshotReceiveState().lastPingArrival, TimeMicrosecondsNow());
  EXPECT_NE(old.lastPingArrival, TimeMicrosecondsNow());
  uint32_t sample = 0;
  channel->GetLatency(&sample, nullptr);
  EXPECT_EQ(sample, 40000u);
}

TEST_F(LatencyTest, TimeoutAndHeartbeatStayCappedAtALongLatency) {
  Reply(Ping(), 5000000, 0);
  EXPECT_EQ(Latency(), 5000000u);
  char text[512];
  EXPECT_NE(std::string(channel->GetDiagnostics(text, sizeof(text))).find("timeout=4000ms"),
            std::string::npos);
  DrainQueues();
  uint32_t a, b, c, d;
  clock.Advance(1990000);
  channel->SendStatus(0);
  channel->GetQueueStats(a, b, c, d);
  EXPECT_EQ(c, 0u);
  clock.Advance(10000);
  channel->SendStatus(0);
  channel->GetQueueStats(a, b, c, d);
  EXPECT_EQ(c, 1u); // the heartbeat status: due after 2 s
}

TEST_F(LoneTest, DropoutLevelAndTheLossCapOnTheNextPick) {
  DrainQueues();
  for (uint32_t i = 0; i < 10; ++i)
    channel->Send(NewMessage(channel, NetFlagGuaranteed, i), false);
  for (uint32_t i = 0; i < 10; ++i)
    TransmitOne(channel);
  // 10 and 1 acknowledged, 2-9 lost: a window of 11 serials.
  Feed(AckDatagram(1, 10, 1 | (1u << 9)));
  ChannelPendingStats stats{};
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.lost, 8u);
  SendConditions conditions;
  std::vector<uint8_t> out;
  int64_t previous = 0;
  Transmit(channel, &conditions, out, previous);
  ChannelBandwidth bandwidth{};
  channel->GetBandwidth(&bandwidth);
  EXPECT_EQ(bandwidth.dropoutLevel, 2);

  // The start phase's first step, then a fifth of a longer window lost.
  channel->Close();
  ASSERT_EQ(channel->Open(peer, distant), 1);
  clock.Advance(1000001);
  channel->Tick();
  EXPECT_EQ(channel->GetBandwidth(nullptr), 41650u);
  for (uint32_t i = 1; i <= 101; ++i)
    channel->Send(NewMessage(channel, NetFlagGuaranteed, i), false);
  for (uint32_t i = 1; i <= 101; ++i)
    EXPECT_EQ(SerialOf(TransmitOne(channel)), i);
  uint32_t from = 1;
  for (uint32_t s = 1; s <= 101; ++s)
    if (s % 5 != 0)
      Feed(AckDatagram(from++, s, 1));
  Feed(AckDatagram(from++, 101, 0b101)); // the hole at 100
  channel->GetPendingStats(stats);
  EXPECT_EQ(stats.lost, 20u);
  EXPECT_EQ(stats.dropoutWindow, 102u);
  EXPECT_EQ(channel->GetBandwidth(nullptr), 41650u);
  Transmit(channel, &conditions, out, previous);
  channel->GetBandwidth(&bandwidth);
  EXPECT_EQ(bandwidth.dropoutLevel, -2);
  EXPECT_EQ(channel->GetBandwidth(nullptr), 38400u); // 1.2 x max(8000, 32000)
}

TEST_F(LatencyTest, AQuietChannelNeverRaisesItsBandwidthAfterTheStartPhase) {
  Reply(Ping(), 80000, 0);
  Reply(Ping(), 100000, 0); // above 1.1 x the minimum + 3 ms: latency level 1
  channel->Tick();
  ChannelBandwidth bandwidth{};
  const uint32_t after = channel->GetBandwidth(&bandwidth);
  EXPECT_EQ(bandwidth.combinedLevel, 1);
  uint32_t serial = 100;
  for (int second = 0; second < 30; ++second) {
    clock.Advance(1000001);
    Feed(AckDatagram(serial++, 0, 0));
    DrainQueues(); // status messages only: far below 400 B/s
    channel->Tick();
    EXPECT_LE(channel->GetBandwidth(nullptr), after) << second;
  }
}

TEST_F(LoneTest, ADroppedChannelNeedsBothSilences) {
  struct Case {
    uint32_t dropGap;
    int64_t dataEvery; // 0: silent
    int64_t at;
    bool dropped;
  };
  const Case cases[] = {
      {90, 1000000, 12500000, false}, {90, 0, 89000000, false},       {90, 0, 91000000, true},
      {90, 0, 7000000, false},        {5000, 0, 4300000000LL, false}, {5000, 0, 5001000000LL, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.at);
    ChannelParams params;
    params.dropGap = c.dropGap;
    SetGlobalChannelParams(params);
    channel->Close();
    ASSERT_EQ(channel->Open(peer, distant), 1);
    const int64_t start = TimeMicrosecondsNow();
    uint32_t serial = 1;
    if (c.dataEvery)
      for (int64_t t = c.dataEvery; t <= c.at; t += c.dataEvery) {
        clock.Set(start + t);
        Feed(Datagram(0, serial++));
      }
    clock.Set(start + c.at);
    EXPECT_EQ(channel->IsDropped(), c.dropped);
  }
  EXPECT_EQ(LogLines().back().find(Ch(channel, "drop(")), 0u);
}

bool SameReceiveState(const NetChannelBasic::ReceiveSnapshot &a,
                      const NetChannelBasic::ReceiveSnapshot &b) {
  return a.highestReceived == b.highestReceived && a.lowestInRing == b.lowestInRing &&
         a.ringPosition == b.ringPosition && a.receiveLow == b.receiveLow &&
         a.setBase == b.setBase && a.guaranteedSinceSend == b.guaranteedSinceSend &&
         a.reackRead == b.reackRead && a.reackWrite == b.reackWrite &&
         a.datagramsReceived == b.datagramsReceived &&
         a.guaranteedReceived == b.guaranteedReceived && a.bytesReceived == b.bytesReceived &&
         a.distantReceiveBandwidth == b.distantReceiveBandwidth && a.pairGapSum == b.pairGapSum &&
         a.pairByteSum == b.pairByteSum && a.lastArrival == b.lastArrival &&
         a.lastPingArrival == b.lastPingArrival && a.starving == b.starving &&
         !memcmp(a.ackCounters, b.ackCounters, 1024) &&
         !memcmp(a.arrivalTimes, b.arrivalTimes, 4096) && !memcmp(a.reackRing, b.reackRing, 32) &&
         a.receivedFirst == b.receivedFirst && a.receivedEnd == b.receivedEnd &&
         a.receivedCount == b.receivedCount && a.processedFirst == b.processedFirst &&
         a.processedEnd == b.processedEnd && a.processedCount == b.processedCount &&
         a.waiting == b.waiting;
}

TEST_F(LoneTest, ASerialBeyondTheReceiveWindowChangesNothing) {
  testkit::RecordingLog log;
  for (uint32_t s = 1; s <= 5; ++s)
    Feed(Datagram(NetFlagGuaranteed, s));
  const size_t deliveredBefore = delivered.size();
  const NetChannelBasic::ReceiveSnapshot before = channel->SnapshotReceiveState();
  clock.Advance(1000);
  for (int i = 0; i < 1000; ++i) {
    Feed(AckDatagram(5 + 61441, 1, 1, NetFlagGuaranteed));
    Feed(Datagram(0, 0xFFFFFFF0u));
  }
  EXPECT_TRUE(SameReceiveState(before, channel->SnapshotReceiveState()));
  EXPECT_EQ(delivered.size(), deliveredBefore);
  const std::vector<std::string> reports = log.Lines(testkit::LogChannel::Report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "NetChannel " + std::to_string(channel->GetChannelNumber()) +
                            ": serial 61446 beyond the receive window (highest 5), 1 dropped");
  // The window's very edge is accepted, and traffic goes on past it.
  Feed(Datagram(0, 5 + 61440));
  Feed(Datagram(0, 5 + 61441));
  EXPECT_EQ(delivered.size(), deliveredBefore + 2);
  EXPECT_EQ(channel->SnapshotReceiveState().highestReceived, 5u + 61441);

  // A fresh channel refuses 0xFFFFFFF0 the same way.
  Ref<NetChannelBasic> fresh(new NetChannelBasic(false));
  ASSERT_EQ(fresh->Open(peer, Address(9, 9, 9, 9, 9)), 1);
  const NetChannelBasic::ReceiveSnapshot empty = fresh->SnapshotReceiveState();
  fresh->Receive(Datagram(0, 0xFFFFFFF0u).data(), distant);
  EXPECT_TRUE(SameReceiveState(empty, fresh->SnapshotReceiveState()));
  fresh->Close();
}

TEST_F(LoneTest, AFarJumpResetsTheRingAndKeepsTheSetsBounded) {
  for (uint32_t s = 1; s <= 300; ++s)
    Feed(Datagram(0, s));
  Feed(Datagram(0, 60300));
  const NetChannelBasic::ReceiveSnapshot state = channel->SnapshotReceiveState();
  const uint32_t position = state.ringPosition;
  for (uint32_t p = 0; p < 1024; ++p) {
    if (p == position)
      EXPECT_EQ(state.ackCounters[p], 2u);
    else
      ASSERT_EQ(state.ackCounters[p], 0xFFu) << p;
  }
  EXPECT_LE(state.receivedEnd - state.receivedFirst, 65536 + 61440);
  // Far jumps one after another: the window never grows past its bound.
  for (uint32_t s = 60300 + 61440; s < 2000000; s += 61440) {
    Feed(Datagram(0, s));
    const NetChannelBasic::ReceiveSnapshot now = channel->SnapshotReceiveState();
    ASSERT_LE(now.receivedEnd - now.receivedFirst, 65536 + 61440) << s;
    ASSERT_EQ(now.highestReceived, s);
  }
}

TEST_F(PairTest, AnAlwaysLostMessageIsResentAfterGrowingTimeouts) {
  // Pings answered at a constant 100 ms: latency 100 ms, timeout 700 ms.
  Run(4000000);
  ASSERT_EQ(ends[0]->GetLatency(nullptr, nullptr), 100000u);
  Ref<NetMessage> m = NewMessage(ends[0], NetFlagGuaranteed, 0xD00D);
  lose = [](int from, const std::vector<uint8_t> &d) {
    return from == 0 && d.size() >= 28 && NetReadU32(d.data() + 24) == 0xD00D;
  };
  ends[0]->Send(m, false);
  Run(40000000);
  std::vector<int64_t> times;
  for (const Stamped &s : sent[0])
    if (s.bytes.size() >= 28 && NetReadU32(s.bytes.data() + 24) == 0xD00D)
      times.push_back(s.time);
  ASSERT_GE(times.size(), 10u);
  int64_t gap = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    SCOPED_TRACE(i);
    gap = gap + 700000 > 7000000 ? 7000000 : gap + 700000;
    EXPECT_GE(times[i] - times[i - 1], gap);
    EXPECT_LE(times[i] - times[i - 1], gap + 50000 + 3 * Step); // within one scan period
  }
  EXPECT_EQ(gap, 7000000);
}

TEST_F(PairTest, OrderedMessagesBeyondTheWaitLimitAreRefusedUntilTheFirstArrives) {
  bool withhold = true;
  lose = [&](int from, const std::vector<uint8_t> &d) {
    return withhold && from == 0 && d.size() >= 28 && NetReadU32(d.data() + 24) == 1;
  };
  constexpr uint32_t Count = 2000;
  for (uint32_t i = 1; i <= Count; ++i) {
    Ref<NetMessage> m = NewMessage(ends[0], NetFlagGuaranteed, i);
    m->LinkToPredecessor();
    ends[0]->Send(m, false);
  }
  uint32_t mostWaiting = 0;
  Run(20000000, [&] {
    const uint32_t waiting = ends[1]->SnapshotReceiveState().waiting;
    mostWaiting = waiting > mostWaiting ? waiting : mostWaiting;
    return false;
  });
  EXPECT_EQ(mostWaiting, ChannelMaxWaiting);
  EXPECT_TRUE(delivered[1].empty());
  ChannelPendingStats stats{};
  ends[0]->GetPendingStats(stats);
  uint32_t a, b, queued, d;
  ends[0]->GetQueueStats(a, b, queued, d);
  EXPECT_GE(stats.count + queued, Count - ChannelMaxWaiting);
  withhold = false;
  Run(300000000, [&] { return delivered[1].size() >= Count; });
  ASSERT_EQ(delivered[1].size(), Count);
  for (uint32_t i = 0; i < Count; ++i)
    ASSERT_EQ(delivered[1][i], i + 1);
}

TEST_F(LoneTest, ALongWaitingChainIsDeliveredOnASmallStack) {
  constexpr uint32_t Count = 100000;
  {
    ScopedLock lock(channel->GetWaitTable().TableLock());
    for (uint32_t i = 2; i <= Count + 1; ++i) {
      Ref<NetMessage> m = NewMessage(channel, NetFlagGuaranteed | NetFlagOrdered, i);
      NetWriteU32(m->GetHeader() + 8, i);
      NetWriteU32(m->GetHeader() + 20, i - 1);
      m->SetCallback(&Received, NetMessage::StatusReceived,
                     reinterpret_cast<uintptr_t>(&delivered));
      channel->GetWaitTable().InsertChained(m);
    }
  }
  struct Job {
    NetChannelBasic *channel;
    sockaddr_in from;
  } job{channel, distant};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void *data) -> void * {
                  Job *job = static_cast<Job *>(data);
                  std::vector<uint8_t> first = Datagram(NetFlagGuaranteed, 1);
                  NetWriteU32(first.data() + 24, 1);
                  job->channel->Receive(first.data(), job->from);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(delivered.size(), Count + 1);
  for (uint32_t i = 0; i <= Count; ++i)
    ASSERT_EQ(delivered[i], i + 1);
}

} // namespace

namespace {

using ChannelProtocolConcurrency = PairTest;

// A producer thread sends ordered guaranteed messages, the network thread runs the passes over
// a wire that loses every seventh datagram, and a reader thread asks every statistics query
// meanwhile: every message arrives once and in order, and the sanitizers see no race.
TEST_F(ChannelProtocolConcurrency, SendersReadersAndTheNetworkThreadShareTheChannels) {
  uint32_t counter = 0;
  lose = [&counter](int, const std::vector<uint8_t> &) { return ++counter % 7 == 0; };
  constexpr uint32_t Count = 500;
  std::atomic<bool> produced{false};
  std::atomic<bool> stop{false};
  std::thread network([&] {
    for (int i = 0; i < 300000; ++i) {
      Cycle();
      clock.Advance(Step);
      if (produced.load() && delivered[1].size() >= Count)
        break;
    }
    stop.store(true);
  });
  std::thread reader([&] {
    char text[512];
    while (!stop.load()) {
      for (int e = 0; e < 2; ++e) {
        ChannelPendingStats pending{};
        ChannelBandwidth bandwidth{};
        uint32_t a, b, c, d, sample, minimum;
        ends[e]->GetDiagnostics(text, sizeof(text));
        ends[e]->GetPendingStats(pending);
        ends[e]->GetQueueStats(a, b, c, d);
        ends[e]->GetLatency(&sample, &minimum);
        ends[e]->GetBandwidth(&bandwidth);
        ends[e]->GetSendTime(5);
        ends[e]->GetLastArrival();
        ends[e]->IsDropped();
      }
    }
  });
  for (uint32_t i = 1; i <= Count; ++i) {
    Ref<NetMessage> m = NewMessage(ends[0], NetFlagGuaranteed, i, 20 + i % 200);
    ScopedLock lock(ends[0]->GetChannelLock());
    m->LinkToPredecessor();
    ends[0]->Send(m, false);
  }
  produced.store(true);
  network.join();
  reader.join();
  ASSERT_EQ(delivered[1].size(), Count);
  for (uint32_t i = 0; i < Count; ++i)
    ASSERT_EQ(delivered[1][i], i + 1);
}

} // namespace
