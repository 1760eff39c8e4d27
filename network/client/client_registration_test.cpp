// The registration of the client's own objects: ids and local records, the create messages and
// their items, a vehicle's turrets depth first, AI center trees, the announcement of the whole
// World, and the start of play with the client's own two objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_camera_position.h"
#include "network/client/client_objects_test_support.h"
#include "network/payload/families/world_test_objects.h"

namespace clienttest {
namespace {

// A subgroup with its own create type.
class FakeSubgroup : public testkit::TestWorld<AISubgroup> {
public:
  using TestWorld::TestWorld;
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    return messageClass == NMCCreate ? NetworkMessageCreateAISubgroup::TypeId : NoMessageType;
  }
};

class ClientRegistration : public ObjectTest {
protected:
  // The create messages queued for the server, of any type, in order.
  static std::vector<NetworkMessageNetworkObject *> Creates(ObjectClient &c) {
    std::vector<NetworkMessageNetworkObject *> found;
    for (int32_t i = 0; i < c._sendQueueGuaranteed.Size(); ++i)
      if (IsNetworkCreateType(c._sendQueueGuaranteed[i].type))
        found.push_back(
            static_cast<NetworkMessageNetworkObject *>(c._sendQueueGuaranteed[i].message.GetRef()));
    return found;
  }
  static std::vector<int32_t> Path(const NetworkMessageCreateTurret &m) {
    return std::vector<int32_t>(m.path.Data(), m.path.Data() + m.path.Size());
  }
};

TEST_F(ClientRegistration, RegisteringGivesIdsOfThisClientAndIdleRecords) {
  ObjectClient &c = MakeObjectClient();
  c._creatorId = 4;
  FakeObject first, second;
  const NetworkId a = c.RegisterLocalObject(&first, true);
  const NetworkId b = c.RegisterLocalObject(&second, true);
  EXPECT_EQ(a.creator, 4);
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ(b.id, 2);
  EXPECT_EQ(c._nextId, 3);
  EXPECT_TRUE(first.IsLocal());
  // Without a new id the object keeps its own; twice registered is twice recorded.
  c.RegisterLocalObject(&first, false);
  ASSERT_EQ(c.GetLocalObjects().Size(), 3);
  EXPECT_EQ(c.GetLocalObjects()[2].id.id, 1);
  EXPECT_EQ(c.GetLocalObjects()[2].updates[1].lastCreatedMsgId, -1);
  EXPECT_EQ(c.RegisterLocalObject(nullptr, true).creator, 0);
  EXPECT_TRUE(c.QueuedTypes().empty());
}

TEST_F(ClientRegistration, CreateObjectSendsTheCreateMessageGuaranteed) {
  ObjectClient &c = MakeObjectClient(NCSMissionReceived);
  c._creatorId = 4;
  FakeObject object(NetworkMessageCreateAICenter::TypeId);
  object.position = Vector3(1, 2, 3);
  EXPECT_TRUE(c.CreateObject(&object, true));
  EXPECT_EQ(object.record.lastClass, NMCCreate);
  ASSERT_EQ(c.QueuedTypes(), std::vector<int32_t>{NetworkMessageCreateAICenter::TypeId});
  const NetworkMessageNetworkObject &m = *Creates(c)[0];
  EXPECT_EQ(m.objectCreator, 4);
  EXPECT_EQ(m.objectId, 1);
  EXPECT_TRUE(m.guaranteed);
  EXPECT_FLOAT_EQ(m.objectPosition.y, 2);
  EXPECT_EQ(c.GetObject(Id(4, 1)), static_cast<NetworkObject *>(&object));
  EXPECT_FALSE(c.CreateObject(nullptr, true));
}

TEST_F(ClientRegistration, NothingIsAnnouncedBeforeTheMissionIsReceived) {
  for (int32_t state : {NCSCreated, NCSLoggedIn, NCSRoleAssigned}) {
    SCOPED_TRACE(state);
    FakeObjectServices services;
    ObjectClient &c = MakeObjectClient(state);
    FakeObject object(68, NetworkId(), "Thing");
    FakeVehicle vehicle;
    FakeTurret turret;
    vehicle.turrets = {&turret};
    FakeObject command(NetworkMessageCreateCommand::TypeId, Id(4, 9));
    AutoArray<int32_t> path;
    path.Add(0);
    EXPECT_FALSE(c.CreateObject(&object, true));
    EXPECT_FALSE(c.CreateVehicle(&vehicle, 0, RefString("v"), -1));
    vehicle.SetNetworkId(Id(4, 5));
    EXPECT_FALSE(c.CreateListedVehicle(&vehicle, 0, RefString("v"), -1));
    EXPECT_FALSE(c.CreateTurret(&vehicle, path, &turret, true));
    EXPECT_FALSE(c.CreateCommand(nullptr, &command, false, false));
    EXPECT_FALSE(c.CreateCenter(&object));
    EXPECT_TRUE(c.QueuedTypes().empty());
    EXPECT_EQ(c.GetLocalObjects().Size(), 0);
    EXPECT_EQ(object.record.transfers, 0);
    // Only the plain sender says so (the center tree starts with it).
    const std::string line = std::string("Creation of object Thing failed, state ") +
                             NetworkClientImpl::GetClientStateName(state);
    EXPECT_EQ(Reports(), (std::vector<std::string>{line, line}));
    delete client;
    client = nullptr;
    log.Clear();
  }
}

TEST_F(ClientRegistration, AVehicleIsNumberedBeforeItsTurretsDepthFirst) {
  FakeObjectServices services;
  ObjectClient &c = MakeObjectClient();
  c._creatorId = 4;
  FakeVehicle vehicle;
  FakeTurret first, firstLeft, firstRight, firstRightInner, second;
  first.children = {&firstLeft, &firstRight};
  firstRight.children = {&firstRightInner};
  vehicle.turrets = {&first, &second};
  ASSERT_TRUE(c.CreateVehicle(&vehicle, 6, RefString("tank1"), 3));

  EXPECT_EQ(vehicle.GetNetworkId().id, 1);
  EXPECT_EQ(first.GetNetworkId().id, 2);
  EXPECT_EQ(firstLeft.GetNetworkId().id, 3);
  EXPECT_EQ(firstRight.GetNetworkId().id, 4);
  EXPECT_EQ(firstRightInner.GetNetworkId().id, 5);
  EXPECT_EQ(second.GetNetworkId().id, 6);
  EXPECT_EQ(c.GetLocalObjects().Size(), 6);
  EXPECT_TRUE(vehicle.IsLocal());

  const std::vector<NetworkMessageNetworkObject *> creates = Creates(c);
  ASSERT_EQ(creates.size(), 6u);
  EXPECT_EQ(creates[0]->GetNMType(), NetworkMessageCreateVehicle::TypeId);
  const auto &created = static_cast<const NetworkMessageCreateVehicle &>(*creates[0]);
  EXPECT_EQ(created.list, 6);
  EXPECT_STREQ(created.name.Data(), "tank1");
  EXPECT_EQ(created.idVehicle, 3);
  EXPECT_TRUE(created.guaranteed);
  const std::vector<std::vector<int32_t>> paths = {{0}, {0, 0}, {0, 1}, {0, 1, 0}, {1}};
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(creates[i + 1]->GetNMType(), NetworkMessageCreateTurret::TypeId);
    const auto &turret = static_cast<const NetworkMessageCreateTurret &>(*creates[i + 1]);
    EXPECT_EQ(Path(turret), paths[i]);
    EXPECT_EQ(turret.vehicle.creator, 4);
    EXPECT_EQ(turret.vehicle.id, 1);
    EXPECT_EQ(turret.objectId, int32_t(i) + 2);
  }
}

TEST_F(ClientRegistration, TurretsFollowAFailedPostButNotAFailedTransfer) {
  FakeObjectServices services;
  // Formats up to the turret's only: the post of a create type beyond them fails.
  ObjectClient &c = MakeObjectClient(NCSBriefingRead, false);
  c.OnMsgFormat(OwnFormatMessage(c, NetworkMessageCreateTurret::TypeId).GetRef());
  FakeVehicle vehicle;
  vehicle.createType = NetworkMessageCreateClientCameraPosition::TypeId;
  FakeTurret turret;
  vehicle.turrets = {&turret};
  EXPECT_FALSE(c.CreateVehicle(&vehicle, 0, RefString(), -1));
  EXPECT_EQ(c.QueuedTypes(), std::vector<int32_t>{NetworkMessageCreateTurret::TypeId});
  EXPECT_EQ(c.GetLocalObjects().Size(), 2);

  ObjectClient &d = MakeObjectClient();
  d._creatorId = 4;
  FakeVehicle broken;
  FakeTurret brokenTurret;
  broken.turrets = {&brokenTurret};
  broken.record.transferError = 5;
  EXPECT_FALSE(d.CreateVehicle(&broken, 0, RefString(), -1));
  EXPECT_TRUE(d.QueuedTypes().empty());
  // A failed transfer leaves the object registered, its updates scheduled.
  ASSERT_EQ(d.GetLocalObjects().Size(), 1);
  EXPECT_EQ(d.GetObject(broken.GetNetworkId()), static_cast<NetworkObject *>(&broken));
  EXPECT_EQ(brokenTurret.GetNetworkId().creator, 0);
  delete &c;
}

TEST_F(ClientRegistration, ListedVehiclesKeepTheirIdsAndOnlyVehicleTypesCarryTheItems) {
  struct Case {
    const char *name;
    int32_t createType;
    NetworkId id;
    bool sent;
  };
  const Case cases[] = {
      {"vehicle", NetworkMessageCreateVehicle::TypeId, Id(4, 7), true},
      {"seagull", NetworkMessageCreateSeagull::TypeId, Id(4, 7), true},
      {"shot", NetworkMessageCreateShot::TypeId, Id(4, 7), true},
      {"no id", NetworkMessageCreateVehicle::TypeId, Id(0, 7), false},
      {"static landscape object", NetworkMessageCreateVehicle::TypeId, Id(1, 7), false},
      {"other create type", NetworkMessageCreateAIGroup::TypeId, Id(4, 7), false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    ObjectClient &c = MakeObjectClient();
    FakeObject entity(test.createType, test.id);
    EXPECT_EQ(c.CreateListedVehicle(&entity, 3, RefString("named"), 12), test.sent);
    EXPECT_EQ(c.GetLocalObjects().Size(), test.sent ? 1 : 0);
    const std::vector<NetworkMessageNetworkObject *> creates = Creates(c);
    ASSERT_EQ(creates.size(), test.sent ? 1u : 0u);
    if (test.sent) {
      EXPECT_EQ(creates[0]->GetNMType(), test.createType);
      EXPECT_EQ(creates[0]->objectId, 7);
      if (IsVehicleCreateType(test.createType)) {
        const auto &m = static_cast<const NetworkMessageCreateVehicle &>(*creates[0]);
        EXPECT_EQ(m.list, 3);
        EXPECT_STREQ(m.name.Data(), "named");
        EXPECT_EQ(m.idVehicle, 12);
      }
    }
    delete client;
    client = nullptr;
  }
}

TEST_F(ClientRegistration, TurretsAndCommandsReferToTheirHolders) {
  ObjectClient &c = MakeObjectClient();
  c._creatorId = 4;
  FakeVehicle unregistered;
  FakeTurret turret;
  AutoArray<int32_t> path;
  path.Add(2);
  EXPECT_TRUE(c.CreateTurret(&unregistered, path, &turret, true));
  EXPECT_TRUE(c.CreateTurret(nullptr, path, &turret, false));
  FakeObject command(NetworkMessageCreateCommand::TypeId);
  testkit::TestWorld<AISubgroup> subgroup(4, 30, "subgroup");
  EXPECT_TRUE(c.CreateCommand(&subgroup, &command, true, true));
  testkit::TestWorld<AISubgroup> nonnetwork(0, 0, "lost subgroup");
  EXPECT_TRUE(c.CreateCommand(&nonnetwork, &command, false, false));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Ref to nonnetwork object FakeVehicle",
                                                 "Ref to nonnetwork object lost subgroup"}));
  const std::vector<NetworkMessageNetworkObject *> creates = Creates(c);
  ASSERT_EQ(creates.size(), 4u);
  const auto &first = static_cast<const NetworkMessageCreateTurret &>(*creates[0]);
  EXPECT_EQ(first.vehicle.creator, 0);
  EXPECT_EQ(Path(first), std::vector<int32_t>{2});
  const auto &withCommand = static_cast<const NetworkMessageCreateCommand &>(*creates[2]);
  EXPECT_EQ(withCommand.subgroup.creator, 4);
  EXPECT_EQ(withCommand.subgroup.id, 30);
  EXPECT_TRUE(withCommand.enqueued);
  const auto &lost = static_cast<const NetworkMessageCreateCommand &>(*creates[3]);
  EXPECT_EQ(lost.subgroup.creator, 0);
  EXPECT_FALSE(lost.enqueued);
}

TEST_F(ClientRegistration, ACenterTreeGoesOutInOrderAndStopsAtTheFirstFailure) {
  FakeObjectServices services;
  ObjectClient &c = MakeObjectClient();
  c._creatorId = 4;
  FakeObject center(NetworkMessageCreateAICenter::TypeId);
  FakeObject group(NetworkMessageCreateAIGroup::TypeId);
  FakeObject subgroup(NetworkMessageCreateAISubgroup::TypeId);
  FakeObject unit1(NetworkMessageCreateAIUnit::TypeId), unit2(NetworkMessageCreateAIUnit::TypeId);
  FakeObject group2(NetworkMessageCreateAIGroup::TypeId);
  services.children[&center] = {&group, nullptr, &group2};
  services.children[&group] = {&subgroup};
  services.children[&subgroup] = {&unit1, nullptr, &unit2};
  EXPECT_TRUE(c.CreateCenter(&center));
  std::vector<int32_t> ids;
  for (NetworkMessageNetworkObject *m : Creates(c))
    ids.push_back(m->objectId);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(unit2.GetNetworkId().id, 5);
  EXPECT_EQ(group2.GetNetworkId().id, 6);

  // A failing unit ends the walk: the second group is not announced.
  ObjectClient &d = MakeObjectClient();
  FakeObject center2(NetworkMessageCreateAICenter::TypeId);
  FakeObject late(NetworkMessageCreateAIGroup::TypeId);
  services.children[&center2] = {&group, &late};
  unit1.record.transferError = 3;
  EXPECT_FALSE(d.CreateCenter(&center2));
  EXPECT_EQ(late.record.transfers, 0);
  delete &c;
}

TEST_F(ClientRegistration, TheWholeWorldIsAnnouncedUnderTheIdsItHas) {
  FakeObjectServices services;
  ObjectClient &c = MakeObjectClient();
  FakeVehicle tank;
  tank.SetNetworkId(Id(4, 10));
  FakeTurret gun, commander;
  gun.SetNetworkId(Id(4, 11));
  commander.SetNetworkId(Id(4, 12));
  FakeTurret unannounced;
  gun.children = {&commander, &unannounced};
  tank.turrets = {&gun};
  FakeObject shot(NetworkMessageCreateShot::TypeId, Id(4, 13));
  FakeObject bird(NetworkMessageCreateSeagull::TypeId, Id(4, 14));
  FakeObject never(NetworkMessageCreateVehicle::TypeId, Id(0, 0));
  services.listed = {{&tank, 0, RefString("tank")},
                     {&shot, 4, RefString()},
                     {&never, 0, RefString()},
                     {&bird, 6, RefString()}};
  services.vehicleIds[&tank] = 2;
  FakeObject center(NetworkMessageCreateAICenter::TypeId, Id(4, 20));
  FakeObject group(NetworkMessageCreateAIGroup::TypeId, Id(4, 21));
  FakeSubgroup subgroup(4, 22, "subgroup");
  FakeObject orphan(NetworkMessageCreateAIGroup::TypeId);
  FakeObject command(NetworkMessageCreateCommand::TypeId, Id(4, 23));
  services.centers = {&center};
  services.children[&center] = {&group, &orphan};
  services.children[&group] = {&subgroup};
  services.commands[&subgroup] = {&command};
  FakeObject member(NetworkMessageCreateAITeam::TypeId, Id(4, 30));
  FakeObject memberWithoutId(NetworkMessageCreateAITeam::TypeId);
  services.members = {&member, &memberWithoutId};

  c.CreateAllObjects();
  std::vector<std::string> sent;
  for (NetworkMessageNetworkObject *m : Creates(c))
    sent.push_back(std::to_string(m->GetNMType()) + " " + std::to_string(m->objectId));
  EXPECT_EQ(sent, (std::vector<std::string>{"68 10", "192 11", "192 12", "74 13", "181 14", "79 20",
                                            "81 21", "84 22", "92 23", "201 30"}));
  const std::vector<NetworkMessageNetworkObject *> creates = Creates(c);
  EXPECT_EQ(static_cast<const NetworkMessageCreateVehicle &>(*creates[0]).idVehicle, 2);
  EXPECT_STREQ(static_cast<const NetworkMessageCreateVehicle &>(*creates[0]).name.Data(), "tank");
  // Not in the vehicle id table: -1.
  EXPECT_EQ(static_cast<const NetworkMessageCreateVehicle &>(*creates[4]).idVehicle, -1);
  EXPECT_EQ(static_cast<const NetworkMessageCreateVehicle &>(*creates[4]).list, 6);
  // A shot's message has no such items at all.
  EXPECT_EQ(creates[3]->GetObjectSize(), int32_t(sizeof(NetworkMessageCreateShot)));
  EXPECT_EQ(Path(static_cast<const NetworkMessageCreateTurret &>(*creates[2])),
            (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(static_cast<const NetworkMessageCreateCommand &>(*creates[8]).subgroup.id, 22);
  EXPECT_EQ(unannounced.GetNetworkId().creator, 0);
  EXPECT_EQ(orphan.record.transfers, 0);
  EXPECT_EQ(memberWithoutId.record.transfers, 0);
}

TEST_F(ClientRegistration, TheTurretVisitorFindsThePathInTheTree) {
  FakeObjectServices services;
  FakeVehicle vehicle;
  FakeTurret a, b, b0, b1, stranger;
  b.children = {&b0, &b1};
  vehicle.turrets = {&a, &b};
  struct Case {
    FakeTurret *turret;
    bool found;
    std::vector<int32_t> path;
  };
  const Case cases[] = {
      {&a, true, {0}}, {&b, true, {1}}, {&b1, true, {1, 1}}, {&stranger, false, {1}}};
  for (const Case &test : cases) {
    AutoArray<int32_t> path;
    EXPECT_EQ(NetworkClientCreateTurret::FindTurretPath(&vehicle, test.turret, path), test.found);
    EXPECT_EQ(std::vector<int32_t>(path.Data(), path.Data() + path.Size()), test.path);
  }
  FakeVehicle bare;
  AutoArray<int32_t> path;
  EXPECT_FALSE(NetworkClientCreateTurret::FindTurretPath(&bare, &a, path));
  EXPECT_EQ(path.Size(), 0);

  // The visitor skips what has no id and what is no vehicle.
  ObjectClient &c = MakeObjectClient();
  const NetworkClientCreateTurret visitor(c);
  b1.SetNetworkId(Id(4, 2));
  FakeObject notAVehicle(68, Id(4, 3));
  EXPECT_EQ(visitor(&vehicle, &a), 0);
  EXPECT_EQ(visitor(&notAVehicle, &b1), 0);
  EXPECT_EQ(visitor(&vehicle, nullptr), 0);
  EXPECT_TRUE(c.QueuedTypes().empty());
  EXPECT_EQ(visitor(&vehicle, &b1), 0);
  ASSERT_EQ(Creates(c).size(), 1u);
  EXPECT_EQ(Path(static_cast<const NetworkMessageCreateTurret &>(*Creates(c)[0])),
            (std::vector<int32_t>{1, 1}));
}

TEST_F(ClientRegistration, StartingPlayAnnouncesTheCameraBeforeItsUpdates) {
  ObjectClient &c = MakeObjectClient(NCSBriefingShown);
  c._creatorId = 4;
  RecordingTransport &transport = *c.Transport();
  c.SetClientState(NCSBriefingRead);
  // The info object took the first id of this client.
  EXPECT_EQ(c.GetClientInfo()->GetNetworkId().creator, 4);
  EXPECT_EQ(c.GetClientInfo()->GetNetworkId().id, 1);
  EXPECT_EQ(c.GetCameraPosition()->GetNetworkId().id, 2);
  EXPECT_EQ(c.GetCameraPosition()->dpnid, c.GetPlayerId());
  EXPECT_EQ(c.GetLocalObjects().Size(), 2);
  std::vector<int32_t> types;
  int32_t create = -1, update = -1;
  for (size_t i = 0; i < transport.sent.size(); ++i) {
    const int32_t type = transport.sent[i].type;
    types.push_back(type);
    if (type == NetworkMessageCreateClientCameraPosition::TypeId && create < 0)
      create = int32_t(i);
    if (type == NetworkMessageUpdateClientCameraPosition::TypeId && update < 0)
      update = int32_t(i);
    // The updates of both objects go at once, guaranteed.
    if (type == NetworkMessageUpdateClientCameraPosition::TypeId ||
        type == NetworkMessageUpdateClientInfo::TypeId) {
      EXPECT_EQ(transport.sent[i].flags & (MsgGuaranteed | MsgUrgent), MsgGuaranteed | MsgUrgent);
    }
  }
  ASSERT_GE(create, 0);
  ASSERT_GE(update, 0);
  EXPECT_LT(create, update);
  EXPECT_EQ(types, (std::vector<int32_t>{NetworkMessageUpdateClientInfo::TypeId,
                                         NetworkMessageCreateClientCameraPosition::TypeId,
                                         NetworkMessageUpdateClientCameraPosition::TypeId}));
  // The state report waits in the queue as usual.
  EXPECT_EQ(c.ReportedStates(), std::vector<int32_t>{NCSBriefingRead});
}

} // namespace
} // namespace clienttest
