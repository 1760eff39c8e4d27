#include "network/payload/families/gear_pool_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AskWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  context.TransferString(message->weapon, weapon);
  context.TransferValue(message->slots, slots);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t AskMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  context.TransferString(message->type, type);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t AskBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageAskBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  context.TransferString(message->name, name);
  return TransferResult::Ok;
}

int32_t ReplaceWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReplaceWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReplaceWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  context.TransferString(message->weapon, weapon);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t ReplaceMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReplaceMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReplaceMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferMagazine(context, message->magazine, magazine, true, TypeId));
  context.TransferValue(message->reload, reload);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t ReplaceBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReplaceBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReplaceBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->to, to));
  FAMILY_TRANSFER(TransferRef(context, message->backpack, backpack));
  return TransferResult::Ok;
}

int32_t ReturnWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReturnWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReturnWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  context.TransferString(message->weapon, weapon);
  return TransferResult::Ok;
}

int32_t ReturnMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReturnMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReturnMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferMagazine(context, message->magazine, magazine, true, TypeId));
  return TransferResult::Ok;
}

int32_t ReturnBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ReturnBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageReturnBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, message->from, from));
  FAMILY_TRANSFER(TransferRef(context, message->backpack, backpack));
  return TransferResult::Ok;
}

int32_t PoolAskWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolAskWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolAskWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferString(message->weapon, weapon);
  context.TransferValue(message->slot, slot);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t PoolAskMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolAskMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolAskMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferString(message->type, type);
  context.TransferValue(message->slot, slot);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t PoolAskBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolAskBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolAskBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferString(message->name, name);
  return TransferResult::Ok;
}

int32_t PoolReplaceWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReplaceWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReplaceWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferString(message->weapon, weapon);
  context.TransferValue(message->slot, slot);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t PoolReplaceMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReplaceMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReplaceMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  FAMILY_TRANSFER(TransferMagazine(context, message->magazine, magazine, true, TypeId));
  context.TransferValue(message->slot, slot);
  context.TransferValue(message->useBackpack, useBackpack);
  return TransferResult::Ok;
}

int32_t PoolReplaceBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReplaceBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReplaceBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferValue(message->bagCreator, bagCreator);
  context.TransferValue(message->bagId, bagId);
  context.TransferString(message->typeName, typeName);
  return TransferResult::Ok;
}

int32_t PoolReturnWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReturnWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReturnWeapon>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferString(message->weapon, weapon);
  return TransferResult::Ok;
}

int32_t PoolReturnMagazineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReturnMagazineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReturnMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferMagazine(context, message->magazine, magazine, true, TypeId));
  return TransferResult::Ok;
}

int32_t PoolReturnBackpackMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t PoolReturnBackpackMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessagePoolReturnBackpack>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  context.TransferString(message->typeName, typeName);
  return TransferResult::Ok;
}
