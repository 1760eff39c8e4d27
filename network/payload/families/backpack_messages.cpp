#include "network/payload/families/backpack_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t SetFlagOwnerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t SetFlagOwnerMessage::TransferMsg(NetworkMessageContext &context) {
  // The carrier's message class derives from the owner's: the same members.
  if (context.message == nullptr || context.message->GetNMType() != GetNMType())
    return NoFamilyMessage;
  auto *message = static_cast<NetworkMessageSetFlagOwner *>(context.message);
  FAMILY_TRANSFER(TransferRef(context, message->owner, owner));
  FAMILY_TRANSFER(TransferRef(context, message->carrier, carrier));
  return TransferResult::Ok;
}

int32_t SetFlagCarrierMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t CancelTakeFlagMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t CancelTakeFlagMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageCancelTakeFlag>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->flag, flag));
  return TransferResult::Ok;
}

int32_t DropBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DropBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageDropBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->backpack, backpack));
  context.TransferValue(message->pos, pos);
  context.TransferValue(message->orient, orient);
  return TransferResult::Ok;
}

int32_t TakeBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t TakeBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageTakeBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->backpack, backpack));
  FAMILY_TRANSFER(TransferRef(context, message->soldier, soldier));
  return TransferResult::Ok;
}

int32_t AssembleMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AssembleMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAssemble>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->weapon, weapon));
  context.TransferValue(message->transform, transform);
  context.TransferValue(message->position, position);
  return TransferResult::Ok;
}

int32_t DisAssembleMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DisAssembleMessage::TransferMsg(NetworkMessageContext &context) {
  return TransferMsgWith(context, &TransferRef<EntityAI>);
}

int32_t DisAssembleMessage::TransferMsgWith(NetworkMessageContext &context,
                                            EntityRefTransfer transferRef) {
  auto *message = FamilyMessageOf<NetworkMessageDisAssemble>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(transferRef(context, message->weapon, weapon));
  FAMILY_TRANSFER(transferRef(context, message->backpack, backpack));
  return TransferResult::Ok;
}
