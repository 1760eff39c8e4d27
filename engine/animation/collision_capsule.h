// Collision capsules of moves: a simple collision model that stands in for a soldier's geometry
// level during some moves. A capsule reads its model once (one-vertex selections named by the
// skeleton's vertex pattern, convex components numbered by its component pattern) and then
// moves the soldier's geometry vertices and switches its component sections in the animation
// context of that level. Capsules are shared by model file name through the capsule bank.
// Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/link.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"

class AnimationContext;
class LODShape;
class Shape;

class CollisionCapsule : public RemoveLinks {
public:
  explicit CollisionCapsule(const char *shapeName);
  ~CollisionCapsule() override;

  // Reads the capsule model against the two patterns; only the first success does the work.
  // A model without a loaded geometry level warns "No geometry level found in collision shape
  // %s" and answers false (a later call tries again).
  bool Init(const AutoArray<RefString> &vertexPattern, const AutoArray<int32_t> &componentPattern);
  // Moves the listed vertices of the context to the capsule's points and marks the listed
  // sections drawn or not; entries of -1 and indexes beyond the context are skipped. Before a
  // successful Init it writes "Collision capsule %s not initialized." and changes nothing.
  void Apply(AnimationContext &context, const Shape &level, const AutoArray<int32_t> &vertices,
             const AutoArray<int32_t> &sections) const;

  bool IsInitialised() const { return _initialised; }
  const RefString &GetShapeName() const { return _shapeName; }
  const AutoArray<Vector3> &GetPoints() const { return _points; }
  const AutoArray<bool> &GetComponentFlags() const { return _componentFlags; }

private:
  bool _initialised = false;
  AutoArray<bool> _componentFlags;
  AutoArray<Vector3> _points;
  RefString _shapeName;
};

// The capsules by model file name (compared without case).
class CollisionCapsuleBank {
public:
  CollisionCapsuleBank() = default;
  ~CollisionCapsuleBank();
  CollisionCapsuleBank(const CollisionCapsuleBank &) = delete;
  CollisionCapsuleBank &operator=(const CollisionCapsuleBank &) = delete;

  // The capsule of that model, made (not initialised) when the bank has none.
  CollisionCapsule *New(const char *shapeName);
  int32_t Size() const { return _items.Size(); }
  void Clear();

private:
  AutoArray<Ref<CollisionCapsule>> _items;
};

// The one bank of the program, made on first use; released at exit.
CollisionCapsuleBank &GetCollisionCapsuleBank();
void ReleaseCollisionCapsuleBank();

// How capsule models are loaded: a stand-alone model read from the file by default. Tests
// install their own (null restores the default); answers the previous one.
using CollisionShapeLoader = Ref<LODShape> (*)(const char *name);
CollisionShapeLoader SetCollisionShapeLoader(CollisionShapeLoader loader);
