// The client's states: its own moves and their reports, the server's orders and the server's
// game states, and where game preparation starts and stops.
#include <gtest/gtest.h>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_test_support.h"
#include "network/payload/session_messages.h"
#include "settings/global_config.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace {

using clienttest::ClientTest;
using clienttest::RecordingServices;
using clienttest::TestClient;
using testkit::LogChannel;

class ClientStates : public ClientTest {
protected:
  testkit::FakeClock clock;
};

// With the file server (world files are looked for) in a scratch folder.
class ClientGamePreparation : public ClientTest {
protected:
  void SetUp() override {
    ClientTest::SetUp();
    if (GFileServer == nullptr) {
      InitFileServer();
      madeFileServer = true;
    }
  }
  void TearDown() override {
    if (madeFileServer)
      ExitFileServer();
    ClientTest::TearDown();
  }
  void Config(const std::string &text) {
    GlobalConfig().Clear();
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  testkit::ScopedWorkingDir work;
  bool madeFileServer = false;
};

TEST_F(ClientStates, OwnMovesAboveCreatedAreReportedOnceAndNothingBelow) {
  TestClient &c = MakeClient();
  for (int32_t state = 0; state <= 12; ++state) {
    SCOPED_TRACE(state);
    c.ClearQueues();
    // From a state that brings about nothing of its own.
    c._clientState = NCSLoggedIn;
    c.SetClientState(state);
    EXPECT_EQ(c._clientState, state);
    if (state <= NCSCreated)
      EXPECT_TRUE(c.ReportedStates().empty());
    else
      EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{state});
  }
}

TEST_F(ClientStates, OwnMovesReachTheIdentityTheWorldAndTheEngine) {
  RecordingServices services;
  TestClient &c = MakeClient();
  PlayerIdentity &own = c.GetIdentities()[c.GetIdentities().Append()];
  own.dpnid = c._player;
  c.SetClientState(NCSRoleAssigned);
  c.SetClientState(NCSMissionAsked);
  EXPECT_EQ(c.GetIdentities()[0].clientState, NCSMissionAsked);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"clear camera positions", "mission asked"}));
}

// One row: the client's state, the server's game state reported, the state after and the
// states reported to the server on the way.
struct ServerStateCase {
  int32_t clientState;
  int32_t serverState;
  int32_t after;
  std::vector<int32_t> reported;
};

TEST_F(ClientStates, TheServersGameStatePullsTheClientAlong) {
  const ServerStateCase cases[] = {
      {NCSCreated, NGSLoadingGame, NCSMissionReceived, {NCSMissionReceived}},
      {NCSBriefingRead, NGSLoadingGame, NCSMissionReceived, {NCSMissionReceived}},
      {NCSGameLoaded, NGSPlaying, NCSBriefingRead, {NCSBriefingRead}},
      {NCSBriefingShown, NGSPlaying, NCSBriefingRead, {NCSBriefingRead}},
      {NCSRoleAssigned, NGSPlaying, NCSRoleAssigned, {}},
      {NCSMissionSelected, NGSSelectingMission, NCSLoggedIn, {NCSLoggedIn}},
      {NCSMissionAsked, NGSEditingMission, NCSLoggedIn, {NCSLoggedIn}},
      {NCSLoggedIn, NGSSelectingMission, NCSLoggedIn, {}},
      {NCSRoleAssigned, NGSAssigningRoles, NCSMissionAsked, {NCSMissionAsked}},
      {NCSMissionAsked, NGSAssigningRoles, NCSMissionAsked, {}},
      {NCSMissionReceived, NGSBriefing, NCSGameLoaded, {NCSGameLoaded}},
      {NCSRoleAssigned, NGSBriefing, NCSRoleAssigned, {}},
      {NCSBriefingRead, NGSMissionAborted, NCSGameFinished, {NCSGameFinished}},
      {NCSBriefingShown, NGSMissionAborted, NCSBriefingShown, {}},
      {NCSBriefingRead, NGSSendingMission, NCSBriefingRead, {}},
      {NCSBriefingRead, NGSDebriefing, NCSBriefingRead, {}},
      {NCSBriefingRead, NGSNone, NCSNone, {}},
  };
  for (const ServerStateCase &row : cases) {
    SCOPED_TRACE(std::to_string(row.clientState) + " server " + std::to_string(row.serverState));
    TestClient &c = MakeClient();
    c._clientState = row.clientState;
    c._serverTimeout = 30;
    c._missionListReceived = true;
    c._votingProgress.diff = RefString("Veteran");
    c.OnServerState(row.serverState);
    EXPECT_EQ(c._serverState, row.serverState);
    EXPECT_EQ(c._clientState, row.after);
    EXPECT_EQ(c.ReportedStates(), row.reported);
    EXPECT_EQ(c._serverTimeout, INT32_MAX);
    // Only "SELECTING MISSION" keeps the mission list and the vote's difficulty.
    const bool keeps = row.serverState == NGSSelectingMission;
    EXPECT_EQ(c._missionListReceived, keeps);
    EXPECT_EQ(c._votingProgress.diff.NotNull(), keeps);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientStates, PlayingRestartsTheNetworkTimeWhateverTheClientState) {
  for (int32_t state : {NCSGameLoaded, NCSRoleAssigned}) {
    SCOPED_TRACE(state);
    TestClient &c = MakeClient();
    clock.Advance(5000000);
    EXPECT_GE(c.NetworkTime(), 5000);
    c._clientState = state;
    c.OnServerState(NGSPlaying);
    EXPECT_EQ(c.NetworkTime(), 0);
    clock.Advance(250000);
    EXPECT_EQ(c.NetworkTime(), 250);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientStates, BriefingEmptiesTheRespawnQueue) {
  TestClient &c = MakeClient();
  c._respawnQueue.Append();
  c._respawnQueue.Append();
  c._clientState = NCSMissionReceived;
  c.OnServerState(NGSBriefing);
  EXPECT_EQ(c._respawnQueue.Size(), 0);
  EXPECT_EQ(c._clientState, NCSGameLoaded);
}

TEST_F(ClientStates, BriefingReadStartsPlayOnceWithTheHeadersDelay) {
  TestClient &c = MakeClient();
  c._creatorId = 4;
  c._missionHeader.respawnDelay = 7.5f;
  c._clientState = NCSBriefingShown;
  c.SetClientState(NCSBriefingRead);
  // The info object took an id of this client; both own objects went out at once.
  EXPECT_EQ(c.GetClientInfo()->GetNetworkId().creator, 4);
  EXPECT_NE(c.GetClientInfo()->GetNetworkId().id, 0);
  ASSERT_EQ(c.GetLocalObjects().Size(), 1);
  ASSERT_EQ(c.updates.size(), 2u);
  EXPECT_EQ(c.updates[0].object, c.GetClientInfo());
  EXPECT_EQ(c.updates[1].object, static_cast<NetworkObject *>(c.GetCameraPosition()));
  EXPECT_EQ(c.updates[0].flags, MsgGuaranteed | MsgUrgent);
  EXPECT_EQ(c.created.size(), 1u);
  EXPECT_EQ(c._bodiesAdded, -10);
  EXPECT_EQ(c._wrecksAdded, -5);
  EXPECT_FLOAT_EQ(c._playerRespawnDelay, 7.5f);
  // Again in "BRIEFING READ": nothing registered or sent twice; an order does the same.
  c.SetClientState(NCSBriefingRead);
  c.OnClientStateChanged(NCSBriefingRead);
  EXPECT_EQ(c.GetLocalObjects().Size(), 1);
  EXPECT_EQ(c.updates.size(), 2u);
}

TEST_F(ClientStates, OrdersAreNotEchoedAndMissionReceivedFromAnotherStateIsReported) {
  TestClient &c = MakeClient();
  c._publicVariableEvents.Append();
  c._clientState = NCSMissionAsked;
  c.OnClientStateChanged(NCSMissionReceived);
  EXPECT_EQ(c._clientState, NCSMissionReceived);
  EXPECT_TRUE(c._missionFileValid);
  EXPECT_EQ(c._publicVariableEvents.Size(), 0);
  EXPECT_TRUE(c.ReportedStates().empty());
  const std::vector<std::string> lines = log.Lines(LogChannel::Report);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "NetworkClient::OnClientStateChanged state MISSION ASKED, expected "
                      "ROLE ASSIGNED");
  // Not hosting: the game was prepared (and stopped: the header names no island).
  EXPECT_EQ(lines.back(), "NetworkClient::PrepareGame - no island");
}

TEST_F(ClientStates, OnTheHostingMachineMissionReceivedPreparesNothing) {
  testkit::ComponentsManager hosting;
  hosting.Attach(new managertest::RecordingServer(&hosting), nullptr);
  client = new TestClient(&hosting);
  client->_clientState = NCSRoleAssigned;
  client->OnClientStateChanged(NCSMissionReceived);
  EXPECT_TRUE(client->_missionFileValid);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
  delete client;
  client = nullptr;
}

TEST_F(ClientStates, GamePreparationStopsOnAMissingIslandBeforeTheRoleAndOnAMissingRole) {
  RecordingServices services;
  TestClient &c = MakeClient();
  c._toCreate = 12;
  // Neither island nor role: the island is named.
  EXPECT_TRUE(c.PrepareGame());
  EXPECT_EQ(c._toCreate, -1);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"NetworkClient::PrepareGame - no island"});
  log.Clear();
  c._missionHeader.island = RefString("Intro");
  PlayerRole &other = c._roles[c._roles.Append()];
  other.player = 9;
  EXPECT_TRUE(c.PrepareGame());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"NetworkClient::PrepareGame - no role assigned"});
  // The world was not touched in either case.
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(ClientGamePreparation, OnlyTheIslandsOwnWorldFileWillDo) {
  RecordingServices services;
  TestClient &c = MakeClient();
  c._missionHeader.island = RefString("Intro");
  c._roles[c._roles.Append()].player = c._player;
  // The island has no class: the configuration's first world does not stand in for it.
  Config("class CfgWorlds { initWorld = \"Other\"; class Other { worldName = \"other.wrp\"; }; };");
  ASSERT_TRUE(work.Dir().Write("other.wrp", "x"));
  EXPECT_FALSE(c.PrepareGame());
  EXPECT_EQ(log.Lines(LogChannel::Warning).size(), 1u);
  // Its class names a file that is not there.
  Config("class CfgWorlds { class Intro { worldName = \"intro.wrp\"; }; };");
  EXPECT_FALSE(c.PrepareGame());
  EXPECT_EQ(log.Lines(LogChannel::Warning).size(), 2u);
  EXPECT_TRUE(services.calls.empty());
  // With the file the game is prepared.
  ASSERT_TRUE(work.Dir().Write("intro.wrp", "x"));
  GFileServer->Clear();
  EXPECT_TRUE(c.PrepareGame()) << testing::PrintToString(log.Transcript());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"clear world", "prepare network game"}));
}

TEST_F(ClientStates, TheHostingMachineReportsItsLoadedGame) {
  TestClient &c = MakeClient();
  c._clientState = NCSMissionReceived;
  c.GameLoaded();
  const std::vector<int32_t> types = c.QueuedTypes();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0], MissionStatsMessage::TypeId);
  EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{NCSGameLoaded});
  // The report does not move the client.
  EXPECT_EQ(c._clientState, NCSMissionReceived);
}

// A World with two entities and centers of the sides East and Logic.
class LoadedWorld : public RecordingServices {
public:
  void CollectEntities(AutoArray<NetworkObject *> &out) override {
    out.Add(entities[0].GetRef());
    out.Add(entities[1].GetRef());
  }
  bool GetCenter(int32_t side, ClientCenterObjects &out) override {
    sides.push_back(side);
    if (side != 1 && side != 7)
      return false;
    out.objects.Add(side == 1 ? east.GetRef() : logic.GetRef());
    return true;
  }
  Ref<ClientInfoObject> entities[2] = {new ClientInfoObject(), new ClientInfoObject()};
  Ref<ClientInfoObject> east = new ClientInfoObject();
  Ref<ClientInfoObject> logic = new ClientInfoObject();
  std::vector<int32_t> sides;
};

TEST_F(ClientStates, TheLoadedGameSendsTheEntitiesThenTheSidesInOrder) {
  LoadedWorld world;
  TestClient &c = MakeClient();
  c.GameLoaded();
  EXPECT_EQ(world.sides, (std::vector<int32_t>{0, 1, 2, 3, 7}));
  ASSERT_EQ(c.updates.size(), 4u);
  EXPECT_EQ(c.updates[0].object, world.entities[0].GetRef());
  EXPECT_EQ(c.updates[1].object, world.entities[1].GetRef());
  EXPECT_EQ(c.updates[2].object, world.east.GetRef());
  EXPECT_EQ(c.updates[3].object, world.logic.GetRef());
  for (const TestClient::Update &update : c.updates)
    EXPECT_EQ(update.flags, MsgGuaranteed | MsgUrgent);
}

TEST_F(ClientStates, StateNames) {
  EXPECT_STREQ(NetworkClientImpl::GetClientStateName(0), "NONE");
  EXPECT_STREQ(NetworkClientImpl::GetClientStateName(6), "ROLE ASSIGNED");
  EXPECT_STREQ(NetworkClientImpl::GetClientStateName(12), "DEBRIEFING READ");
  EXPECT_STREQ(NetworkClientImpl::GetClientStateName(13), "");
  EXPECT_STREQ(NetworkClientImpl::GetClientStateName(-1), "");
  EXPECT_STREQ(NetworkClientImpl::GetServerStateName(9), "MISSION ABORTED");
}

} // namespace
