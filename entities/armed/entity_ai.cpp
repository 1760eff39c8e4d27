#include "entities/armed/entity_ai.h"

const ClassToken EntityAIFull::Token = {"EntityAIFull"};

EntityAI::EntityAI(LODShapeWithShadow *shape, EntityAIType *type, const ObjectIds &ids,
                   bool ownVisualState)
    : Entity(shape, type, ids, ownVisualState) {}

EntityAI::~EntityAI() { delete supply; }

void EntityAI::SetSupply(EntitySupply *record) {
  if (record == supply)
    return;
  delete supply;
  supply = record;
}

float EntityAI::GetTotalFuel() const {
  return GetFuel() + GetSupplyValue(&EntitySupply::GetFuelCargo, 0.0f);
}

float EntityAI::GetArmor() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetArmor() : 0.0f;
}

float EntityAI::GetInvArmor() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetInvArmor() : 1e10f;
}

float EntityAI::GetLogArmor() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetLogArmor() : 25.0f;
}

bool EntityAI::IsDead() const { return IsDestroyed() || GetTotalDamage() >= 1.0f; }

void EntityAI::RaiseInitEvent() { OnEvent(EntityEvent::Init); }

float EntityAI::GetFormationTime() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetFormationTime() : 0.0f;
}

float EntityAI::GetInvFormationTime() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetInvFormationTime() : 1e10f;
}

float EntityAI::GetSteerAheadSimul() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetSteerAheadSimul() : 0.0f;
}

float EntityAI::GetSteerAheadPlan() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetSteerAheadPlan() : 0.0f;
}

float EntityAI::GetPrecision() const {
  const EntityAIType *aiType = GetAIType();
  return aiType != nullptr ? aiType->GetPrecision() : 0.0f;
}

int32_t EntityAI::GetWeaponCargoCount() const {
  return GetSupplyInt(&EntitySupply::GetWeaponCargoCount, 0);
}

const WeaponType *EntityAI::GetWeaponCargo(int32_t index) const {
  return GetSupplyItem<const WeaponType>(&EntitySupply::GetWeaponCargo, index, nullptr);
}

int32_t EntityAI::GetMagazineCargoCount() const {
  return GetSupplyInt(&EntitySupply::GetMagazineCargoCount, 0);
}

const Magazine *EntityAI::GetMagazineCargo(int32_t index) const {
  return GetSupplyItem<const Magazine>(&EntitySupply::GetMagazineCargo, index, nullptr);
}

EntityAIFull::EntityAIFull(LODShapeWithShadow *shape, EntityAIType *type, const ObjectIds &ids,
                           bool ownVisualState)
    : EntityAI(shape, type, ids, ownVisualState) {}

EntityAIFull::~EntityAIFull() = default;

bool EntityAIFull::ReloadMagazine(WeaponsState &state, int32_t slot, int32_t magazineIndex) {
  return LoadMagazineToSlot(state, magazineIndex, slot, true);
}
