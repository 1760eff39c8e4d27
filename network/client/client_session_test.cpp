// Session control on the client: logins (the own one and repeated ones), logouts, roles and
// their bounds, the mission parameters, the server's timing and settings, players cleaned up,
// and the disconnect that ends the session after the receive pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/clock.h"
#include "network/client/client_message_test_support.h"
#include "network/payload/chat_messages.h"
#include "network/payload/families/world_test_objects.h"
#include "network/payload/session_messages.h"

namespace {

using clienttest::As;
using clienttest::DispatchClient;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;
using testkit::LogChannel;

class ClientSession : public MessageTest {
protected:
  Ref<NetworkMessage> Login(int32_t dpnid, int32_t playerid, const char *name) {
    Ref<NetworkMessage> login = NewMessage<NetworkMessageLogin>();
    As<NetworkMessageLogin>(login).dpnid = dpnid;
    As<NetworkMessageLogin>(login).playerid = playerid;
    As<NetworkMessageLogin>(login).name = RefString(name);
    return login;
  }
  Ref<NetworkMessage> Role(int32_t index, const char *description) {
    Ref<NetworkMessage> role = NewMessage<NetworkMessagePlayerRole>();
    As<NetworkMessagePlayerRole>(role).index = index;
    As<NetworkMessagePlayerRole>(role).description = RefString(description);
    return role;
  }
};

TEST_F(ClientSession, TheOwnLoginLogsInOnceAndAsksForTheVoiceConnection) {
  DispatchClient &c = MakeDispatchClient();
  // 10.0.0.7 as the socket layer holds it.
  const uint8_t ip[4] = {10, 0, 0, 7};
  uint32_t local;
  std::memcpy(&local, ip, 4);
  c.Transport()->localAddress = local;
  c.Transport()->voicePort = 2305;
  c._addressHasHash = true;
  c.ClearQueues();

  Deliver(c, Login(c._player, 9, "Own"));
  EXPECT_EQ(c._clientState, NCSLoggedIn);
  EXPECT_EQ(c._creatorId, 9);
  EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{NCSLoggedIn});
  std::vector<NetworkMessageAskConnectVoice *> asks = Queued<NetworkMessageAskConnectVoice>(c);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0]->verNo, 79548);
  EXPECT_EQ(uint32_t(asks[0]->privateAddr), local);
  EXPECT_EQ(asks[0]->publicAddr, asks[0]->privateAddr);
  EXPECT_EQ(asks[0]->voicePort, 2305);
  EXPECT_FALSE(asks[0]->serverAcc);
  // The own voice address: family 2, the port big-endian, the address, zeros.
  const uint8_t expected[16] = {2, 0, 0x09, 0x01, 10, 0, 0, 7};
  ASSERT_EQ(c._identities.Size(), 1);
  EXPECT_EQ(std::memcmp(c._identities[0].voiceAddress, expected, 16), 0);

  // The same login again (the local client hears each identity twice): read in place.
  c.ClearQueues();
  c._identities[0].clientState = NCSLoggedIn;
  Ref<NetworkMessage> again = Login(c._player, 9, "Own again");
  Deliver(c, again);
  ASSERT_EQ(c._identities.Size(), 1);
  EXPECT_STREQ(c._identities[0].name.Data(), "Own again");
  EXPECT_EQ(std::memcmp(c._identities[0].voiceAddress, expected, 16), 0);
  EXPECT_TRUE(c.QueuedTypes().empty());

  // One logout leaves no ghost.
  Ref<NetworkMessage> logout = NewMessage<NetworkMessageLogout>();
  As<NetworkMessageLogout>(logout).dpnid = c._player;
  Deliver(c, logout);
  EXPECT_EQ(c._identities.Size(), 0);
}

TEST_F(ClientSession, APublicAddressIsAnnouncedAndAPlainServerAddressIsAccepted) {
  DispatchClient &c = MakeDispatchClient();
  c.Transport()->localAddress = 0x0100007F;
  c._publicAddress = 0x04030201;
  c._addressHasHash = false;
  Deliver(c, Login(c._player, 3, "Own"));
  std::vector<NetworkMessageAskConnectVoice *> asks = Queued<NetworkMessageAskConnectVoice>(c);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(uint32_t(asks[0]->publicAddr), 0x04030201u);
  EXPECT_EQ(uint32_t(asks[0]->privateAddr), 0x0100007Fu);
  EXPECT_TRUE(asks[0]->serverAcc);
}

TEST_F(ClientSession, AnotherPlayersLoginOnlyJoinsTheListWithHisSquad) {
  DispatchClient &c = MakeDispatchClient();
  c.Transport()->localAddress = 0x0100007F;
  Ref<SquadIdentity> squad = new SquadIdentity();
  squad->id = RefString("http://squad/squad.xml");
  c._squads.Add(squad);
  c.ClearQueues();
  Ref<NetworkMessage> login = Login(c._player + 5, 4, "Other");
  As<NetworkMessageLogin>(login).squad = RefString("http://squad/squad.xml");
  Deliver(c, login);
  EXPECT_EQ(c._clientState, NCSConnected);
  EXPECT_TRUE(c.QueuedTypes().empty());
  ASSERT_EQ(c._identities.Size(), 1);
  EXPECT_EQ(c._identities[0].squadIdentity.GetRef(), squad.GetRef());

  // A logout of nobody changes nothing.
  Ref<NetworkMessage> logout = NewMessage<NetworkMessageLogout>();
  As<NetworkMessageLogout>(logout).dpnid = 77;
  Deliver(c, logout);
  EXPECT_EQ(c._identities.Size(), 1);
}

TEST_F(ClientSession, RolesGrowToTheIndexWithinBoundsAndUpdatesStayInside) {
  DispatchClient &c = MakeDispatchClient();
  c._roles.Resize(2);
  Deliver(c, Role(5, "Medic"));
  ASSERT_EQ(c._roles.Size(), 6);
  EXPECT_STREQ(c._roles[5].description.Data(), "Medic");
  for (int32_t i = 2; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c._roles[i].description.GetLength(), 0);
    EXPECT_EQ(c._roles[i].player, PlayerRole::NoPlayer);
  }
  for (int32_t index : {-1, 1000000, 1024}) {
    SCOPED_TRACE(index);
    log.Clear();
    Deliver(c, Role(index, "Far"));
    EXPECT_EQ(c._roles.Size(), 6);
    EXPECT_EQ(
        log.Lines(LogChannel::Report),
        std::vector<std::string>{"Client: PlayerRole index " + std::to_string(index) + " ignored"});
  }
  Deliver(c, Role(1023, "Last"));
  EXPECT_EQ(c._roles.Size(), 1024);

  struct UpdateCase {
    int32_t index;
    bool applied;
  };
  const UpdateCase updates[] = {{0, true}, {1023, true}, {-1, false}, {1024, false}};
  for (const UpdateCase &update : updates) {
    SCOPED_TRACE(update.index);
    Ref<NetworkMessage> message = NewMessage<NetworkMessagePlayerRoleUpdate>();
    As<NetworkMessagePlayerRoleUpdate>(message).index = update.index;
    As<NetworkMessagePlayerRoleUpdate>(message).player = 12;
    As<NetworkMessagePlayerRoleUpdate>(message).lifeState = LifeStateDead;
    Deliver(c, message);
    EXPECT_EQ(c._roles.Size(), 1024);
    if (update.applied) {
      EXPECT_EQ(c._roles[update.index].player, 12);
      EXPECT_EQ(c._roles[update.index].lifeState, LifeStateDead);
    }
  }
}

TEST_F(ClientSession, MissionParametersAskForTheMissionUnlessOnlyUpdated) {
  DispatchClient &c = MakeDispatchClient();
  c._clientState = NCSMissionSelected;
  c._missionFileValid = true;
  c.ClearQueues();
  Ref<NetworkMessage> params = NewMessage<NetworkMessageMissionParams>();
  As<NetworkMessageMissionParams>(params).param1 = 2;
  As<NetworkMessageMissionParams>(params).param2 = 3;
  As<NetworkMessageMissionParams>(params).paramsArray.Add(7.5f);
  As<NetworkMessageMissionParams>(params).updateOnly = true;
  Deliver(c, params);
  float param1 = 0, param2 = 0;
  c.GetMissionParams(param1, param2);
  EXPECT_EQ(param1, 2.0f);
  EXPECT_EQ(param2, 3.0f);
  ASSERT_EQ(c.GetMissionParamValues().Size(), 1);
  EXPECT_EQ(c.GetMissionParamValues()[0], 7.5f);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_EQ(c._clientState, NCSMissionSelected);

  As<NetworkMessageMissionParams>(params).updateOnly = false;
  Deliver(c, params);
  std::vector<NetworkMessageAskMissionFile *> asks = Queued<NetworkMessageAskMissionFile>(c);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_TRUE(asks[0]->valid);
  EXPECT_EQ(c._clientState, NCSMissionAsked);
  EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{NCSMissionAsked});
}

TEST_F(ClientSession, SendingTheParametersKeepsTheArrayWhenAsked) {
  DispatchClient &c = MakeDispatchClient();
  c.ClearQueues();
  AutoArray<float> values;
  values.Add(1.0f);
  values.Add(4.0f);
  c.SendMissionParams(5, 6, values, false);
  c.SendMissionParamsKeepArray(8, 9, true);
  std::vector<NetworkMessageMissionParams *> sent = Queued<NetworkMessageMissionParams>(c);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]->param1, 8.0f);
  EXPECT_TRUE(sent[1]->updateOnly);
  ASSERT_EQ(sent[1]->paramsArray.Size(), 2);
  EXPECT_EQ(sent[1]->paramsArray[1], 4.0f);
  ASSERT_EQ(c.GetMissionParamValues().Size(), 2);
}

TEST_F(ClientSession, TheServersStatesTimesAndSettingsAreKept) {
  DispatchClient &c = MakeDispatchClient();
  PlayerIdentity &other = c._identities[c._identities.Append()];
  other.dpnid = 40;

  Ref<NetworkMessage> state = NewMessage<NetworkMessagePlayerClientState>();
  As<NetworkMessagePlayerClientState>(state).dpnid = 40;
  As<NetworkMessagePlayerClientState>(state).clientState = NCSGameLoaded;
  Deliver(c, state);
  EXPECT_EQ(c._identities[0].clientState, NCSGameLoaded);

  Ref<NetworkMessage> mutes = NewMessage<NetworkMessageRemoteMuteList>();
  As<NetworkMessageRemoteMuteList>(mutes).list.Add(40);
  Deliver(c, mutes);
  ASSERT_EQ(c._remoteMuteList.Size(), 1);
  EXPECT_EQ(c._remoteMuteList[0], 40);

  Ref<NetworkMessage> timeout = NewMessage<NetworkMessageServerTimeout>();
  As<NetworkMessageServerTimeout>(timeout).timeout = 30;
  Deliver(c, timeout);
  EXPECT_EQ(c._serverTimeout, 30);

  Ref<NetworkMessage> stats = NewMessage<NetworkMessageMissionStats>();
  As<NetworkMessageMissionStats>(stats).toCreate = 11;
  As<NetworkMessageMissionStats>(stats).toUpdate = 12;
  Deliver(c, stats);
  EXPECT_EQ(c._toCreateTotal, 11);
  EXPECT_EQ(c._toCreate, 11);
  EXPECT_EQ(c._toUpdateTotal, 12);
  EXPECT_EQ(c._toUpdate, 12);

  Ref<NetworkMessage> time = NewMessage<NetworkMessageServerTime>();
  As<NetworkMessageServerTime>(time).time = 5000;
  As<NetworkMessageServerTime>(time).endTime = 90000;
  const uint32_t before = uint32_t(uint64_t(TimeMicroseconds() / 1000));
  Deliver(c, time);
  const uint32_t after = uint32_t(uint64_t(TimeMicroseconds() / 1000));
  EXPECT_EQ(c._serverTime, 5000);
  EXPECT_EQ(c._serverEndTime, 90000);
  EXPECT_LE(uint32_t(c._serverTimeOffset) + 5000u - before, after - before);

  Ref<NetworkMessage> admin = NewMessage<NetworkMessageServerAdmin>();
  As<NetworkMessageServerAdmin>(admin).admin = true;
  As<NetworkMessageServerAdmin>(admin).gameMaster = 40;
  Deliver(c, admin);
  EXPECT_TRUE(c._serverAdmin);
  EXPECT_EQ(c._gameMaster, 40);

  Deliver(c, NewMessage<NetworkMessageSetSpeaker>());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"Network message 'SetSpeaker' not implemented!"});
}

TEST_F(ClientSession, ASelectionReachesThePlayerAndAMissingPersonIsReported) {
  DispatchClient &c = MakeDispatchClient();
  Ref<NetworkMessage> select = NewMessage<NetworkMessageSelectPlayer>();
  As<NetworkMessageSelectPlayer>(select).creator = 5;
  As<NetworkMessageSelectPlayer>(select).id = 6;
  As<NetworkMessageSelectPlayer>(select).respawn = true;
  Deliver(c, select);
  ASSERT_EQ(c.selections.size(), 1u);
  EXPECT_EQ(c.selections[0].person, nullptr);
  EXPECT_TRUE(c.selections[0].respawn);

  // The own selection without a person: no id, the unset position, applied here too.
  c.ClearQueues();
  c.SelectPlayer(c._player, nullptr, false);
  std::vector<NetworkMessageSelectPlayer *> sent = Queued<NetworkMessageSelectPlayer>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->player, c._player);
  EXPECT_EQ(sent[0]->creator, 0);
  EXPECT_EQ(sent[0]->position.x, NoPositionCoordinate);
  EXPECT_EQ(c.selections.size(), 2u);
  c.SelectPlayer(c._player + 1, nullptr, false);
  EXPECT_EQ(c.selections.size(), 2u);

  Ref<NetworkMessage> cleanup = NewMessage<NetworkMessageCleanupPlayer>();
  As<NetworkMessageCleanupPlayer>(cleanup).dpnid = 40;
  As<NetworkMessageCleanupPlayer>(cleanup).creator = 7;
  As<NetworkMessageCleanupPlayer>(cleanup).id = 8;
  Deliver(c, cleanup);
  As<NetworkMessageCleanupPlayer>(cleanup).creator = 0;
  Deliver(c, cleanup);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Warning: Cleanup player - person 7:8 not found"});
}

// The World and the units as the selection of a player sees them.
class UnitServices : public clienttest::RecordingServices {
public:
  bool GetUnitLinks(Person *person, UnitLinks &out) override {
    if (person != unitPerson)
      return false;
    out = links;
    return true;
  }
  void SetWorldPlayer(Person *person) override { worldPlayer = person; }
  void SetUnitRoleIndex(AIUnit *unit, int32_t roleIndex) override {
    roleIndices.push_back({unit, roleIndex});
  }
  bool HandOverUnit(int32_t player, Person *from, Person *to) override {
    (void)from, (void)to;
    handOvers.push_back(player);
    return handOverAnswer;
  }
  NetworkObject *ClearStatisticsRole(int32_t player) override {
    return player == 40 ? statisticsRow : nullptr;
  }
  NetworkObject *FindPlayerBird(int32_t player) override { return player == 40 ? bird : nullptr; }
  void RemoveFromWorld(NetworkObject *object) override { removed.push_back(object); }

  Person *unitPerson = nullptr;
  UnitLinks links;
  Person *worldPlayer = nullptr;
  std::vector<std::pair<AIUnit *, int32_t>> roleIndices;
  std::vector<int32_t> handOvers;
  bool handOverAnswer = false;
  NetworkObject *statisticsRow = nullptr;
  NetworkObject *bird = nullptr;
  std::vector<NetworkObject *> removed;
};

TEST_F(ClientSession, SelectingALocalPersonSendsItsUnitAndTellsTheServer) {
  UnitServices services;
  DispatchClient &c = MakeDispatchClient();
  testkit::TestWorld<Person> person(4, 17, "soldier");
  testkit::TestWorld<AIUnit> brain(4, 18, "brain");
  testkit::TestWorld<Transport> vehicle(4, 19, "car");
  testkit::TestWorld<AISubgroup> subgroup(4, 20, "subgroup");
  services.unitPerson = &person;
  services.links.brain = &brain;
  services.links.roleIndex = 1;
  services.links.vehicle = &vehicle;
  services.links.subgroup = &subgroup;
  c._roles.Resize(2);
  c.ClearQueues();

  c.SelectPlayer(c._player, &person, true);
  EXPECT_EQ(services.worldPlayer, &person);
  std::vector<NetworkObject *> updated;
  for (const clienttest::TestClient::Update &update : c.updates) {
    updated.push_back(update.object);
    EXPECT_EQ(update.flags, MsgGuaranteed | MsgUrgent);
  }
  EXPECT_EQ(updated, (std::vector<NetworkObject *>{&person, &brain, &vehicle, &subgroup}));
  EXPECT_EQ(c.roleAssignments, (std::vector<std::pair<int32_t, int32_t>>{{1, c._player}}));
  std::vector<NetworkMessageSelectPlayer *> sent = Queued<NetworkMessageSelectPlayer>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->creator, 4);
  EXPECT_EQ(sent[0]->id, 17);
  EXPECT_TRUE(sent[0]->respawn);
  ASSERT_EQ(c.selections.size(), 1u);
  EXPECT_EQ(c.selections[0].person, &person);

  // For another player: the World keeps its player and nothing is applied here; a role index
  // outside the roles is not assigned.
  services.worldPlayer = nullptr;
  services.links.roleIndex = 2;
  c.roleAssignments.clear();
  c.SelectPlayer(c._player + 3, &person, false);
  EXPECT_EQ(services.worldPlayer, nullptr);
  EXPECT_TRUE(c.roleAssignments.empty());
  EXPECT_EQ(c.selections.size(), 1u);
  EXPECT_EQ(Queued<NetworkMessageSelectPlayer>(c).size(), 2u);
}

TEST_F(ClientSession, AUnitIsTakenOverOnlyWhenItIsSuitable) {
  UnitServices services;
  DispatchClient &c = MakeDispatchClient();
  testkit::TestWorld<Person> from(4, 30), to(4, 31);
  c.ClearQueues();
  EXPECT_FALSE(c.TakeOverUnit(9, &from, &to, nullptr, false));
  EXPECT_FALSE(c.TakeOverUnit(9, &from, nullptr, nullptr, false));
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_TRUE(c.updates.empty());

  services.handOverAnswer = true;
  EXPECT_TRUE(c.TakeOverUnit(9, &from, &to, nullptr, true));
  EXPECT_EQ(services.handOvers, (std::vector<int32_t>{9, 9}));
  ASSERT_FALSE(c.updates.empty());
  EXPECT_EQ(c.updates[0].object, &to);
  std::vector<NetworkMessageSelectPlayer *> sent = Queued<NetworkMessageSelectPlayer>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->player, 9);
  EXPECT_EQ(sent[0]->id, 31);
  EXPECT_FALSE(sent[0]->respawn);
}

TEST_F(ClientSession, RoleIndicesReachKnownUnitsAndALeavingPlayerIsCleanedUp) {
  UnitServices services;
  DispatchClient &c = MakeDispatchClient();
  testkit::TestWorld<AIUnit> unit(6, 2, "unit");
  c.AddRemoteObject(NetworkId{6, 2}, &unit);
  Ref<NetworkMessage> index = NewMessage<NetworkMessageSetRoleIndex>();
  As<NetworkMessageSetRoleIndex>(index).unit = NetworkId{6, 2};
  As<NetworkMessageSetRoleIndex>(index).roleIndex = 4;
  Deliver(c, index);
  As<NetworkMessageSetRoleIndex>(index).unit = NetworkId{6, 3};
  Deliver(c, index);
  EXPECT_EQ(services.roleIndices, (std::vector<std::pair<AIUnit *, int32_t>>{{&unit, 4}}));

  testkit::TestWorld<Object> row(1, 0, "row");
  testkit::TestWorld<Person> bird(8, 9, "bird");
  services.statisticsRow = &row;
  services.bird = &bird;
  c.CleanupPlayer(40, 6, 2);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
  ASSERT_EQ(c.updates.size(), 1u);
  EXPECT_EQ(c.updates[0].object, &row);
  EXPECT_EQ(c.forceDeleted, std::vector<NetworkObject *>{&bird});
  EXPECT_EQ(services.removed, std::vector<NetworkObject *>{&bird});
  c.DeleteRemoteObjects(0);
}

TEST_F(ClientSession, ADisconnectInTheReceivePassDropsTheRestAndClosesAfterIt) {
  struct Road {
    const char *name;
    bool transport;
  };
  for (const Road &road : {Road{"transport", true}, Road{"in process", false}}) {
    SCOPED_TRACE(road.name);
    manager.Attach(nullptr, nullptr);
    delete client;
    client = nullptr;
    log.Clear();
    clienttest::ChatServices chat;
    DispatchClient &c = MakeDispatchClient();
    manager.Attach(nullptr, &c);

    Ref<NetworkMessage> disconnect = NewMessage<NetworkMessageDisconnect>();
    As<NetworkMessageDisconnect>(disconnect).message = RefString("Kicked: %s%n");
    Ref<NetworkMessage> state = NewMessage<NetworkMessageServerState>();
    As<NetworkMessageServerState>(state).serverState = NGSPlaying;
    if (road.transport) {
      c.Transport()->incoming.push_back(Frame(c, disconnect));
      c.Transport()->incoming.push_back(Frame(c, state));
    } else {
      c.AddLocalMessage(ServerPlayerId, NetworkMessageDisconnect::TypeId, disconnect.GetRef());
      c.AddLocalMessage(ServerPlayerId, NetworkMessageServerState::TypeId, state.GetRef());
    }

    manager.OnSimulate();
    EXPECT_EQ(c.steps, 1);
    EXPECT_EQ(c._serverState, NGSNone);
    EXPECT_EQ(c._clientState, NCSNone);
    EXPECT_EQ(c.GetTransport(), nullptr);
    EXPECT_FALSE(c.IsClosePending());
    // The text is only shown, as an argument.
    EXPECT_EQ(log.Lines(LogChannel::Warning), std::vector<std::string>{"Kicked: %s%n"});
    EXPECT_EQ(chat.lines, std::vector<std::string>{"Kicked: %s%n"});

    manager.OnSimulate();
    EXPECT_EQ(c.steps, 1);
  }
}

} // namespace
