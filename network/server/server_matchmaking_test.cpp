// The server's reporting through the matchmaking kit, driven by a recording kit: what it
// registers and when, the values of its keys, the key lists and counts, callbacks of a server
// that is not the current one, NAT negotiations asked through the master server, the player
// limit, the estimated end and the NAT-type text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/component/network_seams.h"
#include "network/server/server_dispatch_test_support.h"
#include "network/session/session_state.h"
#include "testing/recording_kit.h"

namespace {

constexpr int32_t A = 3, B = 4;

class ServerMatchmaking : public dispatchtest::DispatchTest {
protected:
  void SetUp() override {
    DispatchTest::SetUp();
    SetNetworkManager(&manager);
    manager.Attach(server, nullptr);
  }
  void TearDown() override {
    server->StopReporting();
    manager.Attach(nullptr, nullptr);
    SetNetworkManager(nullptr);
    DispatchTest::TearDown();
  }
  void Configure(const std::string &entries) {
    ASSERT_TRUE(work.Dir().Write("server.cfg", entries));
    GFileServer->Clear();
    ASSERT_TRUE(server->LoadConfig(RefString("server.cfg")));
  }
  void Identity(int32_t player, const char *name) {
    AddPlayer(player, name, NCSLoggedIn, false);
    PlayerIdentity identity;
    identity.dpnid = player;
    identity.playerid = player + 10;
    identity.name = RefString(name);
    server->GetIdentities().Add(identity);
  }
  void Roles(int32_t count) {
    server->GetRoles().Clear();
    for (int32_t i = 0; i < count; ++i)
      server->GetRoles().Add(PlayerRole());
  }
  std::string Key(int32_t key) { return kit.ServerKey(key); }

  testkit::RecordingKit kit;
};

TEST_F(ServerMatchmaking, StartRegistersTheKeysAndStopShutsDown) {
  Configure("reportingIP = \"master.example.org\";\n");
  server->StartReporting(false);
  ASSERT_GE(kit.calls.size(), 20u);
  EXPECT_EQ(kit.calls[0], "key 100 param1");
  EXPECT_EQ(kit.calls[15], "key 116 hash");
  EXPECT_EQ(kit.calls[16], "master master.example.org");
  EXPECT_EQ(kit.calls[17], "init public=1 nat=1");
  EXPECT_EQ(kit.calls[18], "nat callback");
  EXPECT_EQ(kit.calls[19], "address callback");
  EXPECT_TRUE(IsQueryReportingActive());
  EXPECT_TRUE(server->IsReportingStarted());
  // The step runs the kit; a state report is asked through the refresh of the description.
  kit.calls.clear();
  server->MatchmakingThink();
  server->RefreshSessionDescription();
  EXPECT_EQ(kit.calls, (std::vector<std::string>{"think", "state"}));
  kit.calls.clear();
  server->StopReporting();
  EXPECT_EQ(kit.calls, std::vector<std::string>{"shutdown"});
  EXPECT_FALSE(IsQueryReportingActive());
}

TEST_F(ServerMatchmaking, NoReportKeepsTheServerPrivateAndAFailedInitRegistersNoCallback) {
  for (const char *address : {"noreport", "NoReport", "NOREPORT"}) {
    SCOPED_TRACE(address);
    Configure(std::string("reportingIP = \"") + address + "\";\n");
    kit.calls.clear();
    server->StartReporting(false);
    EXPECT_TRUE(server->IsNotPublic());
    EXPECT_EQ(kit.calls[16], "init public=0 nat=1");
    server->StopReporting();
  }
  Configure("");
  kit.calls.clear();
  kit.natCallback = nullptr;
  kit.initResult = 3;
  server->StartReporting(true);
  EXPECT_EQ(kit.calls.back(), "init public=0 nat=1");
  EXPECT_EQ(kit.natCallback, nullptr);
  EXPECT_FALSE(IsQueryReportingActive());
  // The step still runs; a state report is not asked while the kit does not report.
  kit.calls.clear();
  server->MatchmakingThink();
  server->RequestStateReport();
  EXPECT_EQ(kit.calls, std::vector<std::string>{"think"});
}

TEST_F(ServerMatchmaking, ServerKeysFollowTheSessionAndTheMission) {
  Configure("maxPlayers = 100;\n");
  server->StartReporting(false);
  EXPECT_EQ(Key(QrGameVersion), "1.59.79548");
  EXPECT_EQ(Key(108), "linux");
  EXPECT_EQ(Key(102), "159");
  EXPECT_EQ(Key(QrNumTeams), "0");
  EXPECT_EQ(Key(107), "1");
  EXPECT_EQ(Key(999), "");
  // Before roles exist at most 64; from "ASSIGNING ROLES" on at most the roles; at most the
  // player limit.
  EXPECT_EQ(server->GetGameState(), NGSSelectingMission);
  EXPECT_EQ(Key(QrMaxPlayers), "64");
  EXPECT_EQ(Key(QrGameMode), "openwaiting");
  server->GetMissionHeader().island = RefString("Isle");
  server->GetMissionHeader().gameType = RefString("COOP");
  EXPECT_EQ(Key(QrMapName), "");
  EXPECT_EQ(Key(QrGameType), "");
  EXPECT_EQ(Key(111), "");
  Roles(12);
  server->SetGameState(NGSAssigningRoles);
  EXPECT_EQ(Key(QrMaxPlayers), "12");
  EXPECT_EQ(Key(QrMapName), "Isle");
  EXPECT_EQ(Key(QrGameType), "COOP");
  server->SetPlayerLimit(8);
  EXPECT_EQ(Key(QrMaxPlayers), "8");
  EXPECT_EQ(server->GetReportedMaxPlayers(), 8);
  // The time limit: 15 without an end, at least 1 for an end already past, 0 outside the game.
  server->SetGameState(NGSBriefing);
  EXPECT_EQ(Key(QrTimeLimit), "0");
  EXPECT_EQ(Key(QrGameMode), "openplaying");
  server->SetGameState(NGSPlaying);
  EXPECT_EQ(Key(QrTimeLimit), "15");
  SetGlobalGameTimeSource([] { return 3600000; });
  server->GetMissionHeader().estimatedEndTime = 3600000 - 30000;
  EXPECT_EQ(Key(QrTimeLimit), "1");
  server->GetMissionHeader().estimatedEndTime = 3600000 + 150000;
  EXPECT_EQ(Key(QrTimeLimit), "2");
  SetGlobalGameTimeSource(nullptr);
  // Password and lock, parameters (the unset ones saturate), players.
  server->SetSessionLocked(true);
  EXPECT_EQ(Key(QrPassword), "1");
  server->SetSessionLocked(false);
  server->ResetMissionParams();
  EXPECT_EQ(Key(100), "2147483647");
  Identity(A, "Anna");
  EXPECT_EQ(Key(QrNumPlayers), "1");
}

TEST_F(ServerMatchmaking, ListsCountsPlayersAndSignatures) {
  Configure("");
  server->StartReporting(false);
  EXPECT_EQ(
      kit.KeyList(QrKeyServer),
      (std::vector<int32_t>{3,   1,   5,   6,   8,   9,   10,  11,  16, 19,  100, 101, 102, 103,
                            104, 105, 106, 107, 108, 109, 110, 111, 2,  113, 114, 115, 116}));
  EXPECT_EQ(kit.KeyList(QrKeyPlayer), (std::vector<int32_t>{21, 25, 22, 26}));
  EXPECT_TRUE(kit.KeyList(QrKeyTeam).empty());
  Identity(A, "Anna");
  Identity(B, "Ben");
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->nick = RefString("XYZ");
  server->FindIdentity(B)->squadIdentity = squad;
  EXPECT_EQ(kit.Count(QrKeyPlayer), 2);
  EXPECT_EQ(kit.Count(QrKeyTeam), 0);
  EXPECT_EQ(kit.PlayerKey(QrPlayerName, 1), "Ben");
  EXPECT_EQ(kit.PlayerKey(QrTeam, 1), "XYZ");
  EXPECT_EQ(kit.PlayerKey(QrTeam, 0), "");
  EXPECT_EQ(kit.PlayerKey(QrScore, 0), "0");
  for (int32_t key : {QrPlayerName, QrTeam, QrScore, QrDeaths})
    EXPECT_EQ(kit.PlayerKey(key, 2), "");
  EXPECT_EQ(kit.TeamKey(QrTeam, 0), "");

  // The signature key list: no keys, then three of 90 characters within 200.
  EXPECT_EQ(Key(114), "");
  EXPECT_EQ(Key(113), "0");
  const std::string names[3] = {std::string(90, 'a'), std::string(90, 'b'), std::string(90, 'c')};
  for (const std::string &name : names) {
    AutoArray<AcceptedKeyRecord> &keys = server->GetAcceptedKeys();
    keys[keys.Append()].name = RefString(name.c_str());
  }
  EXPECT_EQ(Key(114), names[0] + ";" + names[1] + ";...");
  EXPECT_EQ(std::string(server->BuildSignatureKeyList(0).Data()),
            names[0] + ";" + names[1] + ";" + names[2]);
}

TEST_F(ServerMatchmaking, CallbacksOfAnotherServerAnswerNothing) {
  Configure("");
  server->StartReporting(false);
  Identity(A, "Anna");
  manager.Attach(nullptr, nullptr);
  EXPECT_EQ(Key(QrGameVersion), "");
  EXPECT_EQ(kit.Count(QrKeyPlayer), 0);
  EXPECT_TRUE(kit.KeyList(QrKeyServer).empty());
  EXPECT_EQ(kit.PlayerKey(QrPlayerName, 0), "");
  log.Clear();
  kit.Error(5, "lost");
  EXPECT_EQ(log.Count(testkit::LogChannel::Report), 0u);
  manager.Attach(server, nullptr);
  kit.Error(5, "lost");
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"GameSpy QR2 error: 5, lost"});
  // Without a transport nothing answers either.
  server->SetTransportView(nullptr);
  EXPECT_EQ(Key(QrGameVersion), "");
  server->SetTransportView(&session);
}

TEST_F(ServerMatchmaking, NegotiationsAndThePublicAddress) {
  Configure("");
  server->StartReporting(false);
  AddPlayer(LocalClientPlayerId, "bot", NCSLoggedIn);
  kit.PublicAddress(0x0100000A, 2302);
  EXPECT_EQ(server->FindPlayerInfo(LocalClientPlayerId)->publicAddr, 0x0100000Au);
  kit.calls.clear();
  kit.NatNegotiate(12);
  EXPECT_EQ(kit.calls, std::vector<std::string>{"negotiate 12 as 1"});
  const char *const expected[] = {"NAT Negotiation completed",
                                  "NAT Negotiation failed - partner not found",
                                  "NAT Negotiation failed - unable to communicate with the server",
                                  nullptr,
                                  "NAT Negotiation failed - unknown error",
                                  nullptr};
  for (int32_t result = 0; result < 6; ++result) {
    SCOPED_TRACE(result);
    log.Clear();
    kit.CompleteNegotiation(result);
    const std::vector<std::string> lines = log.Lines(testkit::LogChannel::Report);
    if (expected[result] == nullptr)
      EXPECT_TRUE(lines.empty());
    else
      EXPECT_EQ(lines, std::vector<std::string>{expected[result]});
  }
}

TEST_F(ServerMatchmaking, EstimatedEndOwnersAndTheNatText) {
  AddPlayer(A, "Anna", NCSLoggedIn);
  AddPlayer(B, "Ben", NCSCreated, false);
  ClearQueues();
  server->SetEstimatedEnd(GlobalGameTime() + 600000);
  EXPECT_EQ(server->GetMissionHeader().estimatedEndTime, GlobalGameTime() + 600000);
  EXPECT_EQ(Guaranteed(MissionHeaderMessage::TypeId), (std::set<int32_t>{A}));
  EXPECT_EQ(server->GetMissionEndTime(), server->GetElapsed() + 600000u);

  NetworkObjectInfo *owned = server->GetObjectRecords().Add(NetworkId{2, 5});
  owned->owner = A;
  NetworkObjectInfo *orphan = server->GetObjectRecords().Add(NetworkId{2, 6});
  orphan->owner = 99;
  EXPECT_EQ(server->GetOwnerPlayerNumber(NetworkId{2, 5}), server->FindIdentity(A)->playerid);
  EXPECT_EQ(server->GetOwnerPlayerNumber(NetworkId{2, 6}), 1);
  EXPECT_EQ(server->GetOwnerPlayerNumber(NetworkId{2, 7}), 0);

  NatDescription nat;
  nat.natType = 4;
  nat.promiscuity = 9;
  nat.mappingScheme = 2;
  nat.portRestricted = true;
  ReportNatType(true, nat);
  EXPECT_EQ(std::string(GetNatTypeText().Data()),
            "Begin (NAT type):\n   NAT type: port restricted cone\n"
            "   NAT promiscuity: promiscuity not applicable\n"
            "   NAT mapping scheme: consistent port\n   NAT is PORT restricted\nEnd (NAT type)");
  ReportNatType(false, nat);
  EXPECT_EQ(std::string(GetNatTypeText().Data()), "NAT detection was not successful.");
}

} // namespace
