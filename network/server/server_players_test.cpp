// Players of the server driven in process: records and their unique names, the connection
// sequence, logins with bans and forged ids, the login gate, kicks and removal, and the client
// states that move the game on, with a stand-in for the server's own client beside it. What
// went out is read from the players' send queues, the stand-in's queue and a stand-in session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "core/log/console_testing.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "network/session/null_session_server_testing.h"
#include "script/game_state.h"
#include "testing/bot_client_stand_in.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace {

struct Kick {
  uint32_t player;
  int32_t reason;
};

// The session as the server's steps read it: it records urgent frames and kicks.
class RecordingSession final : public testkit::NullSessionServer {
public:
  std::vector<std::pair<uint32_t, int32_t>> frames;
  std::vector<Kick> kicks;

  bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
               int32_t) override {
    NetworkMessageRaw in(data, size);
    uint32_t type = 0;
    EXPECT_TRUE(in.ReadVarUInt(type));
    frames.push_back({to, int32_t(type)});
    messageId = uint32_t(frames.size());
    return true;
  }
  float GetLastArrivalAge(uint32_t) override { return 1.0f; }
  void KickOff(uint32_t player, int32_t reason, const char *) override {
    kicks.push_back({player, reason});
  }

  std::vector<int32_t> FramesTo(uint32_t player) const {
    std::vector<int32_t> types;
    for (const auto &frame : frames)
      if (frame.first == player)
        types.push_back(frame.second);
    return types;
  }
};

class ServerPlayers : public testkit::ComponentTest {
public:
  static void SetUpTestSuite() {
    if (GFileServer == nullptr) {
      InitFileServer();
      madeFileServer = true;
    }
  }
  static void TearDownTestSuite() {
    if (madeFileServer)
      ExitFileServer();
    madeFileServer = false;
  }
  void SetUp() override {
    ComponentTest::SetUp();
    ResetGlobalTickStartForTesting();
    GFileServer->Clear();
    server = new NetworkServerImpl(&manager, NetworkServerImpl::NoTransport());
    server->SetTransportView(&session);
    StringtableContext &table = FindOrCreateStringtableContext("ServerPlayersTest", 0, false);
    AddStringtableItem(table, "STR_MP_KICKED", "%s was kicked off.");
    AddStringtableItem(table, "STR_MP_BANNED", "%s was banned.");
  }
  void TearDown() override {
    server->SetTransportView(nullptr);
    if (bot == nullptr)
      delete server;
    // Otherwise the manager destroys both components.
    RemoveStringtableContext("ServerPlayersTest");
    GFileServer->Clear();
    ComponentTest::TearDown();
  }

  // A dedicated server with its own client logged in as player 2 (number 2).
  void MakeDedicated() {
    ASSERT_TRUE(work.Dir().Write("server.cfg", "kickDuplicate = 1;\n"));
    server->LoadConfig(RefString("server.cfg"));
    bot = new testkit::BotClientStandIn(&manager, server);
    manager.Attach(server, bot);
    bot->SetPlayerNumber(server->TakeNextPlayerNumber());
    server->OnNewPlayer(LocalClientPlayerId, 0, RefString("bot"), 0x0100007F);
    PlayerIdentity identity;
    identity.name = RefString("bot");
    identity.id = RefString("0");
    identity.version = 159;
    bot->Login(identity);
    server->ProcessLocalMessages();
    Accept();
    bot->OnSimulate();
    bot->received.clear();
    bot->orders.clear();
  }
  // Steps the waiting identities until none waits (bounded).
  void Accept() {
    for (int32_t i = 0; i < 10 && server->GetWaitingIdentities().Size() > 0; ++i)
      server->GetWaitingIdentities().Step();
    ASSERT_EQ(server->GetWaitingIdentities().Size(), 0);
  }
  // The login message of a client: what it sends under type 7.
  Ref<NetworkMessage> LoginMessage(const char *name, const char *id, int32_t dpnid = 0,
                                   int32_t version = 159) {
    PlayerIdentity identity;
    identity.dpnid = dpnid;
    identity.playerid = 77;
    identity.name = RefString(name);
    identity.id = RefString(id);
    identity.version = version;
    Ref<NetworkMessage> message = CreateNetworkMessage(PlayerIdentity::LoginTypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    EXPECT_EQ(identity.TransferMsg(context), 0);
    return message;
  }
  // A remote player connected and logged in.
  void Join(int32_t player, const char *name, const char *id) {
    server->OnNewPlayer(player, 0, RefString(name), 0);
    Ref<NetworkMessage> login = LoginMessage(name, id);
    server->OnMessage(player, login.GetRef(), PlayerIdentity::LoginTypeId);
    Accept();
  }
  template <class Payload> void Send(int32_t from, Payload &payload) {
    const int32_t type = payload.GetNMType(NMCCreate);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(payload.TransferMsg(context), 0);
    server->OnMessage(from, message.GetRef(), type);
  }
  void ReportState(int32_t from, int32_t state) {
    ClientStateMessage report;
    report.clientState = state;
    Send(from, report);
  }
  std::vector<int32_t> Queued(int32_t player) {
    std::vector<int32_t> types;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; info != nullptr && i < info->guaranteedQueue.Size(); ++i)
      types.push_back(info->guaranteedQueue[i].type);
    return types;
  }
  template <class Payload> Payload Read(int32_t player, int32_t index) {
    Payload payload;
    NetworkMessageContext context(
        server->FindPlayerInfo(player)->guaranteedQueue[index].message.GetRef(), server, false);
    EXPECT_EQ(payload.TransferMsg(context), 0);
    return payload;
  }
  // The localized chat lines queued for the player: the first argument of each.
  std::vector<std::string> LocalizedLines(int32_t player) {
    std::vector<std::string> lines;
    const std::vector<int32_t> types = Queued(player);
    for (size_t i = 0; i < types.size(); ++i)
      if (types[i] == LocalizedChatMessage::TypeId) {
        LocalizedChatMessage line = Read<LocalizedChatMessage>(player, int32_t(i));
        lines.emplace_back(line.args.Size() > 0 ? line.args[0].text.Data() : "");
      }
    return lines;
  }
  void ClearQueues() {
    for (int32_t i = 0; i < server->GetPlayers().Size(); ++i) {
      server->GetPlayers()[i].guaranteedQueue.Clear();
      server->GetPlayers()[i].commonQueue.Clear();
    }
    session.frames.clear();
    if (bot != nullptr) {
      bot->OnSimulate();
      bot->received.clear();
      bot->orders.clear();
    }
  }

  static bool madeFileServer;
  testkit::ScopedWorkingDir work;
  testkit::FakeClock clock;
  RecordingSession session;
  testkit::ComponentsManager manager;
  NetworkServerImpl *server = nullptr;
  testkit::BotClientStandIn *bot = nullptr;
};

bool ServerPlayers::madeFileServer = false;

TEST_F(ServerPlayers, NamesAreMadeUniqueWithoutRegardToCaseAndAReconnectKeepsTheRecord) {
  server->OnNewPlayer(3, 0, RefString("Tom"), 0);
  server->OnNewPlayer(4, 0, RefString("tom"), 0);
  server->OnNewPlayer(5, 0, RefString("TOM"), 0);
  EXPECT_STREQ(server->FindPlayerInfo(3)->name.Data(), "Tom");
  EXPECT_STREQ(server->FindPlayerInfo(4)->name.Data(), "tom (2)");
  // "TOM (2)" clashes with "tom (2)".
  EXPECT_STREQ(server->FindPlayerInfo(5)->name.Data(), "TOM (3)");

  ClearQueues();
  NetworkPlayerInfo *again = server->CreatePlayer(4, RefString("Someone"), 0);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->name.Data(), "tom (2)");
  EXPECT_EQ(server->GetPlayers().Size(), 3);
  for (int32_t player : {3, 4, 5})
    EXPECT_TRUE(Queued(player).empty()) << player;
}

TEST_F(ServerPlayers, ConnectionSendsFormatsStateIntroductionAndNotice) {
  server->OnNewPlayer(3, 0, RefString("Anna"), 0);
  const std::vector<int32_t> types = Queued(3);
  ASSERT_EQ(types.size(), 269u + 3u);
  for (int32_t i = 0; i < 269; ++i) {
    ASSERT_EQ(types[size_t(i)], NetworkMessageMsgFormat::TypeId);
    const auto &format = static_cast<const NetworkMessageMsgFormat &>(
        *server->FindPlayerInfo(3)->guaranteedQueue[i].message);
    ASSERT_EQ(format.index, 4 + i);
  }
  EXPECT_EQ(types[269], ClientStateMessage::TypeId);
  EXPECT_EQ(Read<ClientStateMessage>(3, 269).clientState, NCSConnected);
  EXPECT_EQ(types[270], PlayerMessage::TypeId);
  const PlayerMessage introduction = Read<PlayerMessage>(3, 270);
  EXPECT_EQ(introduction.player, 3);
  EXPECT_STREQ(introduction.name.Data(), "Anna");
  EXPECT_FALSE(introduction.server);
  EXPECT_EQ(LocalizedLines(3), std::vector<std::string>{"STR_MP_CONNECTING"});

  // A second player: the first hears of him (state and notice), nothing else.
  ClearQueues();
  server->OnNewPlayer(4, 0, RefString("Ben"), 0);
  EXPECT_EQ(Queued(3),
            (std::vector<int32_t>{PlayerClientStateMessage::TypeId, LocalizedChatMessage::TypeId}));
}

TEST_F(ServerPlayers, LoginIsAnsweredThenAcceptedWithTheOthersIdentities) {
  MakeDedicated();
  EXPECT_STREQ(server->FindPlayerInfo(2)->name.Data(), "__SERVER__");
  ASSERT_NE(server->FindIdentity(2), nullptr);
  EXPECT_EQ(server->FindIdentity(2)->playerid, 2);
  EXPECT_EQ(server->FindIdentity(2)->rights & 8, 8);

  server->OnNewPlayer(5, 0, RefString("Anna"), 0);
  ClearQueues();
  // A forged id of another player and a number of its own choosing.
  Ref<NetworkMessage> login = LoginMessage("Anna", "4444", 99);
  server->OnMessage(5, login.GetRef(), PlayerIdentity::LoginTypeId);
  EXPECT_EQ(session.FramesTo(5), std::vector<int32_t>{ServerTimeMessage::TypeId});
  EXPECT_EQ(Queued(5), std::vector<int32_t>{ServerAdminMessage::TypeId});
  ASSERT_EQ(server->GetWaitingIdentities().Size(), 1);
  EXPECT_EQ(server->GetWaitingIdentities().Get(0).GetIdentity().dpnid, 5);
  // A second login while the first waits is ignored.
  server->OnMessage(5, login.GetRef(), PlayerIdentity::LoginTypeId);
  EXPECT_EQ(server->GetWaitingIdentities().Size(), 1);

  ClearQueues();
  bot->received.clear();
  Accept();
  const PlayerIdentity *anna = server->FindIdentity(5);
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(anna->playerid, 3);
  EXPECT_EQ(server->FindIdentity(99), nullptr);
  EXPECT_EQ(Queued(5),
            (std::vector<int32_t>{DeleteCustomFilesMessage::TypeId, PlayerIdentity::LoginTypeId,
                                  PlayerIdentity::LoginTypeId, RemoteMuteListMessage::TypeId,
                                  ServerStateMessage::TypeId, LocalizedChatMessage::TypeId}));
  EXPECT_EQ(Read<PlayerIdentity>(5, 1).dpnid, 2);
  const PlayerIdentity own = Read<PlayerIdentity>(5, 2);
  EXPECT_EQ(own.dpnid, 5);
  EXPECT_EQ(own.playerid, 3);
  EXPECT_EQ(LocalizedLines(5), std::vector<std::string>{"STR_MP_CONNECT"});
  // The server's client hears of the newcomer once.
  bot->OnSimulate();
  int32_t logins = 0;
  for (int32_t type : bot->received)
    logins += type == PlayerIdentity::LoginTypeId;
  EXPECT_EQ(logins, 1);
}

TEST_F(ServerPlayers, BannedIdsAreKickedAtLoginAndTheFileIsReadEachTime) {
  MakeDedicated();
  server->OnNewPlayer(5, 0, RefString("Anna"), 0);
  server->OnNewPlayer(6, 0, RefString("Ben"), 0);
  Ref<NetworkMessage> first = LoginMessage("Anna", "1234");
  server->OnMessage(5, first.GetRef(), PlayerIdentity::LoginTypeId);
  EXPECT_TRUE(session.kicks.empty());

  // Written while the server runs: the next login reads it.
  ASSERT_TRUE(work.Dir().Write("ban.txt", "99\r\n1234\r\n"));
  Ref<NetworkMessage> second = LoginMessage("Ben", "1234");
  server->OnMessage(6, second.GetRef(), PlayerIdentity::LoginTypeId);
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].player, 6u);
  EXPECT_EQ(session.kicks[0].reason, 3);
  EXPECT_TRUE(server->FindPlayerInfo(6)->kicked);
  EXPECT_EQ(server->GetWaitingIdentities().Size(), 1);

  // Whatever the kicked player still sends is dropped.
  Ref<NetworkMessage> again = LoginMessage("Ben", "5");
  server->OnMessage(6, again.GetRef(), PlayerIdentity::LoginTypeId);
  EXPECT_EQ(server->GetWaitingIdentities().Size(), 1);
}

TEST_F(ServerPlayers, GateAndStateRulesLeaveTheSessionAsItWas) {
  MakeDedicated();
  Join(5, "Anna", "5");
  server->OnNewPlayer(6, 0, RefString("Ben"), 0);
  ClearQueues();

  // Before his login only the login and uploads pass, with one debug line per type.
  log.Clear();
  for (int32_t i = 0; i < 2; ++i)
    ReportState(6, NCSLoggedIn);
  EXPECT_EQ(server->FindPlayerInfo(6)->clientState, NCSConnected);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug).size(), 1u);

  struct Case {
    const char *name;
    void (*send)(ServerPlayers &test);
  } cases[] = {
      {"another player's state from a client",
       [](ServerPlayers &t) {
         PlayerClientStateMessage other;
         other.dpnid = 2;
         other.clientState = NCSDebriefingRead;
         t.Send(5, other);
       }},
      {"mission parameters from a player who does not administer",
       [](ServerPlayers &t) {
         MissionParamsMessage params;
         params.param1 = 7;
         t.Send(5, params);
       }},
      {"a client state outside the table", [](ServerPlayers &t) { t.ReportState(5, 13); }},
      {"a negative client state", [](ServerPlayers &t) { t.ReportState(5, -1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearQueues();
    c.send(*this);
    EXPECT_EQ(server->FindPlayerInfo(2)->clientState, NCSConnected);
    EXPECT_EQ(server->FindPlayerInfo(5)->clientState, NCSConnected);
    EXPECT_TRUE(Queued(5).empty());
    EXPECT_TRUE(Queued(6).empty());
    bot->received.clear();
    bot->OnSimulate();
    EXPECT_TRUE(bot->received.empty());
  }

  // The administrator's parameters go to the others from "CONNECTED" on.
  server->SetAdminPlayer(5, false);
  ClearQueues();
  MissionParamsMessage params;
  params.param1 = 7;
  Send(5, params);
  EXPECT_TRUE(Queued(5).empty());
  bot->OnSimulate();
  EXPECT_EQ(bot->received, std::vector<int32_t>{MissionParamsMessage::TypeId});

  // Ids outside the handled range are reported and read nothing.
  log.Clear();
  Ref<NetworkMessage> any = CreateNetworkMessage(ClientStateMessage::TypeId);
  for (int32_t type : {0, 4, 205, 226, 273, -1})
    server->OnMessage(5, any.GetRef(), type);
  const std::vector<std::string> lines = log.Lines(testkit::LogChannel::Report);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Server: Unhandled user message Type_0");
  EXPECT_EQ(lines[5], "Server: Unhandled user message Type_-1");
}

TEST_F(ServerPlayers, KicksNotifyOnceAndTheFallbackRemovesAfterFifteenSeconds) {
  MakeDedicated();
  Join(5, "Anna", "5");
  Join(6, "Ben", "6");
  ClearQueues();
  server->KickOff(5, 0, nullptr);
  server->KickOff(5, 0, nullptr);
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].reason, 2);
  ASSERT_EQ(Queued(6), std::vector<int32_t>{ChatMessage::TypeId});
  EXPECT_STREQ(Read<ChatMessage>(6, 0).text.Data(), "Anna was kicked off.");
  EXPECT_TRUE(server->FindPlayerInfo(5)->kicked);

  struct Reason {
    int32_t server, transport;
  } reasons[] = {{0, 2}, {1, 3}, {2, 9}, {3, 4}, {7, 9}, {5, 9}, {-1, 9}};
  for (const Reason &r : reasons)
    EXPECT_EQ(NetworkServerImpl::TransportKickReason(r.server), r.transport) << r.server;

  clock.AdvanceMs(14999);
  server->OnSimulate();
  EXPECT_NE(server->FindPlayerInfo(5), nullptr);
  clock.AdvanceMs(1);
  server->OnSimulate();
  EXPECT_EQ(server->FindPlayerInfo(5), nullptr);
  EXPECT_EQ(server->FindIdentity(5), nullptr);
  EXPECT_NE(server->FindPlayerInfo(6), nullptr);

  // Everybody is kicked for a reload but the server's own client.
  session.kicks.clear();
  server->KickAllForReload();
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].player, 6u);
  EXPECT_EQ(session.kicks[0].reason, 9);
}

TEST_F(ServerPlayers, RemovalOfTheBotIsRefusedAndTheLastPlayerResetsTheNumbers) {
  Join(5, "Anna", "5");
  Join(6, "Ben", "6");
  EXPECT_EQ(server->FindIdentity(5)->playerid, 2);
  EXPECT_EQ(server->FindIdentity(6)->playerid, 3);
  log.Clear();
  server->DeletePlayer(2);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), std::vector<std::string>{"Not implemented."});

  ClearQueues();
  server->DeletePlayer(5);
  EXPECT_EQ(LocalizedLines(6), std::vector<std::string>{"STR_MP_DISCONNECT"});
  EXPECT_EQ(server->GetNextPlayerNumber(), 4);
  server->DeletePlayer(6);
  EXPECT_EQ(server->GetPlayers().Size(), 0);
  EXPECT_EQ(server->GetIdentities().Size(), 0);
  EXPECT_EQ(server->GetNextPlayerNumber(), 2);
  // Removing again finds nothing.
  server->DeletePlayer(6);
  Join(7, "Cleo", "7");
  EXPECT_EQ(server->FindIdentity(7)->playerid, 2);
}

TEST_F(ServerPlayers, AdministratorLeavingDuringAMissionVoteWithdrawsItAndUnlocks) {
  MakeDedicated();
  Join(5, "Anna", "5");
  server->SetAdminPlayer(5, false);
  server->SetSessionLocked(true);
  server->SetSelectedMission(RefString("?"));
  server->SetEndRequested(true, true);
  server->GetDebugCategories().Add(2);
  server->DeletePlayer(5);
  EXPECT_EQ(server->GetAdminPlayer(), 1);
  EXPECT_FALSE(server->IsSessionLocked());
  EXPECT_EQ(server->GetSelectedMission().GetLength(), 0);
  EXPECT_FALSE(server->IsEndRequested());
  EXPECT_FALSE(server->IsReassignRequested());
  EXPECT_EQ(server->GetDebugCategories().Size(), 0);
}

TEST_F(ServerPlayers, TheServersClientMovesTheGameThroughLoadingAndBriefing) {
  MakeDedicated();
  Join(5, "Anna", "5");
  server->SetGameState(NGSAssigningRoles);
  server->FindPlayerInfo(2)->clientState = NCSRoleAssigned;

  // A remote player's report changes no game state.
  ReportState(5, NCSMissionReceived);
  EXPECT_EQ(server->GetGameState(), NGSAssigningRoles);
  EXPECT_EQ(server->FindPlayerInfo(5)->clientState, NCSMissionReceived);

  // The server orders its client to 7; its own report moves the game to "LOADING GAME".
  ClientStateMessage order;
  order.clientState = NCSMissionReceived;
  server->SendMsg(LocalClientPlayerId, &order, MsgGuaranteed);
  bot->OnSimulate();
  EXPECT_EQ(bot->orders, std::vector<int32_t>{NCSMissionReceived});
  server->ProcessLocalMessages();
  EXPECT_EQ(server->GetGameState(), NGSLoadingGame);

  // The game loaded: the mission statistics request reports 8, which opens the briefing.
  manager.SendMissionStats();
  server->ProcessLocalMessages();
  EXPECT_EQ(server->FindPlayerInfo(2)->clientState, NCSGameLoaded);
  EXPECT_EQ(server->GetGameState(), NGSBriefing);

  // "ROLE ASSIGNED" after "GAME LOADED" does nothing, not even the notice.
  ReportState(5, NCSGameLoaded);
  ClearQueues();
  ReportState(5, NCSRoleAssigned);
  EXPECT_EQ(server->FindPlayerInfo(5)->clientState, NCSGameLoaded);
  bot->OnSimulate();
  EXPECT_TRUE(bot->received.empty());
  EXPECT_TRUE(Queued(5).empty());
}

TEST_F(ServerPlayers, DuplicateIdsAreAnnouncedAndTheNewcomerKicked) {
  MakeDedicated();
  Join(5, "Anna", "123");
  ClearQueues();
  Join(6, "Ben", "123");
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].player, 6u);
  EXPECT_EQ(session.kicks[0].reason, 2);
  // The newcomer's acceptance stopped: nobody was told of his identity.
  for (int32_t type : Queued(5))
    EXPECT_NE(type, PlayerIdentity::LoginTypeId);

  // Ids without leading digits are never compared.
  session.kicks.clear();
  Join(7, "Cleo", "abc");
  Join(8, "Dan", "abc");
  EXPECT_TRUE(session.kicks.empty());
}

} // namespace

namespace {

TEST_F(ServerPlayers, ALockedSessionRefusesAndADifferentModListIsReported) {
  server->OnNewPlayer(3, 0, RefString("Anna"), 0);
  ClearQueues();
  server->CreatePlayerCallback(4, false, RefString("Ben"), "@other", 0);
  ASSERT_NE(server->FindPlayerInfo(4), nullptr);
  // Anna hears of the different mods (a chat line), then of Ben's state and arrival.
  EXPECT_EQ(Queued(3), (std::vector<int32_t>{ChatMessage::TypeId, PlayerClientStateMessage::TypeId,
                                             LocalizedChatMessage::TypeId}));
  const std::string line = Read<ChatMessage>(3, 0).text.Data();
  EXPECT_EQ(line.substr(line.size() - 9), " - @other");

  // The transport's own bot connection is not compared.
  ClearQueues();
  server->CreatePlayerCallback(5, true, RefString("Cleo"), "@other", 0);
  EXPECT_EQ(Queued(3).front(), PlayerClientStateMessage::TypeId);

  server->SetSessionLocked(true);
  server->CreatePlayerCallback(6, false, RefString("Dan"), "", 0);
  EXPECT_EQ(server->FindPlayerInfo(6), nullptr);
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0].player, 6u);
  EXPECT_EQ(session.kicks[0].reason, 7);
}

TEST_F(ServerPlayers, HandlersAndEventsRunOnceEach) {
  struct Calls {
    std::vector<std::string> handlers;
  } calls;
  server->SetPlayerHandlerHook(
      [](bool connected, int32_t player, const RefString &uid, const RefString &name,
         void *context) {
        static_cast<Calls *>(context)->handlers.push_back(
            std::string(connected ? "connected " : "disconnected ") + std::to_string(player) + " " +
            uid.Data() + " " + name.Data());
      },
      &calls);
  MakeDedicated();
  // The duplicate's handler records its `_this`.
  ASSERT_TRUE(work.Dir().Write(
      "server.cfg", "kickDuplicate = 1;\nDoubleIdDetected = \"doubles = doubles + [_this]\";\n"));
  GFileServer->Clear();
  server->LoadConfig(RefString("server.cfg"));
  server->GetScriptState()->VarSet("doubles", GameValue(GameArrayType()), false, false,
                                   server->GetScriptNamespace());
  Join(5, "Anna", "123");
  Join(6, "Ben", "DEV123");
  // 123 and DEV123 are different texts; a handler ran for the duplicate: nobody is kicked.
  Join(7, "Cleo", "123");
  EXPECT_TRUE(session.kicks.empty());
  const GameValue doubles =
      server->GetScriptState()->VarGet("doubles", server->GetScriptNamespace());
  EXPECT_EQ(std::string(doubles.GetText().Data()),
            "[[" + std::to_string(server->FindIdentity(7)->playerid) + "," +
                std::to_string(server->FindIdentity(5)->playerid) + "]]");

  ReportState(5, NCSBriefingRead);
  ReportState(5, NCSBriefingRead);
  ReportState(5, NCSGameFinished);
  EXPECT_EQ(calls.handlers,
            (std::vector<std::string>{"connected 5 123 Anna", "disconnected 5 123 Anna"}));
  // Leaving before "BRIEFING READ" runs no handler; leaving in it does.
  calls.handlers.clear();
  ReportState(6, NCSBriefingRead);
  calls.handlers.clear();
  server->DeletePlayer(5);
  server->DeletePlayer(6);
  EXPECT_EQ(calls.handlers, std::vector<std::string>{"disconnected 6 DEV123 Ben"});
}

TEST_F(ServerPlayers, ASharedSquadStaysUntilItsLastMemberLeaves) {
  Join(5, "Anna", "5");
  Join(6, "Ben", "6");
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->id = RefString("http://squad.example/squad.xml");
  server->GetSquads().Add(squad);
  server->FindIdentity(5)->squadIdentity = squad;
  server->FindIdentity(6)->squadIdentity = squad;
  server->DeletePlayer(5);
  EXPECT_EQ(server->GetSquads().Size(), 1);
  server->DeletePlayer(6);
  EXPECT_EQ(server->GetSquads().Size(), 0);
}

} // namespace

namespace {

// The console lines that reached the administrator as debug texts (network command 19).
std::vector<std::string> DebugTexts(ServerPlayers &test, int32_t admin) {
  std::vector<std::string> texts;
  const std::vector<int32_t> types = test.Queued(admin);
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i] == NetworkCommandMessage::TypeId) {
      NetworkCommandMessage command;
      NetworkMessageContext context(
          test.server->FindPlayerInfo(admin)->guaranteedQueue[int32_t(i)].message.GetRef(),
          test.server, false);
      EXPECT_EQ(command.TransferMsg(context), 0);
      if (command.type == 19)
        texts.emplace_back(reinterpret_cast<const char *>(command.content.Data()));
    }
  return texts;
}

TEST_F(ServerPlayers, AVersionOtherThanTheRequiredOneIsReportedWithItsNumber) {
  StringtableContext &table = FindOrCreateStringtableContext("ServerPlayersVersion", 0, false);
  AddStringtableItem(table, "STR_MP_VALIDERROR", "Bad version of %s");
  Join(5, "Anna", "5");
  server->SetAdminPlayer(5, false);
  server->GetDebugCategories().Add(2);
  struct Case {
    int32_t player;
    const char *name;
    int32_t version;
    const char *line;
  } cases[] = {{6, "Ben", 158, "Bad version of Ben - 1.58"},
               {7, "Cleo", 0, "Bad version of Cleo - ?.??"},
               {8, "Dan", 159, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server->OnNewPlayer(c.player, 0, RefString(c.name), 0);
    ClearQueues();
    Ref<NetworkMessage> login = LoginMessage(c.name, "9", 0, c.version);
    server->OnMessage(c.player, login.GetRef(), PlayerIdentity::LoginTypeId);
    Accept();
    std::vector<std::string> reports;
    for (const std::string &text : DebugTexts(*this, 5))
      if (text.rfind("Bad version", 0) == 0)
        reports.push_back(text);
    EXPECT_EQ(reports,
              c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
  RemoveStringtableContext("ServerPlayersVersion");
}

TEST_F(ServerPlayers, VerifiedSignaturesSendTheSignedFilesAndAskForTheBanks) {
  server->LoadAcceptedKeys(1);
  server->OnNewPlayer(3, 0, RefString("Anna"), 0);
  std::vector<int32_t> types = Queued(3);
  types.erase(types.begin(), types.begin() + 269);
  EXPECT_EQ(types, (std::vector<int32_t>{ClientStateMessage::TypeId, 197, PlayerMessage::TypeId,
                                         LocalizedChatMessage::TypeId}));
  EXPECT_EQ(Read<PlayerMessage>(3, 269 + 2).sigVerRequired, 1);
  ClearQueues();
  Ref<NetworkMessage> login = LoginMessage("Anna", "3");
  server->OnMessage(3, login.GetRef(), PlayerIdentity::LoginTypeId);
  Accept();
  types = Queued(3);
  ASSERT_GE(types.size(), 3u);
  // After the administrator notice: every bank, then the announcement of all signed banks.
  EXPECT_EQ(types[1], 198);
  EXPECT_EQ(types[2], 198);
  EXPECT_EQ(Read<DataSignatureAskMessage>(3, 1).index, -1);
  EXPECT_EQ(Read<DataSignatureAskMessage>(3, 2).index, 20670);
}

} // namespace

namespace {

TEST_F(ServerPlayers, SquadPicturesAreSentOnlyFromBelowTheInstanceFolder) {
  SetInstanceTempNumber(2302);
  ASSERT_TRUE(work.Dir().Write("tmp2302/squads/tag/p.paa", "picture"));
  ASSERT_TRUE(work.Dir().Write("secret.paa", "secret"));
  struct Case {
    const char *nick;
    const char *picture;
    int32_t files;
  } cases[] = {
      {"tag", "p.paa", 1}, {"..", "..\\secret.paa", 0}, {"tag", "..\\..\\..\\secret.paa", 0}};
  int32_t player = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.picture);
    server->GetSquads().Clear();
    Ref<SquadIdentity> squad = new SquadIdentity();
    squad->id = RefString("http://squad.example/squad.xml");
    squad->nick = RefString(c.nick);
    squad->picture = RefString(c.picture);
    server->GetSquads().Add(squad);
    Join(player, "Anna", "5");
    int32_t files = 0;
    for (int32_t type : Queued(player))
      files += type == 20;
    EXPECT_EQ(files, c.files);
    server->DeletePlayer(player++);
  }
  ClearInstanceTempDirectory();
}

} // namespace
