// The type of simulated entities as world objects use it: counting the objects that use the
// type's model (the first loads it, the last releases it), the proxy records of each model
// level, a per-position value, the thermal flag and the destruction animations. Stand-in until
// the entity subsystem builds its types on this class: no model bank (a model comes only from
// `SetShape`), no proxy records, `GetTypeValueAt` 0, thermal flag false, no destruction
// animations. Types are shared by reference count; main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"

class LODShapeWithShadow;
class Object;
class ObjectDestroyAnim;
class SoundPars;

// One proxy of one model level as the type keeps it: the object made for it, the proxy's name,
// the object's transform (its placement in the owning model's coordinates) and the two numbers
// copied from the model's proxy record.
class ProxyObjectTyped : public RefCount {
public:
  ProxyObjectTyped();
  ~ProxyObjectTyped() override;

  Ref<Object> object;
  RefString name;
  Matrix4P transform = Matrix4PIdentity;
  int32_t id = -1;
  int32_t selection = -1;
};

// The shared empty sound record of `EntityType::GetSoundPars`: made by the entity statics' init
// after the core's statics and released by their exit. A second init without exit in between
// does nothing. Asked outside them, `GetSoundPars` makes the record (the exit releases it).
void InitEntityTypeStatics();
void ExitEntityTypeStatics();

class EntityType : public RefCount {
public:
  EntityType();
  // A type whose model is the file `modelPath` (loaded by the first `ShapeAddRef`).
  explicit EntityType(const RefString &modelPath);
  ~EntityType() override;
  EntityType(const EntityType &) = delete;
  EntityType &operator=(const EntityType &) = delete;

  // One more object uses the type's model; the first one loads it (`LoadShape`) and builds the
  // model-dependent part (`InitShape`).
  void ShapeAddRef();
  // One object less; the last one drops the model (`DeinitShape` first). Extra releases are
  // ignored.
  void ShapeRelease();
  // Gives the type its model: the old one released, `InitShape`, and one user counted when
  // there was none.
  void SetShape(LODShapeWithShadow *shape);
  LODShapeWithShadow *GetShape() const;
  int32_t GetShapeUsers() const { return _shapeUsers; }
  const RefString &GetModelPath() const { return _modelPath; }

  // The proxy records of a model level: count and record `index` (null outside the range).
  virtual int32_t GetProxyCountForLevel(int32_t level) const;
  virtual const ProxyObjectTyped *GetProxyForLevel(int32_t level, int32_t index) const;
  // Prepares the level's proxies for the model at the given scale; false when they are not
  // ready. Nothing to prepare in the stand-in: true.
  virtual bool PrepareProxiesForLevel(LODShapeWithShadow *shape, int32_t level, float scale,
                                      bool flag);
  // The type's value at a world position (0 in the stand-in).
  virtual float GetTypeValueAt(const Vector3 &position) const;
  // Whether the type's thermal values replace the model's.
  virtual bool HasThermalOverride() const { return false; }
  // The destruction animations of the type's model, null when it has none.
  virtual ObjectDestroyAnim *GetDestroyAnimations() const { return nullptr; }
  // Whether the type's configuration has a class "DestructionEffects".
  virtual bool HasDestructionEffects() const { return false; }
  // Whether objects of the type must be simulated (building types answer from their
  // configuration); the world loader keeps the squares of such objects loaded.
  virtual bool IsSimulationRequired() const { return true; }
  // The type's armour; armed-entity types answer theirs.
  virtual float GetArmor() const { return 1.0f; }
  // The type's sound: one empty record shared by every type (ammunition types give their own).
  virtual const SoundPars &GetSoundPars() const;

protected:
  // Loads the model of `_modelPath` (the first user). Stand-in until the shape bank loads
  // models: null, so a type has a model only when `SetShape` gave it one.
  virtual Ref<LODShapeWithShadow> LoadShape();
  // The model-dependent part of the type, built after the model came and released before it
  // goes. Nothing in the stand-in.
  virtual void InitShape() {}
  virtual void DeinitShape() {}

private:
  RefString _modelPath;
  Ref<LODShapeWithShadow> _shape;
  int32_t _shapeUsers = 0;
};
