// The dispatcher's handling of the messages of replicated objects: creations, updates with the
// ownership rules they carry, deletions, hand-over answers, the person and unit of a player,
// the client's camera report and the end of loading a saved game. A client acts only on what
// it owns: creations of known ids, deletions and the messages that move persons and units are
// taken from the owner or the server's own local client.
#include "core/log/frame_functions.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/network_object.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"

namespace {

template <class Message> Message *As(NetworkMessage *message) {
  return message != nullptr && message->GetNMType() == Message::TypeId
             ? static_cast<Message *>(message)
             : nullptr;
}

bool IsBrainType(int32_t type, int32_t brain, int32_t unit, int32_t agent) {
  return type == brain || type == unit || type == agent;
}

bool SameId(const NetworkId &a, const NetworkId &b) {
  return a.creator == b.creator && a.id == b.id;
}

// The create message of the record when it is of the type's class (AI brain creates carry the
// person and the role index, AI unit creates also the subgroup).
template <class Message> Message *CreateOf(const NetworkObjectInfo *record, int32_t type) {
  if (record == nullptr || record->createType != type || record->createMessage.IsNull())
    return nullptr;
  return static_cast<Message *>(record->createMessage.GetRef());
}

NetworkMessageCreateAIBrain *BrainCreateOf(const NetworkObjectInfo *record) {
  if (record == nullptr || !IsBrainType(record->createType, 86, 88, 90) ||
      record->createMessage.IsNull())
    return nullptr;
  return static_cast<NetworkMessageCreateAIBrain *>(record->createMessage.GetRef());
}

} // namespace

void NetworkServerImpl::OnObjectMessage(int32_t from, NetworkMessage *message, int32_t type) {
  switch (type) {
  case NetworkMessageDeleteObject::TypeId:
    if (auto *deletion = As<NetworkMessageDeleteObject>(message))
      if (GetGameState() > NGSSendingMission)
        DeleteObject(from, NetworkId{deletion->creator, deletion->id});
    return;
  case NetworkMessageDeleteCommand::TypeId:
    if (auto *deletion = As<NetworkMessageDeleteCommand>(message))
      if (GetGameState() > NGSSendingMission)
        DeleteCommand(from, message, NetworkId{deletion->creator, deletion->id});
    return;
  case NetworkMessageForceDeleteObject::TypeId:
    if (auto *deletion = As<NetworkMessageForceDeleteObject>(message)) {
      RemoveObjectInfo(deletion->object);
      BroadcastFromState(from, message, type, NCSMissionReceived, false);
    }
    return;
  case NetworkMessageSelectPlayer::TypeId:
    if (auto *select = As<NetworkMessageSelectPlayer>(message))
      OnSelectPlayer(from, message, *select);
    return;
  case NetworkMessageAttachPerson::TypeId:
    if (auto *attach = As<NetworkMessageAttachPerson>(message))
      OnAttachPerson(from, attach->person, attach->unit);
    return;
  case NetworkMessageUpdateClientInfo::TypeId:
    OnClientInfo(from, message);
    return;
  case NetworkMessageLoadedFromSave::TypeId:
    OnLoadedFromSave(from);
    return;
  case NetworkMessageOwnerChanged::TypeId:
    if (auto *answer = As<NetworkMessageOwnerChanged>(message))
      OnOwnerChanged(from, NetworkId{answer->creator, answer->id});
    return;
  default:
    break;
  }
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  if (info == nullptr)
    return;
  if (GetGameState() <= NGSSendingMission)
    return;
  // Every create and update class derives from the networked object's message.
  if (!IsMessageOfType(message, type)) {
    ReportLog("Server: Bad message %d(%s) format", type, MessageTypeName(type).Data());
    return;
  }
  if (info->messageClass == NMCCreate)
    OnCreateMessage(from, message, type);
  else
    OnUpdateMessage(from, message, type, int32_t(info->messageClass));
}

void NetworkServerImpl::OnCreateMessage(int32_t from, NetworkMessage *message, int32_t type) {
  const auto *object = static_cast<const NetworkMessageNetworkObject *>(message);
  const NetworkId id{object->objectCreator, object->objectId};
  // A second create would hand somebody else's object to the sender.
  if (FindObjectInfo(id) != nullptr) {
    ReportLog("Server: Object %d:%d already exists (message %d)", id.creator, id.id, type);
    return;
  }
  const NetworkMessageFormatBase *format = GetFormat(type);
  Ref<NetworkMessage> copy = CreateNetworkMessage(type);
  if (format == nullptr || copy.IsNull())
    return;
  CopyMessage(copy.GetRef(), message, *format);
  // An object without a network identity cannot be named by anybody; nothing to announce.
  if (CreateObjectInfo(id, from, copy.GetRef(), type) == nullptr)
    return;
  BroadcastFromState(from, message, type, NCSMissionReceived, false);

  if (!IsBrainType(type, NetworkMessageCreateAIBrain::TypeId, NetworkMessageCreateAIUnit::TypeId,
                   NetworkMessageCreateAIAgent::TypeId))
    return;
  const NetworkId person = static_cast<const NetworkMessageCreateAIBrain *>(message)->person;
  bool known = false;
  for (int32_t i = 0; i < _personUnits.Size() && !known; ++i)
    known = SameId(_personUnits[i].person, person) && SameId(_personUnits[i].unit, id);
  if (!known)
    AddPersonUnit(person, id);
  // A unit without a person is nobody's: players who have no person yet are not matched.
  if (person.creator == 0)
    return;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    if (!SameId(_players[i].person, person))
      continue;
    _players[i].unit = id;
    ChangeObjectOwner(id, from, _players[i].dpnid);
    return;
  }
}

void NetworkServerImpl::OnUpdateMessage(int32_t from, NetworkMessage *message, int32_t type,
                                        int32_t updateClass) {
  const auto *object = static_cast<const NetworkMessageNetworkObject *>(message);
  const NetworkId id{object->objectCreator, object->objectId};
  NetworkObjectInfo *record = UpdateObjectInfo(id, from, message, type, updateClass);
  if (record == nullptr)
    return;
  // Hold the record: the sends below may reach the local client in process.
  Ref<NetworkObjectInfo> hold = record;
  if (object->guaranteed) {
    for (int32_t i = 0; i < _players.Size(); ++i)
      if (_players[i].dpnid != from && _players[i].clientState >= NCSMissionReceived)
        SendObjectUpdate(_players[i], *record, updateClass, MsgGuaranteed);
  }
  if (updateClass != NMCUpdateGeneric)
    return;

  if (IsVehicleUpdateType(type)) {
    // A vehicle is simulated by the machine of its driver.
    const NetworkId driver = static_cast<const NetworkMessageUpdateTransport *>(message)->driver;
    if (driver.creator != 0) {
      const int32_t owner = FindObjectOwner(driver);
      if (owner != NoObjectOwner)
        ChangeObjectOwner(id, record->owner, owner);
    }
    return;
  }
  switch (type) {
  case NetworkMessageUpdateTurret::TypeId: {
    const NetworkId gunner = static_cast<const NetworkMessageUpdateTurret *>(message)->gunner;
    if (gunner.creator != 0) {
      const int32_t owner = FindObjectOwner(gunner);
      if (owner != NoObjectOwner)
        ChangeObjectOwner(id, record->owner, owner);
    }
    return;
  }
  case NetworkMessageUpdateAIGroup::TypeId:
    TransferGroupOwnership(id, static_cast<const NetworkMessageUpdateAIGroup *>(message)->leader);
    return;
  case NetworkMessageUpdateAISubgroup::TypeId: {
    const auto *update = static_cast<const NetworkMessageUpdateAISubgroup *>(message);
    if (auto *create = CreateOf<NetworkMessageCreateAISubgroup>(
            record, NetworkMessageCreateAISubgroup::TypeId))
      create->group = update->group;
    for (int32_t i = 0; i < update->units.Size(); ++i) {
      const NetworkId unit = update->units[i];
      NetworkObjectInfo *unitRecord = FindObjectInfo(unit);
      if (unitRecord == nullptr) {
        ReportLog("Unit %d:%d not found, cannot update", unit.creator, unit.id);
        continue;
      }
      if (auto *create =
              CreateOf<NetworkMessageCreateAIUnit>(unitRecord, NetworkMessageCreateAIUnit::TypeId))
        create->subgroup = id;
    }
    return;
  }
  case NetworkMessageUpdateAIBrain::TypeId:
  case NetworkMessageUpdateAIUnit::TypeId:
  case NetworkMessageUpdateAIAgent::TypeId: {
    const auto *update = static_cast<const NetworkMessageUpdateAIBrain *>(message);
    if (NetworkMessageCreateAIBrain *create = BrainCreateOf(record))
      if (!SameId(create->person, update->person))
        create->person = update->person;
    // A remote-controlled unit and its body are simulated by the controlling person's machine.
    if (update->remoteControlled.creator == 0)
      return;
    const int32_t current = FindObjectOwner(id);
    const int32_t controller = FindObjectOwner(update->remoteControlled);
    if (controller == NoObjectOwner)
      return;
    ChangeObjectOwner(id, current, controller);
    ChangeObjectOwner(FindPersonOfUnit(id), current, controller);
    return;
  }
  default:
    return;
  }
}

// --- deletions

void NetworkServerImpl::DeleteObject(int32_t from, const NetworkId &id) {
  const NetworkObjectInfo *record = FindObjectInfo(id);
  if (record == nullptr || (from != record->owner && from != LocalClientPlayerId))
    return;
  const int32_t former = RemoveObjectInfo(id);
  DeleteObjectMessage notice;
  notice.creator = id.creator;
  notice.id = id.id;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState >= NCSMissionReceived && _players[i].dpnid != former)
      SendMsg(_players[i].dpnid, &notice, MsgGuaranteed);
}

void NetworkServerImpl::DeleteCommand(int32_t from, NetworkMessage *message, const NetworkId &id) {
  const NetworkObjectInfo *record = FindObjectInfo(id);
  if (record == nullptr || (from != record->owner && from != LocalClientPlayerId))
    return;
  const int32_t former = RemoveObjectInfo(id);
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState >= NCSMissionReceived && _players[i].dpnid != former)
      PostMsg(_players[i].dpnid, message, NetworkMessageDeleteCommand::TypeId, MsgGuaranteed);
}

// --- persons and units of the players

void NetworkServerImpl::OnSelectPlayer(int32_t from, NetworkMessage *message,
                                       const NetworkMessageSelectPlayer &select) {
  const NetworkId person{select.creator, select.id};
  NetworkObjectInfo *personRecord = FindObjectInfo(person);
  // A client selects only himself, and only a person that is his or nobody's.
  if (from != LocalClientPlayerId &&
      (select.player != from || (personRecord != nullptr && personRecord->owner != from)))
    return;
  const NetworkId unit = FindUnitOfPerson(person);
  if (NetworkPlayerInfo *info = FindPlayerInfo(select.player)) {
    info->person = person;
    info->cameraPosition[0] = select.position.x;
    info->cameraPosition[1] = select.position.y;
    info->cameraPosition[2] = select.position.z;
    info->lastCameraTime = 0;
    info->unit = unit;
  }
  if (select.player != from)
    PostMsg(select.player, message, NetworkMessageSelectPlayer::TypeId, MsgGuaranteed);
  if (personRecord == nullptr)
    return;
  ChangeObjectOwner(person, personRecord->owner, select.player);
  if (unit.creator == 0)
    return;
  if (const NetworkObjectInfo *unitRecord = FindObjectInfo(unit))
    ChangeObjectOwner(unit, unitRecord->owner, select.player);
}

void NetworkServerImpl::OnAttachPerson(int32_t from, const NetworkId &person,
                                       const NetworkId &unit) {
  if (from != LocalClientPlayerId && FindObjectOwner(person) != from)
    return;
  for (int32_t i = 0; i < _personUnits.Size(); ++i) {
    if (SameId(_personUnits[i].unit, unit)) {
      _personUnits[i].person = person;
      return;
    }
  }
}

void NetworkServerImpl::OnSetRoleIndex(int32_t from, NetworkMessage *message) {
  auto *role = As<NetworkMessageSetRoleIndex>(message);
  if (role == nullptr)
    return;
  NetworkObjectInfo *record = FindObjectInfo(role->unit);
  // The index is written into the unit's stored create message: only its owner may.
  if (from != LocalClientPlayerId && (record == nullptr || record->owner != from))
    return;
  if (NetworkMessageCreateAIBrain *create = BrainCreateOf(record))
    create->roleIndex = role->roleIndex;
  BroadcastFromState(from, message, NetworkMessageSetRoleIndex::TypeId, NCSGameLoaded, false);
}

bool NetworkServerImpl::OnFinishTeamSwitch(int32_t from, NetworkMessage *message) {
  auto *finish = As<NetworkMessageFinishTeamSwitch>(message);
  if (finish == nullptr)
    return false;
  if (from != LocalClientPlayerId && FindObjectOwner(finish->to) != from)
    return false;
  if (finish->fromGroup.creator != 0)
    TransferGroupOwnership(finish->fromGroup, finish->fromLeader);
  return true;
}

void NetworkServerImpl::OnClientInfo(int32_t from, NetworkMessage *message) {
  if (!IsMessageOfType(message, NetworkMessageUpdateClientInfo::TypeId))
    return;
  auto *report = static_cast<NetworkMessageUpdateClientInfo *>(message);
  ClientInfoObject camera;
  camera.cameraPosition = GetDefaultCameraPosition();
  camera.SetNetworkId(NetworkId{report->objectCreator, report->objectId});
  NetworkMessageContext reading(message, this, false);
  reading.msgClass = NMCUpdateGeneric;
  if (camera.TransferMsg(reading) != 0)
    return;
  NetworkPlayerInfo *info = FindPlayerInfo(from);
  if (info == nullptr || !(info->lastCameraTime < message->GetTime()))
    return;
  info->cameraPosition[0] = camera.cameraPosition.x;
  info->cameraPosition[1] = camera.cameraPosition.y;
  info->cameraPosition[2] = camera.cameraPosition.z;
  info->lastCameraTime = message->GetTime();
  if (GetGameState() < NGSLoadingGame || !IsPlayerOutOfFight(*info))
    return;
  const NetworkId id = camera.GetNetworkId();
  // The camera object is the reporting player's own: an id that names another player's object
  // is not taken over.
  const NetworkObjectInfo *known = FindObjectInfo(id);
  if (known != nullptr && known->owner != from)
    return;
  if (known == nullptr && CreateObjectInfo(id, from, nullptr, -1) == nullptr)
    return;
  Ref<NetworkMessage> position = CreateNetworkMessage(NetworkMessageUpdateClientInfoDpid::TypeId);
  if (position.IsNull())
    return;
  position->SetTime(GlobalGameTime());
  camera.dpnid = from;
  NetworkMessageContext writing(position.GetRef(), this, true);
  writing.msgClass = NMCUpdatePosition;
  if (camera.TransferMsg(writing) != 0)
    return;
  UpdateObjectInfo(id, from, position.GetRef(), NetworkMessageUpdateClientInfoDpid::TypeId,
                   NMCUpdatePosition);
}

void NetworkServerImpl::OnLoadedFromSave(int32_t from) {
  // The server's own client loads the saved game; a report from anybody else would start the
  // briefing for everyone.
  if (from != LocalClientPlayerId || GetGameState() != NGSLoadingGame)
    return;
  if (auto *manager = static_cast<NetworkManager *>(GetManager())) {
    manager->SendMissionStats();
    manager->PublishPendingPublicVariables();
  }
  AutoArray<InitMessageRecord> entries;
  _initMessages.GetEntries(entries);
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &info = _players[i];
    if (IsBotClient(info.dpnid) || info.clientState > NCSMissionReceived || info.joinedInProgress)
      continue;
    for (int32_t e = 0; e < entries.Size(); ++e)
      PostMsg(info.dpnid, entries[e].message.GetRef(), entries[e].type, MsgGuaranteed);
  }
  LoadSavedItemPool();
  SetGameState(NGSBriefing);
  NetworkPlayerInfo *bot = FindPlayerInfo(LocalClientPlayerId);
  if (bot != nullptr && bot->joinPending) {
    JoinIntoUnit(LocalClientPlayerId);
    if (NetworkPlayerInfo *again = FindPlayerInfo(LocalClientPlayerId))
      again->joinPending = false;
  }
}

// --- parts of other subsystems

Vector3 NetworkServerImpl::GetDefaultCameraPosition() const {
  // Seam of the world simulation, which gives its default camera position: unknown until then.
  return Vector3(ClientInfoObject::NoPosition, ClientInfoObject::NoPosition,
                 ClientInfoObject::NoPosition);
}

void NetworkServerImpl::LoadSavedItemPool() {
  // Seam of the briefing and gear, which reloads the item pool from the loaded game's pool
  // description: nothing until then.
}
