#include "network/channel/net_channel_basic.h"

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/net_log.h"
#include "network/channel/channel_params.h"
#include "network/channel/channel_test_support.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "network/transport/test_channel.h"

namespace {

using namespace channeltest;

// What message callbacks saw.
struct Seen {
  char who;
  uint32_t serial;
  int32_t event;
};
struct Recorder {
  std::vector<Seen> seen;
  int32_t answer = NetMessage::StatusReceived;
};

template <char Who> int32_t Record(NetMessage *message, int32_t event, uintptr_t data) {
  Recorder *recorder = reinterpret_cast<Recorder *>(data);
  recorder->seen.push_back({Who, message->GetSerial(), event});
  return recorder->answer;
}

TEST_F(ChannelTest, OpenAnswersByStateAndRegistration) {
  Ref<NetChannelBasic> first(new NetChannelBasic(false));
  Ref<NetChannelBasic> second(new NetChannelBasic(false));
  EXPECT_EQ(first->Open(nullptr, distant), 0);
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(first->Open(peer, distant), 1);
  EXPECT_TRUE(first->IsOpen());
  EXPECT_EQ(first->Open(peer, distant), 0);
  EXPECT_EQ(second->Open(peer, distant), 2);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_EQ(peer->FindChannel(distant).GetRef(), first.GetRef());

  EXPECT_EQ(LogLines(), std::vector<std::string>{Ch(first, "open(1.2.3.4:2302 <-> 5.6.7.8:2304)")});
  const std::vector<std::string> calls = {"add " + std::to_string(first->GetChannelNumber()),
                                          "add " + std::to_string(second->GetChannelNumber())};
  EXPECT_EQ(peer->calls, calls);
  char text[64];
  EXPECT_STREQ(second->GetDescription(text, sizeof(text)), "1.2.3.4:2302 <-> 5.6.7.8:2304");
  Ref<NetChannelBasic> lone(new NetChannelBasic(false));
  EXPECT_STREQ(lone->GetDescription(text, sizeof(text)), "0.0.0.0:0 <-> 0.0.0.0:0");
  EXPECT_EQ(lone->GetMaxPayload(), 1438u);
}

TEST_F(ChannelTest, AControlChannelNeverRegisters) {
  Ref<NetChannelBasic> control(new NetChannelBasic(true));
  EXPECT_TRUE(control->IsControl());
  EXPECT_EQ(control->Open(peer, Address(255, 255, 255, 255, 0, 0)), 1);
  EXPECT_EQ(control->ChangeAddress(distant), 1);
  control->Close();
  EXPECT_TRUE(peer->calls.empty());
  sockaddr_in out{};
  control->GetDistantAddress(out);
  EXPECT_EQ(AddressKey(out), AddressKey(distant));
}

TEST_F(ChannelTest, ChangeAddressMovesTheRegistration) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  const sockaddr_in other = Address(9, 10, 11, 12, 2305);
  EXPECT_EQ(channel->ChangeAddress(other), 0); // closed
  ASSERT_EQ(channel->Open(peer, distant), 1);
  EXPECT_EQ(channel->ChangeAddress(other), 1);
  EXPECT_EQ(peer->FindChannel(distant).GetRef(), nullptr);
  EXPECT_EQ(peer->FindChannel(other).GetRef(), channel.GetRef());
  peer->refuse = true;
  EXPECT_EQ(channel->ChangeAddress(distant), 2);
  sockaddr_in out{};
  channel->GetDistantAddress(out);
  EXPECT_EQ(AddressKey(out), AddressKey(distant));
  EXPECT_EQ(out.sin_family, AF_INET);
}

TEST_F(ChannelTest, CloseCancelsEveryQueuedMessageOnceAndLaterSendsAreCancelled) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  struct Queued {
    uint16_t flags;
    bool urgent;
    int32_t filter;
    size_t events;
  };
  const Queued queued[] = {
      {NetFlagGuaranteed, false, NetMessage::StatusNew, 1},
      {NetFlagGuaranteed, true, NetMessage::StatusNew, 1},
      {0, false, NetMessage::StatusNew, 1},
      {NetFlagGuaranteed | NetFlagUrgent, false, NetMessage::NoMoreEvents, 0},
  };
  std::vector<Ref<NetMessage>> messages;
  for (const Queued &q : queued) {
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(8, channel);
    message->SetFlags(0, q.flags);
    NetWriteU32(message->GetHeader() + NetHeaderSerialOffset, uint32_t(messages.size() + 1));
    message->SetCallback(&Record<'c'>, q.filter, reinterpret_cast<uintptr_t>(&recorder));
    ASSERT_TRUE(channel->Send(message, q.urgent));
    messages.push_back(message);
  }
  uint32_t a, b, c, d;
  channel->GetQueueStats(a, b, c, d);
  EXPECT_EQ(a, 1u);      // non-guaranteed
  EXPECT_EQ(b, 52u);     // the header (no data set) and 28 of overhead
  EXPECT_EQ(c, 3u);      // urgent and guaranteed
  EXPECT_EQ(d, 3 * 52u); //
  EXPECT_EQ(channel->GetLastGuaranteed(false).GetRef(), messages[0].GetRef());
  EXPECT_EQ(channel->GetLastGuaranteed(true).GetRef(), messages[3].GetRef());
  SendConditions conditions;
  channel->AddQueueCounts(conditions);
  EXPECT_EQ(conditions.channels, 1u);
  EXPECT_EQ(conditions.urgentChannels, 1u);
  EXPECT_EQ(conditions.urgentMessages, 2u);
  EXPECT_EQ(conditions.guaranteedChannels, 1u);
  EXPECT_EQ(conditions.guaranteedMessages, 1u);

  channel->Close();
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i]->GetStatus(), NetMessage::StatusCancelled);
    size_t events = 0;
    for (const Seen &seen : recorder.seen)
      events += seen.serial == i + 1 && seen.event == NetMessage::StatusCancelled;
    EXPECT_EQ(events, queued[i].events);
  }
  EXPECT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(LogLines().back(), Ch(channel, "close"));
  EXPECT_EQ(peer->FindChannel(distant).GetRef(), nullptr);
  EXPECT_EQ(channel->GetLastGuaranteed(false).GetRef(), nullptr);

  Ref<NetMessage> late = GetNetMessagePool()->NewMessage(8, channel);
  NetWriteU32(late->GetHeader() + NetHeaderSerialOffset, 99);
  late->SetCallback(&Record<'l'>, NetMessage::StatusNew, reinterpret_cast<uintptr_t>(&recorder));
  EXPECT_FALSE(channel->Send(late, false));
  EXPECT_EQ(late->GetStatus(), NetMessage::StatusCancelled);
  ASSERT_EQ(recorder.seen.size(), 4u);
  EXPECT_EQ(recorder.seen.back().who, 'l');
  // Closing again does nothing.
  channel->Close();
  EXPECT_EQ(LogLines().back(), Ch(channel, "close"));
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(ChannelTest, DestroyingAnOpenChannelLogsItsStateThenCloses) {
  NetChannelBasic *channel = new NetChannelBasic(false);
  channel->AddRef();
  ASSERT_EQ(channel->Open(peer, distant), 1);
  const std::string number = std::to_string(channel->GetChannelNumber());
  channel->Release();
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Ch(" + number + "):~(1,0,0,0,0)");
  EXPECT_EQ(lines[2], "Ch(" + number + "):close");
  EXPECT_EQ(peer->channels.size(), 0u);
}

TEST_F(ChannelTest, NumbersRunAcrossEveryKindOfChannel) {
  Ref<NetChannelBasic> a(new NetChannelBasic(false));
  Ref<transporttest::FakeChannel> b(new transporttest::FakeChannel);
  Ref<NetChannelBasic> c(new NetChannelBasic(true));
  EXPECT_EQ(b->GetChannelNumber(), a->GetChannelNumber() + 1);
  EXPECT_EQ(c->GetChannelNumber(), a->GetChannelNumber() + 2);
  char text[64];
  EXPECT_STREQ(b->NetChannel::GetDescription(text, sizeof(text)), "local channel (DirectChannel)");
  EXPECT_STREQ(b->NetChannel::GetDiagnostics(text, sizeof(text)), "local channel (DirectChannel)");
}

// Received datagrams in order, on a plain and on a control channel: which reach a callback.
TEST_F(ChannelTest, ReceiveDeliversByChannelKindAndFlags) {
  struct Step {
    uint16_t flags;
    uint32_t serial;
    bool deliveredPlain;
    bool deliveredControl;
  };
  const Step steps[] = {
      {0, 5, true, true},
      {0, 5, false, true},              // duplicate
      {0x1000, 5, false, true},         // still a duplicate
      {0x1000, 6, true, true},          // unsequenced
      {0x1000, 6, true, true},          // never entered the received set
      {0x0040, 7, false, true},         // status message
      {0x0040 | 0x1000, 8, true, true}, // unsequenced wins
      {0, 0, false, true},              // below the low watermark
  };
  for (bool control : {false, true}) {
    SCOPED_TRACE(control ? "control" : "plain");
    Ref<NetChannelBasic> channel(new NetChannelBasic(control));
    ASSERT_EQ(channel->Open(peer, distant), 1);
    Recorder recorder;
    channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
    for (const Step &step : steps) {
      SCOPED_TRACE(step.serial);
      const size_t before = recorder.seen.size();
      channel->Receive(Datagram(step.flags, step.serial).data(), distant);
      const bool expected = control ? step.deliveredControl : step.deliveredPlain;
      ASSERT_EQ(recorder.seen.size(), before + (expected ? 1 : 0));
      if (expected) {
        EXPECT_EQ(recorder.seen.back().serial, step.serial);
        EXPECT_EQ(recorder.seen.back().event, NetMessage::StatusReceived);
      }
    }
    channel->Close();
  }
}

// Serials compare as plain unsigned numbers; a serial more than the receive window beyond the
// highest one is refused, and a far jump leaves the serials behind it counting as received.
TEST_F(ChannelTest, FarSerialsRaiseTheLowWatermark) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
  struct Step {
    uint32_t serial;
    bool delivered;
  };
  const Step steps[] = {
      {3, true},
      {60000, true},
      {5, true},  // still inside the window
      {5, false}, // duplicate
      {120000, true},
      {5, false},           // left below the watermark
      {120000 - 100, true}, // inside it
      {120000 - 100, false},
      {0xFFFFFFF0u, false}, // beyond the window
      {181440, true},       // exactly the window's reach
      {181440 + 61441, false},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.serial);
    const size_t before = recorder.seen.size();
    channel->Receive(Datagram(0, step.serial).data(), distant);
    EXPECT_EQ(recorder.seen.size(), before + (step.delivered ? 1 : 0));
  }
}

TEST_F(ChannelTest, WithoutAPoolMessageTheDatagramIsDropped) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(true));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
  ExitNetMessagePool();
  channel->Receive(Datagram(0, 3).data(), distant);
  InitNetMessagePool();
  EXPECT_TRUE(recorder.seen.empty());
  channel->Receive(Datagram(0, 3).data(), distant);
  EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(ChannelTest, FlagCallbacksRouteByFirstMatchAndReplaceTheirTwin) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(true));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  const uintptr_t context = reinterpret_cast<uintptr_t>(&recorder);
  channel->SetReceiveCallback(&Record<'r'>, context);
  channel->AddFlagCallback({0x0008, 0x0008, &Record<'a'>, context});
  channel->AddFlagCallback({0x0030, 0x0010, &Record<'b'>, context});
  channel->AddFlagCallback({0x0008, 0x0008, &Record<'v'>, context}); // replaces 'a'
  struct Case {
    uint16_t flags;
    char who;
  };
  const Case cases[] = {
      {0x0008, 'v'}, {0x0018, 'b'}, // 'b' now comes first
      {0x0010, 'b'}, {0x0030, 'r'}, {0x8000, 'r'},
  };
  uint32_t serial = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    channel->Receive(Datagram(c.flags, serial++).data(), distant);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.back().who, c.who);
  }
  EXPECT_TRUE(channel->RemoveFlagCallback({0x0008, 0x0008, nullptr, 0}));
  EXPECT_FALSE(channel->RemoveFlagCallback({0x0008, 0x0008, nullptr, 0}));
  channel->Receive(Datagram(0x0008, serial++).data(), distant);
  EXPECT_EQ(recorder.seen.back().who, 'r');
}

TEST_F(ChannelTest, OrderedMessagesWaitForTheirPredecessor) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
  const uint16_t ordered = NetFlagGuaranteed | NetFlagOrdered;
  channel->Receive(Datagram(ordered, 3, 2).data(), distant);
  channel->Receive(Datagram(ordered, 4, 2).data(), distant);
  channel->Receive(Datagram(ordered, 5, 4).data(), distant);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(channel->GetWaitTable().Used(), 2u);
  channel->Receive(Datagram(NetFlagGuaranteed, 2).data(), distant);
  std::vector<uint32_t> order;
  for (const Seen &seen : recorder.seen)
    order.push_back(seen.serial);
  // Each waiter newest first, followed by its own waiters.
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 5, 3}));
  EXPECT_EQ(channel->GetWaitTable().Used(), 0u);
  // A predecessor already processed: at once.
  channel->Receive(Datagram(ordered, 6, 5).data(), distant);
  EXPECT_EQ(recorder.seen.back().serial, 6u);
}

TEST_F(ChannelTest, ReopeningStartsTheReceivedSerialsAfresh) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  Recorder recorder;
  channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
  channel->Receive(Datagram(0, 1).data(), distant);
  channel->Close();
  ASSERT_EQ(channel->Open(peer, distant), 1);
  channel->SetReceiveCallback(&Record<'r'>, reinterpret_cast<uintptr_t>(&recorder));
  channel->Receive(Datagram(0, 1).data(), distant);
  EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST_F(ChannelTest, SetParametersIsSeenByEveryChannel) {
  Ref<NetChannelBasic> a(new NetChannelBasic(false));
  Ref<NetChannelBasic> b(new NetChannelBasic(false));
  ChannelParams params;
  params.initBandwidth = 12345;
  a->SetParameters(params);
  EXPECT_EQ(GetChannelParams().initBandwidth, 12345u);
  ASSERT_EQ(b->Open(peer, distant), 1);
  EXPECT_EQ(b->GetBandwidth(nullptr), 12345u);
  ResetChannelParamsForTests();
}

using ChannelConcurrency = ChannelTest;

// Thread A moves the channel between two addresses, thread B runs transmission passes under
// the peer lock, thread C reads the address and publishes parameters.
TEST_F(ChannelConcurrency, AddressChangesPassesAndParametersNeverDeadlockOrTear) {
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  ASSERT_EQ(channel->Open(peer, distant), 1);
  const sockaddr_in other = Address(9, 10, 11, 12, 2305);
  constexpr int32_t Rounds = 10000;
  std::atomic<int32_t> torn{0};
  std::thread a([&] {
    for (int32_t i = 0; i < Rounds; ++i)
      channel->ChangeAddress((i & 1) ? distant : other);
  });
  std::thread b([&] {
    for (int32_t i = 0; i < Rounds; ++i) {
      ScopedLock lock(peer->GetPeerLock());
      SendConditions conditions;
      channel->AddQueueCounts(conditions);
      channel->PickNext(&conditions);
    }
  });
  std::thread c([&] {
    ChannelParams params;
    for (int32_t i = 0; i < Rounds; ++i) {
      sockaddr_in out{};
      channel->GetDistantAddress(out);
      if (AddressKey(out) != AddressKey(distant) && AddressKey(out) != AddressKey(other))
        torn.fetch_add(1);
      params.initBandwidth = 32000 + uint32_t(i & 1);
      channel->SetParameters(params);
      if (GetChannelParams().maxPacketSize != 1490)
        torn.fetch_add(1);
    }
  });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(torn.load(), 0);
  channel->Close();
  ResetChannelParamsForTests();
}

} // namespace
