// The client's identity and mission: the server's introduction answered with the login after
// the custom face and sounds (within their size limits, only below the player's own folder),
// the mission header with its addon check before anything else changes, the difficulty, the
// stored copy of the mission file looked for only where the server may name it, and the role
// requests.
#include <gtest/gtest.h>

#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/param_bin_test_util.h"
#include "files/banks/bank_test_support.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/client/client_message_test_support.h"
#include "network/component/network_seams.h"
#include "network/payload/file_transfer.h"
#include "settings/options.h"
#include "settings/user_profile.h"
#include "testing/temp_dir.h"

namespace {

using clienttest::ChatServices;
using clienttest::FileMessageTest;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;
using clienttest::TestClient;
using testkit::LogChannel;

// A client that gives its own login id and, when hosting, names the server's mission bank.
class IdentityClient : public TestClient {
public:
  using NetworkComponent::_additionalFiles;
  using NetworkComponent::_identities;
  using NetworkComponent::_signatureCheck;
  using TestClient::TestClient;

  void Chat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
            const RefString &text) override {
    (void)units;
    chats.push_back(std::to_string(channel) + " " + name.Data() + ": " + text.Data());
  }
  std::vector<std::string> chats;

  RefString GetLoginIdText() override { return RefString("76561"); }
  RefString GetHostMissionBankFile() override { return hostBank; }
  RefString hostBank;
};

// The user's identity, custom sounds, difficulty table and addon activation of the game.
class IdentityServices : public ChatServices {
public:
  void CurrentUserIdentity(RefString &faceOut, RefString &glassesOut, RefString &speakerOut,
                           float &pitchOut) override {
    if (fromProfile) {
      IClientGameServices::CurrentUserIdentity(faceOut, glassesOut, speakerOut, pitchOut);
      return;
    }
    faceOut = RefString(face.c_str());
    glassesOut = RefString("Spectacles");
    speakerOut = RefString("Male01");
    pitchOut = 0.95f;
  }
  void CustomRadioSounds(AutoArray<RefString> &out) override {
    for (const std::string &name : sounds)
      out.Add(RefString(name.c_str()));
  }
  void ActivateAddons(const AutoArray<RefString> &addons, const RefString &island) override {
    activations.push_back(std::to_string(addons.Size()) + " " + island.Data());
  }
  bool SelectDifficulty(const RefString &name) override {
    difficulties.push_back(name.Data() != nullptr ? name.Data() : "");
    return name.Data() != nullptr && strcasecmp(name.Data(), "Veteran") == 0;
  }

  bool fromProfile = false;
  std::string face = "Default";
  std::vector<std::string> sounds;
  std::vector<std::string> activations;
  std::vector<std::string> difficulties;
};

size_t MaxFace() { return size_t(NetworkClientImpl::MaxCustomFaceSize); }

bool ProfileWithSquad(ParamFile &config, IEvaluatorVariables *) {
  return configtest::ParseText(config, "class Identity { squad = \"http://squad.xml\"; };") == 0;
}

class ClientIdentity : public FileMessageTest {
protected:
  void SetUp() override {
    MessageTest::SetUp();
    oldName = GetPlayerName();
    SetPlayerName(RefString("Tester"));
    SetParseUserProfileFunction(ProfileWithSquad);
  }
  void TearDown() override {
    SetParseUserProfileFunction(nullptr);
    SetPlayerName(oldName);
    ClearInstanceTempDirectory();
    MessageTest::TearDown();
  }

  IdentityClient &Make() {
    auto *made = new IdentityClient(&manager);
    client = made;
    made->UseTransport();
    made->ReceiveOwnFormats();
    made->_serverState = NGSSelectingMission;
    made->_clientState = NCSConnected;
    return *made;
  }
  static bool Exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }
  void Introduce(IdentityClient &c, const char *name, bool server = false) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessagePlayer>();
    auto &player = static_cast<NetworkMessagePlayer &>(*message);
    player.player = 7;
    player.name = RefString(name);
    player.server = server;
    player.vonDisabled = true;
    player.vonCodecQuality = 9;
    player.sigVerRequired = 2;
    Deliver(c, message);
  }
  // The remote paths of the pieces queued, one per piece.
  static std::vector<std::string> PiecePaths(const IdentityClient &c) {
    std::vector<std::string> paths;
    for (auto *piece : Queued<NetworkMessageTransferFileToServer>(c))
      paths.push_back(piece->path.Data());
    return paths;
  }

  IdentityServices services;
  testkit::ScopedWorkingDir work;
  RefString oldName;
};

TEST_F(ClientIdentity, TheHostingServersOwnClientSendsNoLogin) {
  IdentityClient &c = Make();
  services.face = "custom";
  ASSERT_TRUE(work.Dir().Write("tester/face.paa", "paa"));
  Introduce(c, "__SERVER__", true);
  EXPECT_EQ(c._player, 7);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_EQ(c._signatureCheck, 0);
  EXPECT_FALSE(Exists("players"));
}

TEST_F(ClientIdentity, TheLoginFollowsTheCustomFaceAndCarriesTheUsersIdentity) {
  IdentityClient &c = Make();
  c._additionalFiles.Add(RefString("dta\\extra.pbo"));
  services.face = "CUSTOM";
  const std::string face(MaxFace(), 'f');
  ASSERT_TRUE(work.Dir().Write("tester/face.paa", face));
  ASSERT_TRUE(work.Dir().Write("tester/face.jpg", "jpg"));
  // The player's folder is made afresh.
  ASSERT_TRUE(work.Dir().Write("players/joe%20doe/stale.paa", "old"));
  Introduce(c, "Joe Doe");

  EXPECT_EQ(c._player, 7);
  EXPECT_EQ(c._signatureCheck, 2);
  EXPECT_TRUE(manager.IsVoNDisabled());
  EXPECT_EQ(manager.GetVoNCodecQuality(), 9);
  // 102400 bytes: 222 pieces, all before the login.
  const std::vector<int32_t> types = c.QueuedTypes();
  ASSERT_EQ(types.size(), 223u);
  EXPECT_EQ(types.back(), NetworkMessageLogin::TypeId);
  const std::vector<std::string> paths = PiecePaths(c);
  ASSERT_EQ(paths.size(), 222u);
  EXPECT_EQ(paths.front(), "#\\players\\Joe%20Doe\\face.paa");
  EXPECT_EQ(work.Dir().Read("players/joe%20doe/face.paa"), face);
  EXPECT_FALSE(Exists("players/joe%20doe/stale.paa"));

  auto *login = Queued<NetworkMessageLogin>(c).at(0);
  EXPECT_EQ(login->dpnid, 7);
  EXPECT_STREQ(login->id.Data(), "76561");
  EXPECT_STREQ(login->name.Data(), "Joe Doe");
  EXPECT_STREQ(login->face.Data(), "CUSTOM");
  EXPECT_STREQ(login->glasses.Data(), "Spectacles");
  EXPECT_STREQ(login->speaker.Data(), "Male01");
  EXPECT_FLOAT_EQ(login->pitch, 0.95f);
  EXPECT_STREQ(login->squad.Data(), "http://squad.xml");
  const BankList *banks = GetBankList();
  EXPECT_EQ(login->filesCount, (banks != nullptr ? banks->Size() : 0) + 1);
  EXPECT_EQ(login->version, 159);
  manager.SetVoNDisabled(false);
  manager.SetVoNCodecQuality(3);
}

bool ProfileWithIdentity(ParamFile &config, IEvaluatorVariables *) {
  return configtest::ParseText(config, "class Identity { face = \"Face23\"; glasses = "
                                       "\"Spectacles\"; pitch = 1.05; };") == 0;
}

TEST_F(ClientIdentity, TheUsersIdentityComesFromTheProfile) {
  struct Case {
    const char *name;
    ParseUserProfileFunction profile;
    const char *face;
    const char *glasses;
    float pitch;
    const char *squad;
  };
  const Case cases[] = {
      {"with identity", ProfileWithIdentity, "Face23", "Spectacles", 1.05f, ""},
      {"with squad only", ProfileWithSquad, "Default", "None", 1.0f, "http://squad.xml"},
  };
  services.fromProfile = true;
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    SetParseUserProfileFunction(test.profile);
    IdentityClient &c = Make();
    Introduce(c, "p");
    auto *login = Queued<NetworkMessageLogin>(c).at(0);
    EXPECT_STREQ(login->face.Data(), test.face);
    EXPECT_STREQ(login->glasses.Data(), test.glasses);
    EXPECT_EQ(login->speaker.GetLength(), 0);
    EXPECT_FLOAT_EQ(login->pitch, test.pitch);
    EXPECT_STREQ(login->squad.Data() != nullptr ? login->squad.Data() : "", test.squad);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientIdentity, FacesAndSoundsAreTakenOnlyWithinTheirLimits) {
  struct Case {
    const char *name;
    size_t paa;
    bool jpg;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"paa at the limit", MaxFace(), true, {"face.paa"}},
      {"paa above the limit", MaxFace() + 1, true, {"face.jpg"}},
      {"paa above the limit, no jpg", MaxFace() + 1, false, {}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    IdentityClient &c = Make();
    services.face = "custom";
    services.sounds = {"short.ogg", "long.ogg", "..\\up.ogg", "missing.ogg"};
    ASSERT_TRUE(work.Dir().Write("tester/face.paa", std::string(test.paa, 'p')));
    if (test.jpg)
      ASSERT_TRUE(work.Dir().Write("tester/face.jpg", "jpg"));
    else
      unlink("tester/face.jpg");
    ASSERT_TRUE(work.Dir().Write("tester/sound/short.ogg", std::string(51199, 's')));
    ASSERT_TRUE(work.Dir().Write("tester/sound/long.ogg", std::string(51200, 'l')));
    ASSERT_TRUE(work.Dir().Write("tester/up.ogg", "u"));
    Introduce(c, "p");

    std::vector<std::string> sent;
    for (const std::string &path : PiecePaths(c))
      if (sent.empty() || sent.back() != path)
        sent.push_back(path);
    std::vector<std::string> expected;
    for (const std::string &name : test.sent)
      expected.push_back("#\\players\\p\\" + name);
    expected.push_back("#\\players\\p\\sound\\short.ogg");
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(Exists("players/p/sound/short.ogg"));
    EXPECT_FALSE(Exists("players/p/sound/long.ogg"));
    EXPECT_FALSE(Exists("players/up.ogg"));
    EXPECT_EQ(c.QueuedTypes().back(), NetworkMessageLogin::TypeId);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientIdentity, WithoutAPlayerNameNoFolderIsTouched) {
  IdentityClient &c = Make();
  services.face = "custom";
  ASSERT_TRUE(work.Dir().Write("tester/face.paa", "paa"));
  ASSERT_TRUE(work.Dir().Write("players/other/face.paa", "z"));
  Introduce(c, "");
  EXPECT_TRUE(Exists("players/other/face.paa"));
  EXPECT_EQ(c.QueuedTypes(), std::vector<int32_t>{NetworkMessageLogin::TypeId});
}

TEST_F(ClientIdentity, AHostingClientCopiesItsFaceIntoTheSessionsFolder) {
  managertest::RecordingServer server(&manager);
  IdentityClient &c = Make();
  manager.Attach(&server, nullptr);
  SetInstanceTempNumber(2302);
  services.face = "custom";
  ASSERT_TRUE(work.Dir().Write("tester/face.paa", "paa"));
  Introduce(c, "Host");
  manager.Attach(nullptr, nullptr);
  EXPECT_EQ(work.Dir().Read("players/host/face.paa"), "paa");
  EXPECT_EQ(work.Dir().Read("tmp2302/players/host/face.paa"), "paa");
  // Nothing but the login goes to the server of this process.
  const AutoArray<LocalMessage> &posted = server.GetLocalMessages();
  ASSERT_EQ(posted.Size(), 1);
  EXPECT_EQ(posted[0].type, NetworkMessageLogin::TypeId);
}

TEST_F(ClientIdentity, AMissionFileThatFailsItsCheckEndsTheSessionWithTheNamedText) {
  StringtableContext &table = FindOrCreateStringtableContext("ClientIdentityTest", 1000, true);
  struct Case {
    const char *name;
    const char *format;
    const char *player;
    std::vector<std::string> lines;
    std::vector<std::string> chats;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"named",
       "Cannot write %s",
       "Joe",
       {"Cannot write Joe - MPMissionsCache\\n.pbo"},
       {"0 Joe: Cannot write Joe - MPMissionsCache\\n.pbo"},
       {}},
      // A text whose conversions do not fit the name is used as it stands.
      {"mismatched",
       "%d of %s",
       "Joe",
       {"%d of %s - MPMissionsCache\\n.pbo"},
       {"0 Joe: %d of %s - MPMissionsCache\\n.pbo"},
       {}},
      {"no identity", "Cannot write %s", nullptr, {""}, {}, {""}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    FindOrCreateStringtableContext("ClientIdentityTest", 1000, true);
    AddStringtableItem(table, "STR_MP_VALIDERROR_2", RefString(test.format));
    IdentityClient &c = Make();
    c._player = 7;
    if (test.player != nullptr) {
      PlayerIdentity &identity = c._identities[c._identities.Append()];
      identity.dpnid = 7;
      identity.name = RefString(test.player);
    }
    c._missionHeader.island = RefString("intro");
    c._missionHeader.fileSizeL = 4;
    c._missionHeader.fileCRC = 0;
    services.lines.clear();
    log.Clear();
    Ref<NetworkMessage> message = NewMessage<NetworkMessageTransferMissionFile>();
    auto &piece = static_cast<NetworkMessageTransferFile &>(*message);
    piece.path = RefString("MPMissionsCache\\n.pbo");
    piece.data.Resize(4);
    piece.totSize = 4;
    piece.totSegments = 1;
    Deliver(c, message);
    EXPECT_FALSE(c._missionFileValid);
    EXPECT_EQ(c._clientState, 0);
    EXPECT_EQ(services.lines, test.lines);
    EXPECT_EQ(c.chats, test.chats);
    EXPECT_EQ(log.Lines(LogChannel::Warning), test.warnings);
    delete client;
    client = nullptr;
  }
  RemoveStringtableContext("ClientIdentityTest");
}

TEST(ClientPaths, UserPathsResolveBelowTheWorkingFolderAndStayConfined) {
  struct Case {
    const char *path;
    const char *resolved;
    bool confined;
  };
  const Case cases[] = {
      {"$\\", "", true},
      {"$", "", true},
      {"$\\players\\a", "players\\a", true},
      {"players\\a", "players\\a", true},
      {"", "", true},
      {"$\\..\\a", "..\\a", false},
      {"\\etc\\x", "\\etc\\x", false},
      {"c:\\x", "c:\\x", false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.path);
    const RefString resolved = ResolveUserPath(test.path);
    EXPECT_STREQ(resolved.Data() != nullptr ? resolved.Data() : "", test.resolved);
    EXPECT_EQ(IsConfinedServerPath(test.path), test.confined);
  }
}

class ClientMissionHeader : public ClientIdentity {
protected:
  void SetUp() override {
    ClientIdentity::SetUp();
    InitBanks();
    GBanksEnabled = true;
  }
  void TearDown() override {
    GetBankList()->ClearBeforeUnload();
    ReleaseAllBanks();
    GBanksEnabled = false;
    ClientIdentity::TearDown();
  }
  IdentityClient &MakeWithRoles() {
    IdentityClient &c = Make();
    c._roles.Resize(2);
    c.ClearQueues();
    return c;
  }
  Ref<NetworkMessage> Header(const std::vector<std::string> &addons) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageMissionHeader>();
    auto &header = static_cast<NetworkMessageMissionHeader &>(*message);
    header.island = RefString("Intro");
    header.fileName = RefString("m");
    header.fileDir = RefString("$\\sub\\");
    header.diffName = RefString("veteran");
    header.respawnDelay = 12.5f;
    for (const std::string &name : addons)
      header.addOns.Add(RefString(name.c_str()));
    return message;
  }
  static NetworkMessageMissionHeader &Of(const Ref<NetworkMessage> &message) {
    return static_cast<NetworkMessageMissionHeader &>(*message);
  }
  // A small bank written where the header names it; its size and checksum go into the header.
  void StoreBank(const std::string &path, const Ref<NetworkMessage> &message) {
    const std::string bank = banktest::MakeBank({{"mission.sqm", "class Mission {};"}});
    ASSERT_TRUE(work.Dir().Write(path, bank));
    Of(message).fileSizeL = int32_t(bank.size());
    Of(message).fileSizeH = 0;
    Of(message).fileCRC = int32_t(FileCRC(path.c_str()));
  }
  static bool MissionMounted() {
    const BankList *banks = GetBankList();
    for (int32_t i = 0; banks != nullptr && i < banks->Size(); ++i)
      if (std::string(banks->Get(i)->GetPrefix().Data()) == "mpmissions\\__cur_mp.intro\\")
        return true;
    return false;
  }
};

TEST_F(ClientMissionHeader, MissingAddonsEndTheSessionBeforeAnythingElseChanges) {
  struct Case {
    const char *name;
    const char *config;
    std::string missing;
  };
  const Case cases[] = {
      {"two missing", "class CfgPatches { class Alpha {}; class Beta {}; };", "B1, C2"},
      {"no CfgPatches", "", "ALPHA, B1, C2"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    GlobalConfig().Clear();
    ASSERT_EQ(configtest::ParseText(GlobalConfig(), test.config), 0);
    IdentityClient &c = MakeWithRoles();
    services.lines.clear();
    services.difficulties.clear();
    log.Clear();
    Deliver(c, Header({"ALPHA", "B1", "C2"}));
    const std::string text =
        std::string(LocalizeString("STR_MSG_ADDON_MISSING").Data()) + test.missing;
    EXPECT_EQ(services.lines, std::vector<std::string>{text});
    EXPECT_EQ(c._clientState, 0);
    EXPECT_EQ(c._serverState, 0);
    EXPECT_EQ(c._roles.Size(), 2);
    EXPECT_TRUE(services.difficulties.empty());
    EXPECT_TRUE(services.activations.empty());
    // The header itself is kept.
    EXPECT_STREQ(c._missionHeader.fileDir.Data(), "sub\\");
    EXPECT_FLOAT_EQ(c._playerRespawnDelay, 12.5f);
    const std::vector<std::string> report = log.Lines(LogChannel::Report);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "Missing addons detected:");
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientMissionHeader, AnUpdateOnlyChangesTheHeader) {
  IdentityClient &c = MakeWithRoles();
  Ref<NetworkMessage> message = Header({"Unknown"});
  Of(message).updateOnly = true;
  Deliver(c, message);
  EXPECT_STREQ(c._missionHeader.fileDir.Data(), "sub\\");
  EXPECT_STREQ(c._missionHeader.island.Data(), "Intro");
  EXPECT_FLOAT_EQ(c._playerRespawnDelay, 12.5f);
  EXPECT_EQ(c._roles.Size(), 2);
  EXPECT_EQ(c._clientState, NCSConnected);
  EXPECT_TRUE(services.difficulties.empty());
  EXPECT_TRUE(services.lines.empty());
  EXPECT_TRUE(c.QueuedTypes().empty());
}

TEST_F(ClientMissionHeader, TheHeaderChoosesTheDifficultyAndEmptiesTheRoles) {
  struct Case {
    const char *difficulty;
    std::vector<std::string> report;
  };
  const Case cases[] = {
      {"VETERAN", {}},
      {"Nightmare", {"Unknown difficulty: Nightmare"}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.difficulty);
    IdentityClient &c = MakeWithRoles();
    log.Clear();
    Ref<NetworkMessage> message = Header({});
    Of(message).diffName = RefString(test.difficulty);
    Deliver(c, message);
    EXPECT_EQ(log.Lines(LogChannel::Report), test.report);
    EXPECT_EQ(services.difficulties.back(), test.difficulty);
    EXPECT_EQ(services.activations.back(), "0 Intro");
    EXPECT_EQ(c._roles.Size(), 0);
    EXPECT_EQ(c._clientState, NCSMissionSelected);
    EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{NCSMissionSelected});
    // No copy anywhere: the server will send it.
    EXPECT_FALSE(c._missionFileValid);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientMissionHeader, AStoredCopyCountsOnlyWhereTheServerMayNameIt) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  struct Case {
    const char *name;
    std::string stored;
    std::string fileDir;
    std::string fileName;
    bool noCopy;
    bool valid;
  };
  const Case cases[] = {
      {"in the header's folder", "sub/m.pbo", "$\\sub\\", "m", false, true},
      {"in the missions cache", "mpmissionscache/m.pbo", "$\\elsewhere\\", "m", false, true},
      {"absolute folder", "sub/m.pbo", std::string(cwd) + "/sub/", "m", false, false},
      {"name leaving the cache", "m.pbo", "$\\elsewhere\\", "..\\m", false, false},
      {"no copy needed", "", "$\\none\\", "m", true, true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    IdentityClient &c = MakeWithRoles();
    Ref<NetworkMessage> message = Header({});
    Of(message).fileDir = RefString(test.fileDir.c_str());
    Of(message).fileName = RefString(test.fileName.c_str());
    Of(message).noCopy = test.noCopy;
    if (!test.stored.empty())
      StoreBank(test.stored, message);
    Deliver(c, message);
    EXPECT_EQ(c._missionFileValid, test.valid);
    EXPECT_EQ(MissionMounted(), test.valid && !test.noCopy);
    EXPECT_EQ(c._clientState, NCSMissionSelected);
    UnloadBanks("mpmissions\\__cur_mp.");
    if (!test.stored.empty())
      unlink(test.stored.c_str());
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientMissionHeader, AHostingClientCopiesTheServersBank) {
  managertest::RecordingServer server(&manager);
  IdentityClient &c = MakeWithRoles();
  manager.Attach(&server, nullptr);
  ASSERT_TRUE(work.Dir().Write("tmp2302/m.intro.pbo", "bank"));
  c.hostBank = RefString("tmp2302\\m.intro.pbo");
  Deliver(c, Header({}));
  manager.Attach(nullptr, nullptr);
  EXPECT_TRUE(c._missionFileValid);
  EXPECT_EQ(work.Dir().Read("sub/m.pbo"), "bank");
}

TEST_F(ClientMissionHeader, ARoleIsAskedForAndNeverChangedHere) {
  IdentityClient &c = MakeWithRoles();
  c._roles[1].player = 5;
  c._roles[1].flags = 1;
  c._roles[1].lifeState = LifeStateDead;
  c._roles[1].description = RefString("Rifleman");
  struct Case {
    const char *name;
    int32_t index, player, flags;
    bool update;
    std::vector<int32_t> types;
  };
  const Case cases[] = {
      {"below the roles", -1, 9, 0, false, {}},
      {"above the roles", 2, 9, 0, true, {}},
      {"already so", 1, 5, 1, false, {}},
      {"other flags", 1, 5, 4, false, {NetworkMessagePlayerRole::TypeId}},
      {"other player", 1, 9, 1, false, {NetworkMessagePlayerRole::TypeId}},
      {"update, already so", 1, 5, 1, true, {NetworkMessagePlayerRoleUpdate::TypeId}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    c.ClearQueues();
    c.AssignRole(test.index, test.player, test.flags, test.update);
    ASSERT_EQ(c.QueuedTypes(), test.types);
    EXPECT_EQ(c._roles[1].player, 5);
    EXPECT_EQ(c._roles[1].flags, 1);
    if (test.types.empty())
      continue;
    if (test.update) {
      auto *update = Queued<NetworkMessagePlayerRoleUpdate>(c).at(0);
      EXPECT_EQ(update->index, 1);
      EXPECT_EQ(update->player, test.player);
      EXPECT_EQ(update->lifeState, LifeStateDead);
    } else {
      auto *role = Queued<NetworkMessagePlayerRole>(c).at(0);
      EXPECT_EQ(role->index, 1);
      EXPECT_EQ(role->player, test.player);
      EXPECT_EQ(role->flags, test.flags);
      EXPECT_STREQ(role->description.Data(), "Rifleman");
      EXPECT_EQ(role->lifeState, LifeStateDead);
    }
  }
}

} // namespace
