#include "network/channel/direct_channel.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/crc32.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_message_pool.h"

namespace {

struct Seen {
  char who;
  uint32_t serial;
  int32_t event;
  uint32_t length;
  uint32_t checksum;
  sockaddr_in address;
};

struct Recorder {
  std::vector<Seen> seen;
  std::vector<int32_t> answers; // answer i to call i; the last repeats
};

template <char Who> int32_t Record(NetMessage *message, int32_t event, uintptr_t data) {
  Recorder *r = reinterpret_cast<Recorder *>(data);
  const uint8_t *header = message->GetHeader();
  r->seen.push_back({Who, message->GetSerial(), event, message->GetDataLength(),
                     NetReadU32(header + NetHeaderChecksumOffset), message->address});
  const size_t i = r->seen.size() - 1;
  const int32_t answer = r->answers.empty()      ? NetMessage::NoMoreEvents
                         : i < r->answers.size() ? r->answers[i]
                                                 : r->answers.back();
  if (event == NetMessage::StatusReceived)
    message->ReleaseToPool();
  return answer;
}

class DirectChannelTest : public testing::Test {
protected:
  DirectChannelTest() {
    InitNetMessagePool();
    a = new DirectChannel;
    b = new DirectChannel;
    EXPECT_TRUE(a->Connect(b));
    EXPECT_TRUE(b->Connect(a));
    b->SetReceiveCallback(&Record<'b'>, reinterpret_cast<uintptr_t>(&received));
  }
  ~DirectChannelTest() override {
    if (a)
      a->Close();
    a = nullptr;
    b = nullptr;
    SetChannelOversizeHook(nullptr);
    ExitNetMessagePool();
  }

  Ref<NetMessage> Make(NetChannel *on, uint32_t size, uint16_t flags = 0) {
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, on);
    std::vector<uint8_t> data(size);
    for (uint32_t i = 0; i < size; ++i)
      data[i] = uint8_t(i * 7 + 1);
    message->SetData(data.data(), size);
    message->SetFlags(0, flags);
    return message;
  }

  Ref<DirectChannel> a;
  Ref<DirectChannel> b;
  Recorder received;
};

TEST_F(DirectChannelTest, SerialsStartAtOneAndAgainAfterConnect) {
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(a->Send(Make(a, 4), false));
  a->Connect(b);
  EXPECT_TRUE(a->Send(Make(a, 4), false));
  ASSERT_EQ(received.seen.size(), 3u);
  const uint32_t serials[] = {1, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Seen &s = received.seen[i];
    EXPECT_EQ(s.serial, serials[i]);
    EXPECT_EQ(s.event, NetMessage::StatusReceived);
    EXPECT_EQ(s.address.sin_family, AF_INET);
    EXPECT_EQ(s.address.sin_port, 0);
    uint8_t bytes[4];
    memcpy(bytes, &s.address.sin_addr.s_addr, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 127);
  }
}

TEST_F(DirectChannelTest, TheDeliveredDatagramCarriesItsCrc) {
  Ref<NetMessage> message = Make(a, 10);
  // Fields a UDP channel would fill are cleared on the way.
  NetWriteU32(message->GetHeader() + NetHeaderAckBaseOffset, 0x11111111);
  NetWriteU32(message->GetHeader() + NetHeaderPredecessorOffset, 0x22222222);
  ASSERT_TRUE(a->Send(message, false));
  ASSERT_EQ(received.seen.size(), 1u);
  uint8_t copy[NetHeaderSize + 10];
  memcpy(copy, message->GetHeader(), sizeof(copy));
  EXPECT_EQ(NetReadU32(copy + NetHeaderAckBaseOffset), 0u);
  EXPECT_EQ(NetReadU32(copy + NetHeaderPredecessorOffset), 0u);
  NetWriteU32(copy + NetHeaderChecksumOffset, 0);
  EXPECT_EQ(received.seen[0].checksum, CRC32Update(0, copy, sizeof(copy)));
  EXPECT_EQ(received.seen[0].length, 10u);
  EXPECT_EQ(message->GetStatus(), NetMessage::StatusSending);
}

std::vector<bool> Oversized;
void RecordOversize(bool voice) { Oversized.push_back(voice); }

TEST_F(DirectChannelTest, TheDataLimitIsTheUdpChannelsAndOversizeIsReported) {
  EXPECT_EQ(a->GetMaxPayload(), 1438u);
  Oversized.clear();
  SetChannelOversizeHook(&RecordOversize);
  struct Case {
    uint32_t size;
    uint16_t flags;
    bool delivered;
  };
  const Case cases[] = {
      {1438, 0, true},
      {1438, NetFlagVoice, true},
      {1439, NetFlagVoice, false},
      {1439, 0, false},
  };
  Recorder sender;
  sender.answers = {NetMessage::NoMoreEvents};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    const size_t before = received.seen.size();
    Ref<NetMessage> message = Make(a, c.size, c.flags);
    message->SetCallback(&Record<'a'>, NetMessage::StatusSent,
                         reinterpret_cast<uintptr_t>(&sender));
    const size_t sentBefore = sender.seen.size();
    EXPECT_EQ(a->Send(message, false), c.delivered);
    EXPECT_EQ(received.seen.size() - before, c.delivered ? 1u : 0u);
    EXPECT_EQ(sender.seen.size() - sentBefore, c.delivered ? 1u : 0u);
  }
  EXPECT_EQ(Oversized, (std::vector<bool>{true, false}));
}

TEST_F(DirectChannelTest, SendCallbacksFollowTheirAnswers) {
  struct Case {
    int32_t first;
    std::vector<int32_t> events;
  };
  const Case cases[] = {
      {NetMessage::StatusAcknowledged, {NetMessage::StatusSent, NetMessage::StatusAcknowledged}},
      {NetMessage::NoMoreEvents, {NetMessage::StatusSent}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    Recorder sender;
    sender.answers = {c.first, NetMessage::NoMoreEvents};
    Ref<NetMessage> message = Make(a, 4);
    message->SetCallback(&Record<'a'>, NetMessage::StatusSent,
                         reinterpret_cast<uintptr_t>(&sender));
    ASSERT_TRUE(a->Send(message, false));
    std::vector<int32_t> events;
    for (const Seen &s : sender.seen)
      events.push_back(s.event);
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(DirectChannelTest, ADatagramFlaggedNoCallbackIsKeptUncalled) {
  uint8_t datagram[NetHeaderSize + 3] = {};
  NetWriteU16(datagram + NetHeaderLengthOffset, sizeof(datagram));
  NetWriteU16(datagram + NetHeaderFlagsOffset, NetFlagNoCallback);
  const uint32_t inUse = GetNetMessagePool()->InUseCount();
  b->Receive(datagram, sockaddr_in{});
  EXPECT_TRUE(received.seen.empty());
  EXPECT_EQ(GetNetMessagePool()->InUseCount(), inUse + 1);
  // Without the flag the same datagram is handed over.
  NetWriteU16(datagram + NetHeaderFlagsOffset, 0);
  b->Receive(datagram, sockaddr_in{});
  ASSERT_EQ(received.seen.size(), 1u);
  EXPECT_EQ(received.seen[0].length, 3u);
}

TEST_F(DirectChannelTest, TheFirstMatchingHandlerWinsAndTheDefaultTakesTheRest) {
  Recorder first, second;
  b->AddFlagCallback(
      {NetFlagVoice, NetFlagVoice, &Record<'1'>, reinterpret_cast<uintptr_t>(&first)});
  b->AddFlagCallback({NetFlagVoice | NetFlagGuaranteed, NetFlagVoice, &Record<'2'>,
                      reinterpret_cast<uintptr_t>(&second)});
  a->Send(Make(a, 2, NetFlagVoice), false);
  a->Send(Make(a, 2, NetFlagGuaranteed), false);
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(second.seen.size(), 0u);
  EXPECT_EQ(received.seen.size(), 1u);
  EXPECT_TRUE(b->RemoveFlagCallback({NetFlagVoice, NetFlagVoice, nullptr, 0}));
  a->Send(Make(a, 2, NetFlagVoice), false);
  EXPECT_EQ(second.seen.size(), 1u);
}

TEST_F(DirectChannelTest, ClosingOneEndClosesBoth) {
  for (bool dropOutsideReference : {false, true}) {
    SCOPED_TRACE(dropOutsideReference);
    a->Close(); // the pair holds itself until closed
    a = new DirectChannel;
    b = new DirectChannel;
    a->Connect(b);
    b->Connect(a);
    Recorder toA, toB;
    a->SetReceiveCallback(&Record<'a'>, reinterpret_cast<uintptr_t>(&toA));
    b->SetReceiveCallback(&Record<'b'>, reinterpret_cast<uintptr_t>(&toB));
    Ref<DirectChannel> keepB = b;
    if (dropOutsideReference) {
      // Only `a` holds `b` now; the close drops that last reference while `b` is closing.
      b = nullptr;
      keepB = nullptr;
    }
    a->Close();
    EXPECT_FALSE(a->IsConnected());
    EXPECT_FALSE(a->Send(Make(a, 2), false));
    if (keepB) {
      EXPECT_FALSE(keepB->IsConnected());
      EXPECT_FALSE(keepB->Send(Make(keepB, 2), false));
    }
    EXPECT_TRUE(toA.seen.empty());
    EXPECT_TRUE(toB.seen.empty());
  }
}

TEST_F(DirectChannelTest, NetworkFiguresAreFixed) {
  uint32_t latency = 0, minimum = 0;
  EXPECT_EQ(a->GetLatency(&latency, &minimum), 1u);
  EXPECT_EQ(latency, 1u);
  EXPECT_EQ(minimum, 1u);
  EXPECT_EQ(a->GetBandwidth(nullptr), 10000000u);
  EXPECT_EQ(a->Open(nullptr, sockaddr_in{}), 0);
  EXPECT_EQ(a->ChangeAddress(sockaddr_in{}), 1);
  EXPECT_FALSE(a->PickNext(nullptr));
  EXPECT_EQ(a->GetLastGuaranteed(true).GetRef(), nullptr);
  sockaddr_in out{};
  out.sin_port = 77;
  a->GetDistantAddress(out);
  EXPECT_EQ(out.sin_addr.s_addr, DirectChannelLocalAddress);
  EXPECT_EQ(out.sin_port, 77);
  char text[64];
  EXPECT_STREQ(a->GetDescription(text, sizeof(text)), "local channel (DirectChannel)");
}

} // namespace
