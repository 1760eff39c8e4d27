// The destruction animations of a model: keyframe animations of its skeleton, each with a
// weight for choosing it and the time the destruction takes when it is chosen. An object being
// destroyed picks one entry by a value fixed for it and plays it by its destroy phase. Built
// once per type and shape binding, shared by reference count, never changed; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"
#include "engine/animation/animation_rt.h"

class LODShapeWithShadow;
class ParamEntry;
class Shape;
class Skeleton;

class ObjectDestroyAnim : public RefCount {
public:
  struct Entry {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    // Bound to the model's skeleton, not looped.
    Ref<AnimationRT> animation;
    // Share of the choice range 0..1 that selects this entry.
    float weight = 0;
    // Seconds the destruction takes when this entry is chosen.
    float time = 0;
  };

  // The list of the model from the configuration class's "animations" array of {file, weight,
  // time} items. The model's animation kind becomes hardware skinning. Without a skeleton
  // "No skeleton given for %s destruction" and an empty list; an item that is not an array
  // "Bad animation in %s" (the class's path) and is skipped; missing weight or time read 0. A
  // null shape or class gives an empty list.
  ObjectDestroyAnim(LODShapeWithShadow *shape, const ParamEntry *config);
  ~ObjectDestroyAnim() override;
  ObjectDestroyAnim(const ObjectDestroyAnim &) = delete;
  ObjectDestroyAnim &operator=(const ObjectDestroyAnim &) = delete;

  // The entry chosen by v in 0..1: the weights are taken off v in order until it is used up;
  // the last entry takes the rest. -1 for an empty list.
  int32_t SelectEntry(float v) const;
  // The time of the chosen entry; 0 for an empty list.
  float GetTime(float v) const;
  // Fills the level's bone matrices from the chosen entry at the phase (0..1) with weight 1;
  // with an empty list an empty array gets the level's identities, a filled one stays.
  void Apply(AutoArray<Matrix4P> &matrices, int32_t level, float phase, float v,
             const Shape *levelShape, Skeleton *skeleton) const;

  const AutoArray<Entry> &GetEntries() const { return _entries; }

private:
  friend struct KeyframeTestAccess;
  AutoArray<Entry> _entries;
};
