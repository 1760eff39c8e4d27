// Chat routing in process: recipients by channel and role, by a list of units, the dead
// players' group channel, the delivery flags by game state, and the bank-count report.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"

namespace {

using dispatchtest::DispatchTest;

struct RoleSpec {
  int32_t player;
  int32_t side;
  int32_t group;
  int32_t unit;
  bool leader;
};

class ServerChat : public DispatchTest {
public:
  void SetUp() override {
    DispatchTest::SetUp();
    // 3..7 play in the briefing; 7's side speaks to nobody; 8 waits without a role; 9 has a
    // role but is only "CREATED"; 10 is dead.
    const RoleSpec roles[] = {
        {3, 0, 0, 0, true},  {4, 0, 0, 0, false}, {5, 0, 0, 1, false},  {6, 0, 1, 0, true},
        {7, 4, 0, 0, false}, {9, 0, 0, 0, false}, {10, 0, 0, 1, false},
    };
    for (int32_t player : {3, 4, 5, 6, 7, 10})
      AddPlayer(player, ("P" + std::to_string(player)).c_str(), NCSBriefingRead);
    AddPlayer(8, "Waiting", NCSConnected);
    AddPlayer(9, "Early", NCSCreated);
    for (const RoleSpec &given : roles) {
      PlayerRole &role = server->GetRoles()[server->GetRoles().Append()];
      role.player = given.player;
      role.side = given.side;
      role.group = given.group;
      role.unit = given.unit;
      role.leader = given.leader;
    }
    for (NetworkPlayerInfo &info : server->GetPlayers()) {
      info.person = NetworkId{2, 100 + info.dpnid};
      info.unit = NetworkId{2, 200 + info.dpnid};
      ASSERT_NE(server->CreateObjectInfo(info.unit, 2, nullptr, 88), nullptr);
    }
    // Player 10's newest unit update says he is dead.
    Ref<NetworkMessage> update = CreateNetworkMessage(89);
    ASSERT_TRUE(update.NotNull());
    static_cast<NetworkMessageUpdateAIUnit *>(update.GetRef())->lifeState = LifeStateDead;
    NetworkObjectInfo *dead = server->FindObjectInfo(NetworkId{2, 210});
    ASSERT_NE(dead, nullptr);
    dead->updates[0].message = update;
    dead->updates[0].type = 89;
    ClearQueues();
  }
  // Who received the chat, at once or queued.
  std::set<int32_t> Heard(int32_t type) {
    std::set<int32_t> players = Guaranteed(type);
    for (int32_t player : SentAtOnce(type))
      players.insert(player);
    return players;
  }
};

TEST_F(ServerChat, ChannelsAndUnitListsChooseTheRecipients) {
  struct Case {
    const char *what;
    int32_t type;
    int32_t from;
    int32_t channel;
    std::vector<NetworkId> units;
    std::set<int32_t> heard;
  };
  const Case cases[] = {
      {"global", 12, 3, 0, {}, {4, 5, 6, 7, 8, 10}},
      {"side", 12, 3, 1, {}, {4, 5, 6, 10}},
      {"command", 12, 3, 2, {}, {6}},
      {"group", 12, 3, 3, {}, {4, 5, 10}},
      {"vehicle", 12, 3, 4, {}, {4}},
      {"other channel", 12, 3, 5, {}, {}},
      {"side 4", 12, 7, 1, {}, {}},
      {"no role", 12, 8, 1, {}, {}},
      {"units", 12, 3, 1, {NetworkId{2, 107}, NetworkId{2, 109}, NetworkId{9, 9}}, {7}},
      {"dead group", 12, 10, 3, {}, {8}},
      {"waiting group", 12, 8, 3, {}, {10}},
      {"localized side", 191, 3, 1, {}, {4, 5, 6, 10}},
      {"localized negative", 191, 3, -5, {}, {}},
      {"radio global", 13, 3, 0, {}, {4, 5, 6, 7, 8, 10}},
      {"radio command without units", 13, 3, 2, {}, {}},
      {"marker units", 48, 6, 3, {NetworkId{2, 103}}, {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearQueues();
    Ref<NetworkMessage> message = CreateNetworkMessage(c.type);
    AutoArray<NetworkId> units;
    for (const NetworkId &unit : c.units)
      units.Add(unit);
    switch (c.type) {
    case 12:
      static_cast<NetworkMessageChat *>(message.GetRef())->channel = c.channel;
      static_cast<NetworkMessageChat *>(message.GetRef())->units = units;
      static_cast<NetworkMessageChat *>(message.GetRef())->text = RefString("%s%n hello");
      break;
    case 13:
      static_cast<NetworkMessageRadioChat *>(message.GetRef())->channel = c.channel;
      static_cast<NetworkMessageRadioChat *>(message.GetRef())->units = units;
      break;
    case 48:
      static_cast<NetworkMessageMarkerCreate *>(message.GetRef())->channel = c.channel;
      static_cast<NetworkMessageMarkerCreate *>(message.GetRef())->units = units;
      break;
    default:
      static_cast<NetworkMessageLocalizedChat *>(message.GetRef())->channel = c.channel;
      static_cast<NetworkMessageLocalizedChat *>(message.GetRef())->units = units;
      break;
    }
    server->OnMessage(c.from, message.GetRef(), c.type);
    EXPECT_EQ(Heard(c.type), c.heard);
    // The line itself goes on unchanged.
    for (const NetworkPlayerInfo &info : server->GetPlayerRecords())
      for (int32_t i = 0; i < info.guaranteedQueue.Size(); ++i)
        EXPECT_EQ(info.guaranteedQueue[i].message.GetRef(), message.GetRef());
  }
}

TEST_F(ServerChat, LinesGoAtOnceOutsideThePlayingStateAndQueuedInIt) {
  Ref<NetworkMessage> message = CreateNetworkMessage(12);
  server->SetGameState(NGSBriefing);
  ClearQueues();
  server->OnMessage(3, message.GetRef(), 12);
  EXPECT_EQ(SentAtOnce(12), (std::set<int32_t>{4, 5, 6, 7, 8, 10}));
  EXPECT_TRUE(Guaranteed(12).empty());

  server->SetGameState(NGSPlaying);
  ClearQueues();
  server->OnMessage(3, message.GetRef(), 12);
  EXPECT_TRUE(SentAtOnce(12).empty());
  EXPECT_EQ(Guaranteed(12), (std::set<int32_t>{4, 5, 6, 7, 8, 10}));

  // Radio messages are always queued.
  server->SetGameState(NGSBriefing);
  ClearQueues();
  Ref<NetworkMessage> radio = CreateNetworkMessage(13);
  server->OnMessage(3, radio.GetRef(), 13);
  EXPECT_TRUE(SentAtOnce(13).empty());
  EXPECT_EQ(Guaranteed(13).size(), 6u);
}

TEST_F(ServerChat, ANegativeChannelCarriesTheBankCountAndReachesNobody) {
  struct Case {
    int32_t from;
    int32_t channel;
    const char *text;
    int32_t count;
    bool level2;
  };
  const Case cases[] = {
      {9, -2147483643, "2", 12, true},
      {4, int32_t(0x80000000u | (40u ^ 4u)), "x", 40, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    ClearQueues();
    NetworkMessageChat *chat = nullptr;
    Ref<NetworkMessage> message = Make(chat);
    chat->channel = c.channel;
    chat->text = RefString(c.text);
    server->OnMessage(c.from, message.GetRef(), 12);
    EXPECT_TRUE(Heard(12).empty());
    const NetworkPlayerInfo *info = server->FindPlayerInfo(c.from);
    EXPECT_EQ(info->reportedBankCount, c.count);
    EXPECT_EQ(info->level2Permitted, c.level2);
    EXPECT_FALSE(info->kicked);
  }
  // The same count again changes nothing; another one gets the player kicked.
  NetworkMessageChat *chat = nullptr;
  Ref<NetworkMessage> same = Make(chat);
  chat->channel = -2147483643;
  server->OnMessage(9, same.GetRef(), 12);
  EXPECT_FALSE(server->FindPlayerInfo(9)->kicked);
  Ref<NetworkMessage> other = Make(chat);
  chat->channel = -2147483642;
  server->OnMessage(9, other.GetRef(), 12);
  EXPECT_TRUE(server->FindPlayerInfo(9)->kicked);
}

} // namespace
