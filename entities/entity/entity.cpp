#include "entities/entity/entity.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/entity_visual_state.h"
#include "script/base/random_generator.h"

const ClassToken Entity::Token = {"Entity"};

namespace {

AttachParams IdentityAttachParams() {
  Matrix3 identity;
  identity.SetIdentity();
  AttachParams params;
  static_assert(sizeof(params.words) == 9 * sizeof(float));
  std::memcpy(params.words, identity.Data(), sizeof(params.words));
  return params;
}

} // namespace

Entity::Entity(LODShapeWithShadow *shape, EntityType *type, const ObjectIds &ids,
               bool ownVisualState)
    : ObjectTyped(shape, type, ids, ownVisualState), attachedTrans(IdentityAttachParams()) {
  SetObjectType(TypeVehicle);
  SetStaticObject(false);
}

Entity::~Entity() = default;

bool Entity::IsKindOf(const ClassToken *token) const {
  return token == &Token || ObjectTyped::IsKindOf(token);
}

void Entity::SetDelete() { toDelete = true; }

void Entity::SetTransform(const Matrix4P &transform) {
  visualState->SetTransform(transform);
  visualState->MarkChanged();
}

const EntityVisualState &Entity::EntityState() const {
  return static_cast<const EntityVisualState &>(*visualState);
}

Vector3 Entity::GetSpeed() const { return EntityState().speed; }

Vector3 Entity::PositionWorldToModel(const Vector3 &position) const {
  return visualState->GetInvTransform().FastTransform(position);
}

Vector3 Entity::DirectionWorldToModel(const Vector3 &direction) const {
  return visualState->GetInvTransform().Rotate(direction);
}

void Entity::PositionWorldToModel(Vector3 &result, const Vector3 &position) const {
  result = visualState->GetInvTransform().FastTransform(position);
}

void Entity::DirectionWorldToModel(Vector3 &result, const Vector3 &direction) const {
  result = visualState->GetInvTransform().Rotate(direction);
}

void Entity::SetAttachedTrans(const Matrix3 &trans) {
  std::memcpy(attachedTrans.words, trans.Data(), sizeof(attachedTrans.words));
}

Matrix3 Entity::GetAttachedTrans() const {
  float values[9];
  std::memcpy(values, attachedTrans.words, sizeof(values));
  return Matrix3(Vector3(values[0], values[1], values[2]), Vector3(values[3], values[4], values[5]),
                 Vector3(values[6], values[7], values[8]));
}

Object *Entity::GetAttachedTo() const { return attachedTo.GetLink(); }

void Entity::SetAttachedToLink(Entity *parent) { attachedTo = SoftLink<Entity>(parent); }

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
