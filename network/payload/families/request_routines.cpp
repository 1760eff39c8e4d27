#include "network/payload/families/request_routines.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AskForAddImpulseMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForAddImpulseMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForAddImpulse>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->vehicle, vehicle));
  context.TransferValue(message->force, force);
  context.TransferValue(message->torque, torque);
  return TransferResult::Ok;
}

int32_t AskForEnableVModeMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForEnableVModeMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskForEnableVMode>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->vehicle, vehicle));
  context.TransferValue(message->enable, enable);
  return TransferResult::Ok;
}
