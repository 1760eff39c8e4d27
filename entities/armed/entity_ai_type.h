// `EntityAIType`: the type of every entity that can carry weapons, be seen and targeted by the
// AI and be commanded. The configuration values the armed entities' default operations read
// ("armor", "formationTime", "steerAheadSimul", "steerAheadPlan", "precision", "displayName",
// "displayNameShort") are plain members with their derived values; they stay 0 (and empty)
// until the armed-entity type's loading fills them. Shared by reference count; main thread.
#pragma once

#include "core/containers/ref_string.h"
#include "engine/objects/entity_type.h"

class EntityAIType : public EntityType {
public:
  EntityAIType();
  explicit EntityAIType(const RefString &modelPath);
  ~EntityAIType() override;

  // The type's "armor".
  float GetArmor() const override { return _armor; }

  float GetInvArmor() const { return _invArmor; }
  float GetLogArmor() const { return _logArmor; }
  float GetFormationTime() const { return _formationTime; }
  float GetInvFormationTime() const { return _invFormationTime; }
  float GetSteerAheadSimul() const { return _steerAheadSimul; }
  float GetSteerAheadPlan() const { return _steerAheadPlan; }
  float GetPrecision() const { return _precision; }
  const RefString &GetDisplayName() const { return _displayName; }
  const RefString &GetDisplayNameShort() const { return _displayNameShort; }

protected:
  // The values derived from "armor" and "formationTime": 1 / armour and its natural logarithm
  // (1e10 and 25 when the armour is at most 1e-10), 1 / formation time (1e10 when it is not
  // positive). The loading runs it after reading them; construction runs it on the zeros.
  void UpdateDerivedValues();

  RefString _displayName;
  RefString _displayNameShort;
  float _armor = 0;
  float _invArmor = 0;
  float _logArmor = 0;
  float _precision = 0;
  float _formationTime = 0;
  float _invFormationTime = 0;
  float _steerAheadSimul = 0;
  float _steerAheadPlan = 0;
};
