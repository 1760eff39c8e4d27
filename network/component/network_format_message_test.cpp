// Formats sent as format messages: every format of the server reaches a client whole and binds
// the same members; the bytes of an item; resizing; refused messages.
#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

using testkit::Bytes;
using testkit::TestComponent;
using testkit::TestOwner;

class FormatMessages : public testkit::ComponentTest {
protected:
  // The format written into a new format message of the index.
  Ref<NetworkMessage> FormatMessage(NetworkMessageFormatBase &format, int32_t index) {
    Ref<NetworkMessage> message = CreateNetworkMessage(1);
    static_cast<NetworkMessageMsgFormat &>(*message).index = index;
    NetworkMessageContext context(message.GetRef(), &server, true);
    EXPECT_EQ(format.TransferMsg(context), 0);
    return message;
  }
  // A default's bytes as a typed value: data type, compression and value.
  std::vector<uint8_t> DefaultBytes(const NetworkTypedValue &value) {
    NetworkMessageFormatItem typed;
    typed.defValue.SetType(DataTypedValue, CompressNone);
    NetworkMessageRaw out;
    server.EncodeItem(out, nullptr, &value, typed);
    return testkit::OwnedBytes(out);
  }

  TestOwner owner;
  TestComponent server{&owner, true};
  TestComponent client{&owner, false};
};

TEST_F(FormatMessages, EveryServerFormatReachesTheClientWholeAndBindsTheSameMembers) {
  client.onMessage = [&](int32_t, NetworkMessage *message, int32_t type) {
    ASSERT_EQ(type, 1);
    const auto &format = static_cast<NetworkMessageMsgFormat &>(*message);
    EXPECT_TRUE(client.StoreFormat(message, format.index));
  };
  for (int32_t type = 4; type < NetworkMessageTypeCount; type++) {
    SCOPED_TRACE(type);
    Ref<NetworkMessage> message = FormatMessage(*MessageFormats[type], type);
    server.frames.clear();
    ASSERT_GE(server.SendMsgNow(2, message.GetRef(), 1, MsgGuaranteed), 0);
    const std::vector<uint8_t> &bytes = server.frames[0].bytes;
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    client.DecodeMessage(ServerPlayerId, in);
  }
  ASSERT_EQ(client.handled.size(), 269u);
  EXPECT_TRUE(log.Lines(testkit::LogChannel::Report).empty());
  for (int32_t type = 4; type < NetworkMessageTypeCount; type++) {
    SCOPED_TRACE(type);
    const NetworkMessageFormatBase &own = *MessageFormats[type];
    const NetworkMessageFormatBase *received = client.GetFormat(type);
    ASSERT_NE(received, nullptr);
    ASSERT_NE(received, &own);
    ASSERT_EQ(received->NItems(), own.NItems());
    for (int32_t i = 0; i < own.NItems(); i++) {
      const NetworkMessageFormatItem &a = own.GetItem(i);
      const NetworkMessageFormatItem &b = received->GetItem(i);
      SCOPED_TRACE(a.name.Data());
      EXPECT_STREQ(a.name.Data(), b.name.Data());
      EXPECT_EQ(a.defValue.GetType(), b.defValue.GetType());
      EXPECT_EQ(a.defValue.GetCompression(), b.defValue.GetCompression());
      EXPECT_EQ(DefaultBytes(a.defValue), DefaultBytes(b.defValue));
      EXPECT_EQ(a.member.access, b.member.access);
      EXPECT_EQ(a.member.IsBound(), b.member.IsBound());
    }
  }
  // Every nested type id of the own formats has a format.
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    const NetworkMessageFormatBase &own = *MessageFormats[type];
    for (int32_t i = 0; i < own.NItems(); i++) {
      const NetworkTypedValue &value = own.GetItem(i).defValue;
      if (IsNestedDataType(value.GetType())) {
        EXPECT_NE(server.GetFormat(*value.GetNested()), nullptr) << type << " item " << i;
      }
    }
  }
}

TEST_F(FormatMessages, AnItemOfTheNameTableCostsTwoBytesAndItsSpecsThree) {
  NetworkMessageFormat format;
  format.Add("ammo", DataInt, CompressUnsigned);
  format.GetItem(0).defValue.Allocate();
  *format.GetItem(0).defValue.GetInt() = 0;
  Ref<NetworkMessage> message = FormatMessage(format, 113);
  ASSERT_GE(server.SendMsgNow(2, message.GetRef(), 1, MsgGuaranteed), 0);
  // Type 1, time, index 113, one item: present, "ammo" (wire id 390), int code 1 default 0.
  EXPECT_EQ(server.frames[0].bytes,
            Bytes({0x01, 0, 0, 0, 0, 0x71, 0x01, 0x01, 0x86, 0x03, 0x01, 0x01, 0x00}));

  // An empty format travels as an empty item list.
  NetworkMessageFormat empty;
  Ref<NetworkMessage> none = FormatMessage(empty, 3);
  server.frames.clear();
  ASSERT_GE(server.SendMsgNow(2, none.GetRef(), 1, MsgGuaranteed), 0);
  EXPECT_EQ(server.frames[0].bytes, Bytes({0x01, 0, 0, 0, 0, 0x03, 0x00}));
}

TEST_F(FormatMessages, ReadingFewerItemsDestroysTheRest) {
  NetworkMessageFormat five;
  const char *names[] = {"a", "b", "c", "d", "e"};
  for (const char *name : names) {
    const int32_t index = five.Add(name, DataString, CompressNone);
    five.GetItem(index).defValue.Allocate();
    *five.GetItem(index).defValue.GetString() = RefString(name);
  }
  NetworkMessageFormat two;
  two.Add("x", DataInt, CompressSigned);
  two.GetItem(0).defValue.Allocate();
  *two.GetItem(0).defValue.GetInt() = -3;
  two.Add("", DataBool, CompressNone);
  two.GetItem(1).defValue.Allocate();

  NetworkMessageFormatBase format;
  Ref<NetworkMessage> fiveMessage = FormatMessage(five, 9);
  NetworkMessageContext readFive(fiveMessage.GetRef(), &client, false);
  ASSERT_EQ(format.TransferMsg(readFive), 0);
  ASSERT_EQ(format.NItems(), 5);
  const RefString last = format.GetItem(4).defValue.GetString()[0];
  const int32_t held = last.GetRefCount();

  Ref<NetworkMessage> twoMessage = FormatMessage(two, 9);
  NetworkMessageContext readTwo(twoMessage.GetRef(), &client, false);
  ASSERT_EQ(format.TransferMsg(readTwo), 0);
  ASSERT_EQ(format.NItems(), 2);
  EXPECT_STREQ(format.GetItem(0).name.Data(), "x");
  EXPECT_EQ(*format.GetItem(0).defValue.GetInt(), -3);
  EXPECT_EQ(format.GetItem(0).defValue.GetCompression(), CompressSigned);
  EXPECT_TRUE(format.GetItem(1).name.IsNull());
  EXPECT_FALSE(format.GetItem(0).member.IsBound());
  // The cut items let go of their defaults.
  EXPECT_EQ(last.GetRefCount(), held - 1);
}

TEST_F(FormatMessages, AFormatWithAnAbsentOrUnknownItemIsRefusedWhole) {
  NetworkMessageFormat own;
  own.Add("kept", DataInt, CompressNone);
  own.GetItem(0).defValue.Allocate();
  NetworkMessageFormatBase format;
  Ref<NetworkMessage> good = FormatMessage(own, 9);
  NetworkMessageContext readGood(good.GetRef(), &client, false);
  ASSERT_EQ(format.TransferMsg(readGood), 0);

  struct Case {
    const char *name;
    void (*spoil)(NetworkMessageMsgFormat &message);
  };
  const Case cases[] = {
      {"absent item", [](NetworkMessageMsgFormat &message) { message.items[1] = nullptr; }},
      {"data type beyond 24",
       [](NetworkMessageMsgFormat &message) {
         auto &item = static_cast<NetworkMessageMsgFormatItem &>(*message.items[1]);
         item.specs.Free();
         item.specs.SetType(NetworkDataType(25), CompressNone);
       }},
      {"no data type",
       [](NetworkMessageMsgFormat &message) {
         auto &item = static_cast<NetworkMessageMsgFormatItem &>(*message.items[1]);
         item.specs.Free();
         item.specs.SetType(DataNone, CompressNone);
       }},
  };
  NetworkMessageFormat three;
  for (int i = 0; i < 3; i++) {
    three.Add("n", DataInt, CompressNone);
    three.GetItem(i).defValue.Allocate();
  }
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    Ref<NetworkMessage> message = FormatMessage(three, 9);
    test.spoil(static_cast<NetworkMessageMsgFormat &>(*message));
    NetworkMessageContext read(message.GetRef(), &client, false);
    EXPECT_EQ(format.TransferMsg(read), -1);
    ASSERT_EQ(format.NItems(), 1);
    EXPECT_STREQ(format.GetItem(0).name.Data(), "kept");
  }

  // On the wire: an absent element is a presence flag 0.
  const std::vector<uint8_t> frame =
      Bytes({0x01, 0, 0, 0, 0, 0x09, 0x02, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00});
  client.onMessage = [&](int32_t, NetworkMessage *message, int32_t) {
    EXPECT_FALSE(client.StoreFormat(message, 9));
  };
  NetworkMessageRaw in(frame.data(), int32_t(frame.size()));
  client.DecodeMessage(ServerPlayerId, in);
  ASSERT_EQ(client.handled.size(), 1u);
  EXPECT_EQ(client.GetFormat(9), nullptr);
}

} // namespace
