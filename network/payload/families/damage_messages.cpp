#include "network/payload/families/damage_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

int32_t AskForDamageMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForDamageMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForDamage>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->who, who));
  FAMILY_TRANSFER(TransferRef(context, m->owner, owner));
  context.TransferValue(m->modelPos, modelPos);
  context.TransferValue(m->val, val);
  context.TransferValue(m->valRange, valRange);
  context.TransferString(m->ammo, ammo);
  context.TransferValue(m->originDir, originDir);
  return TransferResult::Ok;
}

int32_t AskForSetDamageMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForSetDamageMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForSetDamage>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->who, who));
  context.TransferValue(m->dammage, dammage);
  return TransferResult::Ok;
}

int32_t ExplosionDamageEffectsMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ExplosionDamageEffectsMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageExplosionDamageEffects>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->owner, owner));
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->directHit, directHit));
  context.TransferValue(m->componentIndex, componentIndex);
  context.TransferString(m->type, type);
  context.TransferValue(m->pos, pos);
  context.TransferValue(m->surfNormal, surfNormal);
  context.TransferValue(m->inSpeed, inSpeed);
  context.TransferValue(m->outSpeed, outSpeed);
  context.TransferValue(m->enemyDamage, enemyDamage);
  context.TransferValue(m->energyFactor, energyFactor);
  context.TransferValue(m->explosionFactor, explosionFactor);
  return TransferResult::Ok;
}

int32_t VehicleDestroyedMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VehicleDestroyedMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageVehicleDestroyed>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->killed, killed));
  FAMILY_TRANSFER(TransferRef(context, m->killer, killer));
  return TransferResult::Ok;
}

int32_t DeleteObjectMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DeleteObjectMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageDeleteObject>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  context.TransferValue(m->creator, creator);
  context.TransferValue(m->id, id);
  return TransferResult::Ok;
}

int32_t AskForHideBodyMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForHideBodyMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForHideBody>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->vehicle, vehicle));
  return TransferResult::Ok;
}

int32_t AskForActivateMineMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForActivateMineMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForActivateMine>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->mine, mine));
  context.TransferValue(m->activate, activate);
  return TransferResult::Ok;
}

int32_t VehicleDamagedMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t VehicleDamagedMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageVehicleDamaged>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<EntityAI>(context, m->damaged, damaged));
  FAMILY_TRANSFER(TransferRef(context, m->killer, killer));
  context.TransferValue(m->damage, damage);
  context.TransferString(m->ammo, ammo);
  return TransferResult::Ok;
}

int32_t AskForInflameFireMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForInflameFireMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForInflameFire>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferRef(context, m->fireplace, fireplace));
  context.TransferValue(m->fire, fire);
  return TransferResult::Ok;
}

int32_t AskForAnimationPhaseMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForAnimationPhaseMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForAnimationPhase>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Entity>(context, m->vehicle, vehicle));
  context.TransferString(m->animation, animation);
  context.TransferValue(m->phase, phase);
  return TransferResult::Ok;
}

int32_t ForceDeleteObjectMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t ForceDeleteObjectMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageForceDeleteObject>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<NetworkObject>(context, m->object, object));
  return TransferResult::Ok;
}

int32_t AskForApplyDoDamageMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForApplyDoDamageMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForApplyDoDamage>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->who, who));
  FAMILY_TRANSFER(TransferRef(context, m->owner, owner));
  context.TransferString(m->ammo, ammo);
  context.TransferValue(m->damage, damage);
  context.TransferArray(m->hits, hits);
  return TransferResult::Ok;
}

int32_t StaticObjectDestructedMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t StaticObjectDestructedMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageStaticObjectDestructed>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->object, object));
  context.TransferValue(m->now, now);
  context.TransferValue(m->immediate, immediate);
  return TransferResult::Ok;
}

int32_t AskForSetMaxHitZoneDamageMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AskForSetMaxHitZoneDamageMessage::TransferMsg(NetworkMessageContext &context) {
  auto *m = FamilyMessageOf<NetworkMessageAskForSetMaxHitZoneDamage>(context);
  if (m == nullptr)
    return NoFamilyMessage;
  FAMILY_TRANSFER(TransferLockedRef<Object>(context, m->who, who));
  context.TransferValue(m->dammage, dammage);
  return TransferResult::Ok;
}
