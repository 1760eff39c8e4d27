// `Entity`: the base of every simulated object of the world (vehicles, soldiers, shots, smoke,
// effects, flags, cameras, birds): a typed world object with its network id, its ownership
// (the local flag), its attachment to a parent, its deletion mark and the default bodies of
// the entity operations that derived classes inherit. The rest of the entity's members (update
// timers, hit points, state machines, the rigid-body state, activities, animation state) and
// the "No type" report come with the entity subsystem's own work, which keeps these bodies.
// Counted through `Object`; main thread.
#pragma once

#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "core/containers/soft_link.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/objects/attach_params.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"

class EntityVisualState;

class Entity : public ObjectTyped {
public:
  static const ClassToken Token;

  // The first three arguments and the flag go unchanged to `ObjectTyped` (ownVisualState: the
  // object makes its own visual state). A null type is accepted. Afterwards the entity is
  // local, not attached (attachedTrans the identity), not marked for deletion, of object kind
  // 8 (`TypeVehicle`) and not a static object.
  explicit Entity(LODShapeWithShadow *shape = nullptr, EntityType *type = nullptr,
                  const ObjectIds &ids = ObjectIds{}, bool ownVisualState = true);
  ~Entity() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(Entity)); }
  bool IsKindOf(const ClassToken *token) const override;

  // ---- Deletion and simulation ----
  // Marks the entity for deletion once (the world removes it after its step); a second call
  // does nothing.
  virtual void SetDelete();
  bool IsToDelete() const { return toDelete; }
  // Removing an entity from the game marks it for deletion.
  void DestroyObject() override { SetDelete(); }
  // The per-frame step (dt in seconds, the simulation importance 0..4): nothing here.
  virtual void Simulate(float deltaT, int32_t importance) { (void)deltaT, (void)importance; }
  // Drops the entity's own link to the object (the object is going away): nothing here.
  virtual void DropLink(Object *object) { (void)object; }
  // Whether the landscape around the entity is loaded enough to simulate it: true here.
  virtual bool IsLandscapeReady() const { return true; }

  // ---- Network ----
  // Stores the two words of the network id (creator, id), which `GetNetworkId` answers.
  void SetNetworkId(const NetworkId &id) override { networkId = id; }
  NetworkId GetNetworkId() const override { return networkId; }
  // Whether this machine owns (simulates) the entity.
  bool IsLocal() const override { return local; }
  void SetLocal(bool isLocal) override { local = isLocal; }

  // ---- Frame ----
  // The other frame operations are `Object`'s, which call the current visual state's.
  // The transform goes to the current visual state, which is marked changed.
  void SetTransform(const Matrix4P &transform) override;
  // The current visual state's world speed (m/s).
  Vector3 GetSpeed() const override;
  // The world point or direction in model space: through the current visual state's inverse
  // transform (a direction is only rotated).
  virtual Vector3 PositionWorldToModel(const Vector3 &position) const;
  virtual Vector3 DirectionWorldToModel(const Vector3 &direction) const;
  virtual void PositionWorldToModel(Vector3 &result, const Vector3 &position) const;
  virtual void DirectionWorldToModel(Vector3 &result, const Vector3 &direction) const;

  // ---- Attachment ----
  // True while "attachedTo" points to an entity.
  bool IsAttached() const override { return attachedTo.GetLink() != nullptr; }
  // The nine words are the floats of "attachedTrans", copied as they are.
  void SetAttachParams(const AttachParams &params) override { attachedTrans = params; }
  const AttachParams &GetAttachParams() const override { return attachedTrans; }
  // The same nine floats as a matrix.
  void SetAttachedTrans(const Matrix3 &trans);
  Matrix3 GetAttachedTrans() const;
  // The entity of "attachedTo", or null.
  Object *GetAttachedTo() const override;
  // Links the parent (null: none). The attaching itself (offset, memory point, the parent's
  // list) is the attachment's own work.
  void SetAttachedToLink(Entity *parent);

  // ---- Queries with fixed answers ----
  virtual bool CanFloat() const { return false; }
  // The explosion interface of an effect entity, null for every other entity.
  virtual IExplosion *GetExplosion() { return nullptr; }

protected:
  // The current visual state as the entity's own kind (every entity's state is one).
  const EntityVisualState &EntityState() const;

  bool toDelete = false;
  bool local = true;
  NetworkId networkId;
  SoftLink<Entity> attachedTo;
  // The orientation relative to the parent (a 3×3 matrix in the nine words).
  AttachParams attachedTrans;
};

// The object as an entity when it is one, else null.
inline Entity *DynCastEntity(Object *object) { return DynCast<Entity>(object); }

// The effect values of a destroyed thing from its fuel and size (size capped at 10). Fuel of at
// least 1000 counts as 1000 with fire base 5; fuel of 0 or less is first replaced by
// random × 100 − 80 (global generator), and positive fuel gives the fire base fuel × 0.005.
// With positive fuel: fire base + size × 0.3, smoke size × 0.6 + fuel × 0.005, life
// (random + 0.5) × (size × 0.1 + fuel × 0.001) × 60; otherwise no fire, smoke size × 0.3 and
// life (random + 0.5) × size × 6. Each interval is its intensity × 0.03.
DestructionEffectValues ComputeEffectValues(float fuel, float size);
