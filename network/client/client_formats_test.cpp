// The formats a client takes from the server: the table grows to the index, bad indices are
// ignored, a second format replaces the first, unknown items are read and dropped, missing ones
// keep the program's own defaults, and types 0 to 3 never use the table.
#include <gtest/gtest.h>

#include <cstring>

#include "network/client/client_test_support.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message_registry.h"

namespace {

using clienttest::ClientTest;
using clienttest::TestClient;
using testkit::LogChannel;

class ClientReceivedFormats : public ClientTest {
protected:
  // The format written into a new format message of the index.
  Ref<NetworkMessage> FormatMessage(NetworkMessageFormatBase &format, int32_t index) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
    static_cast<NetworkMessageMsgFormat &>(*message).index = index;
    NetworkMessageContext context(message.GetRef(), client, true);
    EXPECT_EQ(format.TransferMsg(context), 0);
    return message;
  }
  // The frame of a message encoded by the client's format of its type.
  std::vector<uint8_t> Frame(NetworkMessage *message, int32_t type) {
    client->Transport()->sent.clear();
    EXPECT_GE(client->SendMsgNow(ServerPlayerId, message, type, MsgGuaranteed), 0);
    return client->Transport()->sent.at(0).bytes;
  }
  // Decodes the frame as from the server and answers the message handed to the dispatcher.
  Ref<NetworkMessage> Receive(const std::vector<uint8_t> &frame) {
    client->recordMessages = true;
    client->handled.clear();
    NetworkMessageRaw in(frame.data(), int32_t(frame.size()));
    client->DecodeMessage(ServerPlayerId, in);
    EXPECT_EQ(client->handled.size(), 1u);
    return client->handled.empty() ? Ref<NetworkMessage>() : client->handled[0].message;
  }
  // An int item with its default.
  static void AddInt(NetworkMessageFormat &format, const char *name, int32_t value) {
    const int32_t index = format.Add(name, DataInt, CompressSigned);
    format.GetItem(index).defValue.Allocate();
    *format.GetItem(index).defValue.GetInt() = value;
  }
};

TEST_F(ClientReceivedFormats, AFormatForIndexTenMakesSevenEntriesAndTheEmptyOnesDecodeDefaults) {
  TestClient &c = MakeClient(false);
  EXPECT_EQ(c.GetFormat(5), nullptr);
  c.OnMsgFormat(FormatMessage(*MessageFormats[10], 10).GetRef());
  ASSERT_EQ(c.GetFormatCount(), 7);
  for (int32_t type = 4; type <= 9; ++type) {
    SCOPED_TRACE(type);
    ASSERT_NE(c.GetFormat(type), nullptr);
    EXPECT_EQ(c.GetFormat(type)->NItems(), 0);
  }
  EXPECT_EQ(c.GetFormat(10)->NItems(), MessageFormats[10]->NItems());
  EXPECT_EQ(c.GetFormat(11), nullptr);
  EXPECT_EQ(c.GetFormat(-1), nullptr);

  // A type-5 frame has no items under an empty format: the member keeps the own default.
  const int32_t own = *MessageFormats[5]->GetItem(0).defValue.GetInt();
  NetworkMessageRaw out;
  out.WriteVarUInt(5);
  out.WriteTime(0, CompressNone);
  Ref<NetworkMessage> message = Receive(testkit::OwnedBytes(out));
  ASSERT_TRUE(message.NotNull());
  EXPECT_EQ(static_cast<NetworkMessageClientState &>(*message).clientState, own);
}

TEST_F(ClientReceivedFormats, IndicesOutsideFourTo272AreIgnored) {
  TestClient &c = MakeClient(false);
  for (int32_t index : {-1, 0, 3, 273, 100000}) {
    SCOPED_TRACE(index);
    c.OnMsgFormat(FormatMessage(*MessageFormats[5], index).GetRef());
    EXPECT_EQ(c.GetFormatCount(), 0);
  }
  // The highest one is taken.
  c.OnMsgFormat(FormatMessage(*MessageFormats[272], 272).GetRef());
  EXPECT_EQ(c.GetFormatCount(), 269);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ClientReceivedFormats, TypesZeroToThreeKeepTheOwnFormats) {
  TestClient &c = MakeClient(false);
  c.OnMsgFormat(FormatMessage(*MessageFormats[20], 20).GetRef());
  for (int32_t type = 0; type <= 3; ++type)
    EXPECT_EQ(c.GetFormat(type), MessageFormats[type]) << type;
  EXPECT_NE(c.GetFormat(20), MessageFormats[20]);
}

TEST_F(ClientReceivedFormats, ASecondFormatReplacesTheFirstAndBindsAgain) {
  TestClient &c = MakeClient(false);
  NetworkMessageFormat first;
  AddInt(first, "toUpdate", 0);
  AddInt(first, "unknown", 0);
  c.OnMsgFormat(FormatMessage(first, NetworkMessageMissionStats::TypeId).GetRef());
  const NetworkMessageFormatBase *format = c.GetFormat(NetworkMessageMissionStats::TypeId);
  ASSERT_EQ(format->NItems(), 2);
  EXPECT_TRUE(format->GetItem(0).member.IsBound());
  EXPECT_FALSE(format->GetItem(1).member.IsBound());

  c.OnMsgFormat(FormatMessage(*MessageFormats[219], 219).GetRef());
  // The same element, now with the server's items, each bound.
  EXPECT_EQ(c.GetFormat(219), format);
  ASSERT_EQ(format->NItems(), MessageFormats[219]->NItems());
  for (int32_t i = 0; i < format->NItems(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(format->GetItem(i).name.Data(), MessageFormats[219]->GetItem(i).name.Data());
    EXPECT_EQ(format->GetItem(i).member.access, MessageFormats[219]->GetItem(i).member.access);
    EXPECT_TRUE(format->GetItem(i).member.IsBound());
  }
}

TEST_F(ClientReceivedFormats, AnUnknownItemIsReadAndDroppedAndTheItemsAfterItStillBind) {
  TestClient &c = MakeClient(false);
  NetworkMessageFormat received;
  AddInt(received, "toCreate", 0);
  AddInt(received, "notOurs", 99);
  AddInt(received, "TOUPDATE", 0);
  c.OnMsgFormat(FormatMessage(received, 219).GetRef());

  Ref<NetworkMessage> sent = CreateNetworkMessage(219);
  auto &stats = static_cast<NetworkMessageMissionStats &>(*sent);
  stats.toCreate = 3;
  stats.toUpdate = 4;
  const std::vector<uint8_t> frame = Frame(sent.GetRef(), 219);
  // The frame holds the three items: the unknown one is read in between.
  Ref<NetworkMessage> got = Receive(frame);
  ASSERT_TRUE(got.NotNull());
  EXPECT_EQ(static_cast<NetworkMessageMissionStats &>(*got).toCreate, 3);
  EXPECT_EQ(static_cast<NetworkMessageMissionStats &>(*got).toUpdate, 4);
}

TEST_F(ClientReceivedFormats, AnItemTheServerLacksKeepsTheOwnDefault) {
  TestClient &c = MakeClient(false);
  // The server's format of 244 without "dpnid".
  Ref<NetworkMessage> message = FormatMessage(*MessageFormats[244], 244);
  auto &formatMessage = static_cast<NetworkMessageMsgFormat &>(*message);
  int32_t dpnidDefault = 0;
  bool found = false;
  for (int32_t i = 0; i < MessageFormats[244]->NItems(); ++i)
    if (strcmp(MessageFormats[244]->GetItem(i).name.Data(), "dpnid") == 0) {
      dpnidDefault = *MessageFormats[244]->GetItem(i).defValue.GetInt();
      formatMessage.items.Delete(i);
      found = true;
      break;
    }
  ASSERT_TRUE(found);
  c.OnMsgFormat(message.GetRef());
  ASSERT_EQ(c.GetFormat(244)->NItems(), MessageFormats[244]->NItems() - 1);

  Ref<NetworkMessage> sent = CreateNetworkMessage(244);
  static_cast<NetworkMessageUpdateClientInfoDpid &>(*sent).dpnid = 55;
  Ref<NetworkMessage> got = Receive(Frame(sent.GetRef(), 244));
  ASSERT_TRUE(got.NotNull());
  EXPECT_EQ(static_cast<NetworkMessageUpdateClientInfoDpid &>(*got).dpnid, dpnidDefault);
  EXPECT_NE(dpnidDefault, 55);
}

TEST_F(ClientReceivedFormats, BindingATypeAbove272IsReported) {
  TestClient &c = MakeClient(false);
  NetworkMessageFormatBase format;
  c.BindFormatItems(format, 273);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Unknown message type"});
  // 3 and 250 have nothing to bind.
  log.Clear();
  c.BindFormatItems(format, 3);
  c.BindFormatItems(format, 250);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

} // namespace
