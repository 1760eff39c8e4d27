// The object registry and the ownership of replicated objects: records enter with their create
// message and leave when deleted, updates from the owner are kept per class, and objects change
// owner in two phases (the current owner is told, and answers once it has let go), move with
// their group's leader, and pass on when their owner leaves.
#include "network/server/server_objects.h"

#include <cstring>
#include <utility>

#include "core/log/frame_functions.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/families/crew_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"

bool IsMessageOfType(const NetworkMessage *message, int32_t type) {
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  if (message == nullptr || info == nullptr || info->name == nullptr)
    return false;
  static constexpr char Prefix[] = "NetworkMessage";
  const char *name = message->GetClassName();
  return std::strncmp(name, Prefix, sizeof(Prefix) - 1) == 0 &&
         std::strcmp(name + sizeof(Prefix) - 1, info->name) == 0;
}

// --- records

NetworkObjectInfo::NetworkObjectInfo() = default;
NetworkObjectInfo::~NetworkObjectInfo() = default;

namespace {

// The position of the first id not below `player` in the ascending array.
int32_t LowerBound(const AutoArray<int32_t> &ids, int32_t player) {
  int32_t first = 0;
  int32_t count = ids.Size();
  while (count > 0) {
    const int32_t half = count / 2;
    if (ids[first + half] < player) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

} // namespace

NetworkPlayerObjectInfo *NetworkObjectInfo::FindPlayerObjectInfo(int32_t player) const {
  const int32_t at = LowerBound(_playerIds, player);
  return at < _playerIds.Size() && _playerIds[at] == player ? _playerObjects[at].GetRef() : nullptr;
}

NetworkPlayerObjectInfo *NetworkObjectInfo::GetPlayerObjectInfo(int32_t player) {
  const int32_t at = LowerBound(_playerIds, player);
  if (at < _playerIds.Size() && _playerIds[at] == player)
    return _playerObjects[at].GetRef();
  _playerIds.Add(player);
  _playerObjects.Add(Ref<NetworkPlayerObjectInfo>(new NetworkPlayerObjectInfo(player)));
  for (int32_t i = _playerIds.Size() - 1; i > at; --i) {
    std::swap(_playerIds[i], _playerIds[i - 1]);
    std::swap(_playerObjects[i], _playerObjects[i - 1]);
  }
  return _playerObjects[at].GetRef();
}

void NetworkObjectInfo::RemovePlayerObjectInfo(int32_t player) {
  const int32_t at = LowerBound(_playerIds, player);
  if (at >= _playerIds.Size() || _playerIds[at] != player)
    return;
  _playerIds.Delete(at);
  _playerObjects.Delete(at);
}

// --- the registry

NetworkObjectRegistry::~NetworkObjectRegistry() { Clear(); }

NetworkObjectInfo *NetworkObjectRegistry::Find(const NetworkId &id) const {
  if (id.creator == 0)
    return nullptr;
  NetworkObjectInfo *const *found =
      const_cast<RefHashMap<ObjectIndexTraits> &>(_index).Find(ObjectKey(id));
  return found != nullptr ? *found : nullptr;
}

NetworkObjectInfo *NetworkObjectRegistry::Add(const NetworkId &id) {
  if (id.creator == 0 || Find(id) != nullptr)
    return nullptr;
  Ref<NetworkObjectInfo> record = new NetworkObjectInfo();
  record->id = id;
  if (!_index.Put(ObjectKey(id), record.GetRef()))
    return nullptr;
  _objects.Add(record);
  return record.GetRef();
}

Ref<NetworkObjectInfo> NetworkObjectRegistry::Remove(const NetworkId &id) {
  NetworkObjectInfo *record = Find(id);
  if (record == nullptr)
    return Ref<NetworkObjectInfo>();
  _index.Remove(ObjectKey(id));
  Ref<NetworkObjectInfo> taken;
  // Deleted objects are mostly young (shots, craters): search from the newest.
  for (int32_t i = _objects.Size() - 1; i >= 0; --i) {
    if (_objects[i].GetRef() == record) {
      taken = std::move(_objects[i]);
      _objects.Delete(i);
      break;
    }
  }
  return taken;
}

void NetworkObjectRegistry::Clear() {
  _index.Clear();
  _objects.Clear();
}

// --- the server's registry operations

namespace {

bool IsBrainType(int32_t type) { return type == 86 || type == 88 || type == 90; }

bool SameId(const NetworkId &a, const NetworkId &b) {
  return a.creator == b.creator && a.id == b.id;
}

// The class-0 update of the record when it is of the type's class.
template <class Message> const Message *GenericUpdate(const NetworkObjectInfo &record) {
  const ObjectClassUpdate &update = record.updates[0];
  // Only updates of their type's class are stored.
  if (update.message.IsNull())
    return nullptr;
  return static_cast<const Message *>(update.message.GetRef());
}

} // namespace

NetworkObjectInfo *NetworkServerImpl::FindObjectInfo(const NetworkId &id) {
  return _objects.Find(id);
}

NetworkObjectInfo *NetworkServerImpl::CreateObjectInfo(const NetworkId &id, int32_t owner,
                                                       NetworkMessage *create, int32_t createType) {
  if (NetworkObjectInfo *known = _objects.Find(id)) {
    known->owner = owner;
    return known;
  }
  NetworkObjectInfo *record = _objects.Add(id);
  if (record == nullptr)
    return nullptr;
  record->owner = owner;
  record->createType = createType;
  record->creator = owner;
  record->createMessage = create;
  return record;
}

int32_t NetworkServerImpl::RemoveObjectInfo(const NetworkId &id) {
  NetworkObjectInfo *record = _objects.Find(id);
  if (record == nullptr)
    return NoObjectOwner;
  RemovePendingMessages(record, NoObjectOwner);
  Ref<NetworkObjectInfo> taken = _objects.Remove(id);
  return taken->owner;
}

NetworkObjectInfo *NetworkServerImpl::UpdateObjectInfo(const NetworkId &id, int32_t from,
                                                       NetworkMessage *update, int32_t type,
                                                       int32_t updateClass) {
  NetworkObjectInfo *record = _objects.Find(id);
  if (record == nullptr) {
    ReportObjectNotFound(id, type);
    return nullptr;
  }
  if (from != record->owner) {
    ReportLog("Server: Update of object %d:%d arrived from nonowner", id.creator, id.id);
    return nullptr;
  }
  if (GetFormat(type) == nullptr) {
    ReportLog("Server: Bad message %d(%s) format", type, MessageTypeName(type).Data());
    return nullptr;
  }
  if (!IsMessageOfType(update, type)) {
    ReportLog("Server: Bad message %d(%s) format", type, MessageTypeName(type).Data());
    return nullptr;
  }
  if (updateClass < 0 || updateClass >= ObjectUpdateClassCount)
    return nullptr;
  ObjectClassUpdate &slot = record->updates[updateClass];
  // Message times wrap: a later time is one less than half the range ahead.
  if (slot.message.NotNull() && !slot.anyTime &&
      int32_t(uint32_t(update->GetTime()) - uint32_t(slot.message->GetTime())) < 0)
    return nullptr;
  slot.type = type;
  slot.sender = record->owner;
  slot.message = update;
  slot.anyTime = false;
  for (int32_t i = 0; i < record->PlayerObjectCount(); ++i)
    record->PlayerObjectAt(i)->updates[updateClass].cachedErrorValid = false;
  return record;
}

void NetworkServerImpl::ChangeObjectOwner(const NetworkId &object, int32_t owner, int32_t player) {
  if (owner == player || object.creator == 0)
    return;
  NetworkObjectInfo *record = _objects.Find(object);
  if (record == nullptr) {
    ReportLog("Server: Object info %d:%d not found.", object.creator, object.id);
    return;
  }
  if (record->pendingOwner != NoObjectOwner) {
    record->pendingOwner = player;
    return;
  }
  record->pendingOwner = player;
  ChangeOwnerMessage message;
  message.creator = object.creator;
  message.id = object.id;
  message.owner = player;
  message.disconnected = false;
  SendMsg(owner, &message, MsgGuaranteed);
}

void NetworkServerImpl::OnOwnerChanged(int32_t from, const NetworkId &object) {
  NetworkObjectInfo *record = _objects.Find(object);
  if (record == nullptr)
    return;
  // Only the owner lets go of his object; anybody else's answer would hand it over early.
  if (from != record->owner) {
    ReportLog("Server: OwnerChanged of %d:%d arrived from non owner %d", object.creator, object.id,
              from);
    return;
  }
  if (record->pendingOwner == NoObjectOwner)
    return;
  if (FindPlayerInfo(record->pendingOwner) == nullptr)
    record->pendingOwner = LocalClientPlayerId;
  const int32_t newOwner = record->pendingOwner;
  // Keep the record while messages go out: the new owner's side may answer in process.
  Ref<NetworkObjectInfo> hold = record;
  if (NetworkPlayerInfo *receiver = FindPlayerInfo(newOwner))
    for (int32_t k = 0; k < ObjectUpdateClassCount; ++k)
      if (record->updates[k].message.NotNull())
        SendObjectUpdate(*receiver, *record, k, MsgGuaranteed);
  // Whatever time the new owner's clock gives his first updates, they are taken. The kept
  // updates keep their own times: they are shared with the players' queues, which encode them
  // later, and with the players' records of what they have.
  for (int32_t k = 0; k < ObjectUpdateClassCount; ++k)
    record->updates[k].anyTime = true;
  ChangeOwnerMessage message;
  message.creator = object.creator;
  message.id = object.id;
  message.owner = newOwner;
  message.disconnected = false;
  SendMsg(newOwner, &message, MsgGuaranteed);
  PostWaitingMessages(*record, newOwner);
  RemovePendingMessages(record, from);
  record->RemovePlayerObjectInfo(from);
  record->owner = newOwner;
  record->pendingOwner = NoObjectOwner;
}

void NetworkServerImpl::PostWaitingMessages(NetworkObjectInfo &record, int32_t to) {
  AutoArray<WaitingMessageInfo> waiting;
  waiting.Move(record.waitingMessages);
  record.waitingCapReported = false;
  for (int32_t i = 0; i < waiting.Size(); ++i)
    PostMsg(to, waiting[i].message.GetRef(), waiting[i].type, MsgGuaranteed);
}

void NetworkServerImpl::TransferGroupOwnership(const NetworkId &group, const NetworkId &leader) {
  for (int32_t i = 0; i < _players.Size(); ++i) {
    if (SameId(_players[i].group, group))
      _players[i].group = NetworkId();
  }
  for (int32_t i = 0; i < _players.Size(); ++i) {
    if (SameId(_players[i].unit, leader))
      _players[i].group = group;
  }
  NetworkObjectInfo *groupRecord = _objects.Find(group);
  if (groupRecord == nullptr)
    return;
  int32_t newOwner = groupRecord->owner;
  if (leader.creator != 0)
    if (const NetworkObjectInfo *leaderRecord = _objects.Find(leader))
      newOwner = leaderRecord->owner;
  ChangeObjectOwner(group, groupRecord->owner, newOwner);

  AutoArray<NetworkId> persons;
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    NetworkObjectInfo &subgroup = *_objects[i];
    if (subgroup.updates[0].type != NetworkMessageUpdateAISubgroup::TypeId)
      continue;
    const auto *update = GenericUpdate<NetworkMessageUpdateAISubgroup>(subgroup);
    if (update == nullptr || !SameId(update->group, group))
      continue;
    ChangeObjectOwner(subgroup.id, subgroup.owner, newOwner);
    for (int32_t u = 0; u < update->units.Size(); ++u) {
      const NetworkId unit = update->units[u];
      if (unit.creator == 0)
        continue;
      NetworkObjectInfo *unitRecord = _objects.Find(unit);
      if (unitRecord == nullptr)
        continue;
      if (IsAIUnitUpdateType(unitRecord->updates[0].type)) {
        const auto *brain = GenericUpdate<NetworkMessageUpdateAIBrain>(*unitRecord);
        if (brain != nullptr && brain->remoteControlled.creator != 0)
          continue;
      }
      bool playersUnit = false;
      for (int32_t p = 0; p < _players.Size() && !playersUnit; ++p)
        playersUnit = SameId(_players[p].unit, unit);
      if (playersUnit)
        continue;
      ChangeObjectOwner(unit, unitRecord->owner, newOwner);
      const NetworkId person = FindPersonOfUnit(unit);
      persons.Add(person);
      ChangeObjectOwner(person, unitRecord->owner, newOwner);
    }
  }
  if (persons.Size() == 0)
    return;
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    NetworkObjectInfo &vehicle = *_objects[i];
    if (!IsVehicleUpdateType(vehicle.updates[0].type))
      continue;
    const auto *update = GenericUpdate<NetworkMessageUpdateTransport>(vehicle);
    if (update == nullptr)
      continue;
    for (int32_t p = 0; p < persons.Size(); ++p) {
      if (SameId(update->driver, persons[p])) {
        ChangeObjectOwner(vehicle.id, vehicle.owner, newOwner);
        break;
      }
    }
  }
}

void NetworkServerImpl::RemovePlayerObjects(int32_t player, const NetworkId &person) {
  RemovePendingMessages(nullptr, player);
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    Ref<NetworkObjectInfo> record = _objects[i];
    record->RemovePlayerObjectInfo(player);
    for (int32_t k = 0; k < ObjectUpdateClassCount; ++k) {
      if (record->updates[k].sender == player) {
        record->updates[k].sender = LocalClientPlayerId;
        record->updates[k].message.Release();
      }
    }
    if (record->owner != player)
      continue;
    int32_t newOwner = LocalClientPlayerId;
    if (record->pendingOwner != NoObjectOwner && record->pendingOwner != player &&
        FindPlayerInfo(record->pendingOwner) != nullptr)
      newOwner = record->pendingOwner;
    record->owner = newOwner;
    record->pendingOwner = NoObjectOwner;
    if (record->id.creator == 0)
      continue;
    ChangeOwnerMessage message;
    message.creator = record->id.creator;
    message.id = record->id.id;
    message.owner = newOwner;
    message.disconnected = true;
    SendMsg(newOwner, &message, MsgGuaranteed);
    PostWaitingMessages(*record, newOwner);
  }
  CleanupPlayerMessage cleanup;
  cleanup.dpnid = player;
  cleanup.creator = person.creator;
  cleanup.id = person.id;
  SendMsg(LocalClientPlayerId, &cleanup, MsgGuaranteed);
}

// --- owners of persons and units

int32_t NetworkServerImpl::FindObjectOwner(const NetworkId &id) {
  if (const NetworkObjectInfo *record = _objects.Find(id))
    return record->owner;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (SameId(_players[i].person, id))
      return _players[i].dpnid;
  return NoObjectOwner;
}

NetworkId NetworkServerImpl::FindUnitOfPerson(const NetworkId &person) const {
  // Units created without a person keep the none id until a person is attached.
  if (person.creator == 0)
    return NetworkId();
  for (int32_t i = 0; i < _personUnits.Size(); ++i)
    if (SameId(_personUnits[i].person, person))
      return _personUnits[i].unit;
  return NetworkId();
}

NetworkId NetworkServerImpl::FindPersonOfUnit(const NetworkId &unit) const {
  for (int32_t i = 0; i < _personUnits.Size(); ++i)
    if (SameId(_personUnits[i].unit, unit))
      return _personUnits[i].person;
  return NetworkId();
}

void NetworkServerImpl::AddPersonUnit(const NetworkId &person, const NetworkId &unit) {
  PersonUnitPair &pair = _personUnits[_personUnits.Append()];
  pair.person = person;
  pair.unit = unit;
}

// --- a player joining a game in progress

void NetworkServerImpl::PostJoinObjects(int32_t player) {
  MissionStatsMessage stats;
  stats.toCreate = _objects.Size();
  stats.toUpdate = _objects.Size();
  SendMsg(player, &stats, MsgGuaranteed);
  auto post = [this, player](const NetworkObjectInfo &record) {
    if (record.createMessage.NotNull())
      PostMsg(player, record.createMessage.GetRef(), record.createType, MsgGuaranteed);
  };
  // The objects first, then the AI tree from its centers down: a unit names its subgroup, a
  // subgroup its group, a group its center.
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const NetworkObjectInfo &record = *_objects[i];
    switch (record.createType) {
    case 79:
    case 81:
    case 84:
    case 86:
    case 88:
    case 90:
    case 92:
      continue;
    case -1:
      if (record.updates[1].type == NetworkMessageUpdateClientInfoDpid::TypeId)
        continue;
      break;
    default:
      break;
    }
    post(record);
  }
  for (int32_t type : {79, 81, 84})
    for (int32_t i = 0; i < _objects.Size(); ++i)
      if (_objects[i]->createType == type)
        post(*_objects[i]);
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const NetworkObjectInfo &record = *_objects[i];
    if (!IsBrainType(record.createType) || record.createMessage.IsNull())
      continue;
    const NetworkMessageFormatBase *format = GetFormat(record.createType);
    Ref<NetworkMessage> copy = CreateNetworkMessage(record.createType);
    if (format == nullptr || copy.IsNull())
      continue;
    CopyMessage(copy.GetRef(), record.createMessage.GetRef(), *format);
    PostMsg(player, copy.GetRef(), record.createType, MsgGuaranteed);
  }
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const NetworkObjectInfo &record = *_objects[i];
    for (const ObjectClassUpdate &update : record.updates)
      if (update.message.NotNull() && update.type != NetworkMessageUpdateClientInfoDpid::TypeId)
        PostMsg(player, update.message.GetRef(), update.type, MsgGuaranteed);
  }
  AutoArray<InitMessageRecord> entries;
  _initMessages.GetEntries(entries);
  for (int32_t i = 0; i < entries.Size(); ++i)
    if (entries[i].message.NotNull())
      PostMsg(player, entries[i].message.GetRef(), entries[i].type, MsgGuaranteed);
}
