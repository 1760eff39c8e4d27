#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "core/log/frame_functions.h"
#include "engine/engine_dummy.h"
#include "network/manager/network_manager.h"
#include "network/manager/network_manager_test_support.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/world_classes.h"
#include "network/session/null_session_server_testing.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"
#include "testing/fake_clock.h"
#include "world/world_clock.h"

namespace {

using managertest::Events;

// World objects with nothing to transfer.
template <class Base> class Inert : public Base {
public:
  int32_t GetNMType(NetworkMessageClass) const override { return 0; }
  int32_t TransferMsg(NetworkMessageContext &) override { return 0; }
  void SetNetworkId(const NetworkId &) override {}
  NetworkId GetNetworkId() const override { return NetworkId{}; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return true; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(*this)); }
};

// A session server that records the lock it is given.
class LockTransport final : public testkit::NullSessionServer {
public:
  void SetSessionLock(uint8_t lock, bool passwordSet) override {
    locks.push_back(int32_t(lock) + (passwordSet ? 2 : 0));
  }

  // 1 locked plus 2 password protected, per call.
  std::vector<int32_t> locks;
};

// A server with players in given client states that records what it sends and which of its
// operations the manager reached.
class RoleServer : public managertest::RecordingServer {
public:
  struct Sent {
    int32_t to;
    int32_t type;
    Ref<NetworkMessage> message;
  };

  explicit RoleServer(NetworkManager *manager) : RecordingServer(manager) {}

  NetTranspServer *GetTransport() const override { return const_cast<LockTransport *>(&lock); }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    sent.push_back({to, type, Ref<NetworkMessage>(message)});
  }
  int32_t GetPlayerState(int32_t player) const override {
    auto found = states.find(player);
    return found != states.end() ? found->second : 0;
  }
  void AddPlayer(int32_t player, int32_t state) {
    OnNewPlayer(player, 0, RefString(("player " + std::to_string(player)).c_str()), 0);
    states[player] = state;
  }
  void AddRole(int32_t player, int32_t flags) {
    PlayerRole &role = _roles[_roles.Append()];
    role.player = player;
    role.flags = flags;
    role.lifeState = 1;
  }

  void BanPlayer(int32_t player) override { Events().push_back("ban " + std::to_string(player)); }
  void KickAllForReload() override { Events().push_back("kick all"); }
  void SelectMissionBank(const RefString &mission, const RefString &world) override {
    Events().push_back(std::string("bank ") + mission.Data() + " " + world.Data());
  }
  int32_t RegisterPlayableUnit(Person *person) override {
    Events().push_back(person != nullptr ? "register person" : "register null");
    return 7;
  }
  bool LoadRoles() override {
    Events().push_back("load roles");
    AddRole(5, 0);
    return true;
  }
  void AssignRolesToPlayers() override {
    Events().push_back("assign roles");
    _roles[0].player = 5;
  }
  void RefreshSessionDescription() override { Events().push_back("refresh"); }
  void DebugCommand(const RefString &command) override {
    Events().push_back(std::string("debug ") + command.Data());
  }
  int32_t SerializeState(ParamArchive &) override {
    Events().push_back("server state");
    return serializeResult;
  }
  RefString GetPlayerName(int32_t player) override {
    return player == 3 ? RefString("Three") : RefString("Unknown player");
  }
  Vector3 GetPlayerPosition(int32_t player) override { return Vector3(float(player), 2, 3); }
  int32_t GetPlayerGameTime(int32_t player) override { return player * 10; }
  int32_t ShowLagDiagnostics() override {
    Events().push_back("server lag");
    return 11;
  }

  MissionHeader &Header() { return _missionHeader; }
  void SetDesync(int32_t level) { _desyncLevel = level; }
  void SetPasswordProtected(bool value) { _passwordProtected = value; }

  LockTransport lock;
  std::map<int32_t, int32_t> states;
  std::vector<Sent> sent;
  int32_t serializeResult = 0;
};

// A client whose seams record their calls.
class QueryClient : public managertest::RecordingClient {
public:
  explicit QueryClient(NetworkManager *manager) : RecordingClient(manager) {}

  void ScheduleRespawn(NetworkObject *unit, const Vector3 &spot, bool vehicle,
                       float factor) override {
    Events().push_back(std::string(vehicle ? "vehicle" : "unit") + " respawn " +
                       (unit != nullptr ? "object" : "null") + " " + std::to_string(int(spot.x)) +
                       " " + std::to_string(factor));
  }
  void NotifyRemoteControl(int32_t a, int32_t b) override {
    Events().push_back("remote " + std::to_string(a) + " " + std::to_string(b));
  }
  void NotifyJoin(const RefString &text1, const RefString &text2, int32_t a, int32_t b) override {
    Events().push_back(std::string("join ") + text1.Data() + " " + text2.Data() + " " +
                       std::to_string(a) + " " + std::to_string(b));
  }
  int32_t ShowLagDiagnostics() override {
    Events().push_back("client lag");
    return 22;
  }
  int32_t SerializeState(ParamArchive &) override {
    Events().push_back("client state");
    return serializeResult;
  }

  MissionHeader &Header() { return _missionHeader; }
  void AddFile(int32_t received, int32_t total) {
    ReceivingFile &file = _files[_files.Append()];
    file.bytesReceived = received;
    file.data.Resize(total);
  }
  void AddIdentity(int32_t player) {
    PlayerIdentity &identity = _identities[_identities.Append()];
    identity.dpnid = player;
  }

  NetworkObject *GetObject(const NetworkId &id) override {
    return id.creator == 2 && id.id == 9 ? object : nullptr;
  }

  int32_t serializeResult = 0;
  NetworkObject *object = nullptr;
};

class QueryManager : public managertest::ComponentManager {
public:
  QueryClient *AttachQueryClient() {
    DestroyClient();
    auto *client = new QueryClient(this);
    _client = client;
    return client;
  }
  RoleServer *AttachRoleServer() {
    DestroyServer();
    auto *server = new RoleServer(this);
    _server = server;
    return server;
  }
  void SetIndicator(int32_t index, const char *name) {
    _indicatorTextures[index] = LoadTextureByName(name);
  }
  void SetIndicatorRect(float x, float y, float w, float h) {
    _indicatorX = x;
    _indicatorY = y;
    _indicatorW = w;
    _indicatorH = h;
  }
};

// The dummy engine recording each textured rectangle.
class DrawEngine final : public EngineDummy {
public:
  void Draw2DExt(const Draw2DParametersExt &pars, const Rect &rect, const Rect &) override {
    drawn.push_back({pars, rect});
  }
  struct Call {
    Draw2DParametersExt pars;
    Rect rect;
  };
  std::vector<Call> drawn;
};

class QueriesTest : public managertest::ManagerTest {
protected:
  QueriesTest() {
    RegisterMessageFormats();
    SetGlobalGameTimeSource([] { return 5000; });
  }
  ~QueriesTest() override {
    SetGlobalGameTimeSource(nullptr);
    SetPlayerVehicleSource(nullptr);
    SetLoadedModListAccess(nullptr, nullptr);
  }
};

TEST_F(QueriesTest, WithoutComponentsEveryQueryGivesItsNeutralAnswer) {
  QueryManager manager;
  EXPECT_EQ(manager.GetServerGameState(), 0);
  EXPECT_EQ(manager.GetServerTimeout(), INT32_MAX);
  EXPECT_EQ(manager.GetClientState(), 0);
  EXPECT_EQ(manager.GetEstimatedEnd(), INT32_MIN + 1);
  EXPECT_EQ(manager.GetServerGameTime(), 0);
  EXPECT_EQ(manager.SyncGameTimeWithServer(), 0);
  EXPECT_FALSE(manager.IsAdmin());
  EXPECT_FALSE(manager.IsVotedAdmin());
  EXPECT_EQ(manager.GetConnectionQuality(), 0);
  EXPECT_EQ(manager.GetMissionParamValue(0), 0.0f);
  EXPECT_EQ(manager.GetMissionParamValues().Size(), 0);
  EXPECT_EQ(manager.GetMissionHeader(), nullptr);
  EXPECT_EQ(manager.GetPlayerId(), 0);
  EXPECT_EQ(manager.GetPlayerNumber(), 0);
  EXPECT_EQ(manager.GetRoleCount(), 0);
  EXPECT_EQ(manager.GetRole(0), nullptr);
  EXPECT_EQ(manager.FindOwnRole(), nullptr);
  EXPECT_EQ(manager.FindRoleOfPlayer(1), nullptr);
  EXPECT_EQ(manager.FindIdentity(2), nullptr);
  EXPECT_EQ(manager.GetIdentities(), nullptr);
  EXPECT_EQ(manager.GetNetworkObject(NetworkId{2, 1}), nullptr);
  EXPECT_EQ(manager.GetPlayerVehicleRespawnTimeLeft(), -1.0f);
  float rate = 0.5f;
  EXPECT_FALSE(manager.GetTransferSuccessRate(rate));
  EXPECT_EQ(rate, 0.5f);
  float param1 = 7, param2 = 8;
  manager.GetMissionParams(param1, param2);
  EXPECT_EQ(param1, 7);
  EXPECT_EQ(param2, 8);
  int32_t received = 3, total = 4;
  manager.GetFileTransferProgress(received, total);
  EXPECT_EQ(received, 3);
  EXPECT_EQ(total, 4);

  EXPECT_EQ(manager.ClearRoles(), 0);
  EXPECT_EQ(manager.RegisterPlayableUnit(nullptr), -1);
  EXPECT_EQ(manager.GetResumeSaveType(), -1);
  EXPECT_FALSE(manager.GetSkipBriefing());
  EXPECT_STREQ(manager.GetPlayerName(3).Data(), "Unknown player");
  EXPECT_EQ(manager.GetPlayerGameTime(3), INT32_MAX);
  const Vector3 position = manager.GetPlayerPosition(3);
  EXPECT_EQ(position.x, 0);
  EXPECT_EQ(position.y, 0);
  EXPECT_EQ(position.z, 0);
  EXPECT_TRUE(manager.NotifyRemoteControl(1, 2, RefString("a"), RefString("b")).IsNull());
  EXPECT_EQ(manager.DrawConnectionIndicator(), 0);

  // Settings and operations without their component change nothing and fail nothing.
  manager.SetClientState(5);
  manager.SetResumeSaveType(2);
  manager.SetSkipBriefing(true);
  manager.SetSessionLocked(true);
  manager.ResetRoleAssignments();
  manager.RestoreRolesFromSave();
  manager.SetRoleLifeState(0, 1);
  manager.ClearClientList();
  manager.ToggleMute(9);
  EXPECT_EQ(manager.GetMuteList().list.Size(), 1);
  EXPECT_EQ(manager.GetResumeSaveType(), -1);
  EXPECT_TRUE(Events().empty());
}

TEST_F(QueriesTest, ClientQueriesReadTheClientsValues) {
  testkit::FakeClock clock;
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  manager.SetClientState(9);
  client->SetServerGameState(7);
  client->SetServerTimeout(25);
  client->SetAdmin(true, true);
  client->SetConnectionQuality(2);
  client->SetPlayerId(2);
  client->SetPlayerNumber(4);
  client->Header().estimatedEndTime = 600000;
  AutoArray<float> values;
  values.Add(1.5f);
  values.Add(2.5f);
  client->StoreMissionParams(10, 20, values);
  client->AddIdentity(3);
  client->AddIdentity(2);
  for (int32_t player : {5, 2, 2}) {
    PlayerRole &role = client->GetRoles()[client->GetRoles().Append()];
    role.player = player;
  }

  EXPECT_EQ(manager.GetClientState(), 9);
  EXPECT_EQ(manager.GetServerGameState(), 7);
  EXPECT_EQ(manager.GetServerTimeout(), 25);
  EXPECT_TRUE(manager.IsAdmin());
  EXPECT_TRUE(manager.IsVotedAdmin());
  EXPECT_EQ(manager.GetConnectionQuality(), 2);
  EXPECT_EQ(manager.GetPlayerId(), 2);
  EXPECT_EQ(manager.GetPlayerNumber(), 4);
  EXPECT_EQ(manager.GetEstimatedEnd(), 600000);
  EXPECT_EQ(manager.GetMissionHeader(), &client->GetMissionHeader());

  float param1 = 0, param2 = 0;
  manager.GetMissionParams(param1, param2);
  EXPECT_EQ(param1, 10);
  EXPECT_EQ(param2, 20);
  EXPECT_EQ(manager.GetMissionParamValue(1), 2.5f);
  EXPECT_EQ(manager.GetMissionParamValue(2), 0.0f);
  EXPECT_EQ(manager.GetMissionParamValue(-1), 0.0f);
  EXPECT_EQ(manager.GetMissionParamValues().Size(), 2);

  EXPECT_EQ(manager.GetRoleCount(), 3);
  EXPECT_EQ(manager.GetRole(0), &client->GetRoles()[0]);
  EXPECT_EQ(manager.GetRole(3), nullptr);
  EXPECT_EQ(manager.GetRole(-1), nullptr);
  EXPECT_EQ(manager.FindOwnRole(), &client->GetRoles()[1]);
  EXPECT_EQ(manager.FindRoleOfPlayer(5), &client->GetRoles()[0]);
  EXPECT_EQ(manager.FindRoleOfPlayer(6), nullptr);
  EXPECT_EQ(manager.FindIdentity(2), &client->GetIdentities()[1]);
  EXPECT_EQ(manager.GetIdentities(), &client->GetIdentities());
  Inert<EntityAI> object;
  client->object = &object;
  EXPECT_EQ(manager.GetNetworkObject(NetworkId{2, 9}), &object);
  EXPECT_EQ(manager.GetNetworkObject(NetworkId{2, 8}), nullptr);

  // The download shown is the last file of the list; none gives 0 of 0.
  int32_t received = -1, total = -1;
  manager.GetFileTransferProgress(received, total);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(total, 0);
  client->AddFile(10, 100);
  client->AddFile(300, 924);
  manager.GetFileTransferProgress(received, total);
  EXPECT_EQ(received, 300);
  EXPECT_EQ(total, 924);

  // The server's game time runs on the tick from the offset learned; syncing sets the game
  // time to it.
  client->SetGameTimeOffset(1000);
  const int32_t expected = int32_t(GlobalTickCount() - 1000u);
  EXPECT_EQ(manager.GetServerGameTime(), expected);
  const int32_t saved = WorldGameTime;
  EXPECT_EQ(manager.SyncGameTimeWithServer(), expected);
  EXPECT_EQ(WorldGameTime, expected);
  WorldGameTime = saved;

  client->GetClientValues().Add(4);
  manager.ClearClientList();
  EXPECT_EQ(client->GetClientValues().Size(), 0);
  manager.AddPublicVariableEventHandler(RefString("score"), GameValue());
  ASSERT_EQ(client->GetPublicVariableHandlers().Size(), 1);
  EXPECT_STREQ(client->GetPublicVariableHandlers()[0].name.Data(), "score");
}

TEST_F(QueriesTest, TheMissionHeaderIsTheServersWhenBothComponentsExist) {
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  EXPECT_EQ(manager.GetMissionHeader(), &client->GetMissionHeader());
  RoleServer *server = manager.AttachRoleServer();
  EXPECT_EQ(manager.GetMissionHeader(), &server->GetMissionHeader());
}

TEST_F(QueriesTest, TransferSuccessRateFromTheTwoCounterPairs) {
  struct Case {
    int32_t sent1, lost1, sent2, lost2;
    bool result;
    float rate;
  };
  const Case cases[] = {
      {10, 2, 10, 3, true, 0.75f}, {0, 0, 0, 0, true, 1.0f},
      {-1, 0, 5, 0, false, -7.0f}, {5, 0, -1, 0, false, -7.0f},
      {20, 0, 0, 0, true, 1.0f},   {INT32_MAX, 0, INT32_MAX, INT32_MAX, true, 0.5f},
      {4, 4, 0, 0, true, 0.0f},
  };
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sent1 << " " << c.lost1 << " " << c.sent2 << " " << c.lost2);
    client->SetTransferCounters(c.sent1, c.lost1, c.sent2, c.lost2);
    float rate = -7.0f;
    EXPECT_EQ(manager.GetTransferSuccessRate(rate), c.result);
    EXPECT_FLOAT_EQ(rate, c.rate);
  }
}

TEST_F(QueriesTest, RespawnsAreScheduledOnlyFromGameLoadedToBriefingRead) {
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  Inert<Person> person;
  Inert<EntityAI> vehicle;
  for (int32_t state : {7, 8, 10, 11}) {
    client->SetClientState(state);
    manager.ScheduleUnitRespawn(&person, Vector3(float(state), 0, 0));
    manager.ScheduleVehicleRespawn(&vehicle, Vector3(float(state), 0, 0));
  }
  EXPECT_EQ(Events(), (std::vector<std::string>{"unit respawn object 8 1.000000",
                                                "vehicle respawn object 8 1.000000",
                                                "unit respawn object 10 1.000000",
                                                "vehicle respawn object 10 1.000000"}));
}

TEST_F(QueriesTest, VehicleRespawnTimeLeftIsTheFirstEntryOfThePlayersVehicle) {
  static Inert<EntityAI> vehicle;
  static Inert<EntityAI> other;
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  client->GetRespawnList().Add(NetworkRespawnEntry{&other, 9000});
  client->GetRespawnList().Add(NetworkRespawnEntry{&vehicle, 7500});
  client->GetRespawnList().Add(NetworkRespawnEntry{&vehicle, 9500});
  // No player vehicle known: none.
  EXPECT_EQ(manager.GetPlayerVehicleRespawnTimeLeft(), -1.0f);
  SetPlayerVehicleSource([]() -> NetworkObject * { return &vehicle; });
  // Game time 5000: 2.5 s left.
  EXPECT_FLOAT_EQ(manager.GetPlayerVehicleRespawnTimeLeft(), 2.5f);
  client->GetRespawnList().Delete(1, 2);
  EXPECT_EQ(manager.GetPlayerVehicleRespawnTimeLeft(), -1.0f);
  SetPlayerVehicleSource([]() -> NetworkObject * { return nullptr; });
  EXPECT_EQ(manager.GetPlayerVehicleRespawnTimeLeft(), -1.0f);
}

TEST_F(QueriesTest, ToggleMuteAddsOrRemovesAndSendsTheListAboveCreated) {
  QueryManager manager;
  QueryClient *client = manager.AttachQueryClient();
  const int64_t first = 0x0000000100000002LL;
  const int64_t second = 0x0000000200000001LL;
  client->SetClientState(1);
  manager.ToggleMute(first);
  manager.ToggleMute(second);
  ASSERT_EQ(manager.GetMuteList().list.Size(), 2);
  EXPECT_TRUE(manager.IsMuted(first));
  // In "CREATED" the list changes but nothing goes to the server.
  EXPECT_EQ(client->guaranteed.Size(), 0);

  // Toggling twice restores the list, order kept.
  manager.ToggleMute(first);
  manager.ToggleMute(first);
  ASSERT_EQ(manager.GetMuteList().list.Size(), 2);
  EXPECT_EQ(manager.GetMuteList().list[0], second);
  EXPECT_EQ(manager.GetMuteList().list[1], first);
  EXPECT_EQ(client->guaranteed.Size(), 0);

  client->SetClientState(2);
  manager.ToggleMute(second);
  ASSERT_EQ(client->guaranteed.Size(), 1);
  EXPECT_EQ(client->guaranteed[0].type, 151);
  auto &message = static_cast<NetworkMessageMuteList &>(*client->guaranteed[0].message);
  ASSERT_EQ(message.list.Size(), 1);
  EXPECT_EQ(message.list[0], first);
  EXPECT_FALSE(manager.IsMuted(second));
}

TEST_F(QueriesTest, AModIsMissingWhenNoLoadedModBeginsWithItsName) {
  static ModInfo mods[2];
  static int32_t modCount = 0;
  mods[0].name = RefString("mymodfull");
  mods[1].dir = RefString("@CBA_A3");
  SetLoadedModListAccess([] { return int(modCount); },
                         [](int index) -> const ModInfo * { return &mods[index]; });
  struct Case {
    const char *list;
    int32_t mods;
    bool missing;
  };
  const Case cases[] = {
      {"", 2, false},
      {";", 2, true},
      {"@a\\b/MyMod", 1, false},
      {"x", 0, true},
      {"mymod;@cba;;", 2, false},
      {"mymod;@ace;@cba", 2, true},
      {"c:\\mods\\@CBA_A3", 2, false},
      {"mymodfullx", 2, true},
      {"folder/", 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.list << "\" with " << c.mods << " mods");
    modCount = c.mods;
    EXPECT_EQ(NetworkManager::IsAnyModMissing(RefString(c.list)), c.missing);
  }
  EXPECT_FALSE(NetworkManager::IsAnyModMissing(RefString()));
}

TEST_F(QueriesTest, ResetRoleAssignmentsFixesFlaggedRolesAndResendsEveryRole) {
  struct Case {
    int32_t flags;
    bool disabledAI;
    int32_t player;
    int32_t newFlags;
  };
  const Case cases[] = {
      {0, false, 1, 2}, {2, false, 1, 2}, {4, false, 2, 6}, {5, false, 2, 6},
      {0, true, 1, 0},  {2, true, 1, 0},  {4, true, 2, 4},  {5, true, 2, 4},
  };
  for (bool disabledAI : {false, true}) {
    SCOPED_TRACE(disabledAI ? "disabledAI" : "AI allowed");
    QueryManager manager;
    RoleServer *server = manager.AttachRoleServer();
    server->Header().disabledAI = disabledAI;
    server->AddPlayer(3, 1);
    server->AddPlayer(4, 2);
    server->AddPlayer(5, 8);
    std::vector<const Case *> used;
    for (const Case &c : cases)
      if (c.disabledAI == disabledAI) {
        server->AddRole(7, c.flags);
        used.push_back(&c);
      }
    manager.ResetRoleAssignments();
    AutoArray<PlayerRole> &roles = server->GetRoles();
    ASSERT_EQ(roles.Size(), int32_t(used.size()));
    for (int32_t i = 0; i < roles.Size(); ++i) {
      SCOPED_TRACE(testing::Message() << "flags " << used[size_t(i)]->flags);
      EXPECT_EQ(roles[i].player, used[size_t(i)]->player);
      EXPECT_EQ(roles[i].flags, used[size_t(i)]->newFlags);
      EXPECT_EQ(roles[i].lifeState, 0);
    }
    // Every role, in order, to the players above "CREATED" only.
    ASSERT_EQ(server->sent.size(), 2 * used.size());
    for (size_t i = 0; i < server->sent.size(); ++i) {
      const RoleServer::Sent &sent = server->sent[i];
      EXPECT_EQ(sent.type, 17);
      EXPECT_EQ(sent.to, i % 2 == 0 ? 4 : 5);
      auto &message = static_cast<NetworkMessagePlayerRole &>(*sent.message);
      EXPECT_EQ(message.index, int32_t(i / 2));
      EXPECT_EQ(message.GetTime(), 5000);
    }
  }
}

TEST_F(QueriesTest, RestoreRolesFromSaveLoadsBindsThenSendsTheRoles) {
  QueryManager manager;
  RoleServer *server = manager.AttachRoleServer();
  server->AddPlayer(5, 3);
  manager.RestoreRolesFromSave();
  EXPECT_EQ(Events(), (std::vector<std::string>{"load roles", "assign roles"}));
  ASSERT_EQ(server->sent.size(), 1u);
  EXPECT_EQ(server->sent[0].to, 5);
  EXPECT_EQ(server->sent[0].type, 17);
  EXPECT_EQ(static_cast<NetworkMessagePlayerRole &>(*server->sent[0].message).player, 5);
}

TEST_F(QueriesTest, ClearRolesDependsOnTheServersGameState) {
  for (int32_t state = 0; state <= 7; ++state) {
    SCOPED_TRACE(state);
    QueryManager manager;
    RoleServer *server = manager.AttachRoleServer();
    server->SetGameState(state);
    server->AddRole(1, 0);
    server->SetRoleBindIndex(3);
    EXPECT_EQ(manager.ClearRoles(), state);
    EXPECT_EQ(server->GetRoles().Size(), state <= 4 ? 0 : 1);
    EXPECT_EQ(server->GetRoleBindIndex(), state == 5 ? 0 : 3);
  }
}

TEST_F(QueriesTest, ResumeSaveTypeAndSkipBriefingAreKeptByTheServer) {
  QueryManager manager;
  manager.AttachRoleServer();
  manager.SetResumeSaveType(3);
  EXPECT_EQ(manager.GetResumeSaveType(), 3);
  manager.ClearResumeSaveType(2);
  EXPECT_EQ(manager.GetResumeSaveType(), 3);
  manager.ClearResumeSaveType(3);
  EXPECT_EQ(manager.GetResumeSaveType(), -1);
  manager.SetResumeSaveType(2);
  manager.ClearResumeSaveType(-1);
  EXPECT_EQ(manager.GetResumeSaveType(), -1);

  manager.SetSkipBriefing(true);
  EXPECT_TRUE(manager.GetSkipBriefing());
  manager.SetSkipBriefing(false);
  EXPECT_FALSE(manager.GetSkipBriefing());
}

TEST_F(QueriesTest, RoleLifeStateChangesOnlyInRespawnModesThatKeepTheRole) {
  for (int32_t respawn = 0; respawn <= 5; ++respawn) {
    SCOPED_TRACE(respawn);
    const bool kept = respawn != 2 && respawn != 3;
    QueryManager manager;
    RoleServer *server = manager.AttachRoleServer();
    server->Header().respawn = respawn;
    server->AddPlayer(3, 1);
    server->AddPlayer(4, 6);
    server->AddRole(4, 0);
    server->AddRole(3, 0);
    manager.SetRoleLifeState(1, 5);
    manager.SetRoleLifeState(2, 5);
    manager.SetRoleLifeState(-1, 5);
    EXPECT_EQ(server->GetRoles()[0].lifeState, 1);
    EXPECT_EQ(server->GetRoles()[1].lifeState, kept ? 5 : 1);
    ASSERT_EQ(server->sent.size(), kept ? 1u : 0u);
    if (kept) {
      EXPECT_EQ(server->sent[0].to, 4);
      EXPECT_EQ(server->sent[0].type, 240);
      auto &update = static_cast<NetworkMessagePlayerRoleUpdate &>(*server->sent[0].message);
      EXPECT_EQ(update.index, 1);
      EXPECT_EQ(update.player, 3);
      EXPECT_EQ(update.lifeState, 5);
    }
  }
}

TEST_F(QueriesTest, SerializeNetworkStateStopsAtTheServersError) {
  struct Case {
    bool server, client;
    int32_t serverResult, clientResult;
    int32_t result;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, 0, 0, 0, {"server state", "client state"}},
      {true, true, 4, 6, 4, {"server state"}},
      {true, true, 0, 6, 6, {"server state", "client state"}},
      {false, true, 0, 6, 6, {"client state"}},
      {true, false, 0, 0, 0, {"server state"}},
      {false, false, 0, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.server << c.client << " " << c.serverResult << " " << c.clientResult);
    Events().clear();
    QueryManager manager;
    if (c.server)
      manager.AttachRoleServer()->serializeResult = c.serverResult;
    if (c.client)
      manager.AttachQueryClient()->serializeResult = c.clientResult;
    ParamArchive archive;
    EXPECT_EQ(manager.SerializeNetworkState(archive), c.result);
    EXPECT_EQ(Events(), c.calls);
  }
}

TEST_F(QueriesTest, SessionLockActsOnlyOnAChange) {
  QueryManager manager;
  RoleServer *server = manager.AttachRoleServer();
  server->SetPasswordProtected(true);
  manager.SetSessionLocked(false);
  EXPECT_TRUE(Events().empty());
  manager.SetSessionLocked(true);
  manager.SetSessionLocked(true);
  EXPECT_TRUE(server->IsSessionLocked());
  manager.SetSessionLocked(false);
  server->SetPasswordProtected(false);
  manager.SetSessionLocked(true);
  EXPECT_EQ(Events(), (std::vector<std::string>{"refresh", "refresh", "refresh"}));
  EXPECT_EQ(server->lock.locks, (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(QueriesTest, ServerOperationsReachTheServer) {
  QueryManager manager;
  RoleServer *server = manager.AttachRoleServer();
  Inert<Person> person;
  manager.BanPlayer(4);
  manager.KickAllForReload();
  manager.SelectMissionBank(RefString("coop"), RefString("island"));
  EXPECT_EQ(manager.RegisterPlayableUnit(&person), 7);
  manager.DebugCommand(RefString("checkFile x"));
  EXPECT_EQ(Events(), (std::vector<std::string>{"ban 4", "kick all", "bank coop island",
                                                "register person", "debug checkFile x"}));
  manager.SetMissionBankName(RefString("other"));
  EXPECT_STREQ(server->GetMissionBankName().Data(), "other");
  EXPECT_STREQ(manager.GetPlayerName(3).Data(), "Three");
  EXPECT_EQ(manager.GetPlayerGameTime(4), 40);
  EXPECT_EQ(manager.GetPlayerPosition(6).x, 6);
}

TEST_F(QueriesTest, TheServerStandInNamesPlayersByTheirRecord) {
  QueryManager manager;
  managertest::RecordingServer *server = manager.AttachServer();
  server->OnNewPlayer(3, 0, RefString("Alpha"), 0);
  EXPECT_STREQ(manager.GetPlayerName(3).Data(), "Alpha");
  EXPECT_STREQ(manager.GetPlayerName(4).Data(), "Unknown player");
  EXPECT_EQ(manager.GetPlayerGameTime(3), INT32_MAX);
  EXPECT_EQ(manager.RegisterPlayableUnit(nullptr), -1);
}

TEST_F(QueriesTest, NotificationsReachTheClientHooks) {
  QueryManager manager;
  manager.AttachQueryClient();
  EXPECT_TRUE(manager.NotifyRemoteControl(1, 2, RefString("x"), RefString("y")).IsNull());
  manager.NotifyJoin(RefString("a"), RefString("b"), 3, 4);
  EXPECT_EQ(Events(), (std::vector<std::string>{"remote 1 2", "join a b 3 4"}));
}

TEST_F(QueriesTest, ConnectionIndicatorDrawsThePictureOfTheWorstLevel) {
  struct Case {
    int32_t quality;
    bool server;
    int32_t serverDesync, clientDesync;
    const char *texture;
  };
  const Case cases[] = {
      {2, true, 1, 0, "bad.paa"},   {1, false, 2, 2, "poor.paa"}, {0, true, 1, 2, "low.paa"},
      {0, false, 0, 2, "high.paa"}, {0, true, 0, 2, nullptr},     {3, false, 0, 0, nullptr},
  };
  DrawEngine engine;
  Engine *previous = GEngine;
  GEngine = &engine;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.quality << " " << c.server << " " << c.serverDesync << " " << c.clientDesync);
    engine.drawn.clear();
    Events().clear();
    QueryManager manager;
    manager.SetIndicator(0, "poor.paa");
    manager.SetIndicator(1, "bad.paa");
    manager.SetIndicator(2, "low.paa");
    manager.SetIndicator(3, "high.paa");
    manager.SetIndicatorRect(0.5f, 0.25f, 0.1f, 0.2f);
    QueryClient *client = manager.AttachQueryClient();
    client->SetConnectionQuality(c.quality);
    client->SetDesyncLevel(c.clientDesync);
    if (c.server)
      manager.AttachRoleServer()->SetDesync(c.serverDesync);
    // The client's diagnostics answer; the server draws its own first.
    EXPECT_EQ(manager.DrawConnectionIndicator(), 22);
    EXPECT_EQ(Events(), c.server ? (std::vector<std::string>{"server lag", "client lag"})
                                 : (std::vector<std::string>{"client lag"}));
    if (c.texture == nullptr) {
      EXPECT_TRUE(engine.drawn.empty());
      continue;
    }
    ASSERT_EQ(engine.drawn.size(), 1u);
    const DrawEngine::Call &call = engine.drawn[0];
    EXPECT_EQ(call.pars.mip.texture,
              manager.GetIndicatorTexture(c.quality == 2                        ? 1
                                          : c.quality == 1                      ? 0
                                          : std::string(c.texture) == "low.paa" ? 2
                                                                                : 3));
    EXPECT_EQ(call.pars.colorTL, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(call.rect.x, float(engine.UIAreaLeft()) + 0.5f * engine.UIAreaWidth());
    EXPECT_FLOAT_EQ(call.rect.y, float(engine.UIAreaTop()) + 0.25f * engine.UIAreaHeight());
    EXPECT_FLOAT_EQ(call.rect.w, 0.1f * engine.UIAreaWidth());
    EXPECT_FLOAT_EQ(call.rect.h, 0.2f * engine.UIAreaHeight());
  }
  GEngine = previous;
}

TEST_F(QueriesTest, ConnectionIndicatorAnswersTheServersDiagnosticsWithoutAClient) {
  QueryManager manager;
  manager.AttachRoleServer();
  EXPECT_EQ(manager.DrawConnectionIndicator(), 11);
}

} // namespace
