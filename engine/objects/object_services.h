// What world objects need from the layers above the engine: the landscape's height and move
// queries and its cell locks, the World's queue of postponed events, the entities' operations
// the objects call, the factory of the effect entities that show a destruction, and the class
// tokens of road pieces and armed entities. Each service is an
// interface installed at start-up by the layer that implements it (null: that layer does not
// exist, and the free functions below answer as stated). Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/dyn_cast.h"
#include "core/containers/postponed_event.h"
#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "core/math/matrix3.h"

class Entity;
class EntityType;
class Object;
class ParamEntry;

// ---- Path planning (path planning subsystem) --------------------------------------------------

// The landscape's cache of operative fields of path planning. Stand-in until the path caches
// are built: nothing is cached, so nothing is dropped.
class IOperCache {
public:
  virtual ~IOperCache() = default;
  // Drops the cached field of square (x, z); squares outside the landscape are ignored.
  virtual void RemoveField(int32_t x, int32_t z) { (void)x, (void)z; }
};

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

  // Terrain height at the point with the gradients dY/dX and dY/dZ of the terrain under it.
  // Base: `SurfaceHeight` on flat ground (slopes 0).
  virtual float SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const;
  // The base sea level (0 once the landscape is initialised).
  virtual float GetSeaLevel() const { return 0.0f; }
  // The objects of the cell object lists of the squares within `radius` of the point (the
  // landscape's rectangle around the point, clamped to the grid), appended to `objects`. False
  // when the landscape keeps no object grid (the base).
  virtual bool ObjectsAround(const Vector3 &point, float radius,
                             AutoArray<Object *> &objects) const;
  // The side of one landscape square in metres, and the path planning's cache of the squares
  // (null: none, the base).
  virtual float GetSquareSize() const { return 50.0f; }
  virtual IOperCache *GetOperCache() const { return nullptr; }
  // Whether the object list of cell (x, z) is loaded and locked; true for a landscape that
  // keeps no cache of cell lists (the base).
  virtual bool IsObjectListLocked(int32_t x, int32_t z) const { return (void)x, (void)z, true; }
  // Makes the object list of cell (x, z) available at the request priority: 0 not yet, 1
  // nothing to read or held already, 2 read now (the base keeps every list: 1).
  virtual int32_t RequestObjectList(int32_t priority, int32_t x, int32_t z) {
    return (void)priority, (void)x, (void)z, 1;
  }
};

// The installed landscape, or null when there is none.
IObjectLandscape *GetObjectLandscape();
// Installs the landscape's services (not owned; null: no landscape); answers the previous one.
IObjectLandscape *SetObjectLandscape(IObjectLandscape *landscape);
// The landscape's `ObjectRandom`; without a landscape the same stateless stand-in value.
float ObjectRandom(int32_t worldId, int32_t salt);

// ---- World (world simulation subsystem) -------------------------------------------------------

class IObjectWorld {
public:
  virtual ~IObjectWorld() = default;
  // Appends a counted reference to the world's event queue.
  virtual void AddPostponedEvent(IPostponedEvent *event) = 0;
  // Adds an entity to the world's entity distribution of that name ("Animals" for the effect
  // entities of destroyed objects). Stand-in of the world's lists: nothing is added.
  virtual void AddDistributedEntity(const char *list, Object &entity) { (void)list, (void)entity; }
  // What a hit's value on `object` is divided by under the difficulty option "Armor": the
  // difficulty's "myArmorCoef" when the player's brain sits in the object, "groupArmorCoef"
  // when a unit of the player's group does. Stand-in of the world: there is no player, so 1.
  virtual float ArmorDivisor(const Object &object) const { return (void)object, 1.0f; }
};

IObjectWorld *GetObjectWorld();
// Installs the World's services (not owned; null: no world); answers the previous one.
IObjectWorld *SetObjectWorld(IObjectWorld *world);
// Queues the event (`IPostponedEvent`, core) with the world; without a world there is no later
// step, so it is performed at once (and dropped). A null event is ignored.
void AddPostponedEvent(IPostponedEvent *event);

// ---- Entities (entity base subsystem) --------------------------------------------------------

// The explosion interface of an effect entity (effects subsystem). Declared here is the one
// operation the objects unit calls (the third of the interface): a destroyed object whose damage
// is set below 1 again ends the explosion that shows its destruction.
class IExplosion {
public:
  virtual void EndExplosion() = 0;

protected:
  ~IExplosion() = default;
};

// The class token of entities with weapons (`EntityAI`): that class takes it as its `Token`
// (`static constexpr const ClassToken &Token = EntityAIClassToken;`), so the objects unit tests
// for it with `IsKindOf(&EntityAIClassToken)` below the layer that defines it.
inline constexpr ClassToken EntityAIClassToken{"EntityAI"};

// The values that destruction effects read as "intensity" (smoke), "interval" (smoke),
// "fireIntensity", "fireInterval" and "lifeTime".
struct DestructionEffectValues {
  float intensity = 0;
  float interval = 0;
  float fireIntensity = 0;
  float fireInterval = 0;
  float lifeTime = 0;
};

// What the objects unit asks of entities. `Entity` lives above the engine (entities/entity), so
// the objects hold their effect entities as objects and reach the entity operations through
// this interface, installed by the entity statics' init. The base stands for a program without
// entities: no object is an entity, nothing is marked, no explosion, and all effect values 0.
class IObjectEntities {
public:
  virtual ~IObjectEntities() = default;
  // The object as an entity (`DynCastEntity`), null when it is none or null.
  virtual Entity *AsEntity(Object *object) const { return (void)object, nullptr; }
  // The entity as an object, null for null.
  virtual Object *AsObject(Entity *entity) const { return (void)entity, nullptr; }
  // `Entity::SetDelete` of the object when it is an entity: marks it for deletion once.
  virtual void SetDelete(Object &object) const { (void)object; }
  // The explosion interface of the object when it is an effect entity with one, else null.
  virtual IExplosion *GetExplosion(Object &object) const { return (void)object, nullptr; }
  // The effect values of a destroyed thing from its fuel and size (`ComputeEffectValues`).
  virtual DestructionEffectValues ComputeEffectValues(float fuel, float size) const {
    return (void)fuel, (void)size, DestructionEffectValues{};
  }
};

// The installed entity operations (never null: the base until another is installed).
IObjectEntities *GetObjectEntities();
// Installs the entity operations (not owned; null restores the base); answers the previous one
// (null for the base).
IObjectEntities *SetObjectEntities(IObjectEntities *entities);

// ---- Effects (effects subsystem) --------------------------------------------------------------

// The envelope and colour of a smoke source: "timeToLive", "in", "inTime" with the inverse of
// "in", "out", "outTime" with the inverse of "out" (an inverse whose value is not positive
// stays 0), and "cloudletColor".
struct SmokeEnvelope {
  float timeToLive = 0;
  float in = 0;
  float inTime = 0;
  float invIn = 0;
  float out = 0;
  float outTime = 0;
  float invOut = 0;
  Color cloudletColor{0, 0, 0, 0};
};

// Makes the effect entities of destroyed objects; the caller places them, enters them into the
// world and publishes them. Each answers the new entity, or null when none was made. The base
// makes nothing: the effects subsystem installs the real factory at start-up. The entities are
// held as objects (see `IObjectEntities`).
class IEffectsFactory {
public:
  virtual ~IEffectsFactory() = default;
  // `DestructionEffects`: the type's effect definitions with the values, no parent.
  virtual Ref<Object> CreateDestructionEffects(EntityType &type, Entity *killer, Object &object,
                                               const DestructionEffectValues &values, bool flag);
  // Runs a destruction-effects entity to its end at once (deleted when nothing remains).
  virtual void FinishDestructionEffects(Object &effects) { (void)effects; }
  // `ObjectDestructed`: advances the object's destroy phase over `duration` seconds.
  virtual Ref<Object> CreateObjectDestructed(Object &object, float duration);
  // `SmokeSourceOnVehicle`: a smoke source of the cloudlet class with the strength, attached to
  // the object at the model point.
  virtual Ref<Object> CreateSmokeSourceOnVehicle(const ParamEntry &cloudlet, float strength,
                                                 Entity *killer, Object &object,
                                                 const Vector3 &point);
  // Sets a smoke source's envelope and colour.
  virtual void SetSmokeEnvelope(Object &source, const SmokeEnvelope &envelope) {
    (void)source, (void)envelope;
  }
};

// The installed factory (never null: the base until another is installed).
IEffectsFactory *GetEffectsFactory();
// Installs the effects factory (not owned; null restores the base); answers the previous one
// (null for the base).
IEffectsFactory *SetEffectsFactory(IEffectsFactory *effects);

// ---- Road pieces (terrain queries subsystem) --------------------------------------------------

// The class token of road pieces: the `Road` class takes it as its `Token`
// (`static constexpr const ClassToken &Token = RoadClassToken;`), so objects test for roads
// with `IsKindOf(&RoadClassToken)` below the layer that defines them.
inline constexpr ClassToken RoadClassToken{"Road"};
