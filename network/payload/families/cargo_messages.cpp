#include "network/payload/families/cargo_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/network_transfer.h"

namespace {

int32_t TransferEntity(const NetworkMessageContext &context, NetworkId &messageMember,
                       LockedObjectLink &payloadMember) {
  return TransferLockedRef<EntityAI>(context, messageMember, payloadMember);
}

} // namespace

int32_t AddWeaponCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AddWeaponCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAddWeaponCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  context.TransferString(message->weapon, weapon);
  return TransferResult::Ok;
}

int32_t RemoveWeaponCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RemoveWeaponCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageRemoveWeaponCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  context.TransferString(message->weapon, weapon);
  return TransferResult::Ok;
}

int32_t AddMagazineCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AddMagazineCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAddMagazineCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  FAMILY_TRANSFER(TransferMagazine(context, message->magazine, magazine, false, TypeId));
  return TransferResult::Ok;
}

int32_t AddBackpackCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AddBackpackCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAddBackpackCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  FAMILY_TRANSFER(TransferEntity(context, message->backpack, backpack));
  return TransferResult::Ok;
}

int32_t RemoveBackpackCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RemoveBackpackCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageRemoveBackpackCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  FAMILY_TRANSFER(TransferEntity(context, message->backpack, backpack));
  return TransferResult::Ok;
}

int32_t RemoveMagazineCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t RemoveMagazineCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageRemoveMagazineCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  context.TransferString(message->type, type);
  context.TransferValue(message->ammo, ammo);
  return TransferResult::Ok;
}

int32_t ClearWeaponCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ClearWeaponCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageClearWeaponCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  return TransferResult::Ok;
}

int32_t ClearMagazineCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ClearMagazineCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageClearMagazineCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  return TransferResult::Ok;
}

int32_t ClearBackpackCargoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ClearBackpackCargoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageClearBackpackCargo>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferEntity(context, message->vehicle, vehicle));
  return TransferResult::Ok;
}
