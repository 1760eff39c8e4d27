// What world objects need from the layers above the engine: the landscape's height and move
// queries and its cell locks, the World's queue of postponed events, the factory of the effect
// entities that show a destruction, and the class token of road pieces. Each service is an
// interface installed at start-up by the layer that implements it (null: that layer does not
// exist, and the free functions below answer as stated). Main thread.
#pragma once

#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"

class EntityType;
class Object;
class ParamEntry;

// ---- Landscape (terrain subsystem) ------------------------------------------------------------

class IObjectLandscape {
public:
  virtual ~IObjectLandscape() = default;

  // Sets the object's transform (through its `SetTransform`) or position (`SetPosition`) and
  // keeps the grid's per-cell object lists right.
  virtual void MoveObjectTransform(Object &object, const Matrix4P &transform) = 0;
  virtual void MoveObjectPosition(Object &object, const Vector3 &position) = 0;
  // Raises and lowers the lock count of the object list of cell (x, z); at zero the list may go
  // to the landscape's cache.
  virtual void LockObjectList(int32_t x, int32_t z) = 0;
  virtual void UnlockObjectList(int32_t x, int32_t z) = 0;
  // Terrain height at the point (bilinear over the height grid).
  virtual float SurfaceHeight(float x, float z) const = 0;
  // A value in [0, 1] fixed for the object of `worldId` and the salt, the same on every
  // machine. Stand-in until the terrain heights give their formula: RandomValueSeed of
  // worldId + salt.
  virtual float ObjectRandom(int32_t worldId, int32_t salt) const;
};

// The installed landscape, or null when there is none.
IObjectLandscape *GetObjectLandscape();
// Installs the landscape's services (not owned; null: no landscape); answers the previous one.
IObjectLandscape *SetObjectLandscape(IObjectLandscape *landscape);
// The landscape's `ObjectRandom`; without a landscape the same stateless stand-in value.
float ObjectRandom(int32_t worldId, int32_t salt);

// ---- World (world simulation subsystem) -------------------------------------------------------

// A call the world performs later in its step, then drops.
class IPostponedEvent : public RefCount {
public:
  virtual void Do() = 0;
};

class IObjectWorld {
public:
  virtual ~IObjectWorld() = default;
  // Appends a counted reference to the world's event queue.
  virtual void AddPostponedEvent(IPostponedEvent *event) = 0;
};

IObjectWorld *GetObjectWorld();
// Installs the World's services (not owned; null: no world); answers the previous one.
IObjectWorld *SetObjectWorld(IObjectWorld *world);
// Queues the event with the world; without a world there is no later step, so it is performed
// at once (and dropped). A null event is ignored.
void AddPostponedEvent(IPostponedEvent *event);

// ---- Effects (effects subsystem) --------------------------------------------------------------

// The values that destruction effects read as "intensity", "interval", "fireIntensity",
// "fireInterval" and "lifeTime".
struct DestructionEffectValues {
  float intensity = 0;
  float interval = 0;
  float fireIntensity = 0;
  float fireInterval = 0;
  float lifeTime = 0;
};

// Makes the effect entities of a destroyed object and enters them into the world. Each answers
// the new entity (borrowed; the world holds it) or null when none was made.
class IObjectEffects {
public:
  virtual ~IObjectEffects() = default;
  // The destruction-effects entity of the type's effect definitions, with no parent.
  virtual Object *CreateDestructionEffects(EntityType &type, Object *killer, Object &object,
                                           const DestructionEffectValues &values, bool flag) = 0;
  // The entity that advances the object's destroy phase over `duration` seconds, placed at the
  // object's position in the world's "Animals" list.
  virtual Object *CreateObjectDestructed(Object &object, float duration) = 0;
  // A smoke source from the cloudlet class, attached to the object at the model point.
  virtual Object *CreateSmokeSourceOnVehicle(const ParamEntry &cloudlet, float strength,
                                             Object *killer, Object &object,
                                             const Vector3 &point) = 0;
};

IObjectEffects *GetObjectEffects();
// Installs the effects factory (not owned; null: no effects are made); answers the previous.
IObjectEffects *SetObjectEffects(IObjectEffects *effects);

// ---- Road pieces (terrain queries subsystem) --------------------------------------------------

// The class token of road pieces: the `Road` class takes it as its `Token`
// (`static constexpr const ClassToken &Token = RoadClassToken;`), so objects test for roads
// with `IsKindOf(&RoadClassToken)` below the layer that defines them.
inline constexpr ClassToken RoadClassToken{"Road"};
