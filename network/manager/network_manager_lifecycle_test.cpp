#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "network/manager/network_manager.h"
#include "network/manager/network_manager_test_support.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/session/session_state.h"
#include "network/transport/net_pool.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"

namespace {

using managertest::Events;
using managertest::ManagerTest;
using managertest::RecordingClient;
using managertest::RecordingFactory;
using managertest::RecordingServer;

// Records the keep-alive and the kit calls; the kit calls check that the kit lock is held.
class StepManager : public managertest::ComponentManager {
public:
  void KeepAlive() override {
    Events().push_back("keep-alive");
    NetworkManager::KeepAlive();
  }
  int32_t usageReports = 0;

protected:
  void KitNatStep() override {
    EXPECT_TRUE(IsKitLockedByThisThread());
    Events().push_back("kit");
  }
  void KitTrackUsage() override {
    EXPECT_TRUE(IsKitLockedByThisThread());
    ++usageReports;
  }
};

TEST_F(ManagerTest, WithoutComponentsEveryOperationGivesItsNeutralAnswer) {
  NetworkManager manager;
  EXPECT_FLOAT_EQ(manager.GetRespawnTimeLeft(), -1.0f);
  EXPECT_EQ(manager.GetMaxPlayers(), 1);
  EXPECT_EQ(manager.GetMaxPlayersRounded(4), 1);
  int32_t first = 7, second = 7;
  manager.GetCommandValues(first, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  bool a = true, b = true;
  EXPECT_FALSE(manager.GetVoiceState(3, a, b));
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  a = b = true;
  manager.GetVoiceStateFlags(3, a, b);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(manager.IsVoicePlaying(3));
  EXPECT_FALSE(manager.IsRecordingVoice());
  EXPECT_FLOAT_EQ(manager.GetTransportLag(), 0.0f);
  EXPECT_EQ(manager.GetServerTime(), 0);
  EXPECT_EQ(manager.GetMissionEndTime(), 0);
  EXPECT_EQ(manager.GetMissionList(), nullptr);
  EXPECT_EQ(manager.GetClientList(), nullptr);
  EXPECT_EQ(manager.AddTimedObjectLink(nullptr), nullptr);
  EXPECT_FALSE(manager.IsConnectionStalled());
  EXPECT_EQ(manager.GetPlayerClientState(2), 0);
  EXPECT_EQ(manager.GetOwnerPlayerNumber(NetworkId{3, 4}), 0);
  EXPECT_EQ(manager.FreeMessageMemory(), 0);
  EXPECT_FALSE(manager.IsServer());
  EXPECT_FALSE(manager.HasEnumerator());
  EXPECT_TRUE(manager.GetSessionURL(RefString("10.0.0.1"), 2302).IsNull());
  // Nothing to pass on to, nothing to fail.
  manager.ResetCommandValues();
  manager.SetMaxPlayersLimit(5);
  manager.KickOff(3, 1);
  manager.SetServerState(7);
  manager.ResetObjectLists();
  manager.SendMissionFileToAll();
  manager.SetEstimatedEnd(1000);
  manager.SetPlayerRespawnDelay(5);
  manager.SetClientOption(1);
  manager.AddClientListItem(1);
  manager.InitMission(0, RefString(), false, false, RefString(), false);

  // Every request that would be sent sends nothing and answers 0.
  const NetworkId id{2, 9};
  const AutoArray<NetworkRecord16> rows;
  const int32_t answers[] = {
      manager.AskForActivateMine(id, true),
      manager.AskForInflameFire(id, true),
      manager.AskWeapon(id, id, RefString("w"), 1, false),
      manager.AskMagazine(id, id, RefString("m"), false),
      manager.ReplaceWeapon(id, id, RefString("w"), false),
      manager.ReplaceMagazine(id, id, nullptr, true, false),
      manager.ReplaceBackpack(id, id, id),
      manager.ReturnWeapon(id, RefString("w")),
      manager.ReturnMagazine(id, nullptr),
      manager.ReturnBackpack(id, id),
      manager.PoolAskWeapon(id, RefString("w"), 1, false),
      manager.PoolAskMagazine(id, RefString("m"), 1, false),
      manager.PoolReturnWeapon(RefString("w")),
      manager.PoolReturnMagazine(nullptr),
      manager.SetRoleIndex(id, 3),
      manager.RevealTarget(3, id, id),
      manager.SendStatsWrite(3, 1, rows, 2, rows),
  };
  for (int32_t answer : answers)
    EXPECT_EQ(answer, 0);
}

TEST_F(ManagerTest, RequestsGoToTheServerThroughTheClientGuaranteed) {
  managertest::ComponentManager manager;
  RegisterMessageFormats();
  RecordingClient *client = manager.AttachClient();
  RecordingServer *server = manager.AttachServer();
  const NetworkId mine{2, 9};
  EXPECT_EQ(manager.AskForActivateMine(mine, true), 0);
  EXPECT_EQ(manager.PoolAskWeapon(NetworkId{4, 5}, RefString("rifle"), 3, true), 0);
  EXPECT_EQ(manager.RevealTarget(6, mine, mine), 0);
  // The server in this process takes the client's requests into its local list.
  ASSERT_EQ(server->GetLocalMessages().Size(), 3);
  EXPECT_EQ(server->GetLocalMessages()[0].type, NetworkMessageAskForActivateMine::TypeId);
  EXPECT_EQ(server->GetLocalMessages()[0].from, LocalClientPlayerId);
  auto &activate =
      static_cast<NetworkMessageAskForActivateMine &>(*server->GetLocalMessages()[0].message);
  EXPECT_EQ(activate.mine.id, 9);
  EXPECT_TRUE(activate.activate);
  auto &pool = static_cast<NetworkMessagePoolAskWeapon &>(*server->GetLocalMessages()[1].message);
  EXPECT_EQ(pool.creator, 4);
  EXPECT_EQ(pool.id, 5);
  EXPECT_STREQ(pool.weapon.Data(), "rifle");
  EXPECT_EQ(pool.slot, 3);
  EXPECT_TRUE(pool.useBackpack);

  // The statistics go from the server to the player, guaranteed.
  AutoArray<NetworkRecord16> rows;
  rows.Append();
  EXPECT_EQ(manager.SendStatsWrite(7, 1, rows, 2, rows), 0);
  ASSERT_EQ(server->guaranteed.Size(), 1);
  EXPECT_EQ(server->lastTo, 7);
  auto &stats = static_cast<NetworkMessageAskForStatsWrite &>(*server->guaranteed[0].message);
  EXPECT_EQ(stats.board, 1);
  EXPECT_EQ(stats.boardTotal, 2);
  EXPECT_EQ(stats.stats.Size(), 1);
  EXPECT_EQ(client->guaranteed.Size(), 0);
}

TEST_F(ManagerTest, VoiceAndClientValuesGoThroughTheClient) {
  managertest::ComponentManager manager;
  RecordingClient *client = manager.AttachClient();
  client->transport.speaking = 4;
  EXPECT_TRUE(manager.IsVoicePlaying(4));
  EXPECT_FALSE(manager.IsVoicePlaying(5));
  bool a = false, b = true;
  EXPECT_TRUE(manager.GetVoiceState(4, a, b));
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  manager.GetVoiceStateFlags(4, a, b);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  manager.EnableVoiceCapture();
  EXPECT_EQ(client->transport.sayActive, 1);
  manager.SetVoiceCaptureOption(true);
  EXPECT_EQ(client->transport.sessionFlag, 1);
  int target = 0;
  manager.SetVoiceTarget(&target);
  EXPECT_EQ(client->transport.target, &target);
  manager.StopVoiceRecording();
  EXPECT_EQ(client->transport.capture, 0);

  client->SetCommandValues(5, 6);
  int32_t first = 0, second = 0;
  manager.GetCommandValues(first, second);
  EXPECT_EQ(first, 5);
  manager.ResetCommandValues();
  manager.GetCommandValues(first, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  client->transport.arrivalAge = -2.0f;
  EXPECT_FLOAT_EQ(manager.GetTransportLag(), 0.0f);
  client->transport.arrivalAge = 2.5f;
  EXPECT_FLOAT_EQ(manager.GetTransportLag(), 2.5f);
  manager.AddClientListItem(8);
  ASSERT_NE(manager.GetClientList(), nullptr);
  EXPECT_EQ(manager.GetClientList()->Size(), 1);
  EXPECT_NE(manager.GetMissionList(), nullptr);
  EXPECT_EQ(manager.FreeMessageMemory(), 7);
  // The server time is kept in the client as well.
  client->SetServerTimeOffset(1000);
  const int32_t time = manager.GetServerTime();
  EXPECT_EQ(time, client->GetServerTime());
  EXPECT_NE(time, 0);
}

TEST_F(ManagerTest, ThePlayerLimitIsRoundedDownToTheStepButNotBelowIt) {
  managertest::ComponentManager manager;
  RecordingServer *server = manager.AttachServer();
  const struct {
    int32_t limit;
    int32_t step;
    int32_t expected;
  } cases[] = {{10, 4, 8}, {3, 4, 4}, {10, 0, 10}, {10, -3, 10}, {12, 4, 12}, {10, 1, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " step " << c.step);
    server->SetLimit(c.limit);
    EXPECT_EQ(manager.GetMaxPlayers(), c.limit);
    EXPECT_EQ(manager.GetMaxPlayersRounded(c.step), c.expected);
  }
  manager.SetMaxPlayersLimit(20);
  EXPECT_EQ(manager.GetMaxPlayers(), 20);
}

TEST_F(ManagerTest, AMissionIsSetUpWithItsParametersReset) {
  managertest::ComponentManager manager;
  manager.AttachServer();
  manager.InitMission(2, RefString("Hill"), true, false, RefString("admin"), true);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"reset params", "init mission 2 Hill roles admin campaign"}));
}

TEST_F(ManagerTest, AForgottenVoiceTransmissionEndsAfterOneSecondOfTheStepClock) {
  const struct {
    int32_t elapsed;
    bool stopped;
  } cases[] = {{999, false}, {1000, false}, {1001, true}, {5000, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elapsed);
    managertest::ComponentManager manager;
    RecordingClient *client = manager.AttachClient();
    client->SetVoiceChannel(3);
    StepClock = 100000;
    int source = 0;
    manager.SetVoiceSource(&source);
    StepClock += c.elapsed;
    manager.OnSimulate();
    EXPECT_EQ(manager.GetVoiceSource() == nullptr, c.stopped);
    EXPECT_EQ(client->GetVoiceChannel(), c.stopped ? -1 : 3);
    EXPECT_EQ(client->transport.capture, c.stopped ? 0 : 2);
    EXPECT_EQ(client->transport.sayActive, c.stopped ? 0 : 2);
  }
}

TEST_F(ManagerTest, AnEnumerationRoundRestartsOnceThreeSecondsHavePassed) {
  const struct {
    int32_t elapsed;
    bool restarted;
  } cases[] = {{2999, false}, {3000, true}, {4000, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elapsed);
    managertest::ComponentManager manager;
    managertest::FakeEnumerator *enumerator = manager.AttachEnumerator();
    // Across the wrap of the step clock.
    StepClock = 0x7FFFFFFF - 1000;
    EXPECT_TRUE(manager.StartEnumeration());
    EXPECT_EQ(enumerator->lastHosts, 0);
    StepClock = int32_t(uint32_t(StepClock) + uint32_t(c.elapsed));
    manager.OnSimulate();
    EXPECT_EQ(enumerator->starts, c.restarted ? 2 : 1);
    // A round that is not running is never restarted.
    enumerator->searching = false;
    StepClock = int32_t(uint32_t(StepClock) + 10000u);
    manager.OnSimulate();
    EXPECT_EQ(enumerator->starts, c.restarted ? 2 : 1);
  }
}

TEST_F(ManagerTest, OnSimulateStepsKeepAliveKitClientThenServer) {
  StepManager manager;
  manager.SetStepFlag(true);
  manager.OnSimulate();
  EXPECT_EQ(Events(), (std::vector<std::string>{"keep-alive", "kit"}));
  EXPECT_FALSE(manager.GetStepFlag());

  manager.AttachClient();
  manager.AttachServer();
  Events().clear();
  manager.OnSimulate();
  EXPECT_EQ(Events(), (std::vector<std::string>{"keep-alive", "kit", "client", "server"}));

  // A client without a transport does not step.
  manager.AttachClient(false);
  Events().clear();
  manager.OnSimulate();
  EXPECT_EQ(Events(), (std::vector<std::string>{"keep-alive", "kit", "server"}));

  // A server that lost its transport is closed, after the client stepped.
  manager.AttachClient();
  static_cast<RecordingServer *>(manager.GetServer())->hasTransport = false;
  managertest::FakeEnumerator *enumerator = manager.AttachEnumerator();
  Events().clear();
  manager.OnSimulate();
  EXPECT_EQ(Events(), (std::vector<std::string>{"keep-alive", "kit", "client"}));
  EXPECT_EQ(manager.GetServer(), nullptr);
  EXPECT_EQ(manager.GetClient(), nullptr);
  EXPECT_EQ(enumerator->starts, 1);
}

TEST_F(ManagerTest, UsageIsReportedOnceAndIdleHandlersRunInOrder) {
  StepManager manager;
  manager.TrackUsage();
  manager.TrackUsage();
  EXPECT_EQ(manager.usageReports, 1);
  EXPECT_TRUE(manager.IsUsageTracked());

  struct Handler : NetworkIdleHandler {
    explicit Handler(const char *name) : name(name) {}
    void OnIdle() override { Events().push_back(name); }
    const char *name;
  } first("first"), second("second");
  EXPECT_EQ(manager.AddIdleHandler(&first), 0);
  EXPECT_EQ(manager.AddIdleHandler(&second), 1);
  EXPECT_EQ(manager.AddIdleHandler(&first), 2);
  EXPECT_TRUE(manager.RemoveIdleHandler(&first));
  ASSERT_EQ(manager.GetIdleHandlers().Size(), 2);
  EXPECT_EQ(manager.GetIdleHandlers()[0], &second);
  EXPECT_EQ(manager.GetIdleHandlers()[1], &first);
  Handler absent("absent");
  EXPECT_FALSE(manager.RemoveIdleHandler(&absent));

  manager.AttachServer();
  manager.OnIdle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"second", "first", "server idle"}));
}

// The recording progress hooks: starts and finishes of items.
int ProgressStarts = 0;
int ProgressFinishes = 0;
std::vector<std::string> ProgressKeys;

class SessionTest : public ManagerTest {
protected:
  SessionTest() {
    ProgressStarts = ProgressFinishes = 0;
    ProgressKeys.clear();
    NetworkProgressHooks hooks;
    hooks.start = [](const char *key, int32_t timeMs) {
      ++ProgressStarts;
      ProgressKeys.push_back(key);
      EXPECT_EQ(timeMs, 250);
    };
    hooks.finish = [] { ++ProgressFinishes; };
    SetNetworkProgressHooks(hooks);
    SetNetworkComponentFactory(&factory);
    enumerator = manager.AttachEnumerator();
  }

  bool Create(bool dedicated, const char *config = "server.cfg") {
    return manager.CreateSession(2, RefString(), RefString("pw"), 65, false, 2302, dedicated,
                                 RefString(config), 0);
  }

  RecordingFactory factory;
  managertest::ComponentManager manager;
  managertest::FakeEnumerator *enumerator = nullptr;
};

TEST_F(SessionTest, TheStandInServerOpensNoSession) {
  SetNetworkComponentFactory(nullptr);
  EXPECT_FALSE(Create(true));
  EXPECT_EQ(manager.GetServer(), nullptr);
  EXPECT_EQ(manager.GetClient(), nullptr);
  EXPECT_EQ(enumerator->starts, 1);
  EXPECT_EQ(ProgressStarts, ProgressFinishes);
  EXPECT_NE(manager.Connect(1, RefString("10.0.0.1"), RefString()), 0);
  EXPECT_EQ(manager.GetClient(), nullptr);
}

TEST_F(SessionTest, AFailedCreationLeavesNoComponentAndRestartsTheSearch) {
  const struct {
    RecordingFactory::Failure failure;
    const char *name;
    int starts;
  } cases[] = {
      {RecordingFactory::ServerTransport, "server transport", 1},
      {RecordingFactory::ServerAddress, "server address", 1},
      {RecordingFactory::ClientTransport, "client transport", 2},
      {RecordingFactory::ServerConfig, "server configuration", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    factory.failure = c.failure;
    const int32_t before = enumerator->starts;
    ProgressStarts = ProgressFinishes = 0;
    EXPECT_FALSE(Create(true));
    EXPECT_EQ(manager.GetServer(), nullptr);
    EXPECT_EQ(manager.GetClient(), nullptr);
    EXPECT_EQ(enumerator->starts, before + 1);
    EXPECT_EQ(ProgressStarts, c.starts);
    EXPECT_EQ(ProgressFinishes, c.starts);
  }
  EXPECT_EQ(enumerator->stops, 4);
}

TEST_F(SessionTest, ASessionRegistersTheLocalClientAsPlayerTwo) {
  ASSERT_TRUE(Write("server.cfg", "VoNCodecQuality = 5;\ndisableVoN = 1;\n"
                                  "logFile = \"Logs\\Server.LOG\";\n"));
  // Without the dedicated flag the local player keeps its loopback address.
  EXPECT_TRUE(Create(false));
  ASSERT_NE(factory.server, nullptr);
  EXPECT_EQ(factory.server->loadedConfig, "");
  ASSERT_EQ(factory.server->Players().Size(), 1);
  const NetworkPlayerInfo &local = factory.server->Players()[0];
  EXPECT_EQ(local.dpnid, LocalClientPlayerId);
  EXPECT_EQ(local.publicAddr, htonl(0x7F000001));
  EXPECT_EQ(local.privateAddr, htonl(0x7F000001));
  EXPECT_TRUE(factory.server->reportingStarted);
  EXPECT_EQ(manager.GetVoNCodecQuality(), 5);
  EXPECT_TRUE(manager.IsVoNDisabled());
  EXPECT_STREQ(manager.GetLogFileName().Data(), "Logs\\Server.LOG");
  EXPECT_EQ(ProgressKeys, (std::vector<std::string>{"STR_CREATE_SERVER", "STR_CREATE_CLIENT"}));
  EXPECT_EQ(ProgressStarts, ProgressFinishes);

  // Dedicated: the server reads the configuration, the client takes player number 2 and the
  // record gets this host's address and the voice port. The missing keys go back to their
  // defaults, except the log file's name.
  ASSERT_TRUE(Write("other.cfg", "maxPlayers = 10;\n"));
  factory.localAddress = htonl(0x0A000005);
  EXPECT_TRUE(Create(true, "other.cfg"));
  EXPECT_EQ(factory.server->loadedConfig, "other.cfg");
  EXPECT_EQ(factory.client->GetPlayerNumber(), LocalClientPlayerId);
  NetworkPlayerInfo *info = factory.server->FindPlayerInfo(LocalClientPlayerId);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->publicAddr, htonl(0x0A000005));
  EXPECT_EQ(info->privateAddr, htonl(0x0A000005));
  EXPECT_EQ(info->voicePort, 2303);
  EXPECT_EQ(manager.GetVoNCodecQuality(), 3);
  EXPECT_FALSE(manager.IsVoNDisabled());
  EXPECT_STREQ(manager.GetLogFileName().Data(), "Logs\\Server.LOG");
  EXPECT_EQ(manager.GetServer(), factory.server);
  EXPECT_EQ(manager.GetClient(), factory.client);
}

TEST_F(SessionTest, ConnectKeepsAClientWithATransportAndGivesTheCodeOtherwise) {
  EXPECT_EQ(manager.Connect(1, RefString("10.0.0.1:2302"), RefString()), 0);
  EXPECT_NE(manager.GetClient(), nullptr);
  EXPECT_EQ(enumerator->starts, 0);

  factory.failure = RecordingFactory::ClientTransport;
  factory.remoteResult = 1;
  EXPECT_EQ(manager.Connect(1, RefString("10.0.0.1:2302"), RefString()), 1);
  EXPECT_EQ(manager.GetClient(), nullptr);
  EXPECT_EQ(enumerator->starts, 1);
  // A client without a transport never counts as connected.
  factory.remoteResult = 0;
  EXPECT_NE(manager.Connect(1, RefString("10.0.0.1:2302"), RefString()), 0);
  EXPECT_EQ(ProgressStarts, ProgressFinishes);
}

TEST_F(SessionTest, WaitingForSessionsEndsWhenOneIsFound) {
  enumerator->sessions = 1;
  EXPECT_TRUE(manager.WaitForSessions());
  EXPECT_EQ(enumerator->starts, 1);
  EXPECT_FALSE(enumerator->searching);
  EXPECT_EQ(ProgressKeys, std::vector<std::string>{"STR_DISP_CLIENT_TEXT"});
  EXPECT_EQ(ProgressFinishes, 1);
  EXPECT_STREQ(manager.GetSessionURL(RefString("10.0.0.1"), 2302).Data(), "10.0.0.1:2302");
}

TEST_F(ManagerTest, TheServerLogIsOpenedOnFirstUseWithOneByteOrderMark) {
  NetworkManager manager;
  EXPECT_EQ(manager.GetLogFile(), nullptr);
  std::filesystem::create_directory("logs");
  ASSERT_TRUE(Write("server.cfg", "logFile = \"Logs\\Server.LOG\";\n"));
  RecordingFactory factory;
  SetNetworkComponentFactory(&factory);
  ASSERT_TRUE(manager.CreateSession(2, RefString(), RefString(), 65, true, 2302, false,
                                    RefString("server.cfg"), 0));
  FILE *log = manager.GetLogFile();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(manager.GetLogFile(), log);
  std::fputs("first\n", log);
  manager.CloseLogFile();
  EXPECT_EQ(Read("logs/server.log"), "\xEF\xBB\xBF"
                                     "first\n");
  // The next line opens it again, for appending, without a second mark.
  log = manager.GetLogFile();
  ASSERT_NE(log, nullptr);
  std::fputs("second\n", log);
  manager.CloseLogFile();
  EXPECT_EQ(Read("logs/server.log"), "\xEF\xBB\xBF"
                                     "first\nsecond\n");

  // A path that cannot be opened gives null and is tried again on the next line.
  ASSERT_TRUE(Write("server.cfg", "logFile = \"Missing\\Server.log\";\n"));
  ASSERT_TRUE(manager.CreateSession(2, RefString(), RefString(), 65, true, 2302, false,
                                    RefString("server.cfg"), 0));
  EXPECT_EQ(manager.GetLogFile(), nullptr);
  std::filesystem::create_directory("missing");
  log = manager.GetLogFile();
  ASSERT_NE(log, nullptr);
  manager.CloseLogFile();
  EXPECT_EQ(Read("missing/server.log"), "\xEF\xBB\xBF");
}

TEST_F(ManagerTest, DoneReleasesComponentsAndTheLogFile) {
  managertest::ComponentManager manager;
  manager.AttachClient();
  manager.AttachServer();
  manager.AttachEnumerator();
  manager.InitWithoutEnumeration();
  manager.Done();
  EXPECT_EQ(manager.GetServer(), nullptr);
  EXPECT_EQ(manager.GetClient(), nullptr);
  EXPECT_FALSE(manager.HasEnumerator());
  EXPECT_EQ(CurrentChannelPool().GetRef(), nullptr);
  // A second `Done` (the destructor's) has nothing left to do.
  manager.Done();
}

TEST_F(ManagerTest, TheIndicatorLayoutComesFromItsResourceClass) {
  ASSERT_TRUE(Write("ui.cpp", "class RscPendingInvitation {\n"
                              "  x = 0.5; y = 0.25; w = 0.125; h = 2;\n"
                              "  textureConnectionQualityPoor = \"poor\";\n"
                              "  textureConnectionQualityBad = \"bad\";\n"
                              "};\n"));
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  ASSERT_EQ(ParamFileParse(GlobalConfig(), "ui.cpp", options), ParamParseOk);
  NetworkManager manager;
  manager.LoadIndicatorResources("RscPendingInvitation");
  EXPECT_FLOAT_EQ(manager.GetIndicatorX(), 0.5f);
  EXPECT_FLOAT_EQ(manager.GetIndicatorY(), 0.25f);
  EXPECT_FLOAT_EQ(manager.GetIndicatorW(), 0.125f);
  EXPECT_FLOAT_EQ(manager.GetIndicatorH(), 2.0f);
  // Without desync pictures they are the quality pictures (no engine here: none loads).
  EXPECT_EQ(manager.GetIndicatorTexture(2), manager.GetIndicatorTexture(0));
  EXPECT_EQ(manager.GetIndicatorTexture(3), manager.GetIndicatorTexture(1));

  // A missing class is reported as the configuration reports it, and nothing changes.
  manager.LoadIndicatorResources("RscMissing");
  EXPECT_EQ(log.Lines(testkit::LogChannel::WarningLevel),
            std::vector<std::string>{"No entry 'ui.cpp.RscMissing'."});
  EXPECT_FLOAT_EQ(manager.GetIndicatorX(), 0.5f);
}

TEST(CheckModHashes, AServerMismatchesUnlessEveryHashIsLoadedHere) {
  static ModInfo mods[2];
  mods[0].hash = RefString("ab");
  mods[1].hash = RefString("CD");
  const struct {
    const char *text;
    int loaded;
    bool mismatch;
  } cases[] = {
      {"", 2, false},     {";;", 2, true},      {"AB;cd", 2, false}, {"ab", 2, false},
      {"ab;ef", 2, true}, {"ab;;cd", 2, false}, {"ab", 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" with " << c.loaded << " mods");
    static int loaded;
    loaded = c.loaded;
    SetLoadedModListAccess([] { return loaded; },
                           [](int index) -> const ModInfo * { return &mods[index]; });
    EXPECT_EQ(CheckModHashes(RefString(c.text)), c.mismatch);
  }
  SetLoadedModListAccess(nullptr, nullptr);
}

TEST(UserFolders, TheConsoleBuildUsesTheWorkingFolderAndTheInstanceName) {
  EXPECT_STREQ(GetUserDirectory().Data(), ".");
  EXPECT_STREQ(GetUserTempDirectory().Data(), "tmp");
  ClearInstanceTempDirectory();
  EXPECT_TRUE(GetInstanceTempDirectory().IsNull());
  SetInstanceTempNumber(2302);
  EXPECT_STREQ(GetInstanceTempDirectory().Data(), "Tmp2302");
  ClearInstanceTempDirectory();
}

} // namespace
