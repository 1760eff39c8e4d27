// Administration from the client: typed '#' lines to the messages they send (one table, line
// to bytes), who may give which command, the user list, and the server's network commands.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_shared_test_support.h"
#include "network/payload/network_command_content.h"
#include "network/payload/session_messages.h"
#include "network/voice/voice_diagnostics.h"

namespace {

using clienttest::Hex;
using clienttest::Queued;
using clienttest::SharedClient;
using clienttest::ToVector;
using testkit::LogChannel;

enum class Role { Player, Admin, VotedAdmin, Host };

class AdminTest : public clienttest::SharedTest {
protected:
  SharedClient &MakeAdminClient(Role role) {
    SharedClient &c = MakeSharedClient();
    c._gameMaster = ServerPlayerId;
    c._admin = role == Role::Admin || role == Role::VotedAdmin;
    c._adminVoted = role == Role::VotedAdmin;
    if (role == Role::Host) {
      hostServer = new NetworkServer(&manager, RefString(), RefString(), 8, 0);
      manager.Attach(hostServer, nullptr);
    }
    AddIdentity(c, 40, 12, "Alpha", "1001", 35);
    AddIdentity(c, 41, 13, "Bravo", "1002", 120);
    AddIdentity(c, 42, 7, "13", "1003", 80);
    return c;
  }
  static void AddIdentity(SharedClient &c, int32_t dpnid, int32_t playerid, const char *name,
                          const char *id, int32_t ping) {
    PlayerIdentity &identity = c._identities[c._identities.Append()];
    identity.dpnid = dpnid;
    identity.playerid = playerid;
    identity.name = RefString(name);
    identity.id = RefString(id);
    identity.avgPing = ping;
  }
  NetworkServer *hostServer = nullptr;
  // What the client queued, one text per message: "118 <code> <content hex>" or
  // "193 <name> <diff>".
  // On the hosting machine the messages go into the server's in-process queue.
  std::vector<std::string> Sent(SharedClient &c) {
    struct Item {
      int32_t type;
      NetworkMessage *message;
    };
    std::vector<Item> items;
    const AutoArray<NetworkMessageQueueItem> &queue = c.GetGuaranteedQueue();
    for (int32_t i = 0; i < queue.Size(); ++i)
      items.push_back({queue[i].type, queue[i].message.GetRef()});
    if (hostServer != nullptr)
      for (const LocalMessage &local : hostServer->GetLocalMessages())
        items.push_back({local.type, local.message.GetRef()});
    std::vector<std::string> sent;
    for (const Item &item : items) {
      if (item.type == NetworkMessageNetworkCommand::TypeId) {
        auto &command = static_cast<NetworkMessageNetworkCommand &>(*item.message);
        std::string text = "118 " + std::to_string(command.type);
        char hex[4];
        if (command.content.Size() > 0)
          text += " ";
        for (int32_t b = 0; b < command.content.Size(); ++b) {
          snprintf(hex, sizeof(hex), "%02x", command.content[b]);
          text += hex;
        }
        sent.push_back(text);
      } else if (item.type == NetworkMessageVoteMission::TypeId) {
        auto &vote = static_cast<NetworkMessageVoteMission &>(*item.message);
        sent.push_back(std::string("193 ") + vote.name.Data() + " " + vote.diff.Data());
      } else {
        sent.push_back("type " + std::to_string(item.type));
      }
    }
    return sent;
  }
  // Forgets the client and the hosting server.
  void Drop() {
    manager.Attach(nullptr, nullptr);
    delete client;
    client = nullptr;
    delete hostServer;
    hostServer = nullptr;
  }
  void TearDown() override {
    Drop();
    SharedTest::TearDown();
  }
  // The server's command with the content, handed to the client.
  void Command(SharedClient &c, int32_t code, const std::vector<uint8_t> &content) {
    NetworkCommandMessage payload;
    payload.type = code;
    payload.content.Assign(content.data(), int32_t(content.size()));
    Deliver<NetworkMessageNetworkCommand>(c, payload);
  }
};

TEST_F(AdminTest, TypedLinesBecomeTheirMessages) {
  struct Case {
    const char *line;
    Role role;
    bool consumed;
    std::vector<std::string> sent;
  } cases[] = {
      {"#login pw", Role::Player, true, {"118 0 707700"}},
      {"#LOGIN  pw two", Role::Player, true, {"118 0 70772074776f00"}},
      {"#login", Role::Player, true, {"118 0 00"}},
      {"#logout", Role::Admin, true, {"118 2"}},
      {"#logout", Role::Player, true, {}},
      {"#monitor", Role::Admin, true, {"118 9 00002041"}},
      {"#monitor 2.5", Role::Admin, true, {"118 9 00002040"}},
      {"#kick Bravo", Role::Admin, true, {"118 3 29000000"}},
      {"#kick bravo", Role::Admin, true, {"118 3 29000000"}},
      // Nobody is named 12: the player whose player id is 12.
      {"#KICK 12", Role::Admin, true, {"118 3 28000000"}},
      // A player named 13 goes before the player whose id is 13.
      {"#kick 13", Role::Admin, true, {"118 3 2a000000"}},
      {"#kick 7", Role::Admin, true, {"118 3 2a000000"}},
      {"#kick nobody", Role::Admin, true, {}},
      {"#kick Bravo", Role::Player, true, {}},
      {"#restart", Role::Admin, true, {"118 4"}},
      {"#mission Coop.Island",
       Role::Admin,
       true,
       {"118 5 436f6f702e49736c616e6400526567756c617200"}},
      {"#mission Coop.Island veteran",
       Role::Admin,
       true,
       {"118 5 436f6f702e49736c616e64007665746572616e00"}},
      {"#missions", Role::Admin, true, {"118 6"}},
      {"#shutdown", Role::Admin, true, {"118 7"}},
      {"#shutdown", Role::VotedAdmin, true, {}},
      {"#shutdown", Role::Host, true, {"118 7"}},
      {"#reassign", Role::VotedAdmin, true, {"118 8"}},
      {"#init", Role::Admin, true, {"118 15"}},
      {"#debug on", Role::Host, true, {"118 18 6f6e00"}},
      {"#exec hint 1", Role::Admin, true, {"118 21 68696e74203100"}},
      {"#exec hint 1", Role::VotedAdmin, true, {}},
      {"#lock", Role::Admin, true, {"118 16 01"}},
      {"#unlock", Role::Admin, true, {"118 16 00"}},
      {"#lock", Role::VotedAdmin, true, {}},
      {"#unlock", Role::Host, true, {"118 16 00"}},
      {"#vote kick Bravo", Role::Player, true, {"118 11 0300000029000000"}},
      {"#vote admin 12", Role::Player, true, {"118 11 0e00000028000000"}},
      {"#vote admin nobody", Role::Player, true, {}},
      {"#vote restart", Role::Player, true, {"118 11 04000000"}},
      {"#vote missions", Role::Player, true, {"118 11 06000000"}},
      {"#vote reassign", Role::Player, true, {"118 11 08000000"}},
      {"#vote mission MyMission", Role::Player, true, {"193 mymission Regular"}},
      {"#vote shutdown", Role::Player, true, {}},
      {"#admin", Role::Admin, true, {}},
      {"#admin", Role::Host, true, {}},
      {"#userlist", Role::Player, true, {}},
      {"#nonsense", Role::Admin, true, {}},
      {"#", Role::Admin, true, {}},
      {"hello", Role::Admin, false, {}},
      {"", Role::Admin, false, {}},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(std::string(item.line) + " as role " + std::to_string(int(item.role)));
    SharedClient &c = MakeAdminClient(item.role);
    EXPECT_EQ(c.ProcessChatCommand(RefString(item.line)), item.consumed);
    EXPECT_EQ(Sent(c), item.sent);
    // The line itself (it may hold the password) is logged nowhere.
    if (strlen(item.line) > 1) {
      for (const std::string &line : log.Transcript()) {
        EXPECT_EQ(line.find(item.line), std::string::npos) << line;
      }
    }
    Drop();
    log.Clear();
  }
}

TEST_F(AdminTest, VotingNeedsNoGameMaster) {
  SharedClient &c = MakeAdminClient(Role::Player);
  c._gameMaster = 40;
  EXPECT_TRUE(c.ProcessChatCommand(RefString("#vote restart")));
  EXPECT_TRUE(Sent(c).empty());
  EXPECT_FALSE(c.IsAllowedChatCommand(RefString("#vote restart")));
  c._gameMaster = ServerPlayerId;
  EXPECT_TRUE(c.IsAllowedChatCommand(RefString("#vote restart")));
}

TEST_F(AdminTest, WhoMayGiveWhichCommand) {
  // Columns: player, admin, voted admin, host.
  struct Case {
    const char *line;
    bool allowed[4];
  } cases[] = {
      {"#login x", {true, true, true, true}},     {"#userlist", {true, true, true, true}},
      {"#kick 1", {false, true, true, true}},     {"#debug x", {false, true, true, true}},
      {"#shutdown", {false, true, false, false}}, {"#exec x", {false, true, false, false}},
      {"#lock", {false, true, false, true}},      {"#unlock", {false, true, false, true}},
      {"#logout", {false, true, true, false}},    {"#monitor", {false, true, true, false}},
      {"#admin 1", {false, false, false, false}}, {"#missing", {false, false, false, false}},
      {"login", {false, false, false, false}},
  };
  const Role roles[] = {Role::Player, Role::Admin, Role::VotedAdmin, Role::Host};
  for (int32_t r = 0; r < 4; ++r) {
    SharedClient &c = MakeAdminClient(roles[r]);
    c._gameMaster = 40;
    for (const Case &item : cases) {
      SCOPED_TRACE(std::string(item.line) + " as role " + std::to_string(r));
      EXPECT_EQ(c.IsAllowedChatCommand(RefString(item.line)), item.allowed[r]);
    }
    Drop();
  }
}

TEST_F(AdminTest, UserListShowsIdsOnlyToRealAdministrators) {
  for (Role role : {Role::Player, Role::VotedAdmin, Role::Admin, Role::Host}) {
    SCOPED_TRACE(int(role));
    SharedClient &c = MakeAdminClient(role);
    c._identities[1].rights = 2;
    services.chat.clear();
    EXPECT_TRUE(c.ProcessChatCommand(RefString("#userlist")));
    EXPECT_TRUE(Sent(c).empty());
    std::vector<std::string> lines;
    for (const clienttest::SharedServices::Line &line : services.chat)
      lines.push_back(line.text);
    if (role == Role::Admin || role == Role::Host)
      EXPECT_EQ(lines, (std::vector<std::string>{"12: Alpha (35 ms) (id = 1001)",
                                                 "13: Bravo (120 ms, admin) (id = 1002)",
                                                 "7: 13 (80 ms) (id = 1003)"}));
    else
      EXPECT_EQ(lines, (std::vector<std::string>{"12: Alpha (35 ms)", "13: Bravo (120 ms, admin)",
                                                 "7: 13 (80 ms)"}));
    Drop();
  }
}

TEST_F(AdminTest, DescribePlayerShowsStatusAndAdministrators) {
  SharedClient &c = MakeAdminClient(Role::Player);
  PlayerIdentity identity;
  identity.name = RefString("Charlie");
  identity.avgPing = 50;
  struct Case {
    int32_t rights;
    const char *expected;
  } cases[] = {
      {0, "Charlie (50 ms)"},
      {2, "Charlie (50 ms, admin)"},
      {4, "Charlie (*50 ms, voted admin*)"},
      {8, "Charlie (not ready)"},
      {8 | 2, "Charlie (not ready, admin)"},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.rights);
    identity.rights = item.rights;
    EXPECT_STREQ(c.DescribePlayer(identity).Data(), item.expected);
  }
}

TEST_F(AdminTest, SendersOfTheManager) {
  SharedClient &c = MakeAdminClient(Role::Player);
  c._missionListShown = true;
  c._missionListReceived = true;
  c.SelectMission(RefString("coop"), 2);
  EXPECT_TRUE(Sent(c).empty());
  EXPECT_FALSE(c._missionListShown);
  EXPECT_FALSE(c._missionListReceived);
  c._admin = true;
  c.SelectMission(RefString("coop"), 2);
  c.VoteMission(RefString("Coop"), 0);
  c.Kick(41);
  c.LockSession(true);
  EXPECT_EQ(Sent(c), (std::vector<std::string>{"118 5 636f6f70005665746572616e00",
                                               "193 Coop Recruit", "118 3 29000000", "118 16 01"}));
}

TEST_F(AdminTest, LoginAndLogoutFromTheServer) {
  SharedClient &c = MakeAdminClient(Role::Player);
  c._missionListShown = true;
  Command(c, 1, Hex("01"));
  EXPECT_TRUE(c._admin);
  EXPECT_TRUE(c._adminVoted);
  Command(c, 1, {});
  EXPECT_TRUE(c._admin);
  EXPECT_TRUE(c._adminVoted);
  Command(c, 1, Hex("00"));
  EXPECT_FALSE(c._adminVoted);
  Command(c, 17, {});
  EXPECT_FALSE(c._admin);
  EXPECT_FALSE(c._missionListShown);
  ASSERT_EQ(services.chat.size(), 4u);
  EXPECT_EQ(services.chat[0].text, "Logged in as admin.");
  EXPECT_EQ(services.chat[3].text, "Logged out as admin.");
}

TEST_F(AdminTest, MissionListStopsAtTheFirstEmptyOrMissingName) {
  SharedClient &c = MakeAdminClient(Role::Admin);
  NetworkCommandContent::Writer out;
  for (const char *name : {"coop", "ctf"}) {
    out.WriteString(RefString(name));
    out.WriteString(RefString("Island"));
    out.WriteString(RefString("COOP"));
    out.WriteLocalized(LocalizedString{RefString(name), LocalizedString::PlainText});
    out.WriteInt(1);
    out.WriteInt(2);
    out.WriteInt(10);
    out.WriteInt(64);
  }
  // A third record cut inside its texts.
  out.WriteString(RefString("broken"));
  out.WriteString(RefString("Isl"));
  std::vector<uint8_t> content = ToVector(out.Bytes());
  content.resize(content.size() - 2);
  Command(c, 12, content);
  ASSERT_EQ(c._missionList.Size(), 2);
  EXPECT_STREQ(c._missionList[0].name.Data(), "coop");
  EXPECT_STREQ(c._missionList[1].name.Data(), "ctf");
  EXPECT_EQ(c._missionList[1].maxPlayers, 10);
  EXPECT_EQ(c._missionList[1].bandwidthPerClient, 64);
  EXPECT_TRUE(c.CanSelectMission());
  EXPECT_TRUE(c.CanVoteMission());

  // Descriptions: a count of 5 for the two entries held.
  NetworkCommandContent::Writer details;
  details.WriteInt(5);
  for (const char *text : {"first", "second", "third"}) {
    details.WriteLocalized(LocalizedString{RefString(text), LocalizedString::PlainText});
    details.WriteInt(3);
  }
  Command(c, 27, ToVector(details.Bytes()));
  ASSERT_EQ(c._missionList.Size(), 2);
  EXPECT_STREQ(c._missionList[0].briefingDescription.text.Data(), "first");
  EXPECT_STREQ(c._missionList[1].briefingDescription.text.Data(), "second");
  EXPECT_EQ(c._missionList[1].respawn, 3);
}

TEST_F(AdminTest, AMissionListForAPlayerIsNotShownToSelect) {
  SharedClient &c = MakeAdminClient(Role::Player);
  Command(c, 12, {});
  EXPECT_EQ(c._missionList.Size(), 0);
  EXPECT_FALSE(c.CanSelectMission());
  EXPECT_TRUE(c.CanVoteMission());
}

TEST_F(AdminTest, LoadReportUsesACheckedTemplate) {
  SharedClient &c = MakeAdminClient(Role::Admin);
  NetworkMonitorReport report;
  report.framesPerSecond = 49.6f;
  report.memoryUsed = 12000000;
  report.receivedPerSecond = 1000.0f;
  report.sentPerSecond = 2000.0f;
  report.guaranteedQueued = 5;
  report.commonQueued = 6;
  NetworkCommandContent::Writer out;
  report.Write(out);
  Command(c, 10, ToVector(out.Bytes()));
  // Cut short: the missing values read as 0.
  Command(c, 10, Hex("00004842"));
  ASSERT_EQ(services.chat.size(), 2u);
  EXPECT_EQ(services.chat[0].text, "Fps: 50, Mem: 12 MB, Out: 16 Kbps, In: 8 Kbps, NG: 6, G: 5");
  EXPECT_EQ(services.chat[1].text, "Fps: 50, Mem: 0 MB, Out: 0 Kbps, In: 0 Kbps, NG: 0, G: 0");
}

TEST_F(AdminTest, OtherCommandsOfTheServer) {
  SharedClient &c = MakeAdminClient(Role::Player);
  Command(c, 22, Hex("68656c6c6f00"));
  Command(c, 24, Hex("07000000 09000000"));
  Command(c, 26, Hex("01020304"));
  Command(c, 19, Hex("646f6e6500"));
  Command(c, 99, Hex("01"));
  Command(c, 13, Hex("10270000"));
  ASSERT_EQ(services.chat.size(), 1u);
  EXPECT_EQ(services.chat[0].text, "hello");
  int32_t first = 0, second = 0;
  c.GetCommandValues(first, second);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 9);
  EXPECT_EQ(services.clocks, std::vector<std::vector<uint8_t>>{Hex("01020304")});
  EXPECT_EQ(log.Lines(LogChannel::Show), std::vector<std::string>{"done"});
  // The network time now follows the server's 10 s.
  const int32_t time = c.NetworkTime();
  EXPECT_GE(time, 10000);
  EXPECT_LT(time, 11000);
  EXPECT_TRUE(Sent(c).empty());
}

TEST_F(AdminTest, DiagnosticsAreAnsweredAndCollectedAfresh) {
  SharedClient &c = MakeAdminClient(Role::Player);
  // Made here unless the suite runs with them already.
  SetVoiceDiagSlot(0, "probe");
  const bool made = GetVoiceDiagSlot(0).GetLength() == 0;
  InitVoiceDiagnostics();
  for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot)
    SetVoiceDiagSlot(slot, "old");
  Command(c, 25, {});
  const std::vector<std::string> sent = Sent(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("118 25 ", 0), 0u);
  EXPECT_EQ(sent[0].substr(sent[0].size() - 2), "00");
  for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_STREQ(GetVoiceDiagSlot(slot).Data(), slot == 2 ? "old" : "");
  }
  for (int32_t slot = 0; slot < VoiceDiagSlotCount; ++slot)
    SetVoiceDiagSlot(slot, "");
  if (made)
    ExitVoiceDiagnostics();
}

TEST_F(AdminTest, VoteProgressIsKept) {
  SharedClient &c = MakeAdminClient(Role::Player);
  VotingMissionProgressMessage progress;
  AddLocalizedString(progress.missions, RefString("coop"), LocalizedString::PlainText);
  progress.missionVotes.Add(3);
  progress.diff = RefString("Veteran");
  Deliver<NetworkMessageVotingMissionProgress>(c, progress);
  ASSERT_EQ(c.GetVotingProgress().missions.Size(), 1);
  EXPECT_STREQ(c.GetVotingProgress().missions[0].text.Data(), "coop");
  EXPECT_EQ(c.GetVotingProgress().missionVotes[0], 3);
  EXPECT_STREQ(c.GetVotingProgress().diff.Data(), "Veteran");
}

TEST_F(AdminTest, TheManagerReachesTheCommands) {
  SharedClient &c = MakeAdminClient(Role::Player);
  manager.Attach(nullptr, &c);
  EXPECT_TRUE(manager.ProcessChatCommand(RefString("#login pw")));
  EXPECT_FALSE(manager.ProcessChatCommand(RefString("hi")));
  EXPECT_TRUE(manager.ProcessCommand(RefString("#login")));
  EXPECT_EQ(Sent(c), std::vector<std::string>{"118 0 707700"});
  manager.Attach(nullptr, nullptr);
}

} // namespace
