#include "engine/objects/entity.h"

#include <algorithm>

#include "script/base/random_generator.h"

const ClassToken Entity::Token = {"Entity"};

Entity::~Entity() = default;

bool Entity::IsKindOf(const ClassToken *token) const {
  return token == &Token || Object::IsKindOf(token);
}

DestructionEffectValues ComputeEffectValues(float fuel, float size) {
  size = std::min(size, 10.0f);
  float fireBase = 0;
  if (fuel >= 1000.0f) {
    fuel = 1000.0f;
    fireBase = 5.0f;
  } else {
    if (fuel <= 0)
      fuel = GRandGen.RandomValue() * 100.0f - 80.0f;
    if (fuel > 0)
      fireBase = fuel * 0.005f;
  }
  DestructionEffectValues values;
  if (fuel > 0) {
    values.fireIntensity = fireBase + size * 0.3f;
    values.intensity = size * 0.6f + fuel * 0.005f;
    values.lifeTime = (GRandGen.RandomValue() + 0.5f) * (size * 0.1f + fuel * 0.001f) * 60.0f;
  } else {
    values.fireIntensity = 0;
    values.intensity = size * 0.3f;
    values.lifeTime = (GRandGen.RandomValue() + 0.5f) * size * 0.1f * 60.0f;
  }
  values.fireInterval = values.fireIntensity * 0.03f;
  values.interval = values.intensity * 0.03f;
  return values;
}
