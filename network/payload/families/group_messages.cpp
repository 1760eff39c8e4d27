#include "network/payload/families/group_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AskForJoinGroupMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForJoinGroupMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForJoinGroup>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->join, join));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  context.TransferValue(message->silent, silent);
  return TransferResult::Ok;
}

int32_t AskForJoinUnitsMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForJoinUnitsMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForJoinUnits>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->join, join));
  FAMILY_TRANSFER(TransferSoftRefArray(context, message->units, units));
  context.TransferValue(message->silent, silent);
  context.TransferValue(message->id, id);
  return TransferResult::Ok;
}

int32_t MarkerCreateMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t MarkerCreateMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageMarkerCreate>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->channel, channel);
  FAMILY_TRANSFER(TransferRef(context, message->sender, sender));
  FAMILY_TRANSFER(TransferRefArray(context, message->units, units));
  FAMILY_TRANSFER(TransferNestedRecord(context, message->marker, marker));
  return TransferResult::Ok;
}

int32_t MarkerDeleteMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t MarkerDeleteMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageMarkerDelete>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferString(message->name, name);
  return TransferResult::Ok;
}

int32_t DeleteCommandMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DeleteCommandMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageDeleteCommand>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  FAMILY_TRANSFER(TransferRef(context, message->subgrp, subgrp));
  return TransferResult::Ok;
}

int32_t GroupSynchronizationMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t GroupSynchronizationMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageGroupSynchronization>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  context.TransferValue(message->synchronization, synchronization);
  context.TransferValue(message->active, active);
  return TransferResult::Ok;
}

int32_t AskForCreateUnitMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForCreateUnitMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForCreateUnit>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  context.TransferString(message->type, type);
  context.TransferValue(message->position, position);
  context.TransferString(message->init, init);
  context.TransferValue(message->skill, skill);
  context.TransferValue(message->rank, rank);
  return TransferResult::Ok;
}

int32_t AskForReceiveUnitAnswerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForReceiveUnitAnswerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForReceiveUnitAnswer>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  context.TransferValue(message->answer, answer);
  return TransferResult::Ok;
}

int32_t AskForGroupRespawnMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForGroupRespawnMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForGroupRespawn>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->person, person));
  FAMILY_TRANSFER(TransferRef(context, message->killer, killer));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  context.TransferValue(message->from, from);
  return TransferResult::Ok;
}

int32_t GroupRespawnDoneMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t GroupRespawnDoneMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageGroupRespawnDone>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->person, person));
  FAMILY_TRANSFER(TransferRef(context, message->killer, killer));
  FAMILY_TRANSFER(TransferRef(context, message->respawn, respawn));
  context.TransferValue(message->to, to);
  return TransferResult::Ok;
}

int32_t JoinIntoUnitMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t JoinIntoUnitMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageJoinIntoUnit>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->dpnid, dpnid);
  context.TransferValue(message->roleIndex, roleIndex);
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  return TransferResult::Ok;
}

int32_t HCSetGroupMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t HCSetGroupMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageHCSetGroup>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  context.TransferValue(message->team, team);
  context.TransferString(message->name, name);
  return TransferResult::Ok;
}

int32_t HCRemoveGroupMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t HCRemoveGroupMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageHCRemoveGroup>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  return TransferResult::Ok;
}

int32_t HCClearGroupsMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t HCClearGroupsMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageHCClearGroups>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  return TransferResult::Ok;
}

int32_t AskForTeamSwitchMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForTeamSwitchMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForTeamSwitch>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->player, player);
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferRef(context, message->killer, killer));
  context.TransferValue(message->respawn, respawn);
  return TransferResult::Ok;
}

int32_t TeamSwitchResultMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t TeamSwitchResultMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageTeamSwitchResult>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->player, player);
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferRef(context, message->killer, killer));
  context.TransferValue(message->respawn, respawn);
  context.TransferValue(message->result, result);
  return TransferResult::Ok;
}

int32_t FinishTeamSwitchMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t FinishTeamSwitchMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageFinishTeamSwitch>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->player, player);
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferRef(context, message->killer, killer));
  context.TransferValue(message->respawn, respawn);
  FAMILY_TRANSFER(TransferRef(context, message->fromGroup, fromGroup));
  FAMILY_TRANSFER(TransferRef(context, message->fromLeader, fromLeader));
  return TransferResult::Ok;
}

int32_t WaypointsCopyMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WaypointsCopyMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageWaypointsCopy>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  return TransferResult::Ok;
}

int32_t GroupSetUnconsciousLeaderMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t GroupSetUnconsciousLeaderMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageGroupSetUnconsciousLeader>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  return TransferResult::Ok;
}

int32_t GroupSelectLeaderMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t GroupSelectLeaderMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageGroupSelectLeader>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->unit, unit));
  FAMILY_TRANSFER(TransferRef(context, message->group, group));
  return TransferResult::Ok;
}

int32_t AskForChangeSideMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForChangeSideMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForChangeSide>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->vehicle, vehicle));
  context.TransferValue(message->side, side);
  return TransferResult::Ok;
}
int32_t WaypointPayloadBase::TransferWaypoint(const NetworkMessageContext &context,
                                              NetworkId &messageGroup, int32_t &messageIndex,
                                              Ref<NetworkMessage> &messageWaypoint) {
  FAMILY_TRANSFER(TransferRef(context, messageGroup, group));
  context.TransferValue(messageIndex, index);
  FAMILY_TRANSFER(TransferNestedRecord(context, messageWaypoint, waypoint));
  return TransferResult::Ok;
}

int32_t WaypointCreateMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WaypointCreateMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageWaypointCreate>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  return TransferWaypoint(context, message->group, message->index, message->waypoint);
}

int32_t WaypointUpdateMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WaypointUpdateMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageWaypointUpdate>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  return TransferWaypoint(context, message->group, message->index, message->waypoint);
}

int32_t WaypointDeleteMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WaypointDeleteMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageWaypointDelete>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  return TransferWaypoint(context, message->group, message->index, message->waypoint);
}
