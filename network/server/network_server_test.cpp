#include "network/server/network_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/stringtable/stringtable.h"
#include "core/log/console.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "network/component/network_component.h"
#include "network/server/dedicated_server.h"
#include "network/transport/socket_handle.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

class ServerFiles : public testing::Test {
protected:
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
  void SetUp() override { GFileServer->Clear(); }
  void TearDown() override {
    GFileServer->Clear();
    SetTimeStampMode(savedStamp);
  }

  const testkit::TempDir &Dir() const { return work.Dir(); }
  // A server read from the configuration text (each in a file of its own: the parser may keep
  // what it read of a name).
  void Configure(NetworkServerImpl &server, const std::string &text) {
    const std::string name = "server" + std::to_string(++configs) + ".cfg";
    ASSERT_TRUE(Dir().Write(name, text));
    EXPECT_TRUE(server.LoadConfig(RefString(name.c_str())));
  }

  static bool madeFileServer;
  testkit::ScopedWorkingDir work;
  int32_t savedStamp = GetTimeStampMode();
  int configs = 0;
};

bool ServerFiles::madeFileServer = false;

std::vector<std::string> Names(const AutoArray<RefString> &list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Size(); ++i)
    names.push_back(list[i].Data() != nullptr ? list[i].Data() : "");
  return names;
}

TEST_F(ServerFiles, ConfigurationKeysAndTheirDefaults) {
  {
    SCOPED_TRACE("missing file: every default");
    NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
    EXPECT_TRUE(server.LoadConfig(RefString("none.cfg")));
    EXPECT_TRUE(server.IsDedicated());
    EXPECT_EQ(server.GetMaxPlayers(), 64);
    EXPECT_FLOAT_EQ(server.GetMotdInterval(), 5.0f);
    EXPECT_FLOAT_EQ(server.GetVoteThreshold(), 0.5f);
    EXPECT_EQ(server.GetMotd().Size(), 0);
    EXPECT_FALSE(server.SignaturesVerified());
    EXPECT_FALSE(server.GetKickDuplicate());
    EXPECT_FALSE(server.IsPersistent());
    EXPECT_EQ(server.GetReportingIP().GetLength(), 0);
    for (int32_t i = 0; i < NetworkServerImpl::EventHandlerCount; ++i)
      EXPECT_EQ(server.GetEventHandler(i).GetLength(), 0);
  }
  {
    SCOPED_TRACE("session limit");
    ParamFile none, ten;
    ParamParseOptions options;
    ASSERT_TRUE(Dir().Write("ten.cfg", "maxPlayers = 10;\n"));
    ASSERT_EQ(ParamFileParse(ten, "ten.cfg", options), ParamParseOk);
    EXPECT_EQ(GetDedicatedSessionLimit(none), 65);
    EXPECT_EQ(GetDedicatedSessionLimit(ten), 11);
  }
  {
    SCOPED_TRACE("every key given");
    NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
    Configure(server, "maxPlayers = 10;\nmotd[] = {\"first\", \"second\", \"third\"};\n"
                      "motdInterval = 2.5;\nvoteThreshold = 0.75;\nreportingIP = \"noreport\";\n"
                      "kickDuplicate = 1;\npersistent = 1;\nequalModRequired = 1;\n"
                      "additionalSignedFiles[] = {\"a.pbo\"};\n"
                      "OnUserConnected = \"hint 1\";\nRegularCheck = \"hint 2\";\n");
    EXPECT_EQ(server.GetMaxPlayers(), 10);
    EXPECT_EQ(Names(server.GetMotd()), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FLOAT_EQ(server.GetMotdInterval(), 2.5f);
    EXPECT_FLOAT_EQ(server.GetVoteThreshold(), 0.75f);
    EXPECT_STREQ(server.GetReportingIP().Data(), "noreport");
    EXPECT_TRUE(server.GetKickDuplicate());
    EXPECT_TRUE(server.IsPersistent());
    EXPECT_TRUE(server.GetEqualModRequired());
    EXPECT_EQ(Names(server.GetAdditionalFiles()), (std::vector<std::string>{"a.pbo"}));
    EXPECT_STREQ(server.GetEventHandler(1).Data(), "hint 1");
    EXPECT_STREQ(server.GetEventHandler(6).Data(), "hint 2");
    EXPECT_EQ(server.GetEventHandler(0).GetLength(), 0);
  }
}

TEST_F(ServerFiles, TimeStampFormatIsChosenWithoutCaseAndOtherTextsLeaveIt) {
  struct Case {
    const char *value;
    int32_t before;
    int32_t after;
  } cases[] = {
      {"FULL", TimeStampNone, TimeStampFull},
      {"short", TimeStampFull, TimeStampShort},
      {"None", TimeStampShort, TimeStampNone},
      {"other", TimeStampShort, TimeStampShort},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    SetTimeStampMode(c.before);
    NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
    Configure(server, std::string("timeStampFormat = \"") + c.value + "\";\n");
    EXPECT_EQ(GetTimeStampMode(), c.after);
  }
}

// The key folders the generator writes.
const char *const KeyFixtures[] = {
    "keys/alpha.zvkey",    "keys/KEY.ZVKEY",  "keys/a.zvkey.bak",
    "keys/sub/deep.zvkey", "keys/weak.zvkey", "expansion/keys/beta.zvkey",
};

std::string KeyFixtureFolder() { return testkit::FixturePath("network/server"); }

TEST_F(ServerFiles, KeyFixturesAreWhatTheGeneratorWrites) {
  testkit::TempDir made;
  const std::string command = "python3 " + KeyFixtureFolder() +
                              "/../../../../network/server/make_key_fixtures.py " + made.Path();
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char *name : KeyFixtures) {
    SCOPED_TRACE(name);
    std::ifstream in(KeyFixtureFolder() + "/" + name, std::ios::binary);
    std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(made.Read(name), committed);
  }
}

TEST_F(ServerFiles, VerifySignaturesLoadsTheKeysOfBothFolders) {
  for (const char *name : KeyFixtures) {
    std::ifstream in(KeyFixtureFolder() + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(Dir().Write(name, bytes));
  }
  {
    SCOPED_TRACE("level 0");
    NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
    Configure(server, "verifySignatures = 0;\n");
    EXPECT_FALSE(server.SignaturesVerified());
    EXPECT_EQ(server.GetAcceptedKeys().Size(), 0);
  }
  {
    SCOPED_TRACE("level 2");
    NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
    Configure(server, "verifySignatures = 2;\n");
    EXPECT_TRUE(server.SignaturesVerified());
    EXPECT_EQ(server.GetSignatureCheck(), 2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < server.GetAcceptedKeys().Size(); ++i)
      names.push_back(server.GetAcceptedKeys()[i].name.Data());
    // The weak key is refused; the key folder is listed in the C library's order and the
    // expansion's keys come after it.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "beta");
    std::sort(names.begin(), names.end() - 1);
    EXPECT_EQ(names[0], "alpha");
    EXPECT_EQ(names[1], "upper");
    EXPECT_EQ(server.GetAcceptedKeys()[2].content.Length(), 36);
  }
}

TEST_F(ServerFiles, BanFileIsSplitAtSeparatorsWithoutDuplicates) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> ids;
  } cases[] = {
      {"separators", "a;b, c\n\na", {"a", "b", "c"}},
      {"case counts", "A a\tA\r\n", {"A", "a"}},
      {"long run", std::string(255, 'x') + "!" + "tail", {std::string(255, 'x'), "tail"}},
      {"empty", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Dir().Write("ban.txt", c.text));
    GFileServerFunctions->ForgetFile("ban.txt");
    AutoArray<RefString> list;
    list.Add(RefString("stale"));
    LoadBanList("ban.txt", list);
    EXPECT_EQ(Names(list), c.ids);
  }
  AutoArray<RefString> missing;
  missing.Add(RefString("stale"));
  LoadBanList("absent.txt", missing);
  EXPECT_EQ(missing.Size(), 0);
}

TEST_F(ServerFiles, BanListIsWrittenOneIdPerCrLfLine) {
  AutoArray<RefString> list;
  for (const char *id : {"a", "b", "c"})
    list.Add(RefString(id));
  ASSERT_TRUE(SaveBanList("ban.txt", list));
  EXPECT_EQ(Dir().Read("ban.txt"), "a\r\nb\r\nc\r\n");
}

TEST_F(ServerFiles, BanPlayerKeepsTheFileAndWhatWasAddedByHand) {
  NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
  PlayerIdentity &identity = server.GetIdentities()[server.GetIdentities().Append()];
  identity.dpnid = 7;
  identity.id = RefString("1234");
  ASSERT_TRUE(Dir().Write("ban.txt", "x\r\n"));
  server.BanPlayer(7);
  EXPECT_EQ(Dir().Read("ban.txt"), "x\r\n1234\r\n");
  EXPECT_EQ(Names(server.GetSessionBanList()), (std::vector<std::string>{"1234"}));

  // The operator adds an id while the server runs (after logins read the file); the next ban
  // keeps it.
  AutoArray<RefString> atLogin;
  LoadBanList("ban.txt", atLogin);
  ASSERT_TRUE(Dir().Write("ban.txt", "x\r\n1234\r\nbyhand\r\n"));
  identity.id = RefString("5678");
  server.BanPlayer(7);
  EXPECT_EQ(Dir().Read("ban.txt"), "x\r\n1234\r\nbyhand\r\n5678\r\n");
  EXPECT_EQ(Names(server.GetSessionBanList()), (std::vector<std::string>{"1234", "5678"}));

  // Nobody with that player id: nothing changes.
  server.BanPlayer(99);
  EXPECT_EQ(Dir().Read("ban.txt"), "x\r\n1234\r\nbyhand\r\n5678\r\n");
}

TEST_F(ServerFiles, PlayerNamesAndStoredLocalizedStrings) {
  NetworkServerImpl server(nullptr, NetworkServerImpl::NoTransport());
  server.OnNewPlayer(5, 0, RefString("Anna"), 0);
  server.OnNewPlayer(6, 0, RefString("Ben"), 0);
  EXPECT_STREQ(server.GetPlayerName(5).Data(), "Anna");
  EXPECT_STREQ(server.GetPlayerName(4).Data(), "Unknown player");
  AutoArray<NetworkServerImpl::PlayerListItem> list;
  server.GetPlayerList(list);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1].player, 6);
  EXPECT_STREQ(list[1].name.Data(), "Ben");

  StringtableContext &table = FindOrCreateStringtableContext("ServerFilesTest", 0, false);
  AddStringtableItem(table, "STR_TEST_KEY", "Localized");
  EXPECT_STREQ(DecodeLocalizedString(RefString("!STR_TEST_KEY")).Data(), "Localized");
  EXPECT_STREQ(DecodeLocalizedString(RefString("#STR_TEST_KEY")).Data(), "Localized");
  EXPECT_STREQ(DecodeLocalizedString(RefString("\x01STR_TEST_KEY")).Data(), "STR_TEST_KEY");
  RemoveStringtableContext("ServerFilesTest");
  EXPECT_STREQ(DecodeLocalizedString(RefString(" plain text")).Data(), "plain text");
  EXPECT_EQ(DecodeLocalizedString(RefString(" ")).GetLength(), 0);
  EXPECT_EQ(DecodeLocalizedString(RefString()).GetLength(), 0);
}

TEST_F(ServerFiles, DefaultSessionNameIsTheHostsOfficialNameWhenItResolves) {
  char system[128] = {};
  ASSERT_EQ(gethostname(system, sizeof(system) - 1), 0);
  HostResolver previous =
      SetHostResolverForTesting([](const char *, uint32_t &address, char *canonical, size_t size) {
        address = 0x0100007F;
        if (canonical != nullptr)
          snprintf(canonical, size, "%s", "official.example");
        return true;
      });
  EXPECT_STREQ(GetDefaultSessionName(RefString()).Data(), "official.example");
  SetHostResolverForTesting([](const char *, uint32_t &, char *, size_t) { return false; });
  EXPECT_STREQ(GetDefaultSessionName(RefString()).Data(), system);
  SetHostResolverForTesting(previous);
}

TEST(RunningStat, KeepsExtremesWeightedAverageAndLast) {
  RunningStat stat;
  EXPECT_EQ(stat.minimum, 3.4028235e38f);
  EXPECT_EQ(stat.maximum, 1.1754944e-38f);
  EXPECT_EQ(stat.Average(), 0.0f);
  stat.Add(10.0f, 1.0f);
  stat.Add(40.0f, 2.0f);
  stat.Add(-5.0f, 1.0f);
  EXPECT_EQ(stat.minimum, -5.0f);
  EXPECT_EQ(stat.maximum, 40.0f);
  EXPECT_FLOAT_EQ(stat.Average(), (10.0f + 80.0f - 5.0f) / 4.0f);
  EXPECT_EQ(stat.last, -5.0f);
  stat.Reset();
  EXPECT_EQ(stat.minimum, 3.4028235e38f);
  EXPECT_EQ(stat.maximum, 1.1754944e-38f);
  EXPECT_EQ(stat.totalWeight, 0.0f);
  EXPECT_EQ(stat.last, 0.0f);
}

} // namespace
