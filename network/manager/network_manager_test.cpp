#include "network/manager/network_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/manager/network_manager_test_support.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/session/net_session_enum.h"
#include "network/session/session_state.h"
#include "network/transport/net_pool.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"
#include "settings/settings_test_support.h"

namespace {

// A manager whose enumerator cannot be made, with its seams recorded.
class TestManager : public managertest::ComponentManager {
public:
  using NetworkManager::ReadHostList;

  void KeepAlive() override {
    ++keepAlives;
    NetworkManager::KeepAlive();
  }

  int keepAlives = 0;
  int creates = 0;

protected:
  NetTranspSessionEnum *CreateEnumerator(const ParamEntry &config) override {
    (void)config;
    ++creates;
    return nullptr;
  }
};

using ManagerTest = managertest::ManagerTest;

TEST_F(ManagerTest, InitWithAFailingEnumeratorAnswersFalseAndRegistersOnce) {
  TestManager manager;
  EXPECT_FALSE(manager.Init(RefString("10.0.0.1"), 2400, true));
  EXPECT_EQ(manager.GetSessionEnum(), nullptr);
  EXPECT_STREQ(manager.GetEnumAddress().Data(), "10.0.0.1");
  EXPECT_EQ(manager.GetEnumPort(), 2400);
  EXPECT_EQ(RegisteredMessageFormatCount(), NetworkMessageTypeCount);
  NetworkMessageFormat *transferFile = MessageFormats[NetworkMessageTransferFile::TypeId];
  ASSERT_NE(transferFile, nullptr);
  EXPECT_EQ(transferFile->NItems(), 6);

  EXPECT_FALSE(manager.Init(RefString(), 0, false));
  EXPECT_EQ(MessageFormats[NetworkMessageTransferFile::TypeId], transferFile);
  EXPECT_EQ(transferFile->NItems(), 6);
  EXPECT_EQ(manager.creates, 2);
  EXPECT_EQ(manager.keepAlives, 2);
  EXPECT_NE(CurrentChannelPool().GetRef(), nullptr);
  // Without an enumerator there is nothing to search and nothing found.
  EXPECT_TRUE(manager.StartEnumeration());
  AutoArray<SessionInfo> sessions;
  manager.GetSessions(sessions);
  EXPECT_EQ(sessions.Size(), 0);
}

TEST_F(ManagerTest, InitWithoutEnumerationMakesNoEnumerator) {
  TestManager manager;
  manager.InitWithoutEnumeration();
  EXPECT_EQ(RegisteredMessageFormatCount(), NetworkMessageTypeCount);
  EXPECT_EQ(manager.keepAlives, 1);
  EXPECT_EQ(manager.creates, 0);
  EXPECT_NE(CurrentChannelPool().GetRef(), nullptr);
  EXPECT_EQ(manager.GetSessionEnum(), nullptr);
}

TEST_F(ManagerTest, TheHostListSplitsAtTheLastColon) {
  TestManager manager;
  manager.ReadHostList();
  EXPECT_EQ(manager.GetHosts().Size(), 0);

  ASSERT_TRUE(Write("hosts.txt", "first = \"10.1.2.3:2303\";\n"
                                 "second = \"example.org\";\n"
                                 "third = \"fe80::1:2305\";\n"
                                 "fourth = \":x\";\n"
                                 "fifth = \"host:23x\";\n"));
  manager.ReadHostList();
  const struct {
    const char *name;
    const char *address;
    int32_t port;
  } expected[] = {
      {"first", "10.1.2.3", 2303}, {"second", "example.org", 2302}, {"third", "fe80::1", 2305},
      {"fourth", "", 0},           {"fifth", "host", 23},
  };
  const AutoArray<RemoteHost> &hosts = manager.GetHosts();
  ASSERT_EQ(hosts.Size(), 5);
  for (int32_t i = 0; i < hosts.Size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(hosts[i].name.Data(), expected[i].name);
    EXPECT_STREQ(hosts[i].address.Data(), expected[i].address);
    EXPECT_EQ(hosts[i].port, expected[i].port);
  }
}

TEST(SessionFlags, VersionsAndModsAgainstThisProgram) {
  struct Case {
    int32_t actual;
    int32_t required;
    const char *mods;
    bool tooOld;
    bool tooNew;
    bool otherMods;
    bool modsMissing;
  };
  const Case cases[] = {
      {158, 158, "", true, false, false, false},
      {159, 159, "", false, false, false, false},
      {160, 160, "", false, true, false, false},
      {159, 159, "@cba;expansion", false, false, false, false},
      {159, 159, "EXPANSION;@CBA", false, false, false, false},
      {159, 159, "@cba", false, false, true, false},
      {159, 159, "@cba;expansion;@ace", false, false, true, true},
      {159, 159, "@CB;expansion", false, false, true, false},
      {159, 159, "@cbax;expansion", false, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.actual << " " << c.required << " " << c.mods);
    SessionInfo session;
    session.actualVersion = c.actual;
    session.requiredVersion = c.required;
    session.mods = RefString(c.mods);
    session.otherMods = 1;
    session.modsMissing = 1;
    SetSessionFlags(session, RefString("@cba;expansion"));
    EXPECT_EQ(session.tooOld != 0, c.tooOld);
    EXPECT_EQ(session.tooNew != 0, c.tooNew);
    EXPECT_EQ(session.otherMods != 0, c.otherMods);
    EXPECT_EQ(session.modsMissing != 0, c.modsMissing);
  }
}

TEST(SessionFlags, TheLocalModListIsTheLoadedModsReversed) {
  static ModInfo mods[3];
  mods[0].name = RefString("First");
  mods[1].dir = RefString("@second");
  mods[2].name = RefString("Third");
  SetLoadedModListAccess([] { return 3; },
                         [](int index) -> const ModInfo * { return &mods[index]; });
  EXPECT_STREQ(LocalModList().Data(), "Third;@second;First");
  SetLoadedModListAccess(nullptr, nullptr);
  EXPECT_STREQ(LocalModList().Data(), "");
}

TEST_F(ManagerTest, PlayersAndForwardersGoThroughTheClientComponent) {
  TestManager manager;
  AutoArray<NetworkPlayerEntry> players;
  players.Append();
  manager.GetPlayers(players);
  EXPECT_EQ(players.Size(), 0);
  // Without a client every forwarder does nothing.
  manager.SendHackedData(RefString("x.pbo"));
  manager.TransferFile(RefString("#face.paa"), RefString("face.paa"));
  manager.AskBackpack(NetworkId(), NetworkId(), RefString("bag"));

  EXPECT_FALSE(manager.Init(RefString(), 0, false));
  managertest::RecordingClient *client = manager.AttachClient();
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->nick = RefString("SQ");
  AutoArray<PlayerIdentity> &identities = client->GetIdentities();
  identities[identities.Append()].dpnid = 3;
  identities[0].name = RefString("Ann");
  identities[identities.Append()].dpnid = 4;
  identities[1].name = RefString("Bob");
  identities[1].squadIdentity = squad;
  manager.GetPlayers(players);
  ASSERT_EQ(players.Size(), 2);
  EXPECT_EQ(players[0].player, 3);
  EXPECT_STREQ(players[0].name.Data(), "Ann");
  EXPECT_EQ(players[1].player, 4);
  EXPECT_STREQ(players[1].name.Data(), "Bob [SQ]");

  manager.TransferFile(RefString("#face.paa"), RefString("face.paa"));
  ASSERT_EQ(client->sentFiles.size(), 1u);
  EXPECT_EQ(client->sentFiles[0].to, ServerPlayerId);
  EXPECT_EQ(client->sentFiles[0].path, "#face.paa");
  manager.SendHackedData(RefString("x.pbo"));
  manager.PoolReturnBackpack(5, 6, RefString("bag"));
  ASSERT_EQ(client->guaranteed.Size(), 2);
  EXPECT_EQ(client->guaranteed[0].type, NetworkMessageHackedData::TypeId);
  EXPECT_STREQ(
      static_cast<NetworkMessageHackedData &>(*client->guaranteed[0].message).filename.Data(),
      "x.pbo");
  EXPECT_EQ(client->guaranteed[1].type, NetworkMessagePoolReturnBackpack::TypeId);
  auto &backpack = static_cast<NetworkMessagePoolReturnBackpack &>(*client->guaranteed[1].message);
  EXPECT_EQ(backpack.creator, 5);
  EXPECT_EQ(backpack.id, 6);
  EXPECT_STREQ(backpack.typeName.Data(), "bag");
}

} // namespace
