// The replication of other machines' objects on the client: remote copies built by the
// creators of the 21 create types, the updates applied to them, the moves between the remote
// and the local table when the server names a new owner (with the take-over of the soldiers,
// vehicles and AI units of a player who left), and the deletions. An object is never in both
// tables: a move away and every deletion drop all local records of the id.
#include "network/client/client_objects.h"
#include "core/log/frame_functions.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/families/crew_messages.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/world_classes.h"

namespace {

// Network diagnostic lines ("Client: remote object created %d:%d" and the like) are written
// above this build-time level only.
constexpr int32_t ClientDiagnosticLevel = 0;

constexpr int32_t CreateTypes[] = {66, 68, 71,  74,  76,  77,  78,  79,  81,  84, 88,
                                   90, 92, 126, 148, 181, 186, 187, 192, 201, 267};
constexpr int32_t VehicleCreateTypes[] = {68, 71, 76, 77, 78, 126, 181, 186, 187};
constexpr int32_t CreatorTableSize = 268;

NetworkCreator Creators[CreatorTableSize] = {};

IClientObjectServices NeutralObjectServices;
IClientObjectServices *ObjectServices = &NeutralObjectServices;

template <size_t Count> bool Contains(const int32_t (&types)[Count], int32_t type) {
  for (int32_t each : types)
    if (each == type)
      return true;
  return false;
}

// Message classes of the update types: 0 update, 1 position update, 2 damage update.
constexpr int32_t UpdateTypes[] = {67,  69,  72,  73,  75,  80,  82,  85,  87,  89,  91,
                                   93,  94,  95,  96,  97,  98,  100, 101, 103, 104, 106,
                                   108, 110, 111, 115, 121, 137, 140, 149, 202, 246, 268};
constexpr int32_t PositionUpdateTypes[] = {70, 99, 102, 105, 107, 109, 112, 116, 122, 203, 247};
constexpr int32_t DamageUpdateTypes[] = {124, 125, 225};

RefString TypeName(int32_t type) { return FormatString("Type_%d", type); }

NetworkObject *LinkedObject(const LockedObjectLink &link) {
  return static_cast<NetworkObject *>(link.GetLink());
}

NetworkId IdOf(int32_t creator, int32_t id) {
  NetworkId networkId;
  networkId.creator = creator;
  networkId.id = id;
  return networkId;
}

bool SameId(const NetworkId &a, const NetworkId &b) {
  return a.creator == b.creator && a.id == b.id;
}

bool IsReceivingState(int32_t state) {
  return state >= NCSMissionReceived && state <= NCSBriefingRead;
}

} // namespace

bool IsNetworkCreateType(int32_t type) { return Contains(CreateTypes, type); }

bool IsVehicleCreateType(int32_t type) { return Contains(VehicleCreateTypes, type); }

NetworkCreator GetNetworkCreator(int32_t type) {
  if (!IsNetworkCreateType(type))
    return nullptr;
  return Creators[type];
}

bool SetNetworkCreator(int32_t type, NetworkCreator creator) {
  if (!IsNetworkCreateType(type))
    return false;
  Creators[type] = creator;
  return true;
}

void SetClientObjectServices(IClientObjectServices *services) {
  ObjectServices = services != nullptr ? services : &NeutralObjectServices;
}

IClientObjectServices &GetClientObjectServices() { return *ObjectServices; }

int32_t NetworkClientImpl::GetUpdateClass(int32_t type) {
  if (Contains(UpdateTypes, type))
    return NMCUpdateGeneric;
  if (Contains(PositionUpdateTypes, type))
    return NMCUpdatePosition;
  if (Contains(DamageUpdateTypes, type))
    return NMCUpdateDamage;
  return -1;
}

void NetworkClientImpl::OnObjectMessage(MessagePart part, NetworkMessageContext &context,
                                        int32_t type) {
  if (part == MessagePart::Creation) {
    OnCreateObject(context, type);
    return;
  }
  switch (type) {
  case PlayerIdentity::UpdateTypeId:
    OnPlayerUpdate(context);
    return;
  case ChangeOwnerMessage::TypeId:
    OnChangeOwner(context);
    return;
  case DeleteObjectMessage::TypeId: {
    if (!IsReceivingState(_clientState))
      return;
    DeleteObjectMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    DestroyRemoteObject(payload.creator, payload.id);
    return;
  }
  case DeleteCommandMessage::TypeId: {
    if (!IsReceivingState(_clientState))
      return;
    DeleteCommandMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    const NetworkId id = IdOf(payload.creator, payload.id);
    if (AISubgroup *subgroup = payload.subgrp.GetLink())
      GetClientObjectServices().DeleteCommand(subgroup, id);
    const int32_t index = FindRemoteRecord(id);
    if (index >= 0) {
      if (ClientDiagnosticLevel > 0)
        NetworkDiagLog("Client: remote command destroyed %d:%d", id.creator, id.id);
      DeleteRemoteObjects(index);
    }
    return;
  }
  case ForceDeleteObjectMessage::TypeId: {
    // In every state: the object goes on every machine.
    ForceDeleteObjectMessage payload;
    if (TransferResult::Stops(payload.TransferMsg(context)))
      return;
    NetworkObject *object = LinkedObject(payload.object);
    if (object == nullptr)
      return;
    DeleteObject(object->GetNetworkId(), false);
    object->DestroyObject();
    return;
  }
  default:
    OnUpdateObject(context, type);
    return;
  }
}

void NetworkClientImpl::OnCreateObject(NetworkMessageContext &context, int32_t type) {
  const auto *message = static_cast<const NetworkMessageNetworkObject *>(context.message);
  const NetworkId id = IdOf(message->objectCreator, message->objectId);
  if (!IsReceivingState(_clientState)) {
    ReportLog("Creation of %d:%d ignored, state %s", id.creator, id.id,
              GetClientStateName(_clientState));
    return;
  }
  // Every create message that passes the state counts, whatever becomes of it.
  if (_clientState == NCSMissionReceived && _toCreate > 0)
    --_toCreate;
  if (GetObject(id) != nullptr) {
    ReportLog("Object %d:%d already exists", id.creator, id.id);
    return;
  }
  context.msgClass = NMCCreate;
  NetworkCreator creator = GetNetworkCreator(type);
  NetworkObject *object = creator != nullptr ? creator(context) : nullptr;
  if (object == nullptr) {
    ReportLog("Cannot create object %d:%d", id.creator, id.id);
    return;
  }
  AddRemoteObject(id, object);
  if (ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: remote object created %d:%d", id.creator, id.id);
}

void NetworkClientImpl::OnUpdateObject(NetworkMessageContext &context, int32_t type) {
  const int32_t messageClass = GetUpdateClass(type);
  if (messageClass < 0)
    return;
  context.msgClass = NetworkMessageClass(messageClass);
  const auto *message = static_cast<const NetworkMessageNetworkObject *>(context.message);
  const NetworkId id = IdOf(message->objectCreator, message->objectId);
  if (!IsReceivingState(_clientState))
    return;
  if (_clientState == NCSMissionReceived && messageClass == NMCUpdateGeneric && _toUpdate > 0)
    --_toUpdate;
  NetworkObject *object = GetObject(id);
  if (object == nullptr) {
    ReportLog("Client: Object %d:%d (type %s) not found.", id.creator, id.id,
              TypeName(type).Data());
    return;
  }
  if (object->IsLocal()) {
    ReportLog("Client: Object (id %d:%d, type %s) is local - update is ignored.", id.creator, id.id,
              TypeName(type).Data());
    return;
  }
  object->TransferMsg(context);
  if (ClientDiagnosticLevel > 3)
    NetworkDiagLog("Client: object %d:%d updated", id.creator, id.id);
}

void NetworkClientImpl::OnPlayerUpdate(NetworkMessageContext &context) {
  context.msgClass = NMCUpdatePosition;
  const auto *message = static_cast<const NetworkMessagePlayerUpdate *>(context.message);
  if (PlayerIdentity *identity = FindIdentity(message->dpnid))
    identity->TransferMsg(context);
}

void NetworkClientImpl::OnChangeOwner(NetworkMessageContext &context) {
  if (!IsReceivingState(_clientState))
    return;
  ChangeOwnerMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  const NetworkId id = IdOf(payload.creator, payload.id);

  if (payload.owner != _player) {
    // The server counts on the confirmation, also for an object this client does not have.
    OwnerChangedMessage confirmation;
    confirmation.creator = id.creator;
    confirmation.id = id.id;
    SendToServerGuaranteed(&confirmation);
    const int32_t index = FindLocalRecord(id);
    if (index < 0) {
      ReportLog("Client: Local object %d:%d not found", id.creator, id.id);
      return;
    }
    NetworkObject *object = LinkedObject(_localObjects[index].object);
    // A second registration left more records of the id: none may stay, or the update
    // scheduling would keep trying to send a remote object's updates.
    RemoveLocalRecords(id);
    if (object == nullptr) {
      ReportLog("Client: Local object %d:%d not found", id.creator, id.id);
      return;
    }
    object->SetLocal(false);
    AddRemoteObject(id, object);
    if (ClientDiagnosticLevel > 0)
      NetworkDiagLog("Client: object %d:%d is now remote", id.creator, id.id);
    if (Person *person = DynCast<Person>(object)) {
      ClientBrainState brain;
      if (GetClientObjectServices().GetBrainState(person, brain) &&
          brain.lifeState == LifeStateDeadRespawn)
        RemoveQueuedRespawn(person);
    }
    return;
  }

  const int32_t index = FindRemoteRecord(id);
  if (index < 0) {
    ReportLog("Client: Remote object %d:%d not found", id.creator, id.id);
    return;
  }
  NetworkObject *object = LinkedObject(_remoteObjects[index].object);
  DeleteRemoteObjects(index);
  if (object == nullptr) {
    ReportLog("Client: Remote object %d:%d not found", id.creator, id.id);
    return;
  }
  // Another player's camera position is not taken over but deleted.
  if (auto *camera = DynCast<ClientCameraPositionObject>(object)) {
    if (camera->dpnid != _player) {
      ForceDeleteObject(object);
      object->DestroyObject();
      return;
    }
  }
  object->SetLocal(true);
  // A new record: idle update records, as at registration.
  AddLocalObject(id, object);
  if (ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: object %d:%d is now local", id.creator, id.id);
  if (Person *person = DynCast<Person>(object)) {
    TakeOverPerson(person, payload.disconnected);
    return;
  }
  if (Transport *vehicle = DynCast<Transport>(object))
    TakeOverVehicle(vehicle);
}

Vector3 NetworkClientImpl::GetTakeOverRespawnPosition(NetworkObject *object) {
  switch (_missionHeader.respawn) {
  case 2:
    return object->GetCurrentPosition();
  case 3: {
    Vector3 position;
    if (!GetClientObjectServices().GetBaseRespawnPosition(object, position))
      position = Vector3();
    return position;
  }
  default:
    DebugLog("Respawn type");
    return Vector3();
  }
}

void NetworkClientImpl::TakeOverVehicle(Transport *vehicle) {
  if (!GetClientObjectServices().IsRespawning(vehicle))
    return;
  ScheduleRespawn(vehicle, GetTakeOverRespawnPosition(vehicle), true, 0.5f);
}

void NetworkClientImpl::TakeOverPerson(Person *person, bool disconnected) {
  IClientObjectServices &services = GetClientObjectServices();
  if (person == GetClientGameServices().GetRealPlayer())
    services.SetRemotePlayer(person, _player);
  else if (disconnected)
    services.SetRemotePlayer(person, NoPlayerId);

  ClientBrainState state;
  if (!services.GetBrainState(person, state) || state.brain == nullptr)
    return;
  if (state.roleIndex < 0 || state.roleIndex >= _roles.Size())
    return;
  if (state.anyPlayer || (_roles[state.roleIndex].flags & 2) != 0) {
    if (state.lifeState == LifeStateDeadRespawn)
      ScheduleRespawn(person, GetTakeOverRespawnPosition(person), false, 0.5f);
    return;
  }

  // Nobody plays the role: its AI unit goes on every machine, then its empty subgroup and
  // group.
  NetworkObject *brain = state.brain;
  brain->SetLocal(true);
  if (state.inVehicle)
    services.GetOutNow(brain);
  services.RemoveBrain(person);
  ForceDeleteObject(brain);
  brain->DestroyObject();
  NetworkObject *subgroup = state.subgroup;
  NetworkObject *group = state.group;
  if (subgroup == nullptr || group == nullptr)
    return;
  if (services.CountSubgroupUnits(subgroup) == 0 &&
      (!services.IsMainSubgroup(subgroup) || services.CountGroupUnits(group) == 0)) {
    ForceDeleteObject(subgroup);
    subgroup->DestroyObject();
  }
  if (services.CountGroupUnits(group) == 0) {
    ForceDeleteObject(group);
    group->DestroyObject();
  }
}

void NetworkClientImpl::DestroyRemoteObject(int32_t creator, int32_t id) {
  const int32_t index = FindRemoteRecord(IdOf(creator, id));
  if (index < 0)
    return;
  if (NetworkObject *object = LinkedObject(_remoteObjects[index].object))
    object->DestroyObject();
  if (ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: remote object destroyed %d:%d", creator, id);
  // The record is found again: destroying may have changed the table.
  const int32_t again = FindRemoteRecord(IdOf(creator, id));
  if (again >= 0)
    DeleteRemoteObjects(again);
}

void NetworkClientImpl::DeleteObject(const NetworkId &id, bool notify) {
  if (id.creator == 0)
    return;
  if (notify) {
    DeleteObjectMessage message;
    message.creator = id.creator;
    message.id = id.id;
    SendToServerGuaranteed(&message);
  }
  if (RemoveLocalRecords(id) > 0 && ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: local object destroyed (DeleteObject function) %d:%d", id.creator,
                   id.id);
}

void NetworkClientImpl::ForceDeleteObject(NetworkObject *object) {
  if (object == nullptr)
    return;
  const NetworkId id = object->GetNetworkId();
  if (object->IsLocal()) {
    DeleteObject(id, true);
    return;
  }
  DestroyRemoteObject(id.creator, id.id);
  ForceDeleteObjectMessage message;
  message.object.SetLink(object);
  SendToServerGuaranteed(&message);
}

void NetworkClientImpl::DeleteCommand(AISubgroup *subgroup, NetworkObject *command) {
  if (command == nullptr)
    return;
  const NetworkId id = command->GetNetworkId();
  if (id.creator == 0)
    return;
  DeleteCommandMessage message;
  message.creator = id.creator;
  message.id = id.id;
  message.subgrp = subgroup;
  SendToServerGuaranteed(&message);
  if (RemoveLocalRecords(id) > 0 && ClientDiagnosticLevel > 0)
    NetworkDiagLog("Client: command deleted %d:%d", id.creator, id.id);
}

int32_t NetworkClientImpl::FindLocalRecord(const NetworkId &id) const {
  for (int32_t i = 0; i < _localObjects.Size(); ++i)
    if (SameId(_localObjects[i].id, id))
      return i;
  return -1;
}

int32_t NetworkClientImpl::FindRemoteRecord(const NetworkId &id) const {
  for (int32_t i = 0; i < _remoteObjects.Size(); ++i)
    if (SameId(_remoteObjects[i].id, id))
      return i;
  return -1;
}

int32_t NetworkClientImpl::RemoveLocalRecords(const NetworkId &id) {
  int32_t removed = 0;
  for (int32_t index = FindLocalRecord(id); index >= 0; index = FindLocalRecord(id)) {
    DeleteLocalObjects(index);
    ++removed;
  }
  return removed;
}
