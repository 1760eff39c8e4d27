#include "network/payload/families/weapon_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/families/weapons_state_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AskForSelectWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForSelectWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForSelectWeapon>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->weapon, weapon);
  return TransferResult::Ok;
}

int32_t AskForAmmoMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForAmmoMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForAmmo>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->weapon, weapon);
  context.TransferValue(m->burst, burst);
  return TransferResult::Ok;
}

int32_t FireWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t FireWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageFireWeapon>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->gunner, gunner));
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->target, target));
  context.TransferValue(m->pos, pos);
  context.TransferValue(m->dir, dir);
  context.TransferValue(m->weapon, weapon);
  context.TransferValue(m->magazineCreator, magazineCreator);
  context.TransferValue(m->magazineId, magazineId);
  context.TransferValue(m->visible, visible);
  return TransferResult::Ok;
}

int32_t UpdateWeaponsMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t UpdateWeaponsMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageUpdateWeapons>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  FAMILY_TRANSFER(TransferRef(context, m->gunner, gunner));
  EntityAIFull *owner = vehicle.GetLink();
  if (owner == nullptr)
    return context.sending ? MissingRecord(TypeId, "vehicle") : TransferResult::Ok;
  Turret *weaponsTurret = turret.GetLink();
  WeaponsContext weapons;
  weapons.vehicle = owner;
  weapons.weapons = weaponsTurret != nullptr ? &weaponsTurret->GetWeapons() : &owner->GetWeapons();
  weapons.gunner = gunner.GetLink();
  if (context.sending)
    m->weapons = CreateNetworkMessage(weapons.GetNMType(context.msgClass));
  if (m->weapons.IsNull())
    return context.sending ? MissingRecord(TypeId, "weapons") : TransferResult::Ok;
  NetworkMessageContext nested = context.Nested(m->weapons.GetRef());
  const int32_t result = TransferWeaponsState(weapons, nested);
  return TransferResult::Stops(result) ? result : TransferResult::Ok;
}

int32_t IncomingMissileMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t IncomingMissileMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageIncomingMissile>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->target, target));
  FAMILY_TRANSFER(TransferRef(context, m->shot, shot));
  FAMILY_TRANSFER(TransferRef(context, m->owner, owner));
  return TransferResult::Ok;
}

int32_t LaunchedCounterMeasuresMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t LaunchedCounterMeasuresMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageLaunchedCounterMeasures>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->cm, cm));
  FAMILY_TRANSFER(TransferRef(context, m->testedSystem, testedSystem));
  context.TransferValue(m->count, count);
  return TransferResult::Ok;
}

int32_t WeaponLockedMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t WeaponLockedMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageWeaponLocked>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->target, target));
  FAMILY_TRANSFER(TransferRef(context, m->gunner, gunner));
  context.TransferValue(m->locked, locked);
  return TransferResult::Ok;
}

int32_t AskForFireWeaponMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForFireWeaponMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForFireWeapon>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  FAMILY_TRANSFER(TransferRef(context, m->turret, turret));
  context.TransferValue(m->weapon, weapon);
  FAMILY_TRANSFER(TransferRef(context, m->target, target));
  context.TransferValue(m->forceLock, forceLock);
  return TransferResult::Ok;
}

int32_t AskForForceGunLightMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForForceGunLightMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForForceGunLight>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->force, force);
  return TransferResult::Ok;
}

int32_t AskForIRLaserMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForIRLaserMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForIRLaser>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  context.TransferValue(m->enable, enable);
  return TransferResult::Ok;
}
