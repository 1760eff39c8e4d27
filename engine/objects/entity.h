// `Entity`: a simulated world object, as the objects unit needs it: marking for deletion, the
// explosion interface of an effect entity, the values that destruction effects run with, and
// the class token of entities with weapons. Stand-in until the entity subsystem moves `Entity`
// into its own module and extends it: `SetDelete` marks nothing, no entity has an explosion
// interface, and no class here answers the `EntityAI` token. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/dyn_cast.h"
#include "engine/objects/object.h"

// The explosion interface of an effect entity (effects subsystem). Declared here is the one
// operation the objects unit calls (the third of the interface): a destroyed object whose damage
// is set below 1 again ends the explosion that shows its destruction.
class IExplosion {
public:
  virtual void EndExplosion() = 0;

protected:
  ~IExplosion() = default;
};

class Entity : public Object {
public:
  static const ClassToken Token;

  explicit Entity(LODShapeWithShadow *shape = nullptr, const ObjectIds &ids = ObjectIds{},
                  bool createVisualState = true)
      : Object(shape, ids, createVisualState) {}
  ~Entity() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(Entity)); }
  bool IsKindOf(const ClassToken *token) const override;

  // Marks the entity for deletion once (the world removes it after its step). Stand-in of the
  // entity subsystem: nothing is marked.
  virtual void SetDelete() {}
  // The explosion interface of an effect entity, null for every other entity.
  virtual IExplosion *GetExplosion() { return nullptr; }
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

// The effect values of a destroyed thing from its fuel and size (size capped at 10). Fuel of at
// least 1000 counts as 1000 with fire base 5; fuel of 0 or less is first replaced by
// random × 100 − 80 (global generator), and positive fuel gives the fire base fuel × 0.005.
// With positive fuel: fire base + size × 0.3, smoke size × 0.6 + fuel × 0.005, life
// (random + 0.5) × (size × 0.1 + fuel × 0.001) × 60; otherwise no fire, smoke size × 0.3 and
// life (random + 0.5) × size × 6. Each interval is its intensity × 0.03.
DestructionEffectValues ComputeEffectValues(float fuel, float size);
