// Remote objects on the client: creation by the creators of the create types, updates, the
// moves between the remote and the local table when the owner changes (and the take-over of a
// soldier or vehicle whose owner has gone), and the deletions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_camera_position.h"
#include "network/client/client_objects_test_support.h"
#include "network/payload/families/crew_messages.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/world_test_objects.h"
#include "network/payload/player_role.h"

namespace clienttest {
namespace {

// The creator of the tests: hands out the object it is given, with the message's id.
FakeObject *CreatorObject = nullptr;
int32_t CreatorCalls = 0;
int32_t CreatorClass = 0;

NetworkObject *FakeCreator(NetworkMessageContext &context) {
  ++CreatorCalls;
  CreatorClass = context.msgClass;
  if (CreatorObject == nullptr)
    return nullptr;
  const auto *message = static_cast<const NetworkMessageNetworkObject *>(context.message);
  CreatorObject->SetNetworkId(Id(message->objectCreator, message->objectId));
  CreatorObject->SetLocal(false);
  return CreatorObject;
}

class ClientObjects : public ObjectTest {
protected:
  void SetUp() override {
    ObjectTest::SetUp();
    CreatorObject = nullptr;
    CreatorCalls = 0;
    CreatorClass = 0;
    SetNetworkCreator(NetworkMessageCreateVehicle::TypeId, &FakeCreator);
  }
  void TearDown() override {
    SetNetworkCreator(NetworkMessageCreateVehicle::TypeId, nullptr);
    ObjectTest::TearDown();
  }
  // A change of owner as the server sends it.
  static Ref<NetworkMessage> ChangeOwner(NetworkId id, int32_t owner, bool disconnected = false) {
    Ref<NetworkMessage> message = CreateNetworkMessage(ChangeOwnerMessage::TypeId);
    auto &m = static_cast<NetworkMessageChangeOwner &>(*message);
    m.creator = id.creator;
    m.id = id.id;
    m.owner = owner;
    m.disconnected = disconnected;
    return message;
  }
  static std::vector<OwnerChangedMessage> Confirmations(const ObjectClient &c) {
    std::vector<OwnerChangedMessage> found;
    for (NetworkMessageOwnerChanged *m : Queued<NetworkMessageOwnerChanged>(c)) {
      OwnerChangedMessage payload;
      payload.creator = m->creator;
      payload.id = m->id;
      found.push_back(payload);
    }
    return found;
  }
};

TEST_F(ClientObjects, TheCreatorTableHoldsTheTwentyOneCreateTypesOnly) {
  int32_t count = 0;
  for (int32_t type = -1; type <= 273; ++type)
    if (IsNetworkCreateType(type))
      ++count;
  EXPECT_EQ(count, 21);
  EXPECT_FALSE(SetNetworkCreator(69, &FakeCreator));
  EXPECT_EQ(GetNetworkCreator(69), nullptr);
  EXPECT_EQ(GetNetworkCreator(NetworkMessageCreateVehicle::TypeId), &FakeCreator);
  // Nobody has registered the others yet.
  EXPECT_EQ(GetNetworkCreator(NetworkMessageCreateObject::TypeId), nullptr);
  EXPECT_TRUE(IsVehicleCreateType(187));
  EXPECT_FALSE(IsVehicleCreateType(NetworkMessageCreateShot::TypeId));
}

TEST_F(ClientObjects, CreationIsAcceptedInTheStatesSevenToTenOnly) {
  for (int32_t state = NCSNone; state <= NCSDebriefingRead; ++state) {
    SCOPED_TRACE(state);
    ObjectClient &c = MakeObjectClient(state);
    c._toCreate = 5;
    FakeObject made;
    CreatorObject = &made;
    CreatorCalls = 0;
    log.Clear();
    Deliver(c, ObjectMessage(NetworkMessageCreateVehicle::TypeId, Id(12, 34)),
            NetworkMessageCreateVehicle::TypeId);
    const bool accepted = state >= NCSMissionReceived && state <= NCSBriefingRead;
    EXPECT_EQ(CreatorCalls, accepted ? 1 : 0);
    EXPECT_EQ(c.GetRemoteObjects().Size(), accepted ? 1 : 0);
    EXPECT_EQ(c._toCreate, state == NCSMissionReceived ? 4 : 5);
    if (!accepted) {
      EXPECT_EQ(Reports(),
                std::vector<std::string>{std::string("Creation of 12:34 ignored, state ") +
                                         NetworkClientImpl::GetClientStateName(state)});
    } else {
      EXPECT_TRUE(Reports().empty());
    }
    delete client;
    client = nullptr;
  }
  // The case of the role assigned, in full.
  ObjectClient &c = MakeObjectClient(NCSRoleAssigned);
  c._toCreate = 5;
  log.Clear();
  Deliver(c, ObjectMessage(NetworkMessageCreateVehicle::TypeId, Id(12, 34)),
          NetworkMessageCreateVehicle::TypeId);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Creation of 12:34 ignored, state ROLE ASSIGNED"});
  EXPECT_EQ(c._toCreate, 5);
}

TEST_F(ClientObjects, ACreatedObjectIsFoundAsRemoteWithItsId) {
  ObjectClient &c = MakeObjectClient();
  FakeObject made;
  made.local = true;
  CreatorObject = &made;
  Deliver(c, ObjectMessage(NetworkMessageCreateVehicle::TypeId, Id(12, 34)),
          NetworkMessageCreateVehicle::TypeId);
  EXPECT_EQ(CreatorClass, NMCCreate);
  EXPECT_EQ(c.GetObject(Id(12, 34)), static_cast<NetworkObject *>(&made));
  EXPECT_FALSE(c.GetObject(Id(12, 34))->IsLocal());
  ASSERT_EQ(c.GetRemoteObjects().Size(), 1);
  EXPECT_EQ(c.GetRemoteObjects()[0].id.creator, 12);
  EXPECT_EQ(c.GetRemoteObjects()[0].id.id, 34);
  EXPECT_EQ(c.GetLocalObjects().Size(), 0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClientObjects, AnIdInUseIsRefusedAndTheCounterCountsTheMessage) {
  struct Case {
    const char *name;
    int32_t toCreate;
    int32_t expected;
    bool local;
  };
  const Case cases[] = {
      {"remote, 5", 5, 4, false},
      {"remote, 0", 0, 0, false},
      {"remote, -1", -1, -1, false},
      {"local, 5", 5, 4, true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    ObjectClient &c = MakeObjectClient(NCSMissionReceived);
    FakeObject first(68, Id(12, 34));
    if (test.local)
      c.AddLocalObject(Id(12, 34), &first);
    else
      c.AddRemoteObject(Id(12, 34), &first);
    c._toCreate = test.toCreate;
    FakeObject second;
    CreatorObject = &second;
    CreatorCalls = 0;
    log.Clear();
    Deliver(c, ObjectMessage(NetworkMessageCreateVehicle::TypeId, Id(12, 34)),
            NetworkMessageCreateVehicle::TypeId);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Object 12:34 already exists"});
    EXPECT_EQ(c._toCreate, test.expected);
    EXPECT_EQ(CreatorCalls, 0);
    // The first object keeps its record.
    EXPECT_EQ(c.GetObject(Id(12, 34)), static_cast<NetworkObject *>(&first));
    EXPECT_EQ(c.GetRemoteObjects().Size() + c.GetLocalObjects().Size(), 1);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientObjects, ACreateTypeWithoutObjectEndsInCannotCreate) {
  ObjectClient &c = MakeObjectClient();
  // A plain world object is never made from a message.
  Deliver(c, ObjectMessage(NetworkMessageCreateObject::TypeId, Id(12, 34)),
          NetworkMessageCreateObject::TypeId);
  // A creator that makes nothing.
  CreatorObject = nullptr;
  Deliver(c, ObjectMessage(NetworkMessageCreateVehicle::TypeId, Id(12, 35)),
          NetworkMessageCreateVehicle::TypeId);
  EXPECT_EQ(CreatorCalls, 1);
  // An update for it finds nothing.
  Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(12, 35)),
          NetworkMessageUpdateVehicle::TypeId);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Cannot create object 12:34", "Cannot create object 12:35",
                                      "Client: Object 12:35 (type Type_69) not found."}));
  EXPECT_EQ(c.GetRemoteObjects().Size(), 0);
}

TEST_F(ClientObjects, UpdatesReachRemoteObjectsWithTheClassOfTheirType) {
  struct Case {
    int32_t type;
    int32_t messageClass;
  };
  const Case cases[] = {{69, 0}, {268, 0}, {70, 1}, {247, 1}, {124, 2}, {225, 2}};
  ObjectClient &c = MakeObjectClient();
  FakeObject remote(68, Id(3, 4));
  c.AddRemoteObject(Id(3, 4), &remote);
  for (const Case &test : cases) {
    SCOPED_TRACE(test.type);
    EXPECT_EQ(NetworkClientImpl::GetUpdateClass(test.type), test.messageClass);
    const int32_t before = remote.record.transfers;
    Deliver(c, ObjectMessage(test.type, Id(3, 4)), test.type);
    EXPECT_EQ(remote.record.transfers, before + 1);
    EXPECT_EQ(remote.record.lastClass, test.messageClass);
  }
  EXPECT_EQ(NetworkClientImpl::GetUpdateClass(68), -1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClientObjects, UpdatesOfUnknownAndLocalObjectsAreReported) {
  ObjectClient &c = MakeObjectClient();
  Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(7, 9)),
          NetworkMessageUpdateVehicle::TypeId);
  // A plain world object is always local, whichever table holds it.
  testkit::TestWorld<Object> plain(3, 4, "plain");
  c.AddRemoteObject(Id(3, 4), &plain);
  Deliver(c, ObjectMessage(NetworkMessageUpdateDamageObject::TypeId, Id(3, 4)),
          NetworkMessageUpdateDamageObject::TypeId);
  // A local object of this client.
  FakeObject own(68, Id(5, 6));
  own.local = true;
  c.AddLocalObject(Id(5, 6), &own);
  Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(5, 6)),
          NetworkMessageUpdateVehicle::TypeId);
  EXPECT_EQ(own.record.transfers, 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "Client: Object 7:9 (type Type_69) not found.",
                           "Client: Object (id 3:4, type Type_125) is local - update is ignored.",
                           "Client: Object (id 5:6, type Type_69) is local - update is ignored."}));
}

TEST_F(ClientObjects, FirstUpdatesAreCountedWhileTheMissionIsReceived) {
  ObjectClient &c = MakeObjectClient(NCSMissionReceived);
  c._toUpdate = 3;
  Deliver(c, ObjectMessage(NetworkMessageUpdatePositionVehicle::TypeId, Id(7, 9)),
          NetworkMessageUpdatePositionVehicle::TypeId);
  EXPECT_EQ(c._toUpdate, 3);
  Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(7, 9)),
          NetworkMessageUpdateVehicle::TypeId);
  EXPECT_EQ(c._toUpdate, 2);
  Deliver(c, ObjectMessage(NetworkMessageUpdateDamageVehicle::TypeId, Id(7, 9)),
          NetworkMessageUpdateDamageVehicle::TypeId);
  EXPECT_EQ(c._toUpdate, 2);
  // In the next state nothing is counted.
  c._clientState = NCSGameLoaded;
  Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(7, 9)),
          NetworkMessageUpdateVehicle::TypeId);
  EXPECT_EQ(c._toUpdate, 2);
}

TEST_F(ClientObjects, UpdatesOutsideTheReceivingStatesAreDroppedSilently) {
  for (int32_t state : {NCSRoleAssigned, NCSGameFinished, NCSDebriefingRead}) {
    SCOPED_TRACE(state);
    ObjectClient &c = MakeObjectClient(state);
    c._toUpdate = 3;
    FakeObject remote(68, Id(3, 4));
    c.AddRemoteObject(Id(3, 4), &remote);
    Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(3, 4)),
            NetworkMessageUpdateVehicle::TypeId);
    Deliver(c, ObjectMessage(NetworkMessageUpdateVehicle::TypeId, Id(7, 9)),
            NetworkMessageUpdateVehicle::TypeId);
    EXPECT_EQ(remote.record.transfers, 0);
    EXPECT_EQ(c._toUpdate, 3);
    EXPECT_TRUE(Reports().empty());
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientObjects, PlayerStatisticsReachTheIdentityInAnyState) {
  for (int32_t state : {NCSCreated, NCSLoggedIn, NCSBriefingRead, NCSGameFinished}) {
    SCOPED_TRACE(state);
    ObjectClient &c = MakeObjectClient(state);
    c._identities.Append();
    c._identities[0].dpnid = 5;
    Ref<NetworkMessage> message = CreateNetworkMessage(PlayerIdentity::UpdateTypeId);
    auto &m = static_cast<NetworkMessagePlayerUpdate &>(*message);
    m.dpnid = 5;
    m.avgPing = 77;
    m.desync = 12;
    Deliver(c, message, PlayerIdentity::UpdateTypeId);
    EXPECT_EQ(c._identities[0].avgPing, 77);
    EXPECT_EQ(c._identities[0].desync, 12);
    // An unknown player: nothing, no report.
    m.dpnid = 6;
    m.avgPing = 1;
    Deliver(c, message, PlayerIdentity::UpdateTypeId);
    EXPECT_EQ(c._identities[0].avgPing, 77);
    EXPECT_TRUE(Reports().empty());
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientObjects, AnObjectLeavingIsConfirmedFirstAlsoWhenUnknown) {
  ObjectClient &c = MakeObjectClient();
  Deliver(c, ChangeOwner(Id(5, 6), 9), ChangeOwnerMessage::TypeId);
  const std::vector<OwnerChangedMessage> sent = Confirmations(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].creator, 5);
  EXPECT_EQ(sent[0].id, 6);
  EXPECT_EQ(c.QueuedTypes(), std::vector<int32_t>{OwnerChangedMessage::TypeId});
  EXPECT_EQ(Reports(), std::vector<std::string>{"Client: Local object 5:6 not found"});
}

TEST_F(ClientObjects, AnObjectLeavingTakesAllItsLocalRecordsWithIt) {
  ObjectClient &c = MakeObjectClient();
  c._creatorId = 4;
  FakeObject own(68);
  // Registered twice: two records of one id.
  ASSERT_TRUE(c.CreateObject(&own, true));
  c.RegisterLocalObject(&own, false);
  FakeObject other(68);
  ASSERT_TRUE(c.CreateObject(&other, true));
  ASSERT_EQ(c.GetLocalObjects().Size(), 3);
  c.ClearQueues();
  Deliver(c, ChangeOwner(own.GetNetworkId(), 9), ChangeOwnerMessage::TypeId);
  EXPECT_EQ(c.QueuedTypes(), std::vector<int32_t>{OwnerChangedMessage::TypeId});
  ASSERT_EQ(c.GetLocalObjects().Size(), 1);
  EXPECT_EQ(c.GetLocalObjects()[0].object.GetLink(), &other);
  ASSERT_EQ(c.GetRemoteObjects().Size(), 1);
  EXPECT_FALSE(own.IsLocal());
  EXPECT_EQ(c.GetObject(own.GetNetworkId()), static_cast<NetworkObject *>(&own));
  EXPECT_TRUE(Reports().empty());
  // Its updates are no longer scheduled: no "Update of nonlocal object" line.
  c.PrepareNextUpdate();
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClientObjects, AnObjectComingToThisClientBecomesLocalWithIdleUpdateRecords) {
  ObjectClient &c = MakeObjectClient();
  FakeObject remote(68, Id(7, 8));
  c.AddRemoteObject(Id(7, 8), &remote);
  Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId()), ChangeOwnerMessage::TypeId);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_EQ(c.GetObject(Id(7, 8)), static_cast<NetworkObject *>(&remote));
  EXPECT_TRUE(remote.IsLocal());
  EXPECT_EQ(c.GetRemoteObjects().Size(), 0);
  ASSERT_EQ(c.GetLocalObjects().Size(), 1);
  for (const NetworkUpdateInfo &info : c.GetLocalObjects()[0].updates) {
    EXPECT_TRUE(info.lastCreatedMsg.IsNull());
    EXPECT_TRUE(info.lastSentMsg.IsNull());
    EXPECT_EQ(info.lastCreatedMsgId, -1);
    EXPECT_EQ(info.lastCreatedMsgTime, 0u);
  }
  // Unknown: reported, nothing changes.
  Deliver(c, ChangeOwner(Id(7, 9), c.GetPlayerId()), ChangeOwnerMessage::TypeId);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Client: Remote object 7:9 not found"});
  EXPECT_TRUE(c.QueuedTypes().empty());
}

TEST_F(ClientObjects, OwnershipOutsideTheReceivingStatesIsDroppedSilently) {
  ObjectClient &c = MakeObjectClient(NCSGameFinished);
  FakeObject remote(68, Id(7, 8));
  c.AddRemoteObject(Id(7, 8), &remote);
  Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId()), ChangeOwnerMessage::TypeId);
  Deliver(c, ChangeOwner(Id(5, 6), 9), ChangeOwnerMessage::TypeId);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_EQ(c.GetRemoteObjects().Size(), 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClientObjects, AnotherPlayersCameraPositionIsDeletedInsteadOfTakenOver) {
  ObjectClient &c = MakeObjectClient();
  ClientCameraPositionObject others;
  others.SetNetworkId(Id(7, 8));
  others.SetLocal(false);
  others.dpnid = 9;
  c.AddRemoteObject(Id(7, 8), &others);
  ClientCameraPositionObject mine;
  mine.SetNetworkId(Id(7, 10));
  mine.SetLocal(false);
  mine.dpnid = c.GetPlayerId();
  c.AddRemoteObject(Id(7, 10), &mine);

  Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId(), true), ChangeOwnerMessage::TypeId);
  // Gone from both tables and deleted on every machine.
  EXPECT_EQ(c.GetObject(Id(7, 8)), nullptr);
  EXPECT_EQ(c.QueuedTypes(), std::vector<int32_t>{ForceDeleteObjectMessage::TypeId});
  const std::vector<NetworkMessageForceDeleteObject *> deletions =
      Queued<NetworkMessageForceDeleteObject>(c);
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_EQ(deletions[0]->object.creator, 7);
  EXPECT_EQ(deletions[0]->object.id, 8);
  // The own one is taken over.
  Deliver(c, ChangeOwner(Id(7, 10), c.GetPlayerId()), ChangeOwnerMessage::TypeId);
  EXPECT_TRUE(mine.IsLocal());
  EXPECT_EQ(c.GetLocalObjects().Size(), 1);
  EXPECT_EQ(c.GetRemoteObjects().Size(), 0);
}

TEST_F(ClientObjects, APlayersDeadPersonIsQueuedForRespawnWithHalfTheDelay) {
  struct Case {
    int32_t mode;
    Vector3 spot;
  };
  const Case cases[] = {{2, Vector3(1, 2, 3)}, {3, Vector3(7, 8, 9)}, {4, Vector3()}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.mode);
    FakeObjectServices services;
    ObjectClient &c = MakeObjectClient();
    c._missionHeader.respawn = test.mode;
    c._roles.Append();
    FakePerson person;
    person.SetNetworkId(Id(7, 8));
    person.SetLocal(false);
    person.position = Vector3(1, 2, 3);
    services.basePosition = Vector3(7, 8, 9);
    FakeObject brain(88, Id(7, 9));
    services.brain.brain = &brain;
    services.brain.roleIndex = 0;
    services.brain.anyPlayer = true;
    services.brain.lifeState = LifeStateDeadRespawn;
    c.AddRemoteObject(Id(7, 8), &person);
    Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId(), true), ChangeOwnerMessage::TypeId);
    ASSERT_EQ(c.respawns.size(), 1u);
    EXPECT_EQ(c.respawns[0].unit, static_cast<NetworkObject *>(&person));
    EXPECT_FALSE(c.respawns[0].vehicle);
    EXPECT_FLOAT_EQ(c.respawns[0].factor, 0.5f);
    EXPECT_FLOAT_EQ(c.respawns[0].spot.x, test.spot.x);
    EXPECT_FLOAT_EQ(c.respawns[0].spot.z, test.spot.z);
    // The player left: the person belongs to nobody now.
    EXPECT_EQ(services.calls, std::vector<std::string>{"remote player 1"});
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), test.mode == 4
                                                         ? std::vector<std::string>{"Respawn type"}
                                                         : std::vector<std::string>{});
    // Leaving again: its queued respawn goes.
    Deliver(c, ChangeOwner(Id(7, 8), 9), ChangeOwnerMessage::TypeId);
    EXPECT_EQ(c.unqueued, std::vector<Person *>{&person});
    delete client;
    client = nullptr;
    log.Clear();
  }
}

TEST_F(ClientObjects, AnUnplayedAIUnitIsRemovedWithItsEmptySubgroupAndGroup) {
  struct Case {
    const char *name;
    int32_t subgroupUnits;
    bool main;
    int32_t groupUnits;
    bool subgroupGone;
    bool groupGone;
  };
  const Case cases[] = {
      {"both empty", 0, false, 0, true, true},
      {"subgroup keeps units", 1, false, 1, false, false},
      {"empty side subgroup", 0, false, 2, true, false},
      {"empty main subgroup of a group with units", 0, true, 2, false, false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    FakeObjectServices services;
    ObjectClient &c = MakeObjectClient();
    c._roles.Append();
    FakePerson person;
    person.SetNetworkId(Id(7, 8));
    person.SetLocal(false);
    FakeObject brain(88, Id(7, 9));
    FakeObject subgroup(84, Id(7, 10));
    FakeObject group(81, Id(7, 11));
    c.AddRemoteObject(Id(7, 8), &person);
    c.AddRemoteObject(Id(7, 9), &brain);
    c.AddRemoteObject(Id(7, 10), &subgroup);
    c.AddRemoteObject(Id(7, 11), &group);
    services.brain = {&brain, LifeStateAlive, 0, false, true, &subgroup, &group};
    services.unitCounts[&subgroup] = test.subgroupUnits;
    services.unitCounts[&group] = test.groupUnits;
    services.mainSubgroup = test.main ? &subgroup : nullptr;
    Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId(), true), ChangeOwnerMessage::TypeId);
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"remote player 1", "get out", "remove brain"}));
    // The brain was made local, so its deletion is announced as a local one.
    EXPECT_EQ(brain.record.destroyed, 1);
    EXPECT_EQ(subgroup.record.destroyed, test.subgroupGone ? 2 : 0);
    EXPECT_EQ(group.record.destroyed, test.groupGone ? 2 : 0);
    EXPECT_EQ(c.GetObject(Id(7, 10)) == nullptr, test.subgroupGone);
    EXPECT_EQ(c.GetObject(Id(7, 11)) == nullptr, test.groupGone);
    std::vector<int32_t> expected = {DeleteObjectMessage::TypeId};
    if (test.subgroupGone)
      expected.push_back(ForceDeleteObjectMessage::TypeId);
    if (test.groupGone)
      expected.push_back(ForceDeleteObjectMessage::TypeId);
    EXPECT_EQ(c.QueuedTypes(), expected);
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientObjects, AVehicleWaitingForRespawnIsQueuedAtItsBase) {
  FakeObjectServices services;
  services.respawning = true;
  services.basePosition = Vector3(4, 5, 6);
  ObjectClient &c = MakeObjectClient();
  c._missionHeader.respawn = 3;
  FakeVehicle vehicle;
  vehicle.SetNetworkId(Id(7, 8));
  vehicle.SetLocal(false);
  c.AddRemoteObject(Id(7, 8), &vehicle);
  Deliver(c, ChangeOwner(Id(7, 8), c.GetPlayerId()), ChangeOwnerMessage::TypeId);
  ASSERT_EQ(c.respawns.size(), 1u);
  EXPECT_TRUE(c.respawns[0].vehicle);
  EXPECT_FLOAT_EQ(c.respawns[0].factor, 0.5f);
  EXPECT_FLOAT_EQ(c.respawns[0].spot.y, 5);
  EXPECT_TRUE(vehicle.IsLocal());
}

TEST_F(ClientObjects, DeletionsOfRemoteObjects) {
  ObjectClient &c = MakeObjectClient();
  FakeObject remote(68, Id(7, 8));
  c.AddRemoteObject(Id(7, 8), &remote);
  Ref<NetworkMessage> message = CreateNetworkMessage(DeleteObjectMessage::TypeId);
  auto &m = static_cast<NetworkMessageDeleteObject &>(*message);
  // Unknown: nothing, no report.
  m.creator = 7;
  m.id = 99;
  Deliver(c, message, DeleteObjectMessage::TypeId);
  EXPECT_EQ(c.GetRemoteObjects().Size(), 1);
  // After the game: dropped.
  m.id = 8;
  c._clientState = NCSGameFinished;
  Deliver(c, message, DeleteObjectMessage::TypeId);
  EXPECT_EQ(c.GetRemoteObjects().Size(), 1);
  c._clientState = NCSBriefingRead;
  Deliver(c, message, DeleteObjectMessage::TypeId);
  EXPECT_EQ(c.GetRemoteObjects().Size(), 0);
  EXPECT_EQ(remote.record.destroyed, 1);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClientObjects, DeleteObjectForgetsEveryLocalRecordAndTellsTheServerWhenAsked) {
  ObjectClient &c = MakeObjectClient();
  FakeObject own(68, Id(4, 1));
  c.RegisterLocalObject(&own, false);
  c.RegisterLocalObject(&own, false);
  // Never registered on the network: nothing at all.
  c.DeleteObject(Id(0, 1), true);
  EXPECT_TRUE(c.QueuedTypes().empty());
  c.DeleteObject(Id(4, 1), false);
  EXPECT_EQ(c.GetLocalObjects().Size(), 0);
  EXPECT_TRUE(c.QueuedTypes().empty());
  c.RegisterLocalObject(&own, false);
  c.DeleteObject(Id(4, 1), true);
  EXPECT_EQ(c.GetLocalObjects().Size(), 0);
  const std::vector<NetworkMessageDeleteObject *> sent = Queued<NetworkMessageDeleteObject>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->creator, 4);
  EXPECT_EQ(sent[0]->id, 1);
}

TEST_F(ClientObjects, AForcedDeletionDeletesInEveryState) {
  for (int32_t state : {NCSLoggedIn, NCSBriefingRead, NCSGameFinished}) {
    SCOPED_TRACE(state);
    ObjectClient &c = MakeObjectClient(state);
    FakeObject own(68, Id(4, 1));
    own.local = true;
    c.AddLocalObject(Id(4, 1), &own);
    Ref<NetworkMessage> message = CreateNetworkMessage(ForceDeleteObjectMessage::TypeId);
    auto &m = static_cast<NetworkMessageForceDeleteObject &>(*message);
    m.object = Id(4, 1);
    Deliver(c, message, ForceDeleteObjectMessage::TypeId);
    EXPECT_EQ(c.GetLocalObjects().Size(), 0);
    EXPECT_EQ(own.record.destroyed, 1);
    // Not told back: the server asked for it.
    EXPECT_TRUE(c.QueuedTypes().empty());
    // An unknown object: nothing.
    m.object = Id(4, 2);
    Deliver(c, message, ForceDeleteObjectMessage::TypeId);
    EXPECT_TRUE(Reports().empty());
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientObjects, ForceDeleteObjectTellsTheServerByOwnership) {
  ObjectClient &c = MakeObjectClient();
  FakeObject own(68, Id(4, 1));
  own.local = true;
  c.AddLocalObject(Id(4, 1), &own);
  FakeObject remote(68, Id(7, 8));
  c.AddRemoteObject(Id(7, 8), &remote);
  c.ForceDeleteObject(&own);
  c.ForceDeleteObject(&remote);
  c.ForceDeleteObject(nullptr);
  EXPECT_EQ(c.QueuedTypes(),
            (std::vector<int32_t>{DeleteObjectMessage::TypeId, ForceDeleteObjectMessage::TypeId}));
  EXPECT_EQ(c.GetLocalObjects().Size(), 0);
  EXPECT_EQ(c.GetRemoteObjects().Size(), 0);
  // A remote object was destroyed here; a local one is the caller's to destroy.
  EXPECT_EQ(remote.record.destroyed, 1);
  EXPECT_EQ(own.record.destroyed, 0);
}

TEST_F(ClientObjects, CommandDeletions) {
  FakeObjectServices services;
  ObjectClient &c = MakeObjectClient();
  testkit::TestWorld<AISubgroup> subgroup(7, 20);
  c.AddRemoteObject(Id(7, 20), &subgroup);
  FakeObject command(92, Id(7, 21));
  c.AddRemoteObject(Id(7, 21), &command);
  Ref<NetworkMessage> message = CreateNetworkMessage(DeleteCommandMessage::TypeId);
  auto &m = static_cast<NetworkMessageDeleteCommand &>(*message);
  m.creator = 7;
  m.id = 21;
  m.subgrp = Id(7, 20);
  Deliver(c, message, DeleteCommandMessage::TypeId);
  EXPECT_EQ(services.calls, std::vector<std::string>{"delete command 7:21 of subgroup"});
  EXPECT_EQ(c.GetObject(Id(7, 21)), nullptr);
  // The subgroup is gone: the record still goes.
  c.AddRemoteObject(Id(7, 22), &command);
  m.id = 22;
  m.subgrp = Id(7, 99);
  Deliver(c, message, DeleteCommandMessage::TypeId);
  EXPECT_EQ(c.GetObject(Id(7, 22)), nullptr);
  EXPECT_EQ(services.calls.size(), 1u);

  // An own command: announced with its subgroup, then forgotten; never for creator 0.
  FakeObject own(92, Id(4, 3));
  c.RegisterLocalObject(&own, false);
  c.DeleteCommand(&subgroup, &own);
  FakeObject unregistered(92);
  c.DeleteCommand(&subgroup, &unregistered);
  c.DeleteCommand(&subgroup, nullptr);
  const std::vector<NetworkMessageDeleteCommand *> sent = Queued<NetworkMessageDeleteCommand>(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->creator, 4);
  EXPECT_EQ(sent[0]->id, 3);
  EXPECT_EQ(sent[0]->subgrp.creator, 7);
  EXPECT_EQ(sent[0]->subgrp.id, 20);
  EXPECT_EQ(c.GetLocalObjects().Size(), 0);
}

} // namespace
} // namespace clienttest
