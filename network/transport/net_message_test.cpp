#include "network/transport/net_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "network/transport/net_message_pool.h"
#include "network/transport/test_channel.h"
#include "testing/fake_clock.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using transporttest::FakeChannel;

Ref<NetMessage> Make(uint32_t capacity) { return Ref<NetMessage>(new NetMessage(capacity)); }

std::vector<uint8_t> HeaderBytes(const NetMessage &m) {
  return std::vector<uint8_t>(m.buffer, m.buffer + NetHeaderSize);
}

void SetSerial(NetMessage &m, uint32_t serial) {
  NetWriteU32(m.buffer + NetHeaderSerialOffset, serial);
}

TEST(NetMessage, ConstructionResetsToAnEmptyUnsentDatagram) {
  for (uint32_t capacity : {0u, 24u, 100u}) {
    SCOPED_TRACE(capacity);
    Ref<NetMessage> m = Make(capacity);
    EXPECT_EQ(m->capacity, capacity < 24 ? 24u : capacity);
    EXPECT_EQ(m->GetDataLength(), 0u);
    EXPECT_EQ(m->GetData(), m->buffer + 24);
    EXPECT_EQ(m->GetStatus(), NetMessage::StatusNew);
    EXPECT_EQ(m->callbackState, 3);
    EXPECT_TRUE(m->neverResent);
    // length 24, flags 0, checksum 0, serial 0, acknowledgement base 1, the rest 0.
    const std::vector<uint8_t> header = {24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         1,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(HeaderBytes(*m), header);
  }
}

TEST(NetMessage, ResetClearsTheStateButKeepsStampsAndUserValue) {
  Ref<FakeChannel> holder(new FakeChannel);
  FakeChannel &channel = *holder;
  Ref<NetMessage> m = Make(64);
  m->SetChannel(&channel);
  m->status = NetMessage::StatusAcknowledged;
  m->SetCallback([](NetMessage *, int32_t, uintptr_t) { return 9; }, 5, 77);
  m->SetFlags(0, 0x8001);
  SetSerial(*m, 9);
  const uint8_t data[3] = {1, 2, 3};
  m->SetData(data, 3);
  m->next = Make(0);
  m->predecessor = Make(0);
  m->allocationId = 12;
  m->ackSerial = 4;
  m->time = 5;
  m->neverResent = 0;
  m->Reset();
  EXPECT_EQ(m->status, 3);
  EXPECT_EQ(m->callback, nullptr);
  EXPECT_EQ(m->callbackState, 3);
  EXPECT_EQ(m->channel, nullptr);
  EXPECT_TRUE(m->next.IsNull());
  EXPECT_TRUE(m->predecessor.IsNull());
  EXPECT_EQ(m->length, 24u);
  EXPECT_EQ(m->buffer[24], 0);
  EXPECT_EQ(NetReadU32(m->buffer + NetHeaderAckBaseOffset), 1u);
  EXPECT_EQ(m->GetFlags(), 0);
  EXPECT_EQ(m->time, 0);
  EXPECT_TRUE(m->neverResent);
  EXPECT_EQ(m->callbackData, 77u);
  EXPECT_EQ(m->allocationId, 12u);
  EXPECT_EQ(m->ackSerial, 4u);
}

TEST(NetMessage, SetFlagsNeverTouchesTheChannelBits) {
  struct Case {
    uint16_t before, keep, set, after;
  };
  const Case cases[] = {
      {0x0000, 0xFFFF, 0xFFFF, 0xDA3F}, // the five channel bits cannot be set
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0x0000, 0x0000, 0x25C0}, // nor cleared
      {0x8011, 0x8000, 0x0008, 0x8008}, {0x25C1, 0x0000, 0x0001, 0x25C1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.keep << " " << c.set);
    Ref<NetMessage> m = Make(0);
    NetWriteU16(m->buffer + NetHeaderFlagsOffset, c.before);
    m->SetFlags(c.keep, c.set);
    EXPECT_EQ(m->GetFlags(), c.after);
  }
}

TEST(NetMessage, SetDataCutsAtTheCapacityAndReportsOnce) {
  struct Case {
    uint32_t size;
    uint32_t stored;
    bool reported;
  };
  const Case cases[] = {{0, 0, false}, {76, 76, false}, {77, 76, true}, {1000, 76, true}};
  std::vector<uint8_t> source(1000);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = uint8_t(i * 7 + 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    testkit::RecordingLog log;
    Ref<NetMessage> m = Make(100);
    m->SetData(source.data(), c.size);
    EXPECT_EQ(m->GetDataLength(), c.stored);
    EXPECT_EQ(NetReadU16(m->buffer), c.stored + 24);
    EXPECT_EQ(memcmp(m->GetData(), source.data(), c.stored), 0);
    if (c.reported) {
      EXPECT_EQ(log.Lines(LogChannel::Report),
                std::vector<std::string>{"setData length " + std::to_string(c.size) + ">76"});
      EXPECT_EQ(log.Lines(LogChannel::Debug),
                std::vector<std::string>{"Message data buffer overflow"});
    } else {
      EXPECT_TRUE(log.Transcript().empty());
    }
  }
}

TEST(NetMessage, LengthAboveTheHeaderFieldIsKeptWhole) {
  Ref<NetMessage> m = Make(70000);
  m->SetDataLength(69000);
  EXPECT_EQ(m->length, 69024u);
  EXPECT_EQ(NetReadU16(m->buffer), 0xFFFF);
  m->SetDataLength(80000);
  EXPECT_EQ(m->length, 70000u);
  m->SetDataLength(UINT32_MAX);
  EXPECT_EQ(m->length, 70000u);
}

TEST(NetMessage, SetFromDatagramCopiesAtMostTheCapacity) {
  testkit::FakeClock clock;
  std::vector<uint8_t> datagram(200, 0xAB);
  NetWriteU16(datagram.data(), 200);
  NetWriteU16(datagram.data() + 2, 0x8001);
  // A message too small for the datagram keeps what fits and writes nothing beyond.
  Ref<NetMessage> small = Make(50);
  small->SetFromDatagram(datagram.data());
  EXPECT_EQ(small->length, 50u);
  EXPECT_EQ(small->GetFlags(), 0x8001);
  EXPECT_EQ(small->time, clock.Monotonic());
  EXPECT_EQ(small->lastTime, clock.Monotonic());

  Ref<NetMessage> fits = Make(224);
  fits->SetFromDatagram(datagram.data());
  EXPECT_EQ(fits->length, 200u);
  EXPECT_EQ(fits->GetDataLength(), 176u);
  EXPECT_EQ(fits->buffer[199], 0xAB);
  EXPECT_EQ(fits->buffer[200], 0);
}

TEST(NetMessage, UnresentMarkOnlyWhileNeverRetransmitted) {
  Ref<NetMessage> m = Make(0);
  EXPECT_TRUE(m->SetUnresentMark(true));
  EXPECT_EQ(m->GetFlags() & NetFlagUnresent, NetFlagUnresent);
  m->neverResent = 0; // the channel transmitted it again
  EXPECT_FALSE(m->SetUnresentMark(true));
  EXPECT_EQ(m->GetFlags() & NetFlagUnresent, 0);
  m->neverResent = 1;
  m->SetUnresentMark(true);
  EXPECT_FALSE(m->SetUnresentMark(false));
  EXPECT_EQ(m->GetFlags(), 0);
}

TEST(NetMessage, SetPredecessorOrdersOnlyAfterGuaranteedMessages) {
  Ref<NetMessage> m = Make(0);
  Ref<NetMessage> plain = Make(0);
  m->SetPredecessor(plain);
  EXPECT_EQ(m->GetFlags(), 0);
  EXPECT_TRUE(m->predecessor.IsNull());

  Ref<NetMessage> unsent = Make(0);
  unsent->SetFlags(0, NetFlagGuaranteed);
  m->SetPredecessor(unsent);
  EXPECT_EQ(m->GetFlags(), NetFlagOrdered | NetFlagGuaranteed);
  EXPECT_EQ(m->predecessor.GetRef(), unsent.GetRef());

  Ref<NetMessage> sent = Make(0);
  sent->SetFlags(0, NetFlagGuaranteed);
  SetSerial(*sent, 0x01020304);
  m->SetPredecessor(sent);
  EXPECT_TRUE(m->predecessor.IsNull());
  EXPECT_EQ(NetReadU32(m->buffer + 20), 0x01020304u);
  EXPECT_EQ(m->buffer[20], 0x04);

  m->SetPredecessor(nullptr);
  EXPECT_EQ(m->GetFlags(), NetFlagGuaranteed);
}

TEST(NetMessage, LinkToPredecessorFollowsTheChannelsLastGuaranteed) {
  Ref<FakeChannel> holder(new FakeChannel);
  FakeChannel &channel = *holder;
  Ref<NetMessage> urgentLast = Make(0);
  NetWriteU16(urgentLast->buffer + 2, NetFlagGuaranteed | NetFlagUrgent);
  channel.lastNormal = urgentLast;

  Ref<NetMessage> m = Make(0);
  m->SetChannel(&channel);
  m->LinkToPredecessor();
  EXPECT_EQ(channel.askedUrgent, std::vector<bool>{false});
  EXPECT_EQ(m->GetFlags(), NetFlagOrdered | NetFlagGuaranteed | NetFlagUrgent);
  EXPECT_EQ(m->predecessor.GetRef(), urgentLast.GetRef());

  SetSerial(*urgentLast, 42);
  m->LinkToPredecessor();
  EXPECT_EQ(channel.askedUrgent, (std::vector<bool>{false, true}));
  // The urgent stream has no last message: ordering is dropped.
  EXPECT_EQ(m->GetFlags() & NetFlagOrdered, 0);
  EXPECT_TRUE(m->predecessor.IsNull());

  channel.lastUrgent = urgentLast;
  m->LinkToPredecessor();
  EXPECT_EQ(NetReadU32(m->buffer + 20), 42u);
  EXPECT_TRUE(m->predecessor.IsNull());
  EXPECT_EQ(channel.RefCounter(), 1);
  channel.lastNormal.Release();
  channel.lastUrgent.Release();
}

TEST(NetMessage, CopyHeaderFromTakesAllButTheData) {
  Ref<FakeChannel> holder(new FakeChannel);
  FakeChannel &channel = *holder;
  Ref<NetMessage> part = Make(100);
  part->SetChannel(&channel);
  part->SetFlags(0, 0x8031);
  SetSerial(*part, 17);
  NetWriteU32(part->buffer + 12, 5);
  NetWriteU32(part->buffer + 16, 6);
  NetWriteU32(part->buffer + 20, 7);
  const uint8_t data[4] = {9, 9, 9, 9};
  part->SetData(data, 4);
  auto callback = [](NetMessage *, int32_t, uintptr_t) { return 12; };
  part->SetCallback(callback, 9, 3);
  part->status = NetMessage::StatusSending;
  part->time = 100;
  part->ackSerial = 8;
  part->channelValue2 = 11;
  part->predecessor = Make(0);

  Ref<NetMessage> copy = Make(50);
  copy->next = Make(0);
  const uint8_t own[2] = {1, 2};
  copy->SetData(own, 2);
  copy->CopyHeaderFrom(*part);
  EXPECT_EQ(copy->GetFlags(), 0x8001);
  EXPECT_EQ(copy->GetSerial(), 17u);
  EXPECT_EQ(NetReadU32(copy->buffer + 12), 5u);
  EXPECT_EQ(NetReadU32(copy->buffer + 20), 7u);
  EXPECT_EQ(copy->callback, part->callback);
  EXPECT_EQ(copy->callbackData, 3u);
  EXPECT_EQ(copy->callbackState, 9);
  EXPECT_EQ(copy->status, NetMessage::StatusSending);
  EXPECT_EQ(copy->channel, &channel);
  EXPECT_EQ(copy->time, 100);
  EXPECT_EQ(copy->ackSerial, 8u);
  EXPECT_EQ(copy->channelValue2, 11u);
  EXPECT_EQ(copy->predecessor.GetRef(), part->predecessor.GetRef());
  EXPECT_TRUE(copy->next.IsNull());
  EXPECT_EQ(copy->GetDataLength(), 2u);
  EXPECT_EQ(copy->GetData()[0], 1);
  EXPECT_EQ(copy->capacity, 50u);
}

struct CallbackLog {
  std::vector<int32_t> events;
  int32_t answer = 0;
};

int32_t Record(NetMessage *, int32_t event, uintptr_t data) {
  CallbackLog *log = reinterpret_cast<CallbackLog *>(data);
  log->events.push_back(event);
  return log->answer;
}

TEST(NetMessage, CancelCallsBackUnlessNoMoreEventsWereAsked) {
  struct Case {
    int32_t state;
    bool withCallback;
    size_t calls;
    int32_t stateAfter;
  };
  const Case cases[] = {
      {9, true, 1, 4},
      {NetMessage::NoMoreEvents, true, 0, NetMessage::NoMoreEvents},
      {9, false, 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    CallbackLog log;
    log.answer = 4;
    Ref<NetMessage> m = Make(0);
    m->SetCallback(c.withCallback ? &Record : nullptr, c.state, uintptr_t(&log));
    m->Cancel();
    EXPECT_EQ(m->status, NetMessage::StatusCancelled);
    EXPECT_EQ(log.events.size(), c.calls);
    EXPECT_EQ(m->callbackState, c.stateAfter);
  }
}

TEST(NetMessage, SendNeedsAChannel) {
  Ref<NetMessage> m = Make(0);
  EXPECT_FALSE(m->Send(true));
  Ref<FakeChannel> holder(new FakeChannel);
  FakeChannel &channel = *holder;
  m->SetChannel(&channel);
  EXPECT_TRUE(m->Send(true));
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_EQ(channel.sent[0].message, m.GetRef());
  EXPECT_TRUE(channel.sent[0].urgent);
  EXPECT_FALSE(m->IsSent());
  for (int32_t status : {9, 11, 12}) {
    m->status = status;
    EXPECT_TRUE(m->IsSent());
  }
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Datagram(const NetMessage &m) {
  return std::string(reinterpret_cast<const char *>(m.buffer), m.length);
}

// The committed datagrams are what their generator writes, and what our messages hold.
TEST(NetMessageFormat, DatagramsMatchTheIndependentGenerator) {
  const std::string folder = testkit::FixturePath("network/datagrams");
  const char *const names[] = {"fresh.bin", "voice.bin", "ordered.bin", "received.bin"};
  {
    testkit::TempDir temp;
    const std::string command = "python3 " + folder +
                                "/../../../../network/transport/make_datagram_fixtures.py " +
                                temp.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char *name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(temp.Read(name), ReadFile(folder + "/" + name));
    }
  }

  Ref<NetMessage> fresh = Make(100);
  EXPECT_EQ(Datagram(*fresh), ReadFile(folder + "/fresh.bin"));

  Ref<NetMessage> voice = Make(27);
  voice->SetFlags(0, NetFlagVoice);
  const uint8_t voiceData[3] = {1, 2, 3};
  voice->SetData(voiceData, 3);
  EXPECT_EQ(Datagram(*voice), ReadFile(folder + "/voice.bin"));

  Ref<NetMessage> before = Make(0);
  before->SetFlags(0, NetFlagGuaranteed | NetFlagUrgent);
  SetSerial(*before, 0x01020304);
  Ref<NetMessage> ordered = Make(100);
  ordered->SetFlags(0, NetFlagUrgent);
  ordered->SetPredecessor(before);
  ordered->SetData("order", 5);
  EXPECT_EQ(Datagram(*ordered), ReadFile(folder + "/ordered.bin"));

  const std::string received = ReadFile(folder + "/received.bin");
  ASSERT_EQ(received.size(), 64u);
  Ref<NetMessage> copy = Make(64);
  copy->SetFromDatagram(received.data());
  EXPECT_EQ(Datagram(*copy), received);
  EXPECT_EQ(copy->GetFlags(), 0x8001);
  EXPECT_EQ(copy->GetSerial(), 0x11223344u);
  EXPECT_EQ(NetReadU32(copy->buffer + NetHeaderChecksumOffset), 0xA1B2C3D4u);
  EXPECT_EQ(NetReadU32(copy->buffer + NetHeaderPredecessorOffset), 0xDDEEFF00u);
  EXPECT_EQ(copy->GetDataLength(), 40u);
  EXPECT_EQ(copy->GetData()[39], 39);
}

// A pool chain of many messages is dropped without one destructor frame per link.
TEST(NetMessage, LongChainsAreReleasedIteratively) {
  Ref<NetMessage> head = Make(0);
  NetMessage *tail = head;
  for (int i = 0; i < 200000; ++i) {
    tail->next = Make(0);
    tail = tail->next;
  }
  head.Release();
  SUCCEED();
}

} // namespace
