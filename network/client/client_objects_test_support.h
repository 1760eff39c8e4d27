// Test support of the client's object replication and registration: fake networked objects
// (a plain one, a vehicle with a turret tree, a soldier, turrets), object services that answer
// from the test's tables and record the calls, a client whose create and update senders are
// the real ones, and the fixture with messages made and delivered. Test-only; main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_message_test_support.h"
#include "network/client/client_objects.h"
#include "network/client/client_test_support.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/network_object.h"

namespace clienttest {

// What every fake object records: its transfers (with their message class) and destructions.
struct FakeRecord {
  int32_t transfers = 0;
  int32_t lastClass = -2;
  int32_t destroyed = 0;
  // The error the next transfers answer.
  int32_t transferError = 0;
};

// A networked object with a create type of the test's choosing.
class FakeObject : public NetworkObject {
public:
  explicit FakeObject(int32_t createType = 68, NetworkId id = NetworkId(),
                      const char *name = "Fake")
      : createType(createType), _id(id), _name(name) {}
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    if (messageClass == NMCCreate)
      return createType;
    return messageClass == NMCUpdateGeneric ? updateType : NoMessageType;
  }
  RefString GetDebugName() const override { return RefString(_name.c_str()); }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return position; }
  bool IsLocal() const override { return local; }
  void SetLocal(bool value) override { local = value; }
  void DestroyObject() override { ++record.destroyed; }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    ++record.transfers;
    record.lastClass = context.msgClass;
    const int32_t base = NetworkObject::TransferMsg(context);
    return base != 0 ? base : record.transferError;
  }
  int32_t GetObjectSize() const override { return int32_t(sizeof(FakeObject)); }

  int32_t createType;
  int32_t updateType = NetworkMessageUpdateVehicle::TypeId;
  bool local = false;
  Vector3 position;
  FakeRecord record;

private:
  NetworkId _id;
  std::string _name;
};

// A turret: created by type 192.
class FakeTurret : public Turret {
public:
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    return messageClass == NMCCreate ? NetworkMessageCreateTurret::TypeId : NoMessageType;
  }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return local; }
  void SetLocal(bool value) override { local = value; }
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(FakeTurret)); }

  bool local = false;
  // The sub-turrets, in order.
  std::vector<FakeTurret *> children;

private:
  NetworkId _id;
};

// A crewed vehicle (a `Transport`) of the create type 68 (or another), with turrets.
class FakeVehicle : public Transport {
public:
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    return messageClass == NMCCreate ? createType : NoMessageType;
  }
  RefString GetDebugName() const override { return RefString("FakeVehicle"); }
  Vector3 GetCurrentPosition() const override { return position; }
  void DestroyObject() override { ++record.destroyed; }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    ++record.transfers;
    record.lastClass = context.msgClass;
    const int32_t base = NetworkObject::TransferMsg(context);
    return base != 0 ? base : record.transferError;
  }

  int32_t createType = NetworkMessageCreateVehicle::TypeId;
  Vector3 position;
  FakeRecord record;
  std::vector<FakeTurret *> turrets;
};

// A soldier.
class FakePerson : public Person {
public:
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    return messageClass == NMCCreate ? NetworkMessageCreateVehicle::TypeId : NoMessageType;
  }
  Vector3 GetCurrentPosition() const override { return position; }
  void DestroyObject() override { ++record.destroyed; }

  Vector3 position;
  FakeRecord record;
};

// Object services answering from the test's tables; the calls of the take-over are recorded.
class FakeObjectServices : public IClientObjectServices {
public:
  FakeObjectServices() { SetClientObjectServices(this); }
  ~FakeObjectServices() override { SetClientObjectServices(nullptr); }

  void CollectListedEntities(AutoArray<ClientListedEntity> &out) override {
    for (const ClientListedEntity &entity : listed)
      out.Add(entity);
  }
  void CollectCenters(AutoArray<NetworkObject *> &out) override { Fill(out, centers); }
  void CollectTeamMembers(AutoArray<NetworkObject *> &out) override { Fill(out, members); }
  void CollectGroups(NetworkObject *center, AutoArray<NetworkObject *> &out) override {
    Fill(out, children[center]);
  }
  void CollectSubgroups(NetworkObject *group, AutoArray<NetworkObject *> &out) override {
    Fill(out, children[group]);
  }
  void CollectUnits(NetworkObject *subgroup, AutoArray<NetworkObject *> &out) override {
    Fill(out, children[subgroup]);
  }
  void CollectCommands(NetworkObject *subgroup, AutoArray<NetworkObject *> &out) override {
    Fill(out, commands[subgroup]);
  }
  void DeleteCommand(AISubgroup *subgroup, const NetworkId &id) override {
    calls.push_back("delete command " + std::to_string(id.creator) + ":" + std::to_string(id.id) +
                    (subgroup != nullptr ? " of subgroup" : ""));
  }
  int32_t CountSubgroupUnits(NetworkObject *subgroup) override { return unitCounts[subgroup]; }
  bool IsMainSubgroup(NetworkObject *subgroup) override { return subgroup == mainSubgroup; }
  int32_t CountGroupUnits(NetworkObject *group) override { return unitCounts[group]; }
  int32_t FindVehicleId(NetworkObject *entity) override {
    auto found = vehicleIds.find(entity);
    return found != vehicleIds.end() ? found->second : -1;
  }
  int32_t CountTurrets(Transport *vehicle, Turret *parent) override {
    return int32_t(List(vehicle, parent).size());
  }
  Turret *GetTurret(Transport *vehicle, Turret *parent, int32_t index) override {
    return List(vehicle, parent).at(size_t(index));
  }
  bool IsRespawning(Transport *vehicle) override {
    (void)vehicle;
    return respawning;
  }
  bool GetBaseRespawnPosition(NetworkObject *object, Vector3 &out) override {
    (void)object;
    out = basePosition;
    return true;
  }
  void SetRemotePlayer(Person *person, int32_t player) override {
    (void)person;
    calls.push_back("remote player " + std::to_string(player));
  }
  bool GetBrainState(Person *person, ClientBrainState &out) override {
    (void)person;
    out = brain;
    return brain.brain != nullptr;
  }
  void GetOutNow(NetworkObject *unit) override {
    (void)unit;
    calls.push_back("get out");
  }
  void RemoveBrain(Person *person) override {
    (void)person;
    calls.push_back("remove brain");
  }

  std::vector<ClientListedEntity> listed;
  std::vector<NetworkObject *> centers;
  std::vector<NetworkObject *> members;
  std::map<NetworkObject *, std::vector<NetworkObject *>> children;
  std::map<NetworkObject *, std::vector<NetworkObject *>> commands;
  std::map<NetworkObject *, int32_t> unitCounts;
  NetworkObject *mainSubgroup = nullptr;
  std::map<NetworkObject *, int32_t> vehicleIds;
  bool respawning = false;
  Vector3 basePosition;
  ClientBrainState brain;
  std::vector<std::string> calls;

private:
  static void Fill(AutoArray<NetworkObject *> &out, const std::vector<NetworkObject *> &from) {
    for (NetworkObject *object : from)
      out.Add(object);
  }
  std::vector<Turret *> List(Transport *vehicle, Turret *parent) {
    std::vector<Turret *> list;
    if (parent != nullptr) {
      for (FakeTurret *child : static_cast<FakeTurret *>(parent)->children)
        list.push_back(child);
    } else if (vehicle != nullptr) {
      // Every vehicle of these tests is a fake one.
      for (FakeTurret *turret : static_cast<FakeVehicle *>(vehicle)->turrets)
        list.push_back(turret);
    }
    return list;
  }
};

// A client whose create and update senders are the real ones; the respawn seams recorded.
class ObjectClient : public TestClient {
public:
  using NetworkClientImpl::_creatorId;
  using NetworkClientImpl::_identities;
  using NetworkClientImpl::_localObjects;
  using NetworkClientImpl::_nextId;
  using NetworkClientImpl::_remoteObjects;
  using NetworkClientImpl::_sendQueueGuaranteed;
  using NetworkClientImpl::_toUpdate;
  using TestClient::TestClient;

  bool CreateObject(NetworkObject *object, bool assignId) override {
    return NetworkClientImpl::CreateObject(object, assignId);
  }
  void UpdateObjectAll(NetworkObject *object, int32_t flags) override {
    NetworkClientImpl::UpdateObjectAll(object, flags);
  }
  void ScheduleRespawn(NetworkObject *unit, const Vector3 &spot, bool vehicle,
                       float factor) override {
    respawns.push_back({unit, spot, vehicle, factor});
  }
  void RemoveQueuedRespawn(Person *person) override { unqueued.push_back(person); }

  struct Respawn {
    NetworkObject *unit;
    Vector3 spot;
    bool vehicle;
    float factor;
  };
  std::vector<Respawn> respawns;
  std::vector<Person *> unqueued;
};

inline NetworkId Id(int32_t creator, int32_t id) {
  NetworkId networkId;
  networkId.creator = creator;
  networkId.id = id;
  return networkId;
}

// The fixture: a client with the server's formats, its server playing.
class ObjectTest : public ClientTest {
protected:
  ObjectClient &MakeObjectClient(int32_t state = NCSBriefingRead, bool formats = true) {
    auto *made = new ObjectClient(&manager);
    client = made;
    made->UseTransport();
    if (formats)
      GiveAllFormats(*made);
    made->_serverState = NGSPlaying;
    made->_clientState = state;
    return *made;
  }
  // A message of the object types with the id items set.
  static Ref<NetworkMessage> ObjectMessage(int32_t type, NetworkId id) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    auto &object = static_cast<NetworkMessageNetworkObject &>(*message);
    object.objectCreator = id.creator;
    object.objectId = id.id;
    return message;
  }
  static void Deliver(NetworkClientImpl &c, const Ref<NetworkMessage> &message, int32_t type) {
    c.OnMessage(ServerPlayerId, message.GetRef(), type);
  }
  std::vector<std::string> Reports() const { return log.Lines(testkit::LogChannel::Report); }
};

} // namespace clienttest
