// The object registry and ownership in process: the index against a plain list, the per-player
// records, stored updates and their refusals, the two-phase hand-over, the group transfer and
// what becomes of a leaving player's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"

namespace {

using dispatchtest::DispatchTest;

TEST(ObjectRegistry, TheIndexAnswersAsAScanOfTheCreationOrder) {
  const uint32_t seed = 5901;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  NetworkObjectRegistry registry;
  std::vector<NetworkId> order;
  auto scan = [&order](const NetworkId &id) {
    return std::find_if(order.begin(), order.end(), [&id](const NetworkId &known) {
      return known.creator == id.creator && known.id == id.id;
    });
  };
  for (int32_t step = 0; step < 4000; ++step) {
    // Few creators, ids that collide in the low bits, and now and then the none creator.
    const NetworkId id{int32_t(random() % 4), int32_t(random() % 300) * 64};
    switch (random() % 3) {
    case 0: {
      NetworkObjectInfo *added = registry.Add(id);
      const bool fresh = id.creator != 0 && scan(id) == order.end();
      ASSERT_EQ(added != nullptr, fresh) << step;
      if (fresh)
        order.push_back(id);
      break;
    }
    case 1: {
      Ref<NetworkObjectInfo> removed = registry.Remove(id);
      auto at = scan(id);
      ASSERT_EQ(removed.NotNull(), at != order.end()) << step;
      if (at != order.end())
        order.erase(at);
      break;
    }
    default: {
      NetworkObjectInfo *found = registry.Find(id);
      ASSERT_EQ(found != nullptr, scan(id) != order.end()) << step;
      if (found != nullptr) {
        EXPECT_TRUE(found->id.creator == id.creator && found->id.id == id.id);
      }
      break;
    }
    }
  }
  ASSERT_EQ(registry.Size(), int32_t(order.size()));
  for (int32_t i = 0; i < registry.Size(); ++i)
    EXPECT_TRUE(registry[i]->id.creator == order[size_t(i)].creator &&
                registry[i]->id.id == order[size_t(i)].id);
  registry.Clear();
  EXPECT_EQ(registry.Size(), 0);
  EXPECT_EQ(registry.Find(order.empty() ? NetworkId{2, 0} : order.front()), nullptr);
}

TEST(ObjectRegistry, PlayerRecordsAreOnePerPlayerAndFoundByTheirId) {
  Ref<NetworkObjectInfo> object = new NetworkObjectInfo();
  std::map<int32_t, NetworkPlayerObjectInfo *> oracle;
  const int32_t players[] = {9, 3, 40, 3, 7, 12, 9, 2, 1000, 5};
  for (int32_t player : players) {
    NetworkPlayerObjectInfo *record = object->GetPlayerObjectInfo(player);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->player, player);
    auto known = oracle.find(player);
    if (known != oracle.end()) {
      EXPECT_EQ(known->second, record) << player;
    }
    oracle[player] = record;
  }
  const UpdateSlot &fresh = object->FindPlayerObjectInfo(40)->updates[2];
  EXPECT_TRUE(fresh.lastCreated.IsNull() && fresh.lastSent.IsNull());
  EXPECT_EQ(fresh.messageId, -1);
  EXPECT_EQ(fresh.sendTime, 0u);
  EXPECT_FALSE(fresh.cachedErrorValid || fresh.sentWithoutGuarantee);

  object->RemovePlayerObjectInfo(7);
  object->RemovePlayerObjectInfo(8);
  oracle.erase(7);
  ASSERT_EQ(object->PlayerObjectCount(), int32_t(oracle.size()));
  int32_t index = 0;
  for (const auto &[player, record] : oracle) {
    EXPECT_EQ(object->PlayerObjectAt(index++), record);
    EXPECT_EQ(object->FindPlayerObjectInfo(player), record);
  }
  EXPECT_EQ(object->FindPlayerObjectInfo(7), nullptr);
  EXPECT_EQ(object->FindPlayerObjectInfo(4), nullptr);
}

// Players: the local client 2, A and B in "BRIEFING READ", C in "MISSION RECEIVED".
constexpr int32_t Bot = LocalClientPlayerId;
constexpr int32_t A = 3;
constexpr int32_t B = 4;
constexpr int32_t C = 5;

struct OwnerNotice {
  int32_t creator;
  int32_t id;
  int32_t owner;
  bool disconnected;
  bool operator==(const OwnerNotice &) const = default;
};

class ServerObjects : public DispatchTest {
public:
  void SetUp() override {
    DispatchTest::SetUp();
    AddPlayer(Bot, "Bot", NCSBriefingRead);
    AddPlayer(A, "A", NCSBriefingRead);
    AddPlayer(B, "B", NCSBriefingRead);
    AddPlayer(C, "C", NCSMissionReceived);
    server->SetGameState(NGSPlaying);
    ClearQueues();
    log.Clear();
  }
  NetworkObjectInfo *Register(const NetworkId &id, int32_t owner, int32_t type = 68) {
    Ref<NetworkMessage> create = CreateNetworkMessage(type);
    return server->CreateObjectInfo(id, owner, create.GetRef(), type);
  }
  static Ref<NetworkMessage> Update(int32_t type, const NetworkId &id, int32_t time) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    auto *object = static_cast<NetworkMessageNetworkObject *>(message.GetRef());
    object->objectCreator = id.creator;
    object->objectId = id.id;
    message->SetTime(time);
    return message;
  }
  // The guaranteed queue of the player, as type ids.
  std::vector<int32_t> Queue(int32_t player) {
    std::vector<int32_t> types;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i)
      types.push_back(info->guaranteedQueue[i].type);
    return types;
  }
  std::vector<OwnerNotice> OwnerNotices(int32_t player) {
    std::vector<OwnerNotice> notices;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; i < info->guaranteedQueue.Size(); ++i) {
      if (info->guaranteedQueue[i].type != NetworkMessageChangeOwner::TypeId)
        continue;
      const auto *notice =
          static_cast<const NetworkMessageChangeOwner *>(info->guaranteedQueue[i].message.GetRef());
      notices.push_back({notice->creator, notice->id, notice->owner, notice->disconnected});
    }
    return notices;
  }
};

TEST_F(ServerObjects, StoredUpdatesComeFromTheOwnerAndNeverGoBackInTime) {
  const NetworkId car{A, 1};
  Register(car, A);
  Ref<NetworkMessage> first = Update(69, car, 1000);
  ASSERT_NE(server->UpdateObjectInfo(car, A, first.GetRef(), 69, 0), nullptr);

  struct Case {
    const char *what;
    int32_t gameState;
    NetworkId id;
    int32_t from;
    int32_t time;
    bool stored;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"an equal time replaces", NGSPlaying, car, A, 1000, true, {}},
      {"a later time replaces", NGSPlaying, car, A, 1500, true, {}},
      {"an older one is dropped silently", NGSPlaying, car, A, 1499, false, {}},
      {"from a non-owner",
       NGSPlaying,
       car,
       B,
       2000,
       false,
       {"Server: Update of object 3:1 arrived from nonowner"}},
      {"unknown while playing",
       NGSPlaying,
       NetworkId{A, 9},
       A,
       2000,
       false,
       {"Server: Object 3:9 not found (message 69)"}},
      {"unknown while loading",
       NGSLoadingGame,
       NetworkId{A, 9},
       A,
       2000,
       false,
       {"Server: Object 3:9 not found (message 69)"}},
      {"unknown while selecting a mission",
       NGSSelectingMission,
       NetworkId{A, 9},
       A,
       2000,
       false,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    server->SetGameState(c.gameState);
    log.Clear();
    Ref<NetworkMessage> update = Update(69, c.id, c.time);
    NetworkObjectInfo *record = server->UpdateObjectInfo(c.id, c.from, update.GetRef(), 69, 0);
    EXPECT_EQ(record != nullptr, c.stored);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Report), c.lines);
    if (c.stored) {
      EXPECT_EQ(server->FindObjectInfo(car)->updates[0].message.GetRef(), update.GetRef());
    }
  }
  EXPECT_EQ(server->FindObjectInfo(car)->updates[0].message->GetTime(), 1500);

  // Times wrap: just past the wrap is later than just before it.
  Ref<NetworkMessage> late = Update(69, car, 0x7FFFFFF0);
  Ref<NetworkMessage> wrapped = Update(69, car, int32_t(0x80000010u));
  EXPECT_NE(server->UpdateObjectInfo(car, A, late.GetRef(), 69, 0), nullptr);
  EXPECT_NE(server->UpdateObjectInfo(car, A, wrapped.GetRef(), 69, 0), nullptr);

  // A stored update marks every player's cached error of its class stale, only that class.
  NetworkPlayerObjectInfo *seen = server->FindObjectInfo(car)->GetPlayerObjectInfo(B);
  seen->updates[0].cachedErrorValid = true;
  seen->updates[1].cachedErrorValid = true;
  Ref<NetworkMessage> newer = Update(69, car, int32_t(0x80000020u));
  server->UpdateObjectInfo(car, A, newer.GetRef(), 69, 0);
  EXPECT_FALSE(seen->updates[0].cachedErrorValid);
  EXPECT_TRUE(seen->updates[1].cachedErrorValid);

  // A message object of another type's class is not taken for this type.
  log.Clear();
  Ref<NetworkMessage> odd = CreateNetworkMessage(66);
  EXPECT_EQ(server->UpdateObjectInfo(car, A, odd.GetRef(), 69, 0), nullptr);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Server: Bad message 69(Type_69) format"});
}

TEST_F(ServerObjects, AHandOverAsksTheOwnerOnceAndCompletesOnHisAnswer) {
  const NetworkId car{Bot, 7};
  NetworkObjectInfo *record = Register(car, Bot);
  Ref<NetworkMessage> moved = Update(69, car, 500);
  server->UpdateObjectInfo(car, Bot, moved.GetRef(), 69, 0);

  server->ChangeObjectOwner(car, Bot, A);
  server->ChangeObjectOwner(car, Bot, B);
  EXPECT_EQ(OwnerNotices(Bot), (std::vector<OwnerNotice>{{Bot, 7, A, false}}));
  EXPECT_EQ(record->pendingOwner, B);
  EXPECT_EQ(record->owner, Bot);

  // Requests meanwhile wait, in order.
  for (int32_t type : {26, 28}) {
    WaitingMessageInfo &waiting = record->waitingMessages[record->waitingMessages.Append()];
    waiting.message = CreateNetworkMessage(type);
    waiting.type = type;
  }
  record->GetPlayerObjectInfo(Bot);
  // An answer from anybody but the owner changes nothing.
  ClearQueues();
  NetworkMessageOwnerChanged *answer = nullptr;
  Ref<NetworkMessage> message = Make(answer);
  answer->creator = car.creator;
  answer->id = car.id;
  server->OnMessage(A, message.GetRef(), NetworkMessageOwnerChanged::TypeId);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Server: OwnerChanged of 2:7 arrived from non owner 3"});
  EXPECT_EQ(record->owner, Bot);
  EXPECT_EQ(record->pendingOwner, B);
  EXPECT_EQ(record->waitingMessages.Size(), 2);
  EXPECT_EQ(record->updates[0].message->GetTime(), 500);
  for (int32_t player : {Bot, A, B, C})
    EXPECT_TRUE(Queue(player).empty()) << player;

  // The owner's answer: the newest update, the notice, the waiting requests, to the last one
  // asked for.
  server->OnMessage(Bot, message.GetRef(), NetworkMessageOwnerChanged::TypeId);
  EXPECT_EQ(Queue(B), (std::vector<int32_t>{69, 61, 26, 28}));
  EXPECT_EQ(OwnerNotices(B), (std::vector<OwnerNotice>{{Bot, 7, B, false}}));
  EXPECT_TRUE(Queue(A).empty());
  EXPECT_EQ(record->owner, B);
  EXPECT_EQ(record->pendingOwner, 0);
  EXPECT_EQ(record->waitingMessages.Size(), 0);
  EXPECT_EQ(record->FindPlayerObjectInfo(Bot), nullptr);
  // The new owner's first update is taken whatever its clock says; the kept one, which the new
  // owner's queue still holds, keeps its time.
  EXPECT_EQ(record->updates[0].message->GetTime(), 500);
  Ref<NetworkMessage> early = Update(69, car, 10);
  EXPECT_NE(server->UpdateObjectInfo(car, B, early.GetRef(), 69, 0), nullptr);
  Ref<NetworkMessage> older = Update(69, car, 5);
  EXPECT_EQ(server->UpdateObjectInfo(car, B, older.GetRef(), 69, 0), nullptr);

  // A second answer without a hand-over under way does nothing.
  ClearQueues();
  server->OnMessage(B, message.GetRef(), NetworkMessageOwnerChanged::TypeId);
  EXPECT_TRUE(Queue(B).empty());
  EXPECT_EQ(record->owner, B);

  // Nothing happens for equal owners, the none id, and an unknown object is reported.
  log.Clear();
  server->ChangeObjectOwner(car, B, B);
  server->ChangeObjectOwner(NetworkId{0, 7}, B, A);
  server->ChangeObjectOwner(NetworkId{B, 99}, B, A);
  EXPECT_EQ(record->pendingOwner, 0);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Server: Object info 4:99 not found."});
}

TEST_F(ServerObjects, ALeavingOwnersObjectsPassOnWithTheirWaitingRequests) {
  const NetworkId kept{A, 1};
  const NetworkId handed{A, 2};
  const NetworkId toLeaver{Bot, 3};
  const NetworkId toGone{A, 4};
  const NetworkId other{B, 5};
  Register(kept, A);
  NetworkObjectInfo *handedRecord = Register(handed, A);
  NetworkObjectInfo *toLeaverRecord = Register(toLeaver, Bot);
  NetworkObjectInfo *toGoneRecord = Register(toGone, A);
  NetworkObjectInfo *otherRecord = Register(other, B);
  handedRecord->pendingOwner = B;
  toGoneRecord->pendingOwner = 77;
  toLeaverRecord->pendingOwner = A;
  WaitingMessageInfo &waiting =
      handedRecord->waitingMessages[handedRecord->waitingMessages.Append()];
  waiting.message = CreateNetworkMessage(26);
  waiting.type = 26;
  // A's update of B's object (sent before B took it over) and A's record of it.
  Ref<NetworkMessage> stale = Update(69, other, 10);
  otherRecord->updates[0] = ObjectClassUpdate{69, A, stale};
  otherRecord->GetPlayerObjectInfo(A);

  server->RemovePlayerObjects(A, NetworkId{A, 100});

  EXPECT_EQ(server->FindObjectInfo(kept)->owner, Bot);
  EXPECT_EQ(handedRecord->owner, B);
  EXPECT_EQ(toGoneRecord->owner, Bot);
  // An object being handed to the leaver stays with its owner until he answers.
  EXPECT_EQ(toLeaverRecord->owner, Bot);
  for (const NetworkObjectInfo *record : {handedRecord, toGoneRecord})
    EXPECT_EQ(record->pendingOwner, 0);
  EXPECT_EQ(Queue(B), (std::vector<int32_t>{61, 26}));
  EXPECT_EQ(OwnerNotices(B), (std::vector<OwnerNotice>{{A, 2, B, true}}));
  EXPECT_EQ(OwnerNotices(Bot), (std::vector<OwnerNotice>{{A, 1, Bot, true}, {A, 4, Bot, true}}));
  EXPECT_EQ(Queue(Bot), (std::vector<int32_t>{61, 61, 153}));
  const auto *cleanup = static_cast<const NetworkMessageCleanupPlayer *>(
      server->FindPlayerInfo(Bot)->guaranteedQueue[2].message.GetRef());
  EXPECT_EQ(cleanup->dpnid, A);
  EXPECT_EQ(cleanup->creator, A);
  EXPECT_EQ(cleanup->id, 100);
  EXPECT_EQ(otherRecord->updates[0].sender, Bot);
  EXPECT_TRUE(otherRecord->updates[0].message.IsNull());
  EXPECT_EQ(otherRecord->FindPlayerObjectInfo(A), nullptr);
  EXPECT_EQ(handedRecord->waitingMessages.Size(), 0);
}

TEST_F(ServerObjects, AGroupFollowsTheOwnerOfItsNewLeader) {
  // The bot's group with one subgroup of four units: a free one (with a person that drives a
  // car), a remote-controlled one, a player's unit and one that A owns already.
  const NetworkId group{Bot, 1}, subgroup{Bot, 2}, otherSubgroup{Bot, 3};
  const NetworkId leader{A, 10}, free{Bot, 11}, remote{Bot, 12}, players{Bot, 13};
  const NetworkId freePerson{Bot, 21}, car{Bot, 30}, walkerCar{Bot, 31}, otherGroup{Bot, 4};
  Register(group, Bot, 81);
  Register(leader, A, 86);
  Register(free, Bot, 86);
  Register(remote, Bot, 86);
  Register(players, Bot, 86);
  Register(freePerson, Bot, 68);
  Register(car, Bot, 68);
  Register(walkerCar, Bot, 68);
  server->AddPersonUnit(freePerson, free);

  Ref<NetworkMessage> members = Update(85, subgroup, 0);
  auto *sub = static_cast<NetworkMessageUpdateAISubgroup *>(members.GetRef());
  sub->group = group;
  sub->units.Add(NetworkId{0, 5});
  sub->units.Add(free);
  sub->units.Add(remote);
  sub->units.Add(players);
  sub->units.Add(NetworkId{Bot, 99});
  sub->units.Add(leader);
  Register(subgroup, Bot, 84);
  ASSERT_NE(server->UpdateObjectInfo(subgroup, Bot, members.GetRef(), 85, 0), nullptr);
  Ref<NetworkMessage> foreign = Update(85, otherSubgroup, 0);
  static_cast<NetworkMessageUpdateAISubgroup *>(foreign.GetRef())->group = otherGroup;
  Register(otherSubgroup, Bot, 84);
  server->UpdateObjectInfo(otherSubgroup, Bot, foreign.GetRef(), 85, 0);
  Ref<NetworkMessage> controlled = Update(89, remote, 0);
  static_cast<NetworkMessageUpdateAIUnit *>(controlled.GetRef())->remoteControlled =
      NetworkId{B, 1};
  server->UpdateObjectInfo(remote, Bot, controlled.GetRef(), 89, 0);
  Ref<NetworkMessage> driven = Update(100, car, 0);
  static_cast<NetworkMessageUpdateTankOrCar *>(driven.GetRef())->driver = freePerson;
  server->UpdateObjectInfo(car, Bot, driven.GetRef(), 100, 0);
  Ref<NetworkMessage> ridden = Update(100, walkerCar, 0);
  static_cast<NetworkMessageUpdateTankOrCar *>(ridden.GetRef())->manCargo.Add(freePerson);
  server->UpdateObjectInfo(walkerCar, Bot, ridden.GetRef(), 100, 0);
  server->FindPlayerInfo(B)->unit = players;
  server->FindPlayerInfo(B)->group = group;
  server->FindPlayerInfo(A)->unit = leader;
  ClearQueues();

  server->TransferGroupOwnership(group, leader);

  EXPECT_EQ(server->FindPlayerInfo(B)->group.creator, 0);
  EXPECT_EQ(server->FindPlayerInfo(A)->group.id, group.id);
  std::vector<NetworkId> handed;
  for (const OwnerNotice &notice : OwnerNotices(Bot)) {
    EXPECT_EQ(notice.owner, A);
    handed.push_back(NetworkId{notice.creator, notice.id});
  }
  const std::vector<NetworkId> expected{group, subgroup, free, freePerson, car};
  ASSERT_EQ(handed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(handed[i].id, expected[i].id) << i;
  EXPECT_TRUE(OwnerNotices(A).empty());
  for (const NetworkId &id : expected)
    EXPECT_EQ(server->FindObjectInfo(id)->pendingOwner, A) << id.id;
  for (const NetworkId &id : {remote, players, walkerCar, otherSubgroup, leader})
    EXPECT_EQ(server->FindObjectInfo(id)->pendingOwner, 0) << id.id;

  // A leader without a record keeps the group where it is.
  ClearQueues();
  server->TransferGroupOwnership(otherGroup, NetworkId{A, 77});
  EXPECT_TRUE(OwnerNotices(Bot).empty());
}

// --- the dispatcher's object messages

// D reached "GAME LOADED", L is still being given his role.
constexpr int32_t D = 6;
constexpr int32_t L = 7;

class ServerObjectMessages : public ServerObjects {
public:
  void SetUp() override {
    ServerObjects::SetUp();
    AddPlayer(D, "D", NCSGameLoaded);
    AddPlayer(L, "L", NCSRoleAssigned);
    ClearQueues();
  }
  Ref<NetworkMessage> Created(int32_t from, int32_t type, const NetworkId &id) {
    Ref<NetworkMessage> message = Update(type, id, 0);
    server->OnMessage(from, message.GetRef(), type);
    return message;
  }
  template <class Message> Ref<NetworkMessage> Send(int32_t from, Message *&typed) {
    Ref<NetworkMessage> message = Make(typed);
    return message;
  }
};

TEST_F(ServerObjectMessages, CreatesRegisterTheSenderAsOwnerOnceTheGameLoads) {
  struct Case {
    const char *what;
    int32_t gameState;
    int32_t from;
    NetworkId id;
    bool registered;
    std::set<int32_t> told;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"while the mission is sent", NGSSendingMission, A, NetworkId{A, 1}, false, {}, {}},
      {"while loading", NGSLoadingGame, A, NetworkId{A, 1}, true, {Bot, B, C, D}, {}},
      {"a known id again, from another player",
       NGSPlaying,
       B,
       NetworkId{A, 1},
       false,
       {},
       {"Server: Object 3:1 already exists (message 68)"}},
      {"without an identity", NGSPlaying, A, NetworkId{0, 9}, false, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    server->SetGameState(c.gameState);
    ClearQueues();
    log.Clear();
    const size_t before = size_t(server->GetObjectRecords().Size());
    Ref<NetworkMessage> create = Created(c.from, 68, c.id);
    EXPECT_EQ(size_t(server->GetObjectRecords().Size()), before + (c.registered ? 1 : 0));
    EXPECT_EQ(Guaranteed(68), c.told);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Report), c.lines);
  }
  const NetworkObjectInfo *record = server->FindObjectInfo(NetworkId{A, 1});
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->owner, A);
  EXPECT_EQ(record->creator, A);
  EXPECT_EQ(record->createType, 68);
  // The kept create message is a copy of the received one.
  ASSERT_TRUE(record->createMessage.NotNull());
  EXPECT_EQ(
      static_cast<const NetworkMessageCreateVehicle *>(record->createMessage.GetRef())->objectId,
      1);

  // Updates: an update before its create is reported while playing, not before the game.
  server->SetGameState(NGSPlaying);
  log.Clear();
  Ref<NetworkMessage> early = Update(69, NetworkId{A, 2}, 5);
  server->OnMessage(A, early.GetRef(), 69);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Server: Object 3:2 not found (message 69)"});
  server->SetGameState(NGSSelectingMission);
  log.Clear();
  server->OnMessage(A, early.GetRef(), 69);
  EXPECT_TRUE(log.Lines(testkit::LogChannel::Report).empty());
}

TEST_F(ServerObjectMessages, GuaranteedUpdatesGoAtOnceToEveryoneButTheOwner) {
  const NetworkId car{A, 1};
  Created(A, 68, car);
  ClearQueues();
  Ref<NetworkMessage> quiet = Update(69, car, 10);
  server->OnMessage(A, quiet.GetRef(), 69);
  EXPECT_TRUE(Guaranteed(69).empty());
  EXPECT_EQ(server->FindObjectInfo(car)->updates[0].message.GetRef(), quiet.GetRef());

  Ref<NetworkMessage> loud = Update(69, car, 20);
  static_cast<NetworkMessageNetworkObject *>(loud.GetRef())->guaranteed = true;
  server->OnMessage(A, loud.GetRef(), 69);
  EXPECT_EQ(Guaranteed(69), (std::set<int32_t>{Bot, B, C, D}));
  EXPECT_EQ(server->FindObjectInfo(car)->FindPlayerObjectInfo(B)->updates[0].lastSent.GetRef(),
            loud.GetRef());

  // From anybody else it goes nowhere.
  ClearQueues();
  Ref<NetworkMessage> forged = Update(69, car, 30);
  static_cast<NetworkMessageNetworkObject *>(forged.GetRef())->guaranteed = true;
  server->OnMessage(B, forged.GetRef(), 69);
  EXPECT_TRUE(Guaranteed(69).empty());
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            std::vector<std::string>{"Server: Update of object 3:1 arrived from nonowner"});
}

TEST_F(ServerObjectMessages, DeletionsComeFromTheOwnerAndForcedOnesFromAnybody) {
  const NetworkId car{A, 1}, truck{A, 2}, jeep{A, 3};
  for (const NetworkId &id : {car, truck, jeep})
    Created(A, 68, id);
  ClearQueues();
  NetworkMessageDeleteObject *deletion = nullptr;
  Ref<NetworkMessage> message = Make(deletion);
  deletion->creator = car.creator;
  deletion->id = car.id;

  server->OnMessage(B, message.GetRef(), 64);
  EXPECT_NE(server->FindObjectInfo(car), nullptr);
  EXPECT_TRUE(Guaranteed(64).empty());

  server->OnMessage(A, message.GetRef(), 64);
  EXPECT_EQ(server->FindObjectInfo(car), nullptr);
  EXPECT_EQ(Guaranteed(64), (std::set<int32_t>{Bot, B, C, D}));

  // The local client may delete any object: the owner is told, the local client too.
  ClearQueues();
  deletion->id = truck.id;
  server->OnMessage(Bot, message.GetRef(), 64);
  EXPECT_EQ(server->FindObjectInfo(truck), nullptr);
  EXPECT_EQ(Guaranteed(64), (std::set<int32_t>{Bot, B, C, D}));

  // A forced deletion while roles are assigned.
  server->SetGameState(NGSAssigningRoles);
  ClearQueues();
  NetworkMessageForceDeleteObject *force = nullptr;
  Ref<NetworkMessage> forced = Make(force);
  force->object = jeep;
  server->OnMessage(B, forced.GetRef(), 146);
  EXPECT_EQ(server->FindObjectInfo(jeep), nullptr);
  EXPECT_EQ(Guaranteed(146), (std::set<int32_t>{Bot, A, C, D}));
  // A plain deletion in that state is ignored.
  Created(A, 68, car);
  EXPECT_EQ(server->FindObjectInfo(car), nullptr);
}

TEST_F(ServerObjectMessages, DriversGunnersAndControllersTakeTheirVehiclesAndUnits) {
  const NetworkId tank{Bot, 1}, turret{Bot, 2}, bPerson{B, 50}, unit{Bot, 3}, body{Bot, 4};
  server->FindPlayerInfo(B)->person = bPerson;
  Created(Bot, 68, tank);
  Created(Bot, 192, turret);
  ClearQueues();

  struct Case {
    const char *what;
    int32_t type;
    NetworkId id;
    NetworkId crew;
    std::vector<OwnerNotice> notices;
  };
  const Case cases[] = {
      {"an unknown gunner", 103, turret, NetworkId{C, 9}, {}},
      {"a gunner who is B's person", 103, turret, bPerson, {{Bot, 2, B, false}}},
      {"a driver who is B's person", 101, tank, bPerson, {{Bot, 1, B, false}}},
  };
  int32_t time = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearQueues();
    Ref<NetworkMessage> update = Update(c.type, c.id, time++);
    if (c.type == 103)
      static_cast<NetworkMessageUpdateTurret *>(update.GetRef())->gunner = c.crew;
    else
      static_cast<NetworkMessageUpdateTank *>(update.GetRef())->driver = c.crew;
    server->OnMessage(Bot, update.GetRef(), c.type);
    EXPECT_EQ(OwnerNotices(Bot), c.notices);
  }

  // A remote-controlled unit and its body go to the controller's owner.
  Ref<NetworkMessage> brain = Update(86, unit, 0);
  static_cast<NetworkMessageCreateAIBrain *>(brain.GetRef())->person = body;
  server->OnMessage(Bot, brain.GetRef(), 86);
  Created(Bot, 68, body);
  ClearQueues();
  Ref<NetworkMessage> controlled = Update(87, unit, 5);
  auto *update = static_cast<NetworkMessageUpdateAIBrain *>(controlled.GetRef());
  update->person = body;
  update->remoteControlled = bPerson;
  server->OnMessage(Bot, controlled.GetRef(), 87);
  EXPECT_EQ(OwnerNotices(Bot), (std::vector<OwnerNotice>{{Bot, 3, B, false}, {Bot, 4, B, false}}));
}

TEST_F(ServerObjectMessages, AUnitMadeForAPlayersPersonBecomesHisAndMovesToHim) {
  const NetworkId person{Bot, 10}, unit{Bot, 11}, subgroup{Bot, 12}, group{Bot, 13};
  server->FindPlayerInfo(A)->person = person;
  Ref<NetworkMessage> create = Update(88, unit, 0);
  static_cast<NetworkMessageCreateAIUnit *>(create.GetRef())->person = person;
  server->OnMessage(Bot, create.GetRef(), 88);
  EXPECT_EQ(server->FindPlayerInfo(A)->unit.id, unit.id);
  EXPECT_EQ(server->FindUnitOfPerson(person).id, unit.id);
  EXPECT_EQ(server->FindPersonOfUnit(unit).id, person.id);
  EXPECT_EQ(OwnerNotices(Bot), (std::vector<OwnerNotice>{{Bot, 11, A, false}}));
  // A unit without a person goes to none of the players who have no person yet.
  ClearQueues();
  Created(Bot, 86, NetworkId{Bot, 30});
  EXPECT_TRUE(OwnerNotices(Bot).empty());
  EXPECT_EQ(server->FindPlayerInfo(B)->unit.creator, 0);
  EXPECT_EQ(server->FindUnitOfPerson(NetworkId()).creator, 0);

  // The subgroup's update names its group and units: the creates follow, missing units are
  // reported one by one.
  Created(Bot, 84, subgroup);
  log.Clear();
  Ref<NetworkMessage> members = Update(85, subgroup, 1);
  auto *sub = static_cast<NetworkMessageUpdateAISubgroup *>(members.GetRef());
  sub->group = group;
  sub->units.Add(NetworkId{Bot, 98});
  sub->units.Add(unit);
  sub->units.Add(NetworkId{Bot, 99});
  server->OnMessage(Bot, members.GetRef(), 85);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
            (std::vector<std::string>{"Unit 2:98 not found, cannot update",
                                      "Unit 2:99 not found, cannot update"}));
  EXPECT_EQ(static_cast<const NetworkMessageCreateAISubgroup *>(
                server->FindObjectInfo(subgroup)->createMessage.GetRef())
                ->group.id,
            group.id);
  EXPECT_EQ(static_cast<const NetworkMessageCreateAIUnit *>(
                server->FindObjectInfo(unit)->createMessage.GetRef())
                ->subgroup.id,
            subgroup.id);

  // Another person attached to the unit, by its owner.
  const NetworkId other{Bot, 20};
  NetworkMessageAttachPerson *attach = nullptr;
  Ref<NetworkMessage> attached = Make(attach);
  attach->person = other;
  attach->unit = unit;
  server->OnMessage(B, attached.GetRef(), 19);
  EXPECT_EQ(server->FindPersonOfUnit(unit).id, person.id);
  server->OnMessage(Bot, attached.GetRef(), 19);
  EXPECT_EQ(server->FindPersonOfUnit(unit).id, other.id);
}

TEST_F(ServerObjectMessages, PlayersSelectOnlyThemselvesAndOnlyFreeOrOwnPersons) {
  const NetworkId person{Bot, 10}, unit{Bot, 11};
  Created(Bot, 68, person);
  server->AddPersonUnit(person, unit);
  Created(Bot, 86, unit);
  ClearQueues();
  NetworkMessageSelectPlayer *select = nullptr;
  Ref<NetworkMessage> message = Make(select);
  select->player = A;
  select->creator = person.creator;
  select->id = person.id;
  select->position = Vector3(1, 2, 3);

  struct Case {
    const char *what;
    int32_t from;
    int32_t player;
    bool taken;
  };
  const Case cases[] = {
      {"a client for another player", B, A, false},
      {"a client for himself, the person being the local client's", A, A, false},
      {"the local client for a player", Bot, A, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearQueues();
    select->player = c.player;
    server->OnMessage(c.from, message.GetRef(), 18);
    const NetworkPlayerInfo *info = server->FindPlayerInfo(c.player);
    EXPECT_EQ(info->person.id == person.id, c.taken);
    EXPECT_EQ(Guaranteed(18).count(c.player) == 1, c.taken);
    EXPECT_EQ(OwnerNotices(Bot).size(), c.taken ? 2u : 0u);
  }
  const NetworkPlayerInfo *info = server->FindPlayerInfo(A);
  EXPECT_EQ(info->unit.id, unit.id);
  EXPECT_EQ(info->cameraPosition[2], 3.0f);
  EXPECT_EQ(info->lastCameraTime, 0);
  EXPECT_EQ(OwnerNotices(Bot),
            (std::vector<OwnerNotice>{{Bot, 10, A, false}, {Bot, 11, A, false}}));

  // A selection for a player without a record still hands the person over.
  ClearQueues();
  server->FindObjectInfo(person)->pendingOwner = 0;
  select->player = 40;
  server->OnMessage(Bot, message.GetRef(), 18);
  EXPECT_EQ(server->FindObjectInfo(person)->pendingOwner, 40);
}

TEST_F(ServerObjectMessages, RoleIndexesAndTeamSwitchesComeFromTheOwner) {
  const NetworkId unit{A, 11}, group{Bot, 1}, leader{B, 2};
  Created(A, 86, unit);
  Created(Bot, 81, group);
  Created(B, 86, leader);
  ClearQueues();
  NetworkMessageSetRoleIndex *role = nullptr;
  Ref<NetworkMessage> message = Make(role);
  role->unit = unit;
  role->roleIndex = 4;
  server->OnMessage(B, message.GetRef(), 180);
  EXPECT_TRUE(Guaranteed(180).empty());
  server->OnMessage(A, message.GetRef(), 180);
  EXPECT_EQ(Guaranteed(180), (std::set<int32_t>{Bot, B, D}));
  EXPECT_EQ(static_cast<const NetworkMessageCreateAIBrain *>(
                server->FindObjectInfo(unit)->createMessage.GetRef())
                ->roleIndex,
            4);

  NetworkMessageFinishTeamSwitch *finish = nullptr;
  Ref<NetworkMessage> switched = Make(finish);
  finish->from = unit;
  finish->to = leader;
  finish->fromGroup = group;
  finish->fromLeader = leader;
  ClearQueues();
  server->OnMessage(A, switched.GetRef(), 229);
  EXPECT_TRUE(Guaranteed(229).empty());
  EXPECT_EQ(server->FindObjectInfo(group)->pendingOwner, 0);
  server->OnMessage(B, switched.GetRef(), 229);
  EXPECT_EQ(Guaranteed(229), (std::set<int32_t>{A}));
  EXPECT_EQ(server->FindObjectInfo(group)->pendingOwner, B);
}

TEST_F(ServerObjectMessages, CameraReportsOfPlayersOutOfTheFightRegisterTheirCamera) {
  const NetworkId camera{C, 1};
  auto report = [&](int32_t from, const NetworkId &id, int32_t time, float x) {
    Ref<NetworkMessage> message = Update(127, id, time);
    static_cast<NetworkMessageUpdateClientInfo *>(message.GetRef())->cameraPosition =
        Vector3(x, 0, 0);
    server->OnMessage(from, message.GetRef(), 127);
  };
  report(C, camera, 100, 5);
  EXPECT_EQ(server->FindPlayerInfo(C)->cameraPosition[0], 5.0f);
  EXPECT_EQ(server->FindPlayerInfo(C)->lastCameraTime, 100);
  const NetworkObjectInfo *record = server->FindObjectInfo(camera);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->owner, C);
  EXPECT_EQ(record->createType, -1);
  ASSERT_EQ(record->updates[1].type, 244);
  const auto *position =
      static_cast<const NetworkMessageUpdateClientInfoDpid *>(record->updates[1].message.GetRef());
  EXPECT_EQ(position->dpnid, C);
  EXPECT_EQ(position->cameraPosition.x, 5.0f);
  EXPECT_EQ(position->objectId, 1);

  // An older report changes nothing.
  report(C, camera, 90, 7);
  EXPECT_EQ(server->FindPlayerInfo(C)->cameraPosition[0], 5.0f);
  // A camera id that names another player's object is not taken over.
  const NetworkId car{A, 5};
  Created(A, 68, car);
  report(C, car, 200, 8);
  EXPECT_EQ(server->FindPlayerInfo(C)->cameraPosition[0], 8.0f);
  EXPECT_EQ(server->FindObjectInfo(car)->owner, A);
  EXPECT_TRUE(server->FindObjectInfo(car)->updates[1].message.IsNull());
}

TEST_F(ServerObjectMessages, ALoadedSaveReplaysTheStateAndStartsTheBriefing) {
  server->SetGameState(NGSLoadingGame);
  Ref<NetworkMessage> variable = CreateNetworkMessage(10);
  server->AddInitMessage(10, variable.GetRef());
  server->FindPlayerInfo(D)->clientState = NCSMissionReceived;
  server->FindPlayerInfo(C)->joinedInProgress = true;
  ClearQueues();
  Ref<NetworkMessage> loaded = CreateNetworkMessage(250);
  server->OnMessage(A, loaded.GetRef(), 250);
  EXPECT_EQ(server->GetGameState(), NGSLoadingGame);
  server->OnMessage(Bot, loaded.GetRef(), 250);
  EXPECT_EQ(Guaranteed(10), (std::set<int32_t>{D, L}));
  EXPECT_EQ(server->GetGameState(), NGSBriefing);
}

TEST_F(ServerObjectMessages, AJoiningPlayerGetsTheObjectsWithTheAITreeInItsOrder) {
  // Registered in an order that puts the AI tree before and between the plain objects.
  Created(Bot, 86, NetworkId{Bot, 1});
  Created(Bot, 84, NetworkId{Bot, 2});
  Created(Bot, 68, NetworkId{Bot, 3});
  Created(Bot, 81, NetworkId{Bot, 4});
  Created(Bot, 92, NetworkId{Bot, 5});
  Created(Bot, 79, NetworkId{Bot, 6});
  Created(A, 74, NetworkId{A, 7});
  Ref<NetworkMessage> moved = Update(69, NetworkId{Bot, 3}, 1);
  server->OnMessage(Bot, moved.GetRef(), 69);
  Ref<NetworkMessage> position = Update(70, NetworkId{Bot, 3}, 1);
  server->OnMessage(Bot, position.GetRef(), 70);
  // A camera object of a dead player is not sent.
  Ref<NetworkMessage> camera = Update(127, NetworkId{C, 8}, 10);
  server->OnMessage(C, camera.GetRef(), 127);
  ASSERT_NE(server->FindObjectInfo(NetworkId{C, 8}), nullptr);
  Ref<NetworkMessage> variable = CreateNetworkMessage(10);
  server->AddInitMessage(10, variable.GetRef());
  ClearQueues();

  server->PostJoinObjects(L);
  EXPECT_EQ(Queue(L), (std::vector<int32_t>{219, 68, 74, 79, 81, 84, 86, 69, 70, 10}));
  const NetworkPlayerInfo *info = server->FindPlayerInfo(L);
  const auto *stats =
      static_cast<const NetworkMessageMissionStats *>(info->guaranteedQueue[0].message.GetRef());
  EXPECT_EQ(stats->toCreate, 8);
  EXPECT_EQ(stats->toUpdate, 8);
  // The AI brain goes as a fresh copy, the others as kept.
  EXPECT_NE(info->guaranteedQueue[6].message.GetRef(),
            server->FindObjectInfo(NetworkId{Bot, 1})->createMessage.GetRef());
  EXPECT_EQ(info->guaranteedQueue[1].message.GetRef(),
            server->FindObjectInfo(NetworkId{Bot, 3})->createMessage.GetRef());
}

TEST_F(ServerObjectMessages, RandomTrafficKeepsTheRegistryConsistent) {
  const uint32_t seed = 5959;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  const int32_t senders[] = {Bot, A, B, C, D};
  auto pick = [&random](int32_t n) { return int32_t(random() % uint32_t(n)); };
  auto anyId = [&]() { return NetworkId{senders[pick(5)] * (pick(8) != 0 ? 1 : 0), pick(12)}; };
  const int32_t creates[] = {68, 81, 84, 86, 88, 192};
  for (int32_t step = 0; step < 3000; ++step) {
    const int32_t from = senders[pick(5)];
    const NetworkId id = anyId();
    Ref<NetworkMessage> message;
    int32_t type = 0;
    switch (pick(12)) {
    case 0:
    case 1:
      type = creates[pick(6)];
      message = Update(type, id, 0);
      if (type == 86 || type == 88)
        static_cast<NetworkMessageCreateAIBrain *>(message.GetRef())->person = anyId();
      break;
    case 2:
      type = 101;
      message = Update(type, id, step);
      static_cast<NetworkMessageUpdateTank *>(message.GetRef())->driver = anyId();
      static_cast<NetworkMessageNetworkObject *>(message.GetRef())->guaranteed = pick(2) == 0;
      break;
    case 3:
      type = 82;
      message = Update(type, id, step);
      static_cast<NetworkMessageUpdateAIGroup *>(message.GetRef())->leader = anyId();
      break;
    case 4: {
      type = 85;
      message = Update(type, id, step);
      auto *sub = static_cast<NetworkMessageUpdateAISubgroup *>(message.GetRef());
      sub->group = anyId();
      for (int32_t n = pick(4); n > 0; --n)
        sub->units.Add(anyId());
      break;
    }
    case 5:
      type = 89;
      message = Update(type, id, step);
      static_cast<NetworkMessageUpdateAIUnit *>(message.GetRef())->remoteControlled = anyId();
      static_cast<NetworkMessageUpdateAIUnit *>(message.GetRef())->person = anyId();
      break;
    case 6: {
      type = 64;
      NetworkMessageDeleteObject *deletion = nullptr;
      message = Make(deletion);
      deletion->creator = id.creator;
      deletion->id = id.id;
      break;
    }
    case 7: {
      type = 270;
      NetworkMessageOwnerChanged *answer = nullptr;
      message = Make(answer);
      answer->creator = id.creator;
      answer->id = id.id;
      break;
    }
    case 8: {
      type = 18;
      NetworkMessageSelectPlayer *select = nullptr;
      message = Make(select);
      select->player = senders[pick(5)];
      select->creator = id.creator;
      select->id = id.id;
      break;
    }
    case 9: {
      type = 229;
      NetworkMessageFinishTeamSwitch *finish = nullptr;
      message = Make(finish);
      finish->from = id;
      finish->to = anyId();
      finish->fromGroup = anyId();
      finish->fromLeader = anyId();
      break;
    }
    case 10:
      server->RemovePlayerObjects(senders[1 + pick(4)], anyId());
      continue;
    default:
      type = 26;
      message = CreateNetworkMessage(26);
      static_cast<NetworkMessageAskForGetIn *>(message.GetRef())->vehicle = id;
      break;
    }
    server->OnMessage(from, message.GetRef(), type);
    if (step % 500 == 499)
      ClearQueues();

    const NetworkObjectRegistry &registry = server->GetObjectRecords();
    for (int32_t i = 0; i < registry.Size(); ++i) {
      const NetworkObjectInfo *record = registry[i];
      ASSERT_EQ(server->FindObjectInfo(record->id), record) << step;
      ASSERT_NE(record->owner, NoObjectOwner) << step;
      ASSERT_NE(record->id.creator, 0) << step;
      if (record->pendingOwner == NoObjectOwner) {
        ASSERT_EQ(record->waitingMessages.Size(), 0) << step;
      }
    }
  }
  EXPECT_GT(server->GetObjectRecords().Size(), 0);
}

} // namespace
