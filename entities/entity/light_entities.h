// Lights bound to a body: the attachment to a vehicle that places a frame at a model-space
// position and direction (`AttachedOnVehicle`), the point lights and reflectors a vehicle
// carries, and the free-standing light-point entity ("#lightpoint") that scripts create,
// colour, brighten, attach and detach. The owners hold the lights; the scene links them.
// Main thread only.
#pragma once

#include "core/containers/locked_object_link.h"
#include "core/math/frame.h"
#include "core/math/vector3.h"
#include "engine/light/light.h"
#include "engine/light/light_visible.h"
#include "entities/entity/entity.h"

class Object;

// A frame fixed to a vehicle: a locked link to the vehicle and the position and direction in
// its model space. Shares the virtual base `Frame` with the light it places.
class AttachedOnVehicle : public virtual Frame {
public:
  AttachedOnVehicle() = default;
  AttachedOnVehicle(Object *vehicle, const Vector3 &modelPosition, const Vector3 &modelDirection);
  // Detaches.
  ~AttachedOnVehicle();
  AttachedOnVehicle(const AttachedOnVehicle &) = delete;
  AttachedOnVehicle &operator=(const AttachedOnVehicle &) = delete;

  void AttachOnVehicle(Object *vehicle, const Vector3 &modelPosition,
                       const Vector3 &modelDirection);
  // The frame from the vehicle's transform and the model position and direction (the
  // vehicle's up kept); nothing while the vehicle is gone.
  void UpdatePosition();
  void Detach();
  Object *GetAttachedVehicle() const;
  const Vector3 &GetModelPosition() const { return _modelPosition; }
  const Vector3 &GetModelDirection() const { return _modelDirection; }

private:
  LockedObjectLink _vehicle;
  Vector3 _modelPosition;
  Vector3 _modelDirection = Vector3(0, 0, 1);
};

// A visible point light (drawn as its glow object) on a vehicle, pointing along model z.
class LightPointOnVehicle : public LightPointVisible, public AttachedOnVehicle {
public:
  LightPointOnVehicle(LODShapeWithShadow *flareShape, const Color &diffuse, const Color &ambient,
                      Object *vehicle, const Vector3 &modelPosition, float size);
  // White colours, no shape, size 1.
  LightPointOnVehicle(Object *vehicle, const Vector3 &modelPosition);
  ~LightPointOnVehicle() override;
};

class LightReflectorOnVehicle : public LightReflector, public AttachedOnVehicle {
public:
  LightReflectorOnVehicle(LODShapeWithShadow *flareShape, const Color &diffuse,
                          const Color &ambient, float angleDegrees, bool firstFlag, float parameter,
                          Object *vehicle, const Vector3 &modelPosition,
                          const Vector3 &modelDirection);
  ~LightReflectorOnVehicle() override;
};

// The entity of type "#lightpoint": carries one point light (black until coloured,
// brightness 1), registered with the scene's light lists, and may follow an object.
class LightPointEntity : public Entity {
public:
  static const ClassToken Token;

  LightPointEntity();
  ~LightPointEntity() override;

  // Follows the attached object at the offset (when it is there), then hands the entity's
  // transform to the light.
  void Simulate(float deltaT, int32_t importance) override;
  void DropLink(Object *object) override;
  bool IsKindOf(const ClassToken *token) const override;
  int32_t GetObjectSize() const override { return int32_t(sizeof(LightPointEntity)); }
  bool IsLandscapeReady() const override { return true; }

  LightPoint *GetLight() const { return _light.GetRef(); }
  void AttachTo(Object *object, const Vector3 &offset);
  void DetachLight() { _attachment = LockedObjectLink(); }
  Object *GetAttachment() const;
  const Vector3 &GetAttachmentOffset() const { return _attachmentOffset; }

private:
  Ref<LightPoint> _light;
  LockedObjectLink _attachment;
  Vector3 _attachmentOffset;
};
