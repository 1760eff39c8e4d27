#include "network/payload/families/crew_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AttachPersonMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AttachPersonMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAttachPerson>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->person, person));
  FAMILY_TRANSFER(TransferRef(context, m->unit, unit));
  return TransferResult::Ok;
}

int32_t AskForGetInMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForGetInMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForGetIn>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->soldier, soldier));
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->position, position);
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->cargoIndex, cargoIndex);
  return TransferResult::Ok;
}

int32_t AskForGetOutMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForGetOutMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForGetOut>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->soldier, soldier));
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->parachute, parachute);
  context.TransferValue(m->eject, eject);
  return TransferResult::Ok;
}

int32_t AskWaitForGetOutMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskWaitForGetOutMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskWaitForGetOut>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->unit, unit));
  return TransferResult::Ok;
}

int32_t AskForChangePositionMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForChangePositionMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForChangePosition>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->soldier, soldier));
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->type, type);
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->cargoIndex, cargoIndex);
  return TransferResult::Ok;
}

int32_t AskForMoveVectorMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForMoveVectorMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForMoveVector>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->pos, pos);
  return TransferResult::Ok;
}

int32_t AskForMoveMatrixMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForMoveMatrixMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForMoveMatrix>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->pos, pos);
  context.TransferValue(m->orient, orient);
  return TransferResult::Ok;
}

int32_t ChangeOwnerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ChangeOwnerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageChangeOwner>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->creator, creator);
  context.TransferValue(m->id, id);
  context.TransferValue(m->owner, owner);
  context.TransferValue(m->disconnected, disconnected);
  return TransferResult::Ok;
}

int32_t AskForDeleteVehicleMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForDeleteVehicleMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForDeleteVehicle>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  return TransferResult::Ok;
}

int32_t AskForOrderGetInMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForOrderGetInMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForOrderGetIn>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->unit, unit));
  context.TransferValue(m->flag, flag);
  return TransferResult::Ok;
}

int32_t AskForAllowGetInMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForAllowGetInMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForAllowGetIn>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->unit, unit));
  context.TransferValue(m->flag, flag);
  return TransferResult::Ok;
}

int32_t AskForAirportSetSideMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForAirportSetSideMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForAirportSetSide>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->airportId, airportId);
  context.TransferValue(m->side, side);
  return TransferResult::Ok;
}

int32_t AttachObjectMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AttachObjectMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAttachObject>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->obj, obj));
  FAMILY_TRANSFER(TransferRef(context, m->attachTo, attachTo));
  context.TransferValue(m->memIndex, memIndex);
  context.TransferValue(m->pos, pos);
  context.TransferValue(m->flags, flags);
  return TransferResult::Ok;
}

int32_t DetachObjectMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DetachObjectMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageDetachObject>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->obj, obj));
  return TransferResult::Ok;
}

int32_t AskRemoteControlledMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskRemoteControlledMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskRemoteControlled>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->whom, whom));
  FAMILY_TRANSFER(TransferRef(context, m->who, who));
  return TransferResult::Ok;
}

int32_t OwnerChangedMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t OwnerChangedMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageOwnerChanged>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->creator, creator);
  context.TransferValue(m->id, id);
  return TransferResult::Ok;
}
