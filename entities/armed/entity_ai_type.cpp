#include "entities/armed/entity_ai_type.h"

#include <cmath>

EntityAIType::EntityAIType() { UpdateDerivedValues(); }

EntityAIType::EntityAIType(const RefString &modelPath) : EntityType(modelPath) {
  UpdateDerivedValues();
}

EntityAIType::~EntityAIType() = default;

void EntityAIType::UpdateDerivedValues() {
  if (_armor > 1e-10f) {
    _invArmor = 1.0f / _armor;
    _logArmor = std::log(_armor);
  } else {
    _invArmor = 1e10f;
    _logArmor = 25.0f;
  }
  _invFormationTime = _formationTime > 0 ? 1.0f / _formationTime : 1e10f;
}
