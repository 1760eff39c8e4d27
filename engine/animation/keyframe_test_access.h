// Test support of sampling, blending and skinning: keyframe animations filled in code, skeleton
// pivots without a pivots model, and level bone data (trees, sub-skeleton maps, references)
// written directly, so that tests and benchmarks set up exactly the case they show.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/animation_rt.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"

struct KeyframeTestAccess {
  // A loaded animation of the skeleton: phase times, the transform index of every skeleton
  // bone (-1 none) and the transforms of every phase (phase 0 first).
  static void Fill(AnimationRT &a, Skeleton *skeleton, const char *name,
                   const std::vector<float> &times, const std::vector<int32_t> &boneMap,
                   const std::vector<std::vector<BoneTransformCompressed>> &phases,
                   bool looped = false) {
    a._skeleton = skeleton;
    a._name = name;
    a._phaseTimes.Clear();
    for (float t : times)
      a._phaseTimes.Add(t);
    a._boneMap.Clear();
    for (int32_t k : boneMap)
      a._boneMap.Add(k);
    AnimationRTPhases &store = a._phases;
    store.Reset();
    store._phase0.Clear();
    store._window.Clear();
    for (size_t p = 0; p < phases.size(); p++) {
      BoneTransformArray array;
      for (const BoneTransformCompressed &t : phases[p])
        array.Add(t);
      if (p == 0)
        store._phase0 = array;
      else
        store._window.Add(array);
    }
    store._phase0Loaded = !phases.empty();
    store._windowStart = 0;
    store._windowFirst = 1;
    store._phaseCount = int32_t(phases.size());
    store._streamed = false;
    a._phaseCountInFile = int32_t(phases.size());
    a._looped = looped ? 1 : 0;
    a._loadCount = 1;
  }
  static void SetLoadCount(AnimationRT &a, int32_t count) { a._loadCount = count; }
  static void SetPhaseCountInFile(AnimationRT &a, int32_t count) { a._phaseCountInFile = count; }
  // Phase 0 gone (as before the first load).
  static void DropPhase0(AnimationRT &a) { a._phases._phase0Loaded = false; }

  // Appends an entry to a destruction list.
  static void AddDestroyEntry(ObjectDestroyAnim &list, AnimationRT *animation, float weight,
                              float time) {
    ObjectDestroyAnim::Entry entry;
    entry.animation = animation;
    entry.weight = weight;
    entry.time = time;
    list._entries.Add(entry);
  }

  static void SetPivots(Skeleton &skeleton, const std::vector<Vector3> &pivots) {
    skeleton._pivots.Clear();
    for (const Vector3 &p : pivots)
      skeleton._pivots.Add(p);
  }

  // The level's bone data: the skeleton bone of every sub-skeleton index, the sub-skeleton
  // indices of every skeleton bone, the bone tree (root count, then child counts) with the
  // bone of every node, and whether every vertex takes one bone.
  static void SetBones(Shape &level, const std::vector<int32_t> &subToSkeleton,
                       const std::vector<std::vector<int32_t>> &skeletonToSub,
                       const std::vector<uint8_t> &tree, const std::vector<int32_t> &treeBones,
                       bool discrete) {
    level._usedBones.Clear();
    for (int32_t b : subToSkeleton)
      level._usedBones.Add(b);
    level._boneSubSkeletons.Clear();
    level._boneSubSkeletons.Resize(int32_t(skeletonToSub.size()));
    for (size_t b = 0; b < skeletonToSub.size(); b++)
      for (int32_t index : skeletonToSub[b])
        level._boneSubSkeletons[int32_t(b)].Add(index);
    level._usedBoneTree.Clear();
    for (uint8_t c : tree)
      level._usedBoneTree.Add(c);
    level._usedBoneTreeBones.Clear();
    for (int32_t b : treeBones)
      level._usedBoneTreeBones.Add(b);
    level._oneBonePerVertex = discrete;
  }
};

// A compressed transform: quaternion components (times 16384) and a position.
inline BoneTransformCompressed MakeTransform(int32_t x, int32_t y, int32_t z, int32_t w,
                                             const Vector3 &position) {
  BoneTransformCompressed t;
  t.x = int16_t(x);
  t.y = int16_t(y);
  t.z = int16_t(z);
  t.w = int16_t(w);
  t.SetPosition(position);
  return t;
}
