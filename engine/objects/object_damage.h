// The damage an object carries and the damage of hits before it is applied: `ObjectDamage`, the
// record an object owns while it is damaged (total damage, the entity that shows its
// destruction, hit marks), `DoDamageResult`, the increments collected from hits, and
// `HitShell`, what the hit helpers read of the shot that hits. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"

class Object;

// One hit mark on an object: where it hit (model space), 1 / size², and the network time in
// milliseconds when it was made.
struct HitMark {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Vector3 position{0, 0, 0};
  float invSize2 = 0;
  int32_t time = 0;
};

// The damage record an object owns while damaged. A new record has damage 0, no effect entity
// and no hit marks; deleting it releases the link and the marks.
class ObjectDamage {
public:
  // Total damage: 0 intact, 1 and above destroyed.
  float damage = 0;
  // The entity that shows the object's destruction (held as an object); empty when none.
  SoftLink<Object> effectEntity;
  AutoArray<HitMark> hitMarks;

  // damage -= amount; below 1e-6 it becomes 0; capped at 1. Answers the new damage.
  float Repair(float amount);
};

// The damage of hits on one object before it is applied: the increment of the total damage and
// one increment per hit point of an entity (empty for plain objects).
class DoDamageResult {
public:
  float damage = 0;
  AutoArray<float> hits;

  // Sums another result into this one: the damage, and the hits item by item after growing
  // this array to the other's count (new items 0).
  void Add(const DoDamageResult &other);
  // Grows or shrinks the hits to `count`; new items are 0. The capacity grows to the new count
  // plus half the old capacity, at least one more than before.
  void ResizeHits(int32_t count);
};

// What the hit helpers read of the shot that makes a hit (filled by the weapons subsystem's
// shots): whether it is simulated on this machine, its ammunition type (named by its class
// name) and its direction of flight.
struct HitShell {
  bool local = true;
  RefString ammo;
  Vector3 direction{0, 0, 1};
};
