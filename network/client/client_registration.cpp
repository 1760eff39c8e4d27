// The registration of this client's own objects: each gets a network id and a local record (so
// that its updates are scheduled), and its create message goes to the server, which relays it
// to the other clients. One object, an entity with its turrets, a command, an AI center tree,
// or every networked object of the World at once.
#include "core/log/frame_functions.h"
#include "network/client/client_objects.h"
#include "network/client/network_client.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/families/world_classes.h"

namespace {

// Network diagnostic lines are written above this build-time level only.
constexpr int32_t ClientDiagnosticLevel = 0;

// Turret trees come from vehicle configurations: deeper nesting is not followed.
constexpr int32_t MaxTurretDepth = 16;

constexpr int32_t ShotCreateType = NetworkMessageCreateShot::TypeId;

const char *Text(const RefString &text) { return text.IsNull() ? "" : text.Data(); }

// The reference written for an object: its id; an object without one is reported and goes
// with the empty reference; none for null.
NetworkId ReferenceTo(NetworkObject *object) {
  if (object == nullptr)
    return NetworkId();
  const NetworkId id = object->GetNetworkId();
  if (id.creator == 0)
    ReportLog("Ref to nonnetwork object %s", Text(object->GetDebugName()));
  return id;
}

} // namespace

struct NetworkClientImpl::CreateItems {
  enum class Kind : uint8_t { None, Vehicle, Turret, Command };
  Kind kind = Kind::None;
  // Vehicle: "list", "name", "idVehicle".
  int32_t list = 0;
  RefString name;
  int32_t idVehicle = -1;
  // Turret: "vehicle", "path".
  Transport *vehicle = nullptr;
  const AutoArray<int32_t> *path = nullptr;
  // Command: "subgroup", "enqueued".
  AISubgroup *subgroup = nullptr;
  bool enqueued = false;
};

NetworkId NetworkClientImpl::RegisterLocalObject(NetworkObject *object, bool assignId) {
  if (object == nullptr)
    return NetworkId();
  if (assignId) {
    NetworkId id;
    id.creator = _creatorId;
    id.id = _nextId++;
    object->SetNetworkId(id);
  }
  const NetworkId id = object->GetNetworkId();
  object->SetLocal(true);
  AddLocalObject(id, object);
  if (ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: local object created %d:%d (type Type_%d)", id.creator, id.id,
                   object->GetNMType(NMCCreate));
  return id;
}

NetworkClientImpl::CreateResult NetworkClientImpl::PostCreateMessage(NetworkObject *object,
                                                                     bool assignId,
                                                                     const CreateItems &items) {
  // Registered before anything can fail: a failed create still leaves the updates scheduled.
  RegisterLocalObject(object, assignId);
  const int32_t type = object->GetNMType(NMCCreate);
  // Only create messages carry the object's id and the items below.
  if (!IsNetworkCreateType(type))
    return CreateResult::TransferFailed;
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  if (message.IsNull())
    return CreateResult::TransferFailed;
  message->SetTime(NetworkTime());
  switch (items.kind) {
  case CreateItems::Kind::Vehicle:
    if (IsVehicleCreateType(type)) {
      auto &vehicle = static_cast<NetworkMessageCreateVehicle &>(*message);
      vehicle.list = items.list;
      vehicle.name = items.name;
      vehicle.idVehicle = items.idVehicle;
    }
    break;
  case CreateItems::Kind::Turret:
    if (type == NetworkMessageCreateTurret::TypeId) {
      auto &turret = static_cast<NetworkMessageCreateTurret &>(*message);
      turret.vehicle = ReferenceTo(items.vehicle);
      if (items.path != nullptr)
        turret.path = *items.path;
    }
    break;
  case CreateItems::Kind::Command:
    if (type == NetworkMessageCreateCommand::TypeId) {
      auto &command = static_cast<NetworkMessageCreateCommand &>(*message);
      command.subgroup = ReferenceTo(items.subgroup);
      command.enqueued = items.enqueued;
    }
    break;
  case CreateItems::Kind::None:
    break;
  }
  NetworkMessageContext context(message.GetRef(), this, true);
  context.msgClass = NMCCreate;
  context.guaranteed = true;
  if (object->TransferMsg(context) != TransferResult::Ok)
    return CreateResult::TransferFailed;
  static_cast<NetworkMessageNetworkObject &>(*message).guaranteed = true;
  if (PostMsg(ServerPlayerId, message.GetRef(), type, MsgGuaranteed) == -1)
    return CreateResult::PostFailed;
  return CreateResult::Posted;
}

bool NetworkClientImpl::CreateObject(NetworkObject *object, bool assignId) {
  if (object == nullptr)
    return false;
  if (_clientState <= NCSRoleAssigned) {
    ReportLog("Creation of object %s failed, state %s", Text(object->GetDebugName()),
              GetClientStateName(_clientState));
    return false;
  }
  return PostCreateMessage(object, assignId, CreateItems()) == CreateResult::Posted;
}

bool NetworkClientImpl::CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                                      int32_t idVehicle) {
  if (entity == nullptr || _clientState <= NCSRoleAssigned)
    return false;
  CreateItems items;
  items.kind = CreateItems::Kind::Vehicle;
  items.list = list;
  items.name = name;
  items.idVehicle = idVehicle;
  const CreateResult result = PostCreateMessage(entity, true, items);
  if (result == CreateResult::TransferFailed)
    return false;
  // The turrets follow whatever the post answered.
  if (Transport *vehicle = DynCast<Transport>(entity)) {
    AutoArray<int32_t> path;
    CreateSubturrets(vehicle, nullptr, path);
  }
  return result == CreateResult::Posted;
}

void NetworkClientImpl::CreateSubturrets(Transport *vehicle, Turret *parent,
                                         AutoArray<int32_t> &path) {
  if (path.Size() >= MaxTurretDepth)
    return;
  IClientObjectServices &services = GetClientObjectServices();
  const int32_t count = services.CountTurrets(vehicle, parent);
  for (int32_t i = 0; i < count; ++i) {
    Turret *turret = services.GetTurret(vehicle, parent, i);
    if (turret == nullptr)
      continue;
    path.Add(i);
    CreateTurret(vehicle, path, turret, true);
    CreateSubturrets(vehicle, turret, path);
    path.Delete(path.Size() - 1);
  }
}

bool NetworkClientImpl::CreateListedVehicle(NetworkObject *entity, int32_t list,
                                            const RefString &name, int32_t idVehicle) {
  if (entity == nullptr || _clientState <= NCSRoleAssigned)
    return false;
  const NetworkId id = entity->GetNetworkId();
  // No id, or a static landscape object that every machine has.
  if (id.creator == 0 || id.creator == 1)
    return false;
  const int32_t type = entity->GetNMType(NMCCreate);
  CreateItems items;
  if (IsVehicleCreateType(type)) {
    items.kind = CreateItems::Kind::Vehicle;
    items.list = list;
    items.name = name;
    items.idVehicle = idVehicle;
  } else if (type != ShotCreateType) {
    return false;
  }
  return PostCreateMessage(entity, false, items) == CreateResult::Posted;
}

bool NetworkClientImpl::CreateTurret(Transport *vehicle, const AutoArray<int32_t> &path,
                                     Turret *turret, bool assignId) {
  if (turret == nullptr || _clientState <= NCSRoleAssigned)
    return false;
  CreateItems items;
  items.kind = CreateItems::Kind::Turret;
  items.vehicle = vehicle;
  items.path = &path;
  return PostCreateMessage(turret, assignId, items) == CreateResult::Posted;
}

bool NetworkClientImpl::CreateCommand(AISubgroup *subgroup, NetworkObject *command, bool enqueued,
                                      bool assignId) {
  if (command == nullptr || _clientState <= NCSRoleAssigned)
    return false;
  CreateItems items;
  items.kind = CreateItems::Kind::Command;
  items.subgroup = subgroup;
  items.enqueued = enqueued;
  return PostCreateMessage(command, assignId, items) == CreateResult::Posted;
}

bool NetworkClientImpl::CreateCenter(NetworkObject *center) {
  if (!CreateObject(center, true))
    return false;
  IClientObjectServices &services = GetClientObjectServices();
  AutoArray<NetworkObject *> groups;
  services.CollectGroups(center, groups);
  for (NetworkObject *group : groups) {
    if (group == nullptr)
      continue;
    if (!CreateObject(group, true))
      return false;
    AutoArray<NetworkObject *> subgroups;
    services.CollectSubgroups(group, subgroups);
    for (NetworkObject *subgroup : subgroups) {
      if (subgroup == nullptr)
        continue;
      if (!CreateObject(subgroup, true))
        return false;
      AutoArray<NetworkObject *> units;
      services.CollectUnits(subgroup, units);
      for (NetworkObject *unit : units)
        if (unit != nullptr && !CreateObject(unit, true))
          return false;
    }
  }
  return true;
}

void NetworkClientImpl::CreateCenterObjects(NetworkObject *center) {
  auto announce = [this](NetworkObject *object) {
    if (object != nullptr && object->GetNetworkId().creator != 0)
      CreateObject(object, false);
  };
  if (center == nullptr)
    return;
  announce(center);
  IClientObjectServices &services = GetClientObjectServices();
  AutoArray<NetworkObject *> groups;
  services.CollectGroups(center, groups);
  for (NetworkObject *group : groups) {
    if (group == nullptr)
      continue;
    announce(group);
    AutoArray<NetworkObject *> subgroups;
    services.CollectSubgroups(group, subgroups);
    for (NetworkObject *subgroup : subgroups) {
      if (subgroup == nullptr)
        continue;
      announce(subgroup);
      AutoArray<NetworkObject *> units;
      services.CollectUnits(subgroup, units);
      for (NetworkObject *unit : units)
        announce(unit);
      AutoArray<NetworkObject *> commands;
      services.CollectCommands(subgroup, commands);
      for (NetworkObject *command : commands)
        if (command != nullptr && command->GetNetworkId().creator != 0)
          CreateCommand(DynCast<AISubgroup>(subgroup), command, false, false);
    }
  }
}

void NetworkClientImpl::CreateAllObjects() {
  IClientObjectServices &services = GetClientObjectServices();
  AutoArray<ClientListedEntity> entities;
  services.CollectListedEntities(entities);
  const NetworkClientCreateTurret visitor(*this);
  for (const ClientListedEntity &listed : entities) {
    NetworkObject *entity = listed.entity;
    if (entity == nullptr || entity->GetNetworkId().creator == 0)
      continue;
    CreateListedVehicle(entity, listed.list, listed.name, services.FindVehicleId(entity));
    Transport *vehicle = DynCast<Transport>(entity);
    if (vehicle == nullptr)
      continue;
    // Every turret of the tree, each announced under the id it has.
    AutoArray<Turret *> pending;
    AutoArray<int32_t> depth;
    for (int32_t i = services.CountTurrets(vehicle, nullptr) - 1; i >= 0; --i) {
      pending.Add(services.GetTurret(vehicle, nullptr, i));
      depth.Add(1);
    }
    while (pending.Size() > 0) {
      Turret *turret = pending[pending.Size() - 1];
      const int32_t level = depth[depth.Size() - 1];
      pending.Delete(pending.Size() - 1);
      depth.Delete(depth.Size() - 1);
      if (turret == nullptr)
        continue;
      visitor(vehicle, turret);
      if (level >= MaxTurretDepth)
        continue;
      for (int32_t i = services.CountTurrets(vehicle, turret) - 1; i >= 0; --i) {
        pending.Add(services.GetTurret(vehicle, turret, i));
        depth.Add(level + 1);
      }
    }
  }

  AutoArray<NetworkObject *> centers;
  services.CollectCenters(centers);
  for (NetworkObject *center : centers)
    CreateCenterObjects(center);

  AutoArray<NetworkObject *> members;
  services.CollectTeamMembers(members);
  for (NetworkObject *member : members)
    if (member != nullptr && member->GetNetworkId().creator != 0)
      CreateObject(member, false);
}

void NetworkClientImpl::FlushGuaranteedQueue() {
  // Taken over first: a send may queue nothing more, but the queue must not change under it.
  AutoArray<NetworkMessageQueueItem> queue;
  queue.Move(_sendQueueGuaranteed);
  for (int32_t i = 0; i < queue.Size(); ++i)
    SendMsgNow(ServerPlayerId, queue[i].message.GetRef(), queue[i].type, MsgGuaranteed);
}

namespace {

bool SearchTurret(IClientObjectServices &services, Transport *vehicle, Turret *parent,
                  Turret *turret, AutoArray<int32_t> &path, int32_t level) {
  if (level >= MaxTurretDepth)
    return false;
  const int32_t count = services.CountTurrets(vehicle, parent);
  for (int32_t i = 0; i < count; ++i) {
    Turret *child = services.GetTurret(vehicle, parent, i);
    if (child == nullptr)
      continue;
    path.Add(i);
    if (child == turret || SearchTurret(services, vehicle, child, turret, path, level + 1))
      return true;
    path.Delete(path.Size() - 1);
  }
  return false;
}

} // namespace

bool NetworkClientCreateTurret::FindTurretPath(Transport *vehicle, Turret *turret,
                                               AutoArray<int32_t> &path) {
  path.Clear();
  IClientObjectServices &services = GetClientObjectServices();
  if (SearchTurret(services, vehicle, nullptr, turret, path, 0))
    return true;
  const int32_t count = services.CountTurrets(vehicle, nullptr);
  if (count > 0)
    path.Add(count - 1);
  return false;
}

int32_t NetworkClientCreateTurret::operator()(NetworkObject *vehicle, Turret *turret) const {
  if (turret == nullptr || turret->GetNetworkId().creator == 0)
    return 0;
  Transport *transport = DynCast<Transport>(vehicle);
  if (transport == nullptr)
    return 0;
  AutoArray<int32_t> path;
  FindTurretPath(transport, turret, path);
  _client.CreateTurret(transport, path, turret, false);
  return 0;
}
