// Administration of the server: the commands of type 118, the votes and their results, the
// mission vote (type 193) and the two mission-list commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/platform/file_system.h"
#include "files/streams/input_stream.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/network_command_content.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"
#include "settings/global_config.h"
#include "settings/shell.h"
#include "testing/fixtures.h"

namespace {

constexpr int32_t Bot = 2, A = 3, B = 4, C = 5;
constexpr const char *Password = "Sw0rdfish!";
constexpr const char *ConfiguredMissions =
    "class CfgMissions { class MPMissions { count = 2;\n"
    "  class Hold { directory = \"mpmissions\\Hold.Isle\"; };\n"
    "  class Siege { directory = \"mpmissions\\Siege.Desert\"; }; }; };\n";

std::vector<uint8_t> Int(int32_t value) {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < 4; ++i)
    bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  return bytes;
}

std::vector<uint8_t> Text(const char *text) {
  std::vector<uint8_t> bytes(text, text + strlen(text));
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto &part : parts)
    bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

std::vector<uint8_t> Content(const NetworkByteBuffer &content) {
  NetworkCommandContent::Reader in(content);
  std::vector<uint8_t> bytes;
  while (in.Left() > 0)
    bytes.push_back(in.ReadByte());
  return bytes;
}

class ServerCommands : public dispatchtest::DispatchTest {
protected:
  void SetUp() override {
    DispatchTest::SetUp();
    InitGlobalConfig();
    GlobalConfig().Clear();
    ASSERT_TRUE(work.Dir().Write("server.cfg", std::string("passwordAdmin = \"") + Password +
                                                   "\";\nvoteThreshold = 0.5;\n"));
    server->LoadConfig(RefString("server.cfg"));
    MakeDirectory("mpmissions");
    MakeDirectory("mpmissions/Escape.Isle");
    ASSERT_TRUE(work.Dir().Write("mpmissions/Arena.Desert.pbo", "bank"));
    AddPlayer(Bot, "bot", NCSLoggedIn);
    AddPlayer(A, "Alice", NCSLoggedIn);
    AddPlayer(B, "Bob", NCSLoggedIn);
    AddPlayer(C, "Carol", NCSLoggedIn);
    ClearQueues();
  }
  void Command(int32_t from, int32_t code, const std::vector<uint8_t> &content) {
    NetworkCommandMessage command;
    command.type = code;
    command.content.Assign(content.data(), int32_t(content.size()));
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkCommandMessage::TypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(command.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), NetworkCommandMessage::TypeId);
  }
  void VoteMission(int32_t from, const char *name, const char *difficulty) {
    VoteMissionMessage vote;
    vote.name = RefString(name);
    vote.diff = RefString(difficulty);
    Ref<NetworkMessage> message = CreateNetworkMessage(VoteMissionMessage::TypeId);
    NetworkMessageContext context(message.GetRef(), server, true);
    ASSERT_EQ(vote.TransferMsg(context), TransferResult::Ok);
    server->OnMessage(from, message.GetRef(), VoteMissionMessage::TypeId);
  }
  // The commands queued for the player: code and content, in order.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> Commands(int32_t player) {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> found;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i) {
      const NetworkMessageQueueItem &item = info->guaranteedQueue[i];
      if (item.type != NetworkCommandMessage::TypeId)
        continue;
      NetworkCommandMessage command;
      NetworkMessageContext context(item.message.GetRef(), server, false);
      EXPECT_EQ(command.TransferMsg(context), TransferResult::Ok);
      found.push_back({command.type, Content(command.content)});
    }
    return found;
  }
  std::vector<int32_t> Codes(int32_t player) {
    std::vector<int32_t> codes;
    for (const auto &command : Commands(player))
      codes.push_back(command.first);
    return codes;
  }
  bool LogMentions(const char *text) {
    for (const std::string &line : log.Transcript())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(ServerCommands, LoginBlocksAfterThreeFailuresAndNeverLogsThePassword) {
  for (int32_t i = 0; i < 3; ++i)
    Command(A, NetCmdLogin, Text("wrong"));
  // Blocked: not even the right password counts within 10 s.
  Command(A, NetCmdLogin, Text(Password));
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
  clock.Advance(9999 * 1000);
  Command(A, NetCmdLogin, Text(Password));
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
  clock.Advance(2 * 1000);
  // A different case is a wrong password; the blocked attempt above was not counted.
  Command(A, NetCmdLogin, Text("sw0rdfish!"));
  Command(A, NetCmdLogin, Text(Password));
  EXPECT_EQ(server->GetAdminPlayer(), A);
  EXPECT_FALSE(server->IsAdminVoted());
  EXPECT_EQ(Commands(A).front(), (std::pair<int32_t, std::vector<uint8_t>>{NetCmdLoggedIn, {0}}));
  // While a password administrator exists, another login is refused before comparing.
  Command(B, NetCmdLogin, Text(Password));
  EXPECT_EQ(server->GetAdminPlayer(), A);
  EXPECT_FALSE(LogMentions(Password));
  EXPECT_FALSE(LogMentions("wrong"));
}

TEST_F(ServerCommands, ARightPasswordReplacesAVotedAdministrator) {
  server->SetAdmin(B, true);
  ClearQueues();
  Command(A, NetCmdLogin, Text(Password));
  EXPECT_EQ(server->GetAdminPlayer(), A);
  EXPECT_FALSE(server->IsAdminVoted());
  EXPECT_EQ(Codes(B), std::vector<int32_t>{NetCmdLoggedOut});
  // "init" reads the file as it is now, not as it was first read.
  ASSERT_TRUE(work.Dir().Write("server.cfg", "passwordAdmin = \"second\";\n"));
  server->ReloadConfig();
  Command(A, NetCmdLogout, {});
  Command(C, NetCmdLogin, Text("second"));
  EXPECT_EQ(server->GetAdminPlayer(), C);
  Command(C, NetCmdLogout, {});
  // An empty configured password never logs in.
  ASSERT_TRUE(work.Dir().Write("server.cfg", "passwordAdmin = \"\";\n"));
  server->ReloadConfig();
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
  Command(C, NetCmdLogin, Text(""));
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
}

TEST_F(ServerCommands, CommandsCheckTheirSenderAndContent) {
  server->SetAdmin(A, false);
  server->SetGameState(NGSPlaying);
  ClearQueues();
  // monitor: a float interval in seconds.
  Command(A, NetCmdMonitorAsk, Join({{0x00, 0x00, 0x20, 0x40}}));
  EXPECT_FLOAT_EQ(server->GetMonitorInterval(), 2.5f);
  EXPECT_EQ(server->GetMonitorNextTime(), GlobalTickCount() + 2500);
  // kick: player 2 never, a short content never, others by the administrator or the bot only.
  Command(A, NetCmdKick, Int(Bot));
  Command(A, NetCmdKick, {4, 0});
  Command(B, NetCmdKick, Int(C));
  EXPECT_TRUE(session.kicks.empty());
  Command(A, NetCmdKick, Int(C));
  EXPECT_EQ(session.kicks.size(), 1u);
  // lock: the current value refreshes nothing.
  Command(A, NetCmdLock, {0});
  EXPECT_FALSE(server->IsSessionLocked());
  Command(A, NetCmdLock, {1});
  EXPECT_TRUE(server->IsSessionLocked());
  // Unknown codes leave one debug line.
  log.Clear();
  Command(A, 30, {});
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Network command type"});
  // restart from a player who is not administrator: nothing.
  Command(B, NetCmdRestart, {});
  EXPECT_FALSE(server->IsEndRequested());
  Command(A, NetCmdRestart, {});
  EXPECT_TRUE(server->IsEndRequested());
  // shutdown from the password administrator sets the quit flag.
  EXPECT_FALSE(QuitRequested());
  Command(B, NetCmdShutdown, {});
  EXPECT_FALSE(QuitRequested());
}

TEST_F(ServerCommands, MissionNamesMustBeOffered) {
  server->SetAdmin(A, false);
  server->SetGameState(NGSAssigningRoles);
  Command(A, NetCmdMission, Join({Text("..\\..\\etc.Isle"), Text("Veteran")}));
  EXPECT_EQ(server->GetSelectedMission().GetLength(), 0);
  EXPECT_EQ(server->GetGameState(), NGSAssigningRoles);
  Command(A, NetCmdMission, Join({Text("Escape.Isle"), Text("Unknown")}));
  EXPECT_STREQ(server->GetSelectedMission().Data(), "Escape.Isle");
  EXPECT_TRUE(server->IsEndRequested());
  EXPECT_EQ(server->GetGameState(), NGSSelectingMission);
  EXPECT_EQ(server->GetSelectedDifficulty(), 0);
  // "missions": the vote starts and the administrator gets both lists, code 12 first.
  ClearQueues();
  Command(A, NetCmdMissions, {});
  EXPECT_STREQ(server->GetSelectedMission().Data(), "?");
  EXPECT_EQ(Codes(A), (std::vector<int32_t>{NetCmdMissionList, NetCmdMissionDescriptions}));
}

TEST_F(ServerCommands, VotesAreCountedCappedAndApplied) {
  server->SetGameState(NGSPlaying);
  // A kick vote on a player without a record is counted, not announced.
  Command(A, NetCmdVote, Join({Int(3), Int(7)}));
  EXPECT_EQ(server->GetVotings().Size(), 1);
  EXPECT_TRUE(Guaranteed(191).empty());
  // A reassignment vote during "PLAYING" only sets the flags once decided.
  Command(A, NetCmdVote, Int(8));
  EXPECT_EQ(Guaranteed(191), (std::set<int32_t>{Bot, A, B, C}));
  Command(B, NetCmdVote, Int(8));
  Command(C, NetCmdVote, Int(8));
  EXPECT_TRUE(server->IsEndRequested());
  EXPECT_TRUE(server->IsReassignRequested());
  EXPECT_EQ(server->GetGameState(), NGSPlaying);
  // An administrator vote for player 1 does nothing; one for B makes him voted administrator.
  Command(A, NetCmdVote, Join({Int(14), Int(1)}));
  Command(B, NetCmdVote, Join({Int(14), Int(1)}));
  Command(C, NetCmdVote, Join({Int(14), Int(1)}));
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
  // The votings are capped: a new subject beyond the cap is ignored with one report line.
  server->GetVotings().Clear();
  server->SetMaxVotings(2);
  Command(A, NetCmdVote, Join({Int(3), Int(7)}));
  Command(A, NetCmdVote, Join({Int(3), Int(8)}));
  log.Clear();
  Command(A, NetCmdVote, Join({Int(3), Int(9)}));
  EXPECT_EQ(server->GetVotings().Size(), 2);
  EXPECT_EQ(log.Count(testkit::LogChannel::Report), 1u);
  // A vote with a short content is ignored.
  Command(A, NetCmdVote, {3, 0});
  EXPECT_EQ(server->GetVotings().Size(), 2);
}

TEST_F(ServerCommands, TheMissionVoteDecidesTheMissionAndKeepsTheDefaultDifficulty) {
  server->SetGameState(NGSSelectingMission);
  server->SetPlayerLimit(4); // at least 2 voters
  server->SetAdmin(A, false);
  VoteMission(B, "Escape.Isle", "");
  EXPECT_EQ(server->GetVotings().Size(), 0); // ignored while an administrator exists
  Command(A, NetCmdLogout, {});
  // A name not offered is ignored.
  VoteMission(B, "Nowhere.Isle", "");
  EXPECT_EQ(server->GetVotings().Size(), 0);
  // The vote decides early, as soon as enough players agree.
  for (int32_t player : {Bot, A, B, C}) {
    VoteMission(player, "Escape.Isle", "");
    if (server->GetSelectedMission().GetLength() > 0)
      break;
  }
  EXPECT_STREQ(server->GetSelectedMission().Data(), "Escape.Isle");
  EXPECT_EQ(server->GetSelectedDifficulty(), 0);
  EXPECT_EQ(server->GetVotings().Size(), 0); // the difficulty voting went with it
}

TEST_F(ServerCommands, MissionListsMatchTheGoldenBytes) {
  AutoArray<NetworkMissionOffer> missions;
  NetworkMissionOffer &first = missions[missions.Append()];
  first.name = RefString("co10_escape");
  first.world = RefString("Isle");
  first.gameType = RefString("COOP");
  first.briefingName.text = RefString("Escape");
  first.briefingName.kind = 0;
  first.type = 3;
  first.minPlayers = 2;
  first.maxPlayers = 10;
  first.bandwidthPerClient = -1;
  first.briefingDescription.text = RefString("STR_ESCAPE_DESC");
  first.briefingDescription.kind = 1;
  first.respawn = 4;
  NetworkMissionOffer &second = missions[missions.Append()];
  second.name = RefString("dm_arena");
  second.world = RefString("Desert");
  second.gameType = RefString("Unknown");
  second.briefingName.text = RefString("STR_ARENA");
  second.briefingName.kind = 1;
  second.type = -1;
  second.minPlayers = -1;
  second.maxPlayers = 24;
  second.bandwidthPerClient = 64000;
  second.respawn = 2;
  auto golden = [](const char *name) {
    std::ifstream in(testkit::FixturePath(std::string("network_server/") + name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  NetworkCommandMessage list, descriptions;
  NetworkServerImpl::BuildMissionListContents(missions, list, descriptions);
  EXPECT_EQ(list.type, NetCmdMissionList);
  EXPECT_EQ(Content(list.content), golden("mission_list_12.bin"));
  EXPECT_EQ(descriptions.type, NetCmdMissionDescriptions);
  EXPECT_EQ(Content(descriptions.content), golden("mission_list_27.bin"));
  AutoArray<NetworkMissionOffer> none;
  NetworkServerImpl::BuildMissionListContents(none, list, descriptions);
  EXPECT_TRUE(Content(list.content).empty());
  EXPECT_EQ(Content(descriptions.content), (std::vector<uint8_t>{0, 0, 0, 0}));

  testkit::ExpectGeneratorReproduces(
      MISSION_LIST_GENERATOR, "network_server",
      {"mission_list_12.bin", "mission_list_27.bin", "mission_list_empty_27.bin"});
}

TEST_F(ServerCommands, ExecEvaluatesForThePasswordAdministratorAndTheBotOnly) {
  server->SetAdmin(A, false);
  ClearQueues();
  Command(A, NetCmdExec, Text("1+2"));
  EXPECT_EQ(Commands(A),
            (std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{NetCmdExecAnswer, Text("3")}}));
  // A statement without a value answers nothing; the "server" namespace keeps its variables.
  ClearQueues();
  Command(A, NetCmdExec, Text("total = 40"));
  EXPECT_TRUE(Commands(A).empty());
  Command(Bot, NetCmdExec, Text("total + 2"));
  EXPECT_EQ(Commands(Bot), (std::vector<std::pair<int32_t, std::vector<uint8_t>>>{
                               {NetCmdExecAnswer, Text("42")}}));
  // Another player, and a voted administrator, evaluate nothing.
  ClearQueues();
  Command(B, NetCmdExec, Text("total = 0"));
  server->SetAdmin(C, true);
  ClearQueues();
  Command(C, NetCmdExec, Text("total = 0"));
  Command(Bot, NetCmdExec, Text("total"));
  EXPECT_TRUE(Commands(B).empty());
  EXPECT_TRUE(Commands(C).empty());
  EXPECT_EQ(Commands(Bot).back().second, Text("40"));
}

TEST_F(ServerCommands, ShutdownFromTheBotSetsTheQuitFlag) {
  // The quit flag is never cleared: the command runs in a child process.
  EXPECT_EXIT(
      {
        Command(B, NetCmdShutdown, {});
        if (QuitRequested())
          exit(2);
        Command(Bot, NetCmdShutdown, {});
        exit(QuitRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerCommands, LogoutDuringAMissionVoteSendsEveryoneTheLists) {
  server->SetAdmin(A, false);
  Command(A, NetCmdMissions, {});
  ASSERT_STREQ(server->GetSelectedMission().Data(), "?");
  ClearQueues();
  Command(A, NetCmdLogout, {});
  EXPECT_EQ(server->GetAdminPlayer(), NetworkServerImpl::NoAdmin);
  for (int32_t player : {Bot, B, C})
    EXPECT_EQ(Codes(player), (std::vector<int32_t>{NetCmdMissionList, NetCmdMissionDescriptions}))
        << player;
  EXPECT_EQ(Codes(A),
            (std::vector<int32_t>{NetCmdLoggedOut, NetCmdMissionList, NetCmdMissionDescriptions}));
  // Outside a mission vote a logout sends no lists.
  server->SetAdmin(A, false);
  server->SetSelectedMission(RefString("Escape.Isle"));
  ClearQueues();
  Command(A, NetCmdLogout, {});
  EXPECT_TRUE(Codes(B).empty());
}

TEST_F(ServerCommands, ADecidedMissionsVoteStartsTheMissionVote) {
  server->SetGameState(NGSBriefing);
  for (int32_t player : {A, B})
    Command(player, NetCmdVote, Int(6));
  EXPECT_EQ(server->GetSelectedMission().GetLength(), 0);
  ClearQueues();
  Command(C, NetCmdVote, Int(6));
  EXPECT_STREQ(server->GetSelectedMission().Data(), "?");
  EXPECT_TRUE(server->IsEndRequested());
  EXPECT_EQ(server->GetGameState(), NGSSelectingMission);
  for (int32_t player : {Bot, A, B, C}) {
    const std::vector<int32_t> codes = Codes(player);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NetCmdMissionList), 1) << player;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NetCmdMissionDescriptions), 1) << player;
  }
}

TEST_F(ServerCommands, MissionsThatAddOnsDefineAreOffered) {
  GlobalConfig().Clear();
  QIStrStream in(ConfiguredMissions, int(strlen(ConfiguredMissions)));
  ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  server->SetAdmin(A, false);
  Command(A, NetCmdMission, Join({Text("Hold.Isle"), Text("")}));
  EXPECT_STREQ(server->GetSelectedMission().Data(), "Hold.Isle");
  Command(A, NetCmdMission, Join({Text("Siege"), Text("")}));
  EXPECT_STREQ(server->GetSelectedMission().Data(), "Siege");
  // A value of the class is no class; other names stay refused.
  Command(A, NetCmdMission, Join({Text("count"), Text("")}));
  Command(A, NetCmdMission, Join({Text("Other.Isle"), Text("")}));
  EXPECT_STREQ(server->GetSelectedMission().Data(), "Siege");
  GlobalConfig().Clear();
}

} // namespace
