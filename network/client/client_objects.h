// Replication of objects on the client: the table of creators by create type, which the classes
// of the replicated objects fill at start-up, and the seams through which the client reaches
// the World's lists, the vehicle id table, the turret trees, the AI tree and the soldiers,
// vehicles and AI units it takes over. Every seam body is the least behaviour (nothing, or the
// neutral answer stated). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/messages/network_id.h"

class AISubgroup;
class NetworkClientImpl;
class NetworkObject;
class Person;
class Transport;
class Turret;
struct NetworkMessageContext;

// Builds the object of a received create message (message class -1 in the context): with the
// message's network id, not local, its state read, already held by its owner; null when it
// cannot be made (after the creator's own report).
using NetworkCreator = NetworkObject *(*)(NetworkMessageContext &context);

// Whether the type is one of the 21 create types (66, 68, 71, 74, 76-79, 81, 84, 88, 90, 92,
// 126, 148, 181, 186, 187, 192, 201, 267).
bool IsNetworkCreateType(int32_t type);
// Whether the create type carries "list", "name" and "idVehicle" (68, 71, 76, 77, 78, 126, 181,
// 186, 187).
bool IsVehicleCreateType(int32_t type);
// The creator registered for the create type; null for none (every entry starts empty: the
// create then ends in "Cannot create object %d:%d").
NetworkCreator GetNetworkCreator(int32_t type);
// Registers the creator of the type (null empties the entry); false for a type that is no
// create type.
bool SetNetworkCreator(int32_t type, NetworkCreator creator);

// An entity of the World's lists as `CreateAllObjects` announces it: the "list" number of its
// list and its variable name.
struct ClientListedEntity {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkObject *entity = nullptr;
  int32_t list = 0;
  RefString name;
};

// What the take-over of a soldier needs of its brain (unit AI, subsystem 36).
struct ClientBrainState {
  NetworkObject *brain = nullptr;
  // 0 ALIVE, 1 DEAD, 2 DEAD-RESPAWN, 3 DEAD-SWITCHING, 4 ASLEEP, 5 UNCONSCIOUS.
  int32_t lifeState = 0;
  // The role the brain fills (-1: none).
  int32_t roleIndex = -1;
  // `AIBrain::IsAnyPlayer`.
  bool anyPlayer = false;
  // The brain sits in a vehicle.
  bool inVehicle = false;
  // For an `AIUnit` in a subgroup of a group: that subgroup and group; null otherwise.
  NetworkObject *subgroup = nullptr;
  NetworkObject *group = nullptr;
};

class IClientObjectServices {
public:
  virtual ~IClientObjectServices() = default;

  // --- World simulation (subsystem 31)
  // The entities of the World's lists in the order "Vehicles", "Animals", "SlowVehicles" (each
  // with all its parts), "VerySlowVehicles", the attached entities, "FastVehicles",
  // "OutVehicles", each with its list number (0, 1, 6, 6, 3, 4, 0). Here: none.
  virtual void CollectListedEntities(AutoArray<ClientListedEntity> &out) { (void)out; }
  // The World's AI centers that exist, in the World's order. Here: none.
  virtual void CollectCenters(AutoArray<NetworkObject *> &out) { (void)out; }
  // The network objects of the World's team members list. Here: none.
  virtual void CollectTeamMembers(AutoArray<NetworkObject *> &out) { (void)out; }

  // --- AI tree (subsystems 33, 34, 35)
  // The groups of a center, the subgroups of a group, the units of a subgroup and the commands
  // of a subgroup, in their order (null entries allowed). Here: none.
  virtual void CollectGroups(NetworkObject *center, AutoArray<NetworkObject *> &out) {
    (void)center, (void)out;
  }
  virtual void CollectSubgroups(NetworkObject *group, AutoArray<NetworkObject *> &out) {
    (void)group, (void)out;
  }
  virtual void CollectUnits(NetworkObject *subgroup, AutoArray<NetworkObject *> &out) {
    (void)subgroup, (void)out;
  }
  virtual void CollectCommands(NetworkObject *subgroup, AutoArray<NetworkObject *> &out) {
    (void)subgroup, (void)out;
  }
  // `AISubgroup::DeleteCommand`: removes the command of that id from the subgroup. Here:
  // nothing.
  virtual void DeleteCommand(AISubgroup *subgroup, const NetworkId &id) {
    (void)subgroup, (void)id;
  }
  // `AISubgroup::NUnits`, whether it is its group's main subgroup, `AIGroup::NUnits`. Here: 0,
  // false, 0 (never reached without brains).
  virtual int32_t CountSubgroupUnits(NetworkObject *subgroup) {
    (void)subgroup;
    return 0;
  }
  virtual bool IsMainSubgroup(NetworkObject *subgroup) {
    (void)subgroup;
    return false;
  }
  virtual int32_t CountGroupUnits(NetworkObject *group) {
    (void)group;
    return 0;
  }

  // --- Entity base (subsystem 18)
  // The first index of `VehicleIdTable` that links to the entity; -1 when none. Here: the table
  // is empty, -1.
  virtual int32_t FindVehicleId(NetworkObject *entity) {
    (void)entity;
    return -1;
  }

  // --- Crewed vehicles and turrets (subsystems 24, 25)
  // The turrets of the vehicle (parent null) or the sub-turrets of a turret: their count and
  // the one at an index. Here: none.
  virtual int32_t CountTurrets(Transport *vehicle, Turret *parent) {
    (void)vehicle, (void)parent;
    return 0;
  }
  virtual Turret *GetTurret(Transport *vehicle, Turret *parent, int32_t index) {
    (void)vehicle, (void)parent, (void)index;
    return nullptr;
  }
  // The vehicle's `respawning` flag. Here: false.
  virtual bool IsRespawning(Transport *vehicle) {
    (void)vehicle;
    return false;
  }
  // The base respawn position of a soldier or vehicle (22, 24); false when it has none (the
  // zero vector is used). Here: false.
  virtual bool GetBaseRespawnPosition(NetworkObject *object, Vector3 &out) {
    (void)object, (void)out;
    return false;
  }

  // --- Soldiers and unit AI (subsystems 22, 23, 36)
  // `Person::SetRemotePlayer`. Here: nothing.
  virtual void SetRemotePlayer(Person *person, int32_t player) { (void)person, (void)player; }
  // The person's brain; false without one. Here: false.
  virtual bool GetBrainState(Person *person, ClientBrainState &out) {
    (void)person, (void)out;
    return false;
  }
  // `AIBrain::GetOutNow`. Here: nothing.
  virtual void GetOutNow(NetworkObject *brain) { (void)brain; }
  // The person loses its brain (`Person::SetBrain` with none), its damage becomes 1 and its
  // body is hidden (`Man::HideBody`). Here: nothing.
  virtual void RemoveBrain(Person *person) { (void)person; }
};

// The installed services (not owned); null restores the neutral ones above.
void SetClientObjectServices(IClientObjectServices *services);
IClientObjectServices &GetClientObjectServices();

// The visitor through which every turret of a vehicle is announced under the id it has: the
// path of turret indexes is found in the vehicle's turret tree.
class NetworkClientCreateTurret {
public:
  explicit NetworkClientCreateTurret(NetworkClientImpl &client) : _client(client) {}
  // Nothing for a null turret, a turret without network id or a vehicle that is no
  // `Transport`; always 0 (go on).
  int32_t operator()(NetworkObject *vehicle, Turret *turret) const;
  // The indexes from the vehicle's turret list down to the turret, depth first; when it is not
  // found, the last top-level index tried (empty without turrets). False when not found.
  static bool FindTurretPath(Transport *vehicle, Turret *turret, AutoArray<int32_t> &path);

private:
  NetworkClientImpl &_client;
};
