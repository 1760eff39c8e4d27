#include "tools/netprobe/netprobe_items.h"

#include <gtest/gtest.h>

#include <string>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

class NetprobeItemsTest : public testkit::ComponentTest {
protected:
  // A fresh message of the type with the registry's defaults.
  Ref<NetworkMessage> Make(int32_t type) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    return message;
  }
  const NetworkMessageFormatItem &Item(int32_t type, const char *name) {
    const NetworkMessageFormatItem *item = FindFormatItem(*MessageFormats[type], name);
    EXPECT_NE(item, nullptr) << name;
    return *item;
  }
};

TEST_F(NetprobeItemsTest, TypesByIdOrName) {
  struct Case {
    const char *text;
    int32_t type;
  };
  const Case cases[] = {{"0", 0},
                        {"12", 12},
                        {"272", 272},
                        {"007", 7},
                        {"Chat", 12},
                        {"chat", 12},
                        {"LocalizedChat", 191},
                        {"273", -1},
                        {"1000", -1},
                        {"-1", -1},
                        {"", -1},
                        {"Type_5", -1},
                        {"12a", -1},
                        {"NoSuchMessage", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ResolveMessageType(c.text), c.type);
  }
  EXPECT_EQ(MessageTypeText(245), "ServerTime");
}

// Every data type with a text form: the text goes into the member and comes back out in its
// normal form.
TEST_F(NetprobeItemsTest, TextIntoMembersAndBack) {
  struct Case {
    int32_t type;
    const char *item;
    const char *text;
    const char *back;
  };
  const Case cases[] = {
      {2, "server", "true", "true"},
      {2, "server", "0", "false"},
      {2, "player", "-17", "-17"},
      {2, "player", "0xFFFFFFFF", "-1"},
      {2, "player", "4294967295", "-1"},
      {2, "steamServerId", "-9000000000", "-9000000000"},
      {7, "pitch", "1.50", "1.5"},
      {7, "name", "Tom \"the\" one", "Tom \"the\" one"},
      {7, "name", "", ""},
      {16, "estimatedEndTime", "-2147483647", "-2147483647"},
      {118, "content", "00A1ff", "00a1ff"},
      {118, "content", "", ""},
      {18, "position", "1,-2.5,3e2", "1,-2.5,300"},
      {12, "sender", "3:-7", "3:-7"},
      {12, "units", "1:2,0x10:4", "1:2,16:4"},
      {12, "units", "", ""},
      {17, "turret", "0,1,2", "0,1,2"},
      {136, "paramsArray", "0.25,-1", "0.25,-1"},
      {16, "addOns", "a,b c,", "a,b c,"},
      {16, "name", "STR_X", "STR_X"},
      {191, "args", "STR_MP_CONNECT,Tom", "STR_MP_CONNECT,Tom"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.item + "=" + c.text);
    Ref<NetworkMessage> message = Make(c.type);
    std::string error;
    ASSERT_TRUE(SetItemFromText(*message, Item(c.type, c.item), c.text, error)) << error;
    std::string back;
    ASSERT_TRUE(ItemToText(*message, Item(c.type, c.item), back));
    EXPECT_EQ(back, c.back);
    EXPECT_TRUE(ItemEquals(*message, c.type, Item(c.type, c.item), c.text));
  }
}

TEST_F(NetprobeItemsTest, BadTextsAreRefusedWithTheirItem) {
  struct Case {
    int32_t type;
    const char *item;
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      {2, "server", "yes", "item 'server': bad value 'yes'"},
      {2, "player", "12x", "item 'player': bad value '12x'"},
      {2, "player", "4294967296", "item 'player': bad value '4294967296'"},
      {2, "player", "+1", "item 'player': bad value '+1'"},
      {2, "player", "", "item 'player': bad value ''"},
      {2, "player", "0x", "item 'player': bad value '0x'"},
      {7, "pitch", "1.5f", "item 'pitch': bad value '1.5f'"},
      {118, "content", "abc", "item 'content': bad value 'abc'"},
      {118, "content", "zz", "item 'content': bad value 'zz'"},
      {18, "position", "1,2", "item 'position': bad value '1,2'"},
      {12, "sender", "1", "item 'sender': bad value '1'"},
      {17, "turret", "1,,2", "item 'turret': bad value '1,,2'"},
      {34, "orient", "1", "item 'orient' (data type 8) cannot be given as text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.item + "=" + c.text);
    Ref<NetworkMessage> message = Make(c.type);
    std::string error;
    EXPECT_FALSE(SetItemFromText(*message, Item(c.type, c.item), c.text, error));
    EXPECT_EQ(error, c.error);
  }
  // An item the format does not have.
  Ref<NetworkMessage> chat = Make(12);
  const std::string names[] = {"channel", "colour"};
  const std::string values[] = {"1", "red"};
  std::string error;
  EXPECT_FALSE(SetItemsFromText(*chat, *MessageFormats[12], names, values, 2, error));
  EXPECT_EQ(error, "no item 'colour' in the format");
  // The first item was set before the failure.
  EXPECT_EQ(static_cast<NetworkMessageChat &>(*chat).channel, 1);
}

// The items set by name reach the message class's members, and the message encodes and decodes
// with them.
TEST_F(NetprobeItemsTest, ItemsBuildAMessageThatTravels) {
  Ref<NetworkMessage> login = Make(7);
  const std::string names[] = {"dpnid", "NAME", "id", "version"};
  const std::string values[] = {"812", "Probe", "DEV123", "159"};
  std::string error;
  ASSERT_TRUE(SetItemsFromText(*login, *MessageFormats[7], names, values, 4, error)) << error;
  testkit::TestComponent client(nullptr, false);
  client.UseOwnFormats();
  ASSERT_EQ(client.SendMsgNow(1, login.GetRef(), 7, MsgGuaranteed), 1);
  testkit::TestComponent server(nullptr, true);
  NetworkMessageRaw in(client.frames[0].bytes.data(), int32_t(client.frames[0].bytes.size()));
  server.DecodeMessage(5, in);
  ASSERT_EQ(server.handled.size(), 1u);
  NetworkMessage &received = *server.handled[0].message;
  EXPECT_EQ(MessageSummary(received, 7, *MessageFormats[7]),
            "7 Login dpnid=812 playerid=0 inaddr=0 id=\"DEV123\" name=\"Probe\" face=\"\" "
            "glasses=\"\" speaker=\"\" pitch=1 squad=\"\" fullname=\"\" email=\"\" icq=\"\" "
            "remark=\"\" filesCount=0 clientState=0 version=159");
  EXPECT_TRUE(ItemEquals(received, 7, Item(7, "version"), "159"));
  EXPECT_FALSE(ItemEquals(received, 7, Item(7, "version"), "158"));
  EXPECT_FALSE(ItemEquals(received, 7, Item(7, "version"), "x"));
}

// Summaries escape what a peer could put in a text and cut long values.
TEST_F(NetprobeItemsTest, SummariesAreSafeAndShort) {
  Ref<NetworkMessage> chat = Make(12);
  std::string error;
  ASSERT_TRUE(SetItemFromText(*chat, Item(12, "text"), "a\"b\\c\n\x1b[0m", error));
  EXPECT_EQ(MessageSummary(*chat, 12, *MessageFormats[12]),
            "12 Chat channel=0 sender=0:0 units= name=\"\" text=\"a\\\"b\\\\c\\x0a\\x1b[0m\"");
  ASSERT_TRUE(SetItemFromText(*chat, Item(12, "text"), std::string(100, 'x'), error));
  EXPECT_NE(MessageSummary(*chat, 12, *MessageFormats[12])
                .find("text=\"" + std::string(80, 'x') + "\"...(100 bytes)"),
            std::string::npos);
  Ref<NetworkMessage> command = Make(118);
  ASSERT_TRUE(SetItemFromText(*command, Item(118, "content"), std::string(80, 'a'), error));
  EXPECT_EQ(MessageSummary(*command, 118, *MessageFormats[118]),
            "118 NetworkCommand type=0 content=" + std::string(64, 'a') + "...(40 bytes)");
}

} // namespace
