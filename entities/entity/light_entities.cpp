#include "entities/entity/light_entities.h"

#include "core/math/matrix3.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_manager.h"
#include "landscape/vehicle_type_bank.h"

// ---- AttachedOnVehicle ----

AttachedOnVehicle::AttachedOnVehicle(Object *vehicle, const Vector3 &modelPosition,
                                     const Vector3 &modelDirection) {
  AttachOnVehicle(vehicle, modelPosition, modelDirection);
}

AttachedOnVehicle::~AttachedOnVehicle() { Detach(); }

void AttachedOnVehicle::AttachOnVehicle(Object *vehicle, const Vector3 &modelPosition,
                                        const Vector3 &modelDirection) {
  _vehicle = LockedObjectLink(vehicle);
  _modelPosition = modelPosition;
  _modelDirection = modelDirection;
}

void AttachedOnVehicle::UpdatePosition() {
  const Object *vehicle = GetAttachedVehicle();
  if (vehicle == nullptr)
    return;
  const Matrix4P &transform = vehicle->GetTransform();
  Matrix3 orientation;
  orientation.SetDirectionAndUp(transform.Rotate(_modelDirection), transform.Orientation().Up());
  SetOrientation(orientation);
  SetPosition(transform.FastTransform(_modelPosition));
}

void AttachedOnVehicle::Detach() { _vehicle = LockedObjectLink(); }

Object *AttachedOnVehicle::GetAttachedVehicle() const {
  return static_cast<Object *>(_vehicle.GetLink());
}

// ---- vehicle-bound lights ----

LightPointOnVehicle::LightPointOnVehicle(LODShapeWithShadow *flareShape, const Color &diffuse,
                                         const Color &ambient, Object *vehicle,
                                         const Vector3 &modelPosition, float size)
    : LightPointVisible(flareShape, diffuse, ambient, true, size),
      AttachedOnVehicle(vehicle, modelPosition, Vector3(0, 0, 1)) {}

LightPointOnVehicle::LightPointOnVehicle(Object *vehicle, const Vector3 &modelPosition)
    : LightPointVisible(true), AttachedOnVehicle(vehicle, modelPosition, Vector3(0, 0, 1)) {}

LightPointOnVehicle::~LightPointOnVehicle() = default;

LightReflectorOnVehicle::LightReflectorOnVehicle(LODShapeWithShadow *flareShape,
                                                 const Color &diffuse, const Color &ambient,
                                                 float angleDegrees, bool firstFlag,
                                                 float parameter, Object *vehicle,
                                                 const Vector3 &modelPosition,
                                                 const Vector3 &modelDirection)
    : LightReflector(flareShape, diffuse, ambient, angleDegrees, firstFlag, parameter),
      AttachedOnVehicle(vehicle, modelPosition, modelDirection) {}

LightReflectorOnVehicle::~LightReflectorOnVehicle() = default;

// ---- LightPointEntity ----

const ClassToken LightPointEntity::Token = {"LightPointEntity"};

LightPointEntity::LightPointEntity()
    : Entity(nullptr, GetVehicleTypeBank().FindOrCreate("#lightpoint").GetRef(), ObjectIds{}, true),
      _light(new LightPoint(BlackColor, BlackColor)) {
  if (GScene != nullptr) {
    GScene->AddAggregatedLight(_light.GetRef());
    GScene->AddLight(_light.GetRef());
  }
}

LightPointEntity::~LightPointEntity() = default;

void LightPointEntity::Simulate(float deltaT, int32_t importance) {
  (void)deltaT, (void)importance;
  if (_light.IsNull())
    return;
  if (const Object *target = GetAttachment())
    SetPosition(target->GetTransform().FastTransform(_attachmentOffset));
  const Matrix4P &transform = GetTransform();
  _light->SetOrientation(transform.Orientation());
  _light->SetPosition(transform.Position());
}

void LightPointEntity::DropLink(Object *object) {
  (void)object;
  _attachment = LockedObjectLink();
}

bool LightPointEntity::IsKindOf(const ClassToken *token) const {
  return token == &Token || Entity::IsKindOf(token);
}

void LightPointEntity::AttachTo(Object *object, const Vector3 &offset) {
  _attachment = LockedObjectLink(object);
  _attachmentOffset = offset;
}

Object *LightPointEntity::GetAttachment() const {
  return static_cast<Object *>(_attachment.GetLink());
}
