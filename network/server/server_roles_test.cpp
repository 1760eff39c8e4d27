// The server's roles: the automatic choice of a role, the players' role requests (types 17 and
// 240) with their broadcasts, and the roles kept with a saved game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "core/platform/file_system.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/player_role.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"
#include "network/server/server_tables.h"

namespace {

constexpr int32_t Bot = 2, A = 3, B = 4, C = 5;

PlayerRole Role(int32_t side, int32_t player = PlayerRole::NoPlayer, int32_t flags = 0,
                int32_t lifeState = 0) {
  PlayerRole role;
  role.side = side;
  role.player = player;
  role.flags = flags;
  role.lifeState = lifeState;
  return role;
}

class ServerRoles : public dispatchtest::DispatchTest {
protected:
  void SetUp() override {
    DispatchTest::SetUp();
    InstallParamClassDbHook();
    AddPlayer(Bot, "bot", NCSLoggedIn);
    AddPlayer(A, "Alice", NCSLoggedIn);
    AddPlayer(B, "Bob", NCSLoggedIn);
    AddPlayer(C, "Carol", NCSCreated);
    server->SetGameState(NGSAssigningRoles);
    ClearQueues();
  }
  void SetRoles(std::initializer_list<PlayerRole> roles) {
    server->GetRoles().Clear();
    for (const PlayerRole &role : roles)
      server->GetRoles().Add(role);
  }
  // A type-17 request: the role at `index` as the sender wants it.
  void Request(int32_t from, int32_t index, PlayerRole wanted) {
    Ref<NetworkMessage> message = CreateNetworkMessage(PlayerRole::TypeId);
    static_cast<NetworkMessagePlayerRole &>(*message).index = index;
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(wanted.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), PlayerRole::TypeId);
  }
  void Update(int32_t from, int32_t index, int32_t player, int32_t lifeState) {
    Ref<NetworkMessage> message = CreateNetworkMessage(PlayerRoleUpdateMessage::TypeId);
    PlayerRoleUpdateMessage update;
    update.index = index;
    update.player = player;
    update.lifeState = lifeState;
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(update.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), PlayerRoleUpdateMessage::TypeId);
  }
  // The role indexes of the messages of the type in the player's guaranteed queue, in order.
  std::vector<int32_t> Announced(int32_t player, int32_t type) {
    std::vector<int32_t> indexes;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i) {
      const NetworkMessageQueueItem &item = info->guaranteedQueue[i];
      if (item.type != type)
        continue;
      if (type == PlayerRole::TypeId)
        indexes.push_back(static_cast<NetworkMessagePlayerRole &>(*item.message).index);
      else
        indexes.push_back(static_cast<NetworkMessagePlayerRoleUpdate &>(*item.message).index);
    }
    return indexes;
  }
  std::vector<int32_t> Players() {
    std::vector<int32_t> players;
    for (const PlayerRole &role : server->GetRoles())
      players.push_back(role.player);
    return players;
  }
};

TEST_F(ServerRoles, FindFreeRoleBalancesSidesAndHonoursTheSavedNames) {
  struct Case {
    const char *what;
    std::vector<PlayerRole> roles;
    const char *name;
    int32_t player;
    int32_t expected;
  } cases[] = {
      {"side 1 when side 0 holds two and side 1 none",
       {Role(0, 7), Role(0, 8), Role(0), Role(1)},
       "",
       A,
       3},
      {"a tie goes to side 0", {Role(1, 7), Role(1), Role(0, 8), Role(0)}, "", A, 3},
      {"side 9 counts as side 3", {Role(9, 7), Role(3, 8), Role(3), Role(2, 9), Role(2)}, "", A, 4},
      {"a dead role is never chosen but counts as held",
       {Role(0, 1, 0, LifeStateDead), Role(0), Role(1), Role(1)},
       "",
       A,
       2},
      {"only dead roles: none", {Role(0, 1, 0, LifeStateDead)}, "", A, -1},
      {"the bot client gets the first reserved role even when held",
       {Role(0), Role(1, 7, 4), Role(1, 1, 4)},
       "",
       Bot,
       1},
      {"the saved name gives its role", {Role(0), Role(0), Role(1)}, "Alice", A, 1},
      {"a saved role someone else holds falls back to balance",
       {Role(0), Role(0, 9), Role(1)},
       "Alice",
       A,
       2},
  };
  server->GetRoleNames().Clear();
  NetworkServerImpl::RoleIndex2PlayerName entry;
  entry.name = RefString("Alice");
  entry.roleIndex = 1;
  server->GetRoleNames().Add(entry);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    server->GetRoles().Clear();
    for (const PlayerRole &role : c.roles)
      server->GetRoles().Add(role);
    EXPECT_EQ(server->FindFreeRole(RefString(c.name), c.player), c.expected);
  }
  // An unknown side is reported and skipped.
  SetRoles({Role(5), Role(1)});
  log.Clear();
  EXPECT_EQ(server->FindFreeRole(RefString(""), A), 1);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Unrecognized PlayerRole target side: 5, index: 0"});
}

TEST_F(ServerRoles, AssignRolesToPlayersGivesEveryRecordARoleAndSendsNothing) {
  SetRoles({Role(0, 1, 4), Role(0), Role(1), Role(1)});
  server->AssignRolesToPlayers();
  // A evens side 1 with the bot's side 0, B takes side 0 on the tie, C side 1.
  EXPECT_EQ(Players(), (std::vector<int32_t>{Bot, B, A, C}));
  EXPECT_TRUE(Announced(A, PlayerRole::TypeId).empty());
}

TEST_F(ServerRoles, PlayerRoleRequestsAreCheckedAndAnnouncedNewRoleFirst) {
  SetRoles({Role(0), Role(0, A), Role(1), Role(1, B), Role(1), Role(1, 1, 4)});
  // A takes a free role: his old one is freed, both broadcast, the new one first.
  Request(A, 2, Role(1, A));
  EXPECT_EQ(Players(), (std::vector<int32_t>{1, 1, A, B, 1, 1}));
  EXPECT_EQ(Announced(B, PlayerRole::TypeId), (std::vector<int32_t>{2, 1}));
  EXPECT_TRUE(Announced(C, PlayerRole::TypeId).empty()); // still "CREATED"
  // A puts B into a free role: refused.
  ClearQueues();
  Request(A, 0, Role(0, B));
  EXPECT_EQ(Players(), (std::vector<int32_t>{1, 1, A, B, 1, 1}));
  EXPECT_TRUE(Announced(A, PlayerRole::TypeId).empty());
  // The administrator puts B (holding 3) into 0: 3 freed, 0 locked for B.
  server->SetAdminPlayer(A, false);
  Request(A, 0, Role(0, B));
  EXPECT_EQ(Players(), (std::vector<int32_t>{B, 1, A, 1, 1, 1}));
  EXPECT_EQ(server->GetRoles()[0].flags & 1, 1);
  EXPECT_EQ(Announced(A, PlayerRole::TypeId), (std::vector<int32_t>{0, 3}));
  // B can neither leave the role nor take another.
  Request(B, 0, Role(0));
  Request(B, 4, Role(1, B));
  EXPECT_EQ(Players(), (std::vector<int32_t>{B, 1, A, 1, 1, 1}));
  // A role reserved for the bot client is refused even from the administrator.
  Request(A, 5, Role(1, A, 4));
  Request(A, 4, Role(1, A, 4));
  EXPECT_EQ(Players(), (std::vector<int32_t>{B, 1, A, 1, 1, 1}));
  // Out of range, and in "SELECTING MISSION", nothing happens.
  ClearQueues();
  Request(A, 6, Role(1, A));
  server->SetGameState(NGSSelectingMission);
  ClearQueues();
  Request(A, 4, Role(1, A));
  EXPECT_EQ(Players(), (std::vector<int32_t>{B, 1, A, 1, 1, 1}));
  EXPECT_TRUE(Announced(A, PlayerRole::TypeId).empty());
}

TEST_F(ServerRoles, RoleUpdatesMoveOnlyTheSenderUnlessPrivileged) {
  struct Case {
    const char *what;
    int32_t from, index, player, lifeState, respawn;
    std::vector<int32_t> players;
    std::vector<int32_t> lifeStates;
    std::vector<int32_t> announced;
  } cases[] = {
      {"respawn BASE changes the player, keeps the life state",
       Bot,
       0,
       A,
       0,
       3,
       {A, 1, 1, B},
       {1, 0, 0, 0},
       {2, 0}},
      {"respawn NONE takes the life state", Bot, 0, A, 0, 0, {A, 1, 1, B}, {0, 0, 0, 0}, {2, 0}},
      {"player 1 frees nothing", Bot, 1, 1, 0, 0, {1, 1, A, B}, {1, 0, 0, 0}, {1}},
      {"a client naming another player is dropped", A, 1, B, 0, 0, {1, 1, A, B}, {1, 0, 0, 0}, {}},
      {"a client moving itself into a free role",
       A,
       1,
       A,
       0,
       0,
       {1, A, 1, B},
       {1, 0, 0, 0},
       {2, 1}},
      {"a client taking a held role is dropped", A, 3, A, 0, 0, {1, 1, A, B}, {1, 0, 0, 0}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetRoles({Role(0, 1, 0, LifeStateDead), Role(0), Role(0, A), Role(1, B)});
    server->GetMissionHeader().respawn = c.respawn;
    ClearQueues();
    Update(c.from, c.index, c.player, c.lifeState);
    EXPECT_EQ(Players(), c.players);
    std::vector<int32_t> states;
    for (const PlayerRole &role : server->GetRoles())
      states.push_back(role.lifeState);
    EXPECT_EQ(states, c.lifeStates);
    EXPECT_EQ(Announced(B, PlayerRoleUpdateMessage::TypeId), c.announced);
  }
  // The life state through the manager's operation follows the respawn mode.
  SetRoles({Role(0)});
  server->GetMissionHeader().respawn = 2;
  server->SetRoleLifeState(0, LifeStateDead);
  EXPECT_EQ(server->GetRoles()[0].lifeState, 0);
  server->GetMissionHeader().respawn = 4;
  server->SetRoleLifeState(0, LifeStateDead);
  EXPECT_EQ(server->GetRoles()[0].lifeState, LifeStateDead);
}

TEST_F(ServerRoles, SavedRolesRoundTripWithThePlayerNames) {
  server->SetSaveDirectory(RefString("saves/"));
  MakeDirectory("saves");
  server->SetResumeSaveType(2);
  PlayerRole vehicle = Role(9, A, 2);
  vehicle.vehicle = RefString("Truck");
  vehicle.turret.Add(0);
  vehicle.turret.Add(1);
  vehicle.description = RefString("Driver");
  SetRoles({Role(0, B), vehicle, Role(1)});
  server->SaveRoles(2);
  ASSERT_EQ(server->GetRoleNames().Size(), 2);
  SetRoles({Role(3)});
  server->GetRoleNames().Clear();
  ASSERT_TRUE(server->LoadRoles());
  ASSERT_EQ(server->GetRoles().Size(), 3);
  EXPECT_EQ(Players(), (std::vector<int32_t>{1, 1, 1}));
  const PlayerRole &loaded = server->GetRoles()[1];
  EXPECT_EQ(loaded.side, 9);
  EXPECT_EQ(loaded.flags, 2);
  EXPECT_STREQ(loaded.vehicle.Data(), "Truck");
  EXPECT_STREQ(loaded.description.Data(), "Driver");
  ASSERT_EQ(loaded.turret.Size(), 2);
  EXPECT_EQ(loaded.turret[1], 1);
  ASSERT_EQ(server->GetRoleNames().Size(), 2);
  EXPECT_STREQ(server->GetRoleNames()[0].name.Data(), "Alice");
  EXPECT_EQ(server->GetRoleNames()[0].roleIndex, 1);
  EXPECT_STREQ(server->GetRoleNames()[1].name.Data(), "Bob");
  EXPECT_EQ(server->GetRoleNames()[1].roleIndex, 0);
  // The players get their roles back by name.
  server->AssignRolesToPlayers();
  EXPECT_EQ(server->GetRoles()[1].player, A);
  EXPECT_EQ(server->GetRoles()[0].player, B);

  // An empty role list writes no "PlayerRoles"; a missing file loads nothing.
  SetRoles({});
  server->SaveRoles(3);
  ParamArchiveLoad archive((std::string("saves/") + GetRolesFileName(3).Data()).c_str());
  ASSERT_TRUE(archive.IsLoaded());
  EXPECT_FALSE(archive.EntryExists("PlayerRoles"));
  server->SetResumeSaveType(4);
  EXPECT_FALSE(server->LoadRoles());
}

TEST_F(ServerRoles, TheSavedStateGivesTheReplayListAndTheMissionEnd) {
  // Two public variables and a login (which cannot be saved) in the replay list.
  auto variable = [](const char *name, uint8_t value) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessagePublicVariable::TypeId);
    auto &typed = static_cast<NetworkMessagePublicVariable &>(*message);
    typed.name = RefString(name);
    typed.value.Add(value);
    return message;
  };
  server->AddInitMessage(NetworkMessagePublicVariable::TypeId, variable("a", 1).GetRef());
  server->AddInitMessage(7, Ref<NetworkMessage>(CreateNetworkMessage(7)).GetRef());
  server->AddInitMessage(NetworkMessagePublicVariable::TypeId, variable("b", 2).GetRef());
  ParamArchiveSave out(1);
  server->SetMissionEnd(server->GetElapsed() + 90000, 90000);
  ASSERT_EQ(server->SerializeState(out), 0);
  server->SetMissionEnd(0, 0);
  server->ClearInitMessages();
  server->AddInitMessage(NetworkMessagePublicVariable::TypeId, variable("c", 3).GetRef());
  {
    ParamArchiveLoad in(out);
    ASSERT_EQ(server->SerializeState(in), 0);
  }
  EXPECT_EQ(server->GetMissionEndTime(), server->GetElapsed() + 90000);
  AutoArray<InitMessageRecord> entries;
  server->GetInitMessages().GetEntries(entries);
  ASSERT_EQ(entries.Size(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(entries[i].type, NetworkMessagePublicVariable::TypeId);
    const auto &loaded = static_cast<NetworkMessagePublicVariable &>(*entries[i].message);
    EXPECT_STREQ(loaded.name.Data(), i == 0 ? "a" : "b");
    ASSERT_EQ(loaded.value.Size(), 1);
    EXPECT_EQ(loaded.value[0], i + 1);
  }
  // The loaded entries keep their keys: a newer "a" replaces the loaded one.
  server->AddInitMessage(NetworkMessagePublicVariable::TypeId, variable("a", 9).GetRef());
  EXPECT_EQ(server->GetInitMessages().Size(), 2);
  ParamArchiveSave none(1);
  server->SetMissionEnd(0, 0);
  ASSERT_EQ(server->SerializeState(none), 0);
  server->SetMissionEnd(5, 5);
  ParamArchiveLoad in(none);
  ASSERT_EQ(server->SerializeState(in), 0);
  EXPECT_EQ(server->GetMissionEndTime(), 0u);
}

} // namespace
