#include "network/payload/families/variable_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t PublicVariableMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PublicVariableMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessagePublicVariable>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferString(m->name, name);
  context.TransferArray(m->value, value);
  return TransferResult::Ok;
}

int32_t TeamMemberSetVariableMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t TeamMemberSetVariableMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageTeamMemberSetVariable>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->id, id);
  context.TransferValue(m->creator, creator);
  context.TransferString(m->name, name);
  context.TransferArray(m->value, value);
  return TransferResult::Ok;
}

int32_t VehicleInitMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VehicleInitMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageVehicleInit>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->vehicle, vehicle));
  context.TransferString(m->init, init);
  return TransferResult::Ok;
}

int32_t ShowTargetMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ShowTargetMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageShowTarget>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->target, target));
  return TransferResult::Ok;
}

int32_t DetectorActivationMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DetectorActivationMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageDetectorActivation>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->detector, detector));
  context.TransferValue(m->active, active);
  return TransferResult::Ok;
}

int32_t RevealTargetMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RevealTargetMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageRevealTarget>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->to, to);
  FAMILY_TRANSFER(TransferRef(context, m->group, group));
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->target, target));
  return TransferResult::Ok;
}

namespace {

// "arguments" of type 230: one nested message of the record's type per argument, in both
// directions sized to the source's count; each record moves itself in a nested context.
int32_t TransferArguments(const NetworkMessageContext &context,
                          AutoArray<Ref<NetworkMessage>> &messageMember,
                          AutoArray<PublicVariableMessage> &payloadMember) {
  if (context.sending) {
    messageMember.Resize(payloadMember.Size());
    for (int32_t i = 0; i < payloadMember.Size(); ++i) {
      PublicVariableMessage &argument = payloadMember[i];
      messageMember[i] = CreateNetworkMessage(argument.GetNMType(context.msgClass));
      NetworkMessageContext nested = context.Nested(messageMember[i].GetRef());
      FAMILY_TRANSFER(argument.TransferMsg(nested));
    }
    return TransferResult::Ok;
  }
  payloadMember.Resize(messageMember.Size());
  for (int32_t i = 0; i < messageMember.Size(); ++i) {
    NetworkMessageContext nested = context.Nested(messageMember[i].GetRef());
    FAMILY_TRANSFER(payloadMember[i].TransferMsg(nested));
  }
  return TransferResult::Ok;
}

} // namespace

int32_t KBReactMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t KBReactMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageKBReact>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->from, from));
  FAMILY_TRANSFER(TransferRef(context, m->to, to));
  context.TransferString(m->topic, topic);
  context.TransferString(m->message, message);
  return TransferArguments(context, m->arguments, arguments);
}

int32_t ObjectSetVariableMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ObjectSetVariableMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageObjectSetVariable>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->object, object));
  context.TransferString(m->name, name);
  context.TransferArray(m->value, value);
  return TransferResult::Ok;
}

int32_t GroupSetVariableMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t GroupSetVariableMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageGroupSetVariable>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->group, group));
  context.TransferString(m->name, name);
  context.TransferArray(m->value, value);
  return TransferResult::Ok;
}

int32_t ShowGroupDirMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ShowGroupDirMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageShowGroupDir>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->dir, dir);
  return TransferResult::Ok;
}

int32_t VehMPEventHandlersMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VehMPEventHandlersMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageVehMPEventHandlers>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->vehicle, vehicle));
  context.TransferValue(m->eventNum, eventNum);
  context.TransferArray(m->handlers, handlers);
  return TransferResult::Ok;
}

int32_t VehMPEventMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VehMPEventMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageVehMPEvent>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->eventNum, eventNum);
  context.TransferArray(m->pars, pars);
  return TransferResult::Ok;
}
