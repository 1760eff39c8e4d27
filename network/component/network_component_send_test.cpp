// Frames, aggregates, promotion of over-large frames, in-process delivery, refused frames and
// the traffic records.
#include <random>

#include <gtest/gtest.h>

#include "network/channel/channel_params.h"
#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/magazine_network_info.h"

namespace {

using testkit::Bytes;
using testkit::Concat;
using testkit::TestComponent;
using testkit::TestOwner;

class ComponentSend : public testkit::ComponentTest {
protected:
  static int32_t GameTime() { return 0x01020304; }

  Ref<NetworkMessage> ServerState(int32_t value, int32_t time = 0) {
    auto *message = static_cast<NetworkMessageServerState *>(CreateNetworkMessage(4));
    message->serverState = value;
    message->SetTime(time);
    return Ref<NetworkMessage>(message);
  }
  Ref<NetworkMessage> ClientState(int32_t value) {
    auto *message = static_cast<NetworkMessageClientState *>(CreateNetworkMessage(5));
    message->clientState = value;
    return Ref<NetworkMessage>(message);
  }
  static void Push(AutoArray<NetworkMessageQueueItem> &queue, int32_t type,
                   const Ref<NetworkMessage> &message) {
    NetworkMessageQueueItem &entry = queue[queue.Append()];
    entry.type = type;
    entry.message = message;
  }

  TestOwner owner;
  TestComponent server{&owner, true};
};

TEST_F(ComponentSend, FramesAndAggregatesHaveTheirGoldenBytes) {
  SetGlobalGameTimeSource(GameTime);
  AutoArray<NetworkMessageQueueItem> queue;
  Push(queue, 4, ServerState(5, 0x10));
  Push(queue, 5, ClientState(7));

  struct Case {
    const char *name;
    int32_t first, end;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // A lone entry keeps its own frame and time.
      {"run of one", 0, 1, Bytes({0x04, 0x10, 0, 0, 0, 0x05})},
      {"run of two", 0, 2, Bytes({0x03, 0x04, 0x03, 0x02, 0x01, 0x02, 0x04, 0x05, 0x05, 0x07})},
      {"run of none", 1, 1, Bytes({0x03, 0x04, 0x03, 0x02, 0x01, 0x00})},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    server.frames.clear();
    EXPECT_EQ(server.SendMsgsAggregated(9, queue, test.first, test.end, 0), 1);
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].bytes, test.bytes);
    EXPECT_EQ(server.frames[0].flags, 0);
  }

  // A typed value of data type 3 with code 4: 03 04 and one byte.
  Ref<NetworkMessage> item = CreateNetworkMessage(0);
  auto &specs = static_cast<NetworkMessageMsgFormatItem &>(*item).specs;
  specs.SetType(DataFloat, CompressUnit);
  specs.Allocate();
  *specs.GetFloat() = 0.5f;
  server.frames.clear();
  EXPECT_EQ(server.SendMsgNow(9, item.GetRef(), 0, MsgGuaranteed), 1);
  ASSERT_EQ(server.frames.size(), 1u);
  EXPECT_EQ(server.frames[0].bytes, Bytes({0x00, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x04, 0x7F}));
  EXPECT_EQ(item->GetSize(), 10);
}

TEST_F(ComponentSend, UnguaranteedFramesOverOneDatagramGoGuaranteedAndTracked) {
  const int32_t limit = int32_t(GetChannelParams().maxPacketSize) - 52;
  Ref<NetworkMessage> message = CreateNetworkMessage(20);
  auto &file = static_cast<NetworkMessageTransferFile &>(*message);
  const auto sizeWith = [&](int32_t n) {
    file.data.Resize(n);
    return server.CalculateMessageSize(message.GetRef(), 20);
  };
  int32_t n = 200;
  while (sizeWith(n) < limit)
    n++;
  ASSERT_EQ(sizeWith(n), limit);

  struct Case {
    int32_t extra;
    int32_t flags;
    int32_t sent;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, MsgGuaranteed | MsgTracked},
      {1, MsgUrgent, MsgUrgent | MsgGuaranteed | MsgTracked},
      {1, MsgGuaranteed, MsgGuaranteed},
      {0, MsgGuaranteed | MsgUrgent, MsgGuaranteed | MsgUrgent},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::Message() << "extra " << test.extra << " flags " << test.flags);
    sizeWith(n + test.extra);
    server.frames.clear();
    ASSERT_GE(server.SendMsgNow(9, message.GetRef(), 20, test.flags), 0);
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(int32_t(server.frames[0].bytes.size()), limit + test.extra);
    EXPECT_EQ(message->GetSize(), limit + test.extra);
    EXPECT_EQ(server.frames[0].flags, test.sent);
  }

  // An aggregate is never promoted.
  AutoArray<NetworkMessageQueueItem> queue;
  Push(queue, 20, message);
  Push(queue, 4, ServerState(1));
  server.frames.clear();
  server.SendMsgsAggregated(9, queue, 0, 2, 0);
  ASSERT_EQ(server.frames.size(), 1u);
  EXPECT_EQ(server.frames[0].flags, 0);
}

// The size estimate is the encoded length, for an empty message of every type.
TEST_F(ComponentSend, CalculatedSizeIsTheEncodedLengthOfEveryType) {
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    SCOPED_TRACE(type);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    if (message.GetRef() == nullptr)
      continue;
    server.frames.clear();
    const int32_t size = server.CalculateMessageSize(message.GetRef(), type);
    ASSERT_GE(server.SendMsgNow(9, message.GetRef(), type, MsgGuaranteed), 0);
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(int32_t(server.frames[0].bytes.size()), size);
  }
}

// Unbound items write their defaults: a nested message of its type's defaults (14), an empty
// array (15), an absent object (16), a typed value's two varints (19); the size counts the same.
TEST_F(ComponentSend, UnboundItemsWriteWhatAnEmptyValueGives) {
  NetworkMessageFormat format;
  format.Add("object", DataObject, CompressNone);
  format.GetItem(0).defValue.Allocate();
  *format.GetItem(0).defValue.GetNested() = 4;
  format.Add("objects", DataObjectArray, CompressNone);
  format.GetItem(1).defValue.Allocate();
  *format.GetItem(1).defValue.GetNested() = 4;
  format.Add("optional", DataOptionalObject, CompressNone);
  format.GetItem(2).defValue.Allocate();
  *format.GetItem(2).defValue.GetNested() = 4;
  format.Add("typed", DataTypedValue, CompressSigned);
  format.Add("text", DataString, CompressNone);
  Ref<NetworkMessage> message = ServerState(1);
  NetworkMessageRaw out;
  ASSERT_TRUE(server.EncodeMessageItems(out, message.GetRef(), format));
  // ServerState's default state 0; count 0; absent; 19 and code 2; the empty text.
  EXPECT_EQ(testkit::OwnedBytes(out), Bytes({0x00, 0x00, 0x00, 0x13, 0x02, 0x00}));
  EXPECT_EQ(server.CalculateItemsSize(message.GetRef(), format), 6);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            (std::vector<std::string>{"Unsupported", "Unsupported"}));

  // A nested type without a format cannot be written.
  *format.GetItem(0).defValue.GetNested() = 300;
  NetworkMessageRaw refused;
  EXPECT_FALSE(server.EncodeMessageItems(refused, message.GetRef(), format));
}

TEST_F(ComponentSend, PostedMessagesGoToTheRightQueue) {
  TestComponent client(&owner, false);
  client.UseOwnFormats();
  struct Case {
    const char *name;
    int32_t flags;
    int32_t result;
    size_t common, guaranteed, frames;
  };
  const Case cases[] = {
      {"common", 0, 1, 1, 0, 0},
      {"guaranteed", MsgGuaranteed, 0, 0, 1, 0},
      {"urgent", MsgGuaranteed | MsgUrgent, 0, 0, 0, 1},
      // Urgent acts only with guaranteed.
      {"urgent alone", MsgUrgent, 1, 1, 0, 0},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    client.common.Clear();
    client.guaranteed.Clear();
    client.frames.clear();
    // No server in this process: player 1 is reached over the network.
    Ref<NetworkMessage> message = ServerState(3);
    EXPECT_EQ(client.PostMsg(ServerPlayerId, message.GetRef(), 4, test.flags), test.result);
    EXPECT_EQ(size_t(client.common.Size()), test.common);
    EXPECT_EQ(size_t(client.guaranteed.Size()), test.guaranteed);
    EXPECT_EQ(client.frames.size(), test.frames);
    EXPECT_EQ(message->GetSize(), 6);
  }
  EXPECT_EQ(client.PostMsg(ServerPlayerId, ServerState(3).GetRef(), 300, 0), -1);
  client.refuse = true;
  EXPECT_EQ(client.PostMsg(ServerPlayerId, ServerState(3).GetRef(), 4, MsgGuaranteed | MsgUrgent),
            -1);
}

TEST_F(ComponentSend, SendMsgStampsTransfersAndPostsAPayload) {
  SetGlobalGameTimeSource(GameTime);
  MagazineNetworkInfo magazine;
  magazine.type = "30Rnd_545x39_AK";
  magazine.ammo = 29;
  magazine.burstLeft = 2;
  magazine.reload = 0.25f;
  magazine.reloadMagazine = 1.5f;
  magazine.creator = 3;
  magazine.id = 44;
  EXPECT_EQ(server.SendMsg(5, &magazine, MsgGuaranteed), 0);
  ASSERT_EQ(server.guaranteed.Size(), 1);
  EXPECT_EQ(server.guaranteed[0].type, 113);
  const auto &message = static_cast<NetworkMessageMagazine &>(*server.guaranteed[0].message);
  EXPECT_EQ(message.GetTime(), GameTime());
  EXPECT_STREQ(message.type.Data(), "30Rnd_545x39_AK");
  EXPECT_EQ(message.ammo, 29);
  EXPECT_EQ(message.burstLeft, 2);
  EXPECT_EQ(message.reload, 0.25f);
  EXPECT_EQ(message.reloadDuration, 0.0f);
  EXPECT_EQ(message.reloadMagazine, 1.5f);
  EXPECT_EQ(message.reloadMagazineTotal, 0.0f);
  EXPECT_EQ(message.creator, 3);
  EXPECT_EQ(message.id, 44);

  MagazineNetworkInfo back;
  NetworkMessageContext context(server.guaranteed[0].message.GetRef(), &server, false);
  EXPECT_EQ(back.TransferMsg(context), 0);
  EXPECT_STREQ(back.type.Data(), "30Rnd_545x39_AK");
  EXPECT_EQ(back.ammo, 29);
  EXPECT_EQ(back.id, 44);

  EXPECT_EQ(server.SendMsg(5, nullptr, MsgGuaranteed), -1);
}

TEST_F(ComponentSend, InProcessMessagesWaitForTheReceiversNextFrame) {
  TestComponent client(&owner, false);
  client.UseOwnFormats();
  owner.server = &server;
  owner.client = &client;

  int32_t chained = 0;
  server.onMessage = [&](int32_t, NetworkMessage *, int32_t type) {
    // A handler that posts to the same component: handled in the same pass.
    if (type == 4 && chained++ == 0)
      client.PostMsg(ServerPlayerId, ClientState(8).GetRef(), 5, MsgGuaranteed);
  };
  Ref<NetworkMessage> message = ServerState(6);
  message->SetSize(99);
  EXPECT_EQ(client.PostMsg(ServerPlayerId, message.GetRef(), 4, MsgGuaranteed | MsgUrgent), 0);
  EXPECT_TRUE(client.frames.empty());
  EXPECT_TRUE(server.handled.empty());
  EXPECT_EQ(server.GetLocalMessages().Size(), 1);

  server.OnSimulate();
  ASSERT_EQ(server.handled.size(), 2u);
  EXPECT_EQ(server.handled[0].from, LocalClientPlayerId);
  EXPECT_EQ(server.handled[0].type, 4);
  EXPECT_EQ(server.handled[0].size, 0);
  EXPECT_EQ(server.handled[0].message.GetRef(), message.GetRef());
  EXPECT_EQ(server.handled[1].type, 5);
  EXPECT_EQ(server.GetLocalMessages().Size(), 0);
  server.handled.clear();
  // The queue let go of the message: only this test holds it.
  EXPECT_EQ(message->RefCounter(), 1);

  // The server's messages to its own client go the other way, from player 1.
  EXPECT_EQ(server.PostMsg(LocalClientPlayerId, ServerState(2).GetRef(), 4, 0), 0);
  EXPECT_TRUE(server.frames.empty());
  EXPECT_TRUE(server.common.Size() == 0);
  client.OnSimulate();
  ASSERT_EQ(client.handled.size(), 1u);
  EXPECT_EQ(client.handled[0].from, ServerPlayerId);
  EXPECT_TRUE(server.frames.empty());
}

TEST_F(ComponentSend, RefusedFramesNameThePlayer) {
  server.refuse = true;
  PlayerIdentity &joe = server.GetIdentities()[server.GetIdentities().Append()];
  joe.dpnid = 7;
  joe.name = "Joe";
  joe.squadIdentity = new SquadIdentity();
  joe.squadIdentity->nick = "ABC";
  PlayerIdentity &anonymous = server.GetIdentities()[server.GetIdentities().Append()];
  anonymous.dpnid = 8;

  struct Case {
    int32_t to;
    const char *line;
  };
  const Case cases[] = {
      {5, "Message not sent - error 0, message ID = ffffffff, to 5 (<no>)"},
      {7, "Message not sent - error 0, message ID = ffffffff, to 7 (Joe [ABC])"},
      {8, "Message not sent - error 0, message ID = ffffffff, to 8 ()"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.to);
    log.Clear();
    EXPECT_EQ(server.SendMsgNow(test.to, ServerState(1).GetRef(), 4, MsgGuaranteed), -1);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), std::vector<std::string>{test.line});
  }
}

TEST_F(ComponentSend, TrafficRecordsHoldBothDirectionsOfAPlayer) {
  EXPECT_EQ(server.FindTrafficStats(4), nullptr);
  server.SendMsgNow(4, ServerState(1).GetRef(), 4, MsgGuaranteed);
  ASSERT_EQ(server.GetTrafficStats().Size(), 1);
  const std::vector<uint8_t> received = Bytes({0x04, 0, 0, 0, 0, 0x02});
  NetworkMessageRaw frame(received.data(), 6);
  server.DecodeMessage(4, frame);
  ASSERT_EQ(server.GetTrafficStats().Size(), 1);
  const NetworkComponent::TrafficStats *stats = server.FindTrafficStats(4);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->messagesSent, 1);
  EXPECT_EQ(stats->bytesSent, 6);
  EXPECT_EQ(stats->messagesReceived, 1);
  EXPECT_EQ(stats->bytesReceived, 6);

  std::mt19937 random(48);
  int64_t expected[3][4] = {};
  for (int i = 0; i < 1000; i++) {
    const int32_t player = 10 + int32_t(random() % 3);
    const int32_t bytes = int32_t(random() % 1500);
    if (random() % 2) {
      server.CountSent(player, bytes);
      expected[player - 10][0]++;
      expected[player - 10][1] += bytes;
    } else {
      server.CountReceived(player, bytes);
      expected[player - 10][2]++;
      expected[player - 10][3] += bytes;
    }
  }
  EXPECT_EQ(server.GetTrafficStats().Size(), 4);
  for (int32_t player = 10; player < 13; player++) {
    SCOPED_TRACE(player);
    const NetworkComponent::TrafficStats *record = server.FindTrafficStats(player);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->messagesSent, expected[player - 10][0]);
    EXPECT_EQ(record->bytesSent, expected[player - 10][1]);
    EXPECT_EQ(record->messagesReceived, expected[player - 10][2]);
    EXPECT_EQ(record->bytesReceived, expected[player - 10][3]);
  }
}

} // namespace
