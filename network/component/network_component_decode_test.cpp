// Receiving: frames and aggregates, the checks on outside data and their reports, received
// formats on a client and the defaults it gives messages first.
#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "testing/counting_allocator.h"

namespace {

using testkit::Bytes;
using testkit::Concat;
using testkit::LogChannel;
using testkit::TestComponent;
using testkit::TestOwner;

class ComponentDecode : public testkit::ComponentTest {
protected:
  void Decode(TestComponent &component, const std::vector<uint8_t> &bytes, int32_t from = 3) {
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    component.DecodeMessage(from, in);
    lastPos = in.GetPos();
  }
  size_t Count(LogChannel channel, const std::string &start) const {
    size_t n = 0;
    for (const std::string &line : log.Lines(channel))
      n += line.rfind(start, 0) == 0;
    return n;
  }

  TestOwner owner;
  TestComponent server{&owner, true};
  int32_t lastPos = 0;
};

const std::vector<uint8_t> Time = Bytes({0x78, 0x56, 0x34, 0x12});

TEST_F(ComponentDecode, FramesDeliverWhatDecodesAndStopAtTheFirstFault) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> types;
    int32_t stop; // the read position when the frame ends, -1 not checked
  };
  const Case cases[] = {
      {"single", Concat({Bytes({0x04}), Time, Bytes({0x05})}), {4}, 6},
      {"trailing byte ignored", Concat({Bytes({0x04}), Time, Bytes({0x05, 0xFF})}), {4}, 6},
      {"aggregate",
       Concat({Bytes({0x03}), Time, Bytes({0x02, 0x04, 0x05, 0x05, 0x07})}),
       {4, 5},
       10},
      // The second message has a type without a format: the rest is dropped.
      {"second without format",
       Concat({Bytes({0x03}), Time, Bytes({0x03, 0x04, 0x05, 0xAC, 0x02, 0x00, 0x05, 0x07})}),
       {4},
       10},
      // The second's int array claims more than is left... in a frame that goes on.
      {"second with bad items",
       Concat({Bytes({0x03}), Time, Bytes({0x03, 0x04, 0x05, 0xBC, 0x01, 0x7F, 0x05, 0x07})}),
       {4},
       -1},
      {"empty frame", {}, {}, 0},
      {"cut time", Bytes({0x04, 0x01, 0x02}), {}, 1},
      {"cut count", Concat({Bytes({0x03}), Time, Bytes({0x80})}), {}, -1},
      // A forged count over item-less types ends with the data.
      {"count without data",
       Concat({Bytes({0x03}), Time, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x03})}),
       {3},
       11},
      {"unknown single type", Concat({Bytes({0xAC, 0x02}), Time, Bytes({0x00})}), {}, 6},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    server.handled.clear();
    log.Clear();
    Decode(server, test.bytes);
    std::vector<int32_t> types;
    for (const auto &handled : server.handled) {
      types.push_back(handled.type);
      // Every message of a frame reports the frame's time.
      EXPECT_EQ(handled.time, 0x12345678);
    }
    EXPECT_EQ(types, test.types);
    if (test.stop >= 0) {
      EXPECT_EQ(lastPos, test.stop);
    }
    // Only bad items say anything.
    EXPECT_EQ(Count(LogChannel::Report, "Unexpected message data"),
              std::string(test.name) == "second with bad items" ? 1u : 0u);
  }
}

TEST_F(ComponentDecode, ArrayCountsAreCheckedBeforeAnythingIsAllocated) {
  struct Case {
    const char *name;
    int32_t type;
    int32_t item;
    std::vector<uint8_t> bytes;
    const char *line;
  };
  const Case cases[] = {
      {"ints", 188, 0, Bytes({0x03, 0x01, 0x00}),
       "Unexpected array size (size=3 message NetworkMessageRemoteMuteList, item list)"},
      {"records", 190, 1, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00}),
       "Unexpected array size (size=2147483647 message NetworkMessageAskForStatsWrite, item "
       "stats)"},
      // A count of 2^31 and above reads as negative.
      {"negative", 188, 0, Bytes({0x80, 0x80, 0x80, 0x80, 0x08}),
       "Unexpected array size (size=-2147483648 message NetworkMessageRemoteMuteList, item list)"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    log.Clear();
    Ref<NetworkMessage> message = CreateNetworkMessage(test.type);
    const NetworkMessageFormatItem &item = MessageFormats[test.type]->GetItem(test.item);
    NetworkMessageRaw in(test.bytes.data(), int32_t(test.bytes.size()));
    testkit::CountingAllocator counting;
    EXPECT_FALSE(server.DecodeItem(in, message.GetRef(), item.member.access(*message), item));
    EXPECT_EQ(counting.Allocations(), 0);
    const std::vector<std::string> lines = log.Lines(LogChannel::Report);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], test.line);
  }
  // The same count with its bytes there reads.
  Ref<NetworkMessage> message = CreateNetworkMessage(188);
  const std::vector<uint8_t> bytes =
      Bytes({0x03, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
  NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
  const NetworkMessageFormatItem &item = MessageFormats[188]->GetItem(0);
  ASSERT_TRUE(server.DecodeItem(in, message.GetRef(), item.member.access(*message), item));
  const auto &list = static_cast<NetworkMessageRemoteMuteList &>(*message).list;
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list[2], 3);
}

TEST_F(ComponentDecode, AFailedItemReportsTheBytesBeforeAndOfIt) {
  struct Case {
    int32_t start;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {10,
       {"Unexpected message data (message NetworkMessageServerState, item serverState)",
        "Before (0x00000000): 00 01 02 03 04 05 06 07 08 09", "Current (0x0000000a): 80 80"}},
      {40,
       {"Unexpected message data (message NetworkMessageServerState, item serverState)",
        "Before (0x00000008): 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d "
        "1e 1f 20 21 22 23 24 25 26 27",
        "Current (0x00000028): 80 80"}},
      {0,
       {"Unexpected message data (message NetworkMessageServerState, item serverState)",
        "Before (0x00000000):", "Current (0x00000000): 80 80"}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.start);
    log.Clear();
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < test.start; i++)
      bytes.push_back(uint8_t(i));
    // A varint of code 1 cut after two bytes.
    bytes.push_back(0x80);
    bytes.push_back(0x80);
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    in.SetPos(test.start);
    Ref<NetworkMessage> message = CreateNetworkMessage(4);
    EXPECT_FALSE(server.DecodeMessageItems(message.GetRef(), in, *MessageFormats[4], 4));
    EXPECT_EQ(log.Lines(LogChannel::Report), test.lines);
  }
}

TEST_F(ComponentDecode, AFailureInsideANestedMessageIsReportedOnce) {
  // AddMagazineCargo: vehicle, then a present magazine whose type id lies beyond the table.
  const std::vector<uint8_t> frame =
      Concat({Bytes({0x2A}), Time, Bytes({0x01, 0x02, 0x01, 0xBC, 0x03})});
  Decode(server, frame);
  EXPECT_TRUE(server.handled.empty());
  EXPECT_EQ(Count(LogChannel::Report, "Unexpected message data"), 1u);
  EXPECT_EQ(Count(LogChannel::Report,
                  "Unexpected message data (message NetworkMessageMagazine, item type)"),
            1u);
  EXPECT_EQ(Count(LogChannel::Report, "String id out of range 443 / 442"), 1u);
  EXPECT_EQ(Count(LogChannel::Report, "Current (0x00000008): bc 03"), 1u);
}

TEST_F(ComponentDecode, NestedMessagesCarryTheOuterTimeAndComeBackWhole) {
  Ref<NetworkMessage> source = CreateNetworkMessage(42);
  auto &cargo = static_cast<NetworkMessageAddMagazineCargo &>(*source);
  cargo.vehicle = {2, 300};
  auto *magazine = static_cast<NetworkMessageMagazine *>(CreateNetworkMessage(113));
  magazine->type = "own magazine";
  magazine->ammo = 17;
  cargo.magazine = magazine;
  source->SetTime(0x12345678);
  ASSERT_GE(server.SendMsgNow(4, source.GetRef(), 42, MsgGuaranteed), 0);
  EXPECT_EQ(magazine->GetTime(), 0x12345678);
  Decode(server, server.frames[0].bytes);
  ASSERT_EQ(server.handled.size(), 1u);
  const auto &back = static_cast<NetworkMessageAddMagazineCargo &>(*server.handled[0].message);
  EXPECT_EQ(back.vehicle.id, 300);
  ASSERT_NE(back.magazine.GetRef(), nullptr);
  const auto &backMagazine = static_cast<const NetworkMessageMagazine &>(*back.magazine);
  EXPECT_STREQ(backMagazine.type.Data(), "own magazine");
  EXPECT_EQ(backMagazine.ammo, 17);
  EXPECT_EQ(backMagazine.GetTime(), 0x12345678);
  // The server applies no defaults; decoding asked for them once per message above type 3.
  EXPECT_EQ(server.defaultsAsked, (std::vector<int32_t>{42, 113}));
}

// A client reads types above 3 with the formats the server sent.
class ClientFormats : public ComponentDecode {
protected:
  // The static format of the type with its items in the given order, plus extra items.
  NetworkMessageFormatBase &Received(int32_t type, const std::vector<int32_t> &order) {
    NetworkMessageFormatBase &format = client.ReceivedFormat(type);
    format.ResizeItems(int32_t(order.size()));
    for (size_t i = 0; i < order.size(); i++) {
      NetworkMessageFormatItem &item = format.GetItem(int32_t(i));
      if (order[i] < 0) {
        item.name = "extra";
        item.defValue.SetType(DataString, CompressNone);
        item.defValue.Allocate();
        continue;
      }
      const NetworkMessageFormatItem &own = MessageFormats[type]->GetItem(order[i]);
      item.name = own.name;
      item.defValue.Copy(own.defValue);
    }
    FindMessageTypeInfo(type)->bind(format);
    return format;
  }

  TestComponent client{&owner, false};
};

TEST_F(ClientFormats, ItemsBindByNameWhateverTheirOrder) {
  Ref<NetworkMessage> source = CreateNetworkMessage(70);
  auto &vehicle = static_cast<NetworkMessageUpdatePositionVehicle &>(*source);
  vehicle.objectCreator = 2;
  vehicle.objectId = 77;
  vehicle.position = {1, 2, 3};
  vehicle.orientation = Matrix3Identity;
  vehicle.speed = {4, 5, 6};
  vehicle.angVelocity = {0.5f, 0, 0};
  vehicle.prec = 9;
  struct Case {
    const char *name;
    std::vector<int32_t> order;
    int32_t prec;
  };
  const Case cases[] = {
      {"reversed", {8, 7, 6, 5, 4, 3, 2, 1, 0}, 9},
      // An item the client does not know is read and dropped.
      {"extra item", {0, 1, -1, 2, 3, 4, 5, 6, 7, 8}, 9},
      // Without "prec" the member keeps the client's own default.
      {"without prec", {0, 1, 2, 3, 4, 5, 6, 7}, 4},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    const NetworkMessageFormatBase &format = Received(70, test.order);
    if (test.order.size() > 2 && test.order[2] < 0) {
      EXPECT_FALSE(format.GetItem(2).member.IsBound());
    }
    NetworkMessageRaw out;
    out.WriteVarUInt(70);
    out.WriteTime(0, CompressNone);
    ASSERT_TRUE(client.EncodeMessageItems(out, source.GetRef(), format));
    client.handled.clear();
    client.defaultsAsked.clear();
    Decode(client, testkit::OwnedBytes(out), ServerPlayerId);
    ASSERT_EQ(client.handled.size(), 1u);
    const auto &back =
        static_cast<NetworkMessageUpdatePositionVehicle &>(*client.handled[0].message);
    EXPECT_EQ(back.objectId, 77);
    EXPECT_EQ(back.position.z, 3.0f);
    EXPECT_EQ(back.speed.y, 5.0f);
    EXPECT_EQ(back.angVelocity.x, 0.5f);
    EXPECT_EQ(back.orientation.Direction().z, 1.0f);
    EXPECT_EQ(back.prec, test.prec);
    EXPECT_EQ(client.defaultsAsked, std::vector<int32_t>{70});
  }
}

TEST_F(ClientFormats, TypesUpToThreeGetNoDefaults) {
  // A format message (type 1) with its nested items (type 0) decodes without defaults.
  Ref<NetworkMessage> message = CreateNetworkMessage(1);
  static_cast<NetworkMessageMsgFormat &>(*message).index = 4;
  NetworkMessageContext context(message.GetRef(), &server, true);
  ASSERT_EQ(MessageFormats[4]->TransferMsg(context), 0);
  ASSERT_GE(server.SendMsgNow(2, message.GetRef(), 1, MsgGuaranteed), 0);
  Decode(client, server.frames[0].bytes, ServerPlayerId);
  ASSERT_EQ(client.handled.size(), 1u);
  EXPECT_TRUE(client.defaultsAsked.empty());

  // The client's own defaults reach the members; the server's decode leaves them.
  Ref<NetworkMessage> vehicle = CreateNetworkMessage(70);
  server.SetFormatDefaults(vehicle.GetRef(), 70);
  EXPECT_EQ(static_cast<NetworkMessageUpdatePositionVehicle &>(*vehicle).prec, 0);
  client.SetFormatDefaults(vehicle.GetRef(), 70);
  EXPECT_EQ(static_cast<NetworkMessageUpdatePositionVehicle &>(*vehicle).prec, 4);
  EXPECT_EQ(static_cast<NetworkMessageUpdatePositionVehicle &>(*vehicle).orientation.Up().y, 1.0f);
}

TEST_F(ClientFormats, AFormatNestingItselfFailsAtTheNestingCap) {
  // PathPoint as received: its position, then itself as an optional object.
  NetworkMessageFormatBase &format = Received(114, {0});
  format.ResizeItems(2);
  NetworkMessageFormatItem &self = format.GetItem(1);
  self.name = "self";
  self.defValue.SetType(DataOptionalObject, CompressNone);
  self.defValue.Allocate();
  *self.defValue.GetNested() = 114;
  std::vector<uint8_t> frame = Concat({Bytes({0x72}), Time});
  for (int i = 0; i < 40; i++) {
    const std::vector<uint8_t> level = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
    frame.insert(frame.end(), level.begin(), level.end());
  }
  Decode(client, frame, ServerPlayerId);
  EXPECT_TRUE(client.handled.empty());
  // Levels 0 to 8 read their position and flag; the ninth level is refused.
  EXPECT_EQ(lastPos, 5 + 9 * 13);
  EXPECT_EQ(Count(LogChannel::Report, "Unexpected message data"), 1u);
  EXPECT_EQ(Count(LogChannel::Report,
                  "Unexpected message data (message NetworkMessagePathPoint, item self)"),
            1u);
}

} // namespace
