#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"

namespace {

// A server without a transport whose players' send queues show what it sent.
class ServerNotices : public testkit::ComponentTest {
protected:
  void SetUp() override {
    ComponentTest::SetUp();
    server = new NetworkServerImpl(nullptr, NetworkServerImpl::NoTransport());
  }
  void TearDown() override {
    delete server;
    ComponentTest::TearDown();
  }

  NetworkPlayerInfo &AddPlayer(int32_t id, int32_t state) {
    server->OnNewPlayer(id, 0, RefString("P"), 0);
    // What the connection itself sent (formats, state, notices) is not looked at here.
    ClearQueues();
    NetworkPlayerInfo *info = server->FindPlayerInfo(id);
    info->clientState = state;
    PlayerIdentity &identity = server->GetIdentities()[server->GetIdentities().Append()];
    identity.dpnid = id;
    identity.idNumber = 1000 + id;
    return *info;
  }
  // The types queued (guaranteed) for the player, in order.
  std::vector<int32_t> Sent(int32_t id) {
    std::vector<int32_t> types;
    NetworkPlayerInfo *info = server->FindPlayerInfo(id);
    for (int32_t i = 0; info != nullptr && i < info->guaranteedQueue.Size(); ++i)
      types.push_back(info->guaranteedQueue[i].type);
    return types;
  }
  NetworkMessage *Last(int32_t id) {
    NetworkPlayerInfo *info = server->FindPlayerInfo(id);
    return info->guaranteedQueue[info->guaranteedQueue.Size() - 1].message;
  }
  void ClearQueues() {
    for (int32_t i = 0; i < server->GetPlayers().Size(); ++i)
      server->GetPlayers()[i].guaranteedQueue.Clear();
  }

  NetworkServerImpl *server = nullptr;
};

TEST_F(ServerNotices, RoleAssignedClearsJoinPendingOnlyBeforeLoading) {
  struct Case {
    const char *name;
    int32_t gameState;
    bool pendingAfter;
  } cases[] = {{"assigning roles", 3, false}, {"loading game", 5, true}, {"playing", 7, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkPlayerInfo &info = AddPlayer(3, 2);
    info.joinPending = true;
    server->SetGameState(c.gameState);
    server->SetClientState(3, 6);
    NetworkPlayerInfo *after = server->FindPlayerInfo(3);
    EXPECT_EQ(after->clientState, 6);
    EXPECT_EQ(after->joinPending, c.pendingAfter);
    EXPECT_EQ(server->FindIdentity(3)->clientState, 6);
    server->GetPlayers().Clear();
    server->GetIdentities().Clear();
  }
}

TEST_F(ServerNotices, ClientStateGoesToThePlayerAndToOthersAboveCreated) {
  AddPlayer(3, 2);
  AddPlayer(4, 1);
  AddPlayer(5, 3);
  server->SetClientState(3, 4);
  EXPECT_EQ(Sent(3), std::vector<int32_t>{ClientStateMessage::TypeId});
  // Player 4 is only "CREATED": he hears nothing of the others.
  EXPECT_EQ(Sent(4), std::vector<int32_t>{});
  EXPECT_EQ(Sent(5), std::vector<int32_t>{PlayerClientStateMessage::TypeId});
  auto *state = static_cast<NetworkMessagePlayerClientState *>(Last(5));
  EXPECT_EQ(state->dpnid, 3);
  EXPECT_EQ(state->clientState, 4);
}

TEST_F(ServerNotices, RemoteMuteListNamesTheMutersInPlayerOrder) {
  AddPlayer(3, 2);
  AddPlayer(4, 2).muteList.Add(1000 + 6);
  AddPlayer(5, 2).muteList.Add(77);
  NetworkPlayerInfo &target = AddPlayer(6, 2);
  AddPlayer(7, 2).muteList.Add(1000 + 6);
  target.muteList.Add(1006); // his own list does not count
  server->SendRemoteMuteList(*server->FindIdentity(6));
  ASSERT_EQ(Sent(6), std::vector<int32_t>{RemoteMuteListMessage::TypeId});
  auto *list = static_cast<NetworkMessageRemoteMuteList *>(Last(6));
  ASSERT_EQ(list->list.Size(), 2);
  EXPECT_EQ(list->list[0], 4);
  EXPECT_EQ(list->list[1], 7);

  // Nobody muted player 3: the empty list still goes.
  server->SendRemoteMuteList(*server->FindIdentity(3));
  ASSERT_EQ(Sent(3), std::vector<int32_t>{RemoteMuteListMessage::TypeId});
  EXPECT_EQ(static_cast<NetworkMessageRemoteMuteList *>(Last(3))->list.Size(), 0);
}

TEST_F(ServerNotices, AnnounceAdminSetsTheRightsBitOnlyOnTheAdministrator) {
  struct Case {
    const char *name;
    int32_t admin;
    bool voted;
    int32_t rights3, rights4;
  } cases[] = {
      {"logged in", 4, false, 1, 1 | 4},
      {"voted", 4, true, 1, 1 | 2},
      {"logged out", 1, false, 1, 1},
  };
  AddPlayer(3, 2);
  AddPlayer(4, 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueues();
    server->GetIdentities()[0].rights = 1 | 2 | 4;
    server->GetIdentities()[1].rights = 1 | 2;
    server->SetAdminPlayer(c.admin, c.voted);
    server->AnnounceAdmin();
    EXPECT_EQ(server->GetIdentities()[0].rights, c.rights3);
    EXPECT_EQ(server->GetIdentities()[1].rights, c.rights4);
    for (int32_t id : {3, 4}) {
      ASSERT_EQ(Sent(id), std::vector<int32_t>{ServerAdminMessage::TypeId});
      auto *message = static_cast<NetworkMessageServerAdmin *>(Last(id));
      EXPECT_EQ(message->admin, c.voted);
      EXPECT_EQ(message->gameMaster, c.admin);
    }
  }
}

TEST_F(ServerNotices, DebugTextGoesToTheAdministratorOnly) {
  AddPlayer(3, 2);
  AddPlayer(4, 2);
  server->SendDebugText("nobody");
  EXPECT_EQ(Sent(3), std::vector<int32_t>{});
  EXPECT_EQ(Sent(4), std::vector<int32_t>{});

  server->SetAdminPlayer(4, false);
  server->SendDebugText("line");
  server->SendDebugText("");
  EXPECT_EQ(Sent(3), std::vector<int32_t>{});
  ASSERT_EQ(Sent(4),
            (std::vector<int32_t>{NetworkCommandMessage::TypeId, NetworkCommandMessage::TypeId}));
  NetworkPlayerInfo *info = server->FindPlayerInfo(4);
  auto *first =
      static_cast<NetworkMessageNetworkCommand *>(info->guaranteedQueue[0].message.GetRef());
  auto *second =
      static_cast<NetworkMessageNetworkCommand *>(info->guaranteedQueue[1].message.GetRef());
  EXPECT_EQ(first->type, 19);
  ASSERT_EQ(first->content.Size(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(first->content.Data()), 5),
            std::string("line", 5));
  ASSERT_EQ(second->content.Size(), 1);
  EXPECT_EQ(second->content[0], 0);
}

TEST_F(ServerNotices, ConsoleLinesReachTheAdministratorWithTheConsoleCategory) {
  AddPlayer(4, 2);
  server->SetAdminPlayer(4, false);
  server->ConsoleF("%s joined", "Anna");
  EXPECT_EQ(Sent(4), std::vector<int32_t>{});
  server->GetDebugCategories().Add(2);
  server->ConsoleF("%s joined", "Anna");
  ASSERT_EQ(Sent(4), std::vector<int32_t>{NetworkCommandMessage::TypeId});
}

TEST_F(ServerNotices, ValidationErrorsAreFormattedWithTheNameAndTheDetail) {
  StringtableContext &table = FindOrCreateStringtableContext("ServerNoticesTest", 0, false);
  AddStringtableItem(table, "STR_MP_VALIDERROR", "Bad data from %s");
  AddStringtableItem(table, "STR_MP_VALIDERROR_2", "Player %s sent %d items");
  AddStringtableItem(table, "STR_MP_VALIDERROR_1", "Wrong signature of %s");
  server->OnNewPlayer(3, 0, RefString("%n%s"), 0);
  AddPlayer(4, 2);
  server->SetAdminPlayer(4, false);
  server->GetDebugCategories().Add(2);
  struct Case {
    int32_t kind;
    const char *detail;
    const char *line;
  } cases[] = {
      {0, nullptr, "Bad data from %n%s"},
      {1, "a.pbo", "Wrong signature of %n%s - a.pbo"},
      // A template whose conversions do not fit the name is shown as it stands.
      {2, "", "Player %s sent %d items"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ClearQueues();
    server->ReportValidationError(3, c.kind, c.detail, false);
    ASSERT_EQ(Sent(4), std::vector<int32_t>{NetworkCommandMessage::TypeId});
    auto *command = static_cast<NetworkMessageNetworkCommand *>(Last(4));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(command->content.Data())), c.line);
  }
  // Nobody with that id: nothing at all.
  ClearQueues();
  server->ReportValidationError(9, 0, nullptr, true);
  EXPECT_EQ(Sent(4), std::vector<int32_t>{});
  RemoveStringtableContext("ServerNoticesTest");
}

} // namespace
