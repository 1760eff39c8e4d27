// The server's message entry in process: players in every client state, the broadcast groups,
// the replay list with its keys and cap, object relays and the entry checks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"

namespace {

using dispatchtest::DispatchTest;

// Players 3..14 are in the client states 1..12; the sender, 20, is in "BRIEFING READ" and so
// meets every condition himself.
constexpr int32_t Sender = 20;
int32_t PlayerInState(int32_t state) { return state + 2; }

class ServerDispatch : public DispatchTest {
public:
  void SetUp() override {
    DispatchTest::SetUp();
    for (int32_t state = NCSCreated; state <= NCSDebriefingRead; ++state)
      AddPlayer(PlayerInState(state), ("P" + std::to_string(state)).c_str(), state);
    AddPlayer(Sender, "Sender", NCSBriefingRead);
    ClearQueues();
  }
  std::set<int32_t> InStates(int32_t from, int32_t to) {
    std::set<int32_t> players;
    for (int32_t state = from; state <= to; ++state)
      players.insert(PlayerInState(state));
    return players;
  }
  Ref<NetworkMessage> Variable(const char *name) {
    NetworkMessagePublicVariable *variable = nullptr;
    Ref<NetworkMessage> message = Make(variable);
    variable->name = RefString(name);
    return message;
  }
  std::vector<std::string> KeptVariables() {
    std::vector<std::string> kept;
    server->GetInitMessages().ForEach([&kept](int32_t type, NetworkMessage *message) {
      if (type == NetworkMessagePublicVariable::TypeId)
        kept.push_back(static_cast<NetworkMessagePublicVariable *>(message)->name.Data());
      else
        kept.push_back("#" + std::to_string(type));
    });
    return kept;
  }
};

TEST_F(ServerDispatch, BroadcastGroupsReachExactlyTheirStatesAndNeverTheSender) {
  struct Case {
    int32_t type;
    std::set<int32_t> receivers;
    bool kept;
  };
  const std::set<int32_t> all = InStates(NCSCreated, NCSDebriefingRead);
  const Case cases[] = {
      {10, InStates(7, 12), true},   // public variable
      {213, InStates(7, 12), true},  // waypoint creation
      {20, InStates(7, 12), false},  // file transfer
      {219, InStates(7, 12), false}, // mission statistics
      {11, InStates(10, 10), false}, // team member variable
      {251, InStates(10, 10), false},
      {254, InStates(10, 10), false},
      {233, InStates(10, 10), true}, // attach
      {49, InStates(8, 12), false},  // marker deletion
      {152, InStates(2, 12), false}, // voice on
      {40, all, true},               // cargo: also "CREATED"
      {266, all, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    ClearQueues();
    server->GetInitMessages().Clear();
    Ref<NetworkMessage> message = CreateNetworkMessage(c.type);
    ASSERT_TRUE(message.NotNull());
    server->OnMessage(Sender, message.GetRef(), c.type);
    EXPECT_EQ(Guaranteed(c.type), c.receivers);
    EXPECT_TRUE(Unguaranteed(c.type).empty());
    EXPECT_EQ(server->GetInitMessages().Size(), c.kept ? 1 : 0);
  }

  // Shots are held for each other player in "BRIEFING READ" until his sending picks them.
  ClearQueues();
  Ref<NetworkMessage> shot = CreateNetworkMessage(38);
  server->OnMessage(Sender, shot.GetRef(), 38);
  EXPECT_TRUE(Guaranteed(38).empty());
  EXPECT_TRUE(Unguaranteed(38).empty());
  std::set<int32_t> holding;
  for (const NetworkPlayerInfo &info : server->GetPlayerRecords())
    if (info.delayed.Size() == 1 && info.delayed[0].message.GetRef() == shot.GetRef())
      holding.insert(info.dpnid);
  EXPECT_EQ(holding, InStates(10, 10));
}

TEST_F(ServerDispatch, TheReplayListKeepsTheNewestKeyedMessageInArrivalOrder) {
  Ref<NetworkMessage> waypoint = CreateNetworkMessage(213);
  server->OnMessage(Sender, Variable("x").GetRef(), 10);
  server->OnMessage(Sender, waypoint.GetRef(), 213);
  Ref<NetworkMessage> last = Variable("x");
  server->OnMessage(Sender, Variable("x").GetRef(), 10);
  server->OnMessage(Sender, Variable("X").GetRef(), 10);
  server->OnMessage(Sender, waypoint.GetRef(), 213);
  server->OnMessage(Sender, last.GetRef(), 10);
  EXPECT_EQ(KeptVariables(), (std::vector<std::string>{"#213", "X", "#213", "x"}));
  AutoArray<InitMessageRecord> entries;
  server->GetInitMessages().GetEntries(entries);
  ASSERT_EQ(entries.Size(), 4);
  EXPECT_EQ(entries[3].message.GetRef(), last.GetRef());

  // Other keys: object variables by object and name, airports by id.
  NetworkMessageObjectSetVariable *set = nullptr;
  Ref<NetworkMessage> first = Make(set);
  set->object = NetworkId{3, 4};
  set->name = RefString("v");
  server->OnMessage(Sender, first.GetRef(), 231);
  Ref<NetworkMessage> other = Make(set);
  set->object = NetworkId{3, 5};
  set->name = RefString("v");
  server->OnMessage(Sender, other.GetRef(), 231);
  Ref<NetworkMessage> again = Make(set);
  set->object = NetworkId{3, 4};
  set->name = RefString("v");
  server->OnMessage(Sender, again.GetRef(), 231);
  EXPECT_EQ(server->GetInitMessages().Size(), 6);
  server->GetInitMessages().GetEntries(entries);
  EXPECT_EQ(entries[4].message.GetRef(), other.GetRef());
  EXPECT_EQ(entries[5].message.GetRef(), again.GetRef());
}

TEST_F(ServerDispatch, AtTheCapAMessageIsRelayedButNotKeptWithOneReportLine) {
  server->GetInitMessages().SetCap(3);
  std::vector<Ref<NetworkMessage>> waypoints;
  for (int32_t i = 0; i < 5; ++i) {
    waypoints.push_back(CreateNetworkMessage(213));
    ClearQueues();
    server->OnMessage(Sender, waypoints.back().GetRef(), 213);
    EXPECT_EQ(Guaranteed(213), InStates(7, 12)) << i;
  }
  EXPECT_EQ(server->GetInitMessages().Size(), 3);
  EXPECT_EQ(log.Count(testkit::LogChannel::Report), 1u);
  // A replacement of a kept entry still fits; a new key does not.
  server->OnMessage(Sender, Variable("y").GetRef(), 10);
  EXPECT_EQ(server->GetInitMessages().Size(), 3);
  server->GetInitMessages().SetCap(4);
  server->OnMessage(Sender, Variable("y").GetRef(), 10);
  server->OnMessage(Sender, Variable("y").GetRef(), 10);
  EXPECT_EQ(KeptVariables(), (std::vector<std::string>{"#213", "#213", "#213", "y"}));
  // A new mission reports again.
  server->ClearInitMessages();
  server->GetInitMessages().SetCap(0);
  server->OnMessage(Sender, waypoints[0].GetRef(), 213);
  EXPECT_EQ(log.Count(testkit::LogChannel::Report), 2u);
}

TEST_F(ServerDispatch, RequestsGoToTheOwnerOrToTheWatchersOfAStaticObject) {
  NetworkObjectInfo &owned =
      *server->CreateObjectInfo(NetworkId{3, 7}, PlayerInState(5), nullptr, 66);

  struct Case {
    NetworkId who;
    std::set<int32_t> guaranteed;
    std::set<int32_t> unguaranteed;
  };
  const Case cases[] = {
      {NetworkId{1, 5}, {}, {PlayerInState(10)}},
      {NetworkId{0, 0}, {}, {}},
      {NetworkId{3, 7}, {PlayerInState(5)}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who.creator);
    ClearQueues();
    NetworkMessageAskForDamage *damage = nullptr;
    Ref<NetworkMessage> message = Make(damage);
    damage->who = c.who;
    server->OnMessage(Sender, message.GetRef(), 24);
    EXPECT_EQ(Guaranteed(24), c.guaranteed);
    EXPECT_EQ(Unguaranteed(24), c.unguaranteed);
  }

  // A get-in by the turret for seat 5, else by the vehicle; held while the owner changes.
  ClearQueues();
  NetworkMessageAskForGetIn *getIn = nullptr;
  Ref<NetworkMessage> seat = Make(getIn);
  getIn->vehicle = NetworkId{9, 9};
  getIn->turret = NetworkId{3, 7};
  getIn->position = 5;
  server->OnMessage(Sender, seat.GetRef(), 26);
  EXPECT_EQ(Guaranteed(26), std::set<int32_t>{PlayerInState(5)});
  ClearQueues();
  owned.pendingOwner = PlayerInState(6);
  server->OnMessage(Sender, seat.GetRef(), 26);
  EXPECT_TRUE(Guaranteed(26).empty());
  ASSERT_EQ(owned.waitingMessages.Size(), 1);
  EXPECT_EQ(owned.waitingMessages[0].type, 26);

  // Unknown objects are reported only while a game loads or runs.
  struct Report {
    int32_t gameState;
    std::vector<std::string> lines;
  };
  const Report reports[] = {
      {NGSBriefing, {"Server: Object 9:9 not found (message 26)"}},
      {NGSSelectingMission, {}},
  };
  getIn->position = 0;
  for (const Report &r : reports) {
    SCOPED_TRACE(r.gameState);
    server->SetGameState(r.gameState);
    log.Clear();
    server->OnMessage(Sender, seat.GetRef(), 26);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Report), r.lines);
  }
}

TEST_F(ServerDispatch, TheEntryReadsNoTableOutsideTheRangeAndGatesPlayersBeforeTheirLogin) {
  Ref<NetworkMessage> any = CreateNetworkMessage(ClientStateMessage::TypeId);
  for (int32_t type : {0, 4, 205, 226, 273, -1, 8, 245})
    server->OnMessage(Sender, any.GetRef(), type);
  const std::vector<std::string> lines = log.Lines(testkit::LogChannel::Report);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Server: Unhandled user message Type_0",
                       "Server: Unhandled user message Type_4",
                       "Server: Unhandled user message Type_205",
                       "Server: Unhandled user message Type_226",
                       "Server: Unhandled user message Type_273",
                       "Server: Unhandled user message Type_-1",
                       "Server: Unhandled user message Type_8",
                       "Server: Unhandled user message Type_245",
                   }));

  // A public variable of a player whose login is not accepted goes nowhere and is not kept.
  AddPlayer(30, "Early", NCSConnected, false);
  ClearQueues();
  server->OnMessage(30, Variable("x").GetRef(), 10);
  EXPECT_TRUE(Guaranteed(10).empty());
  EXPECT_EQ(server->GetInitMessages().Size(), 0);
  // Nor anything of a player being kicked.
  server->FindPlayerInfo(PlayerInState(8))->kicked = true;
  server->OnMessage(PlayerInState(8), Variable("x").GetRef(), 10);
  EXPECT_EQ(server->GetInitMessages().Size(), 0);
}

} // namespace
