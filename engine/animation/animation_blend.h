// Blending of sampled keyframe animations into bone transforms: a blend set collects sampled
// animations (`AnimationRT::AddToBlend`) with weights, plain ones and ones that act on listed
// bones only, and gives the local or model-space transform of one bone, the bone matrices of a
// model level (walking the level's bone tree) and weighted points through the bone chains. A
// set lives for one evaluation on the caller's stack; items do not own their animations. Main
// thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/matrix3.h"
#include "core/math/quaternion.h"
#include "core/math/vector3.h"
#include "engine/animation/bone_transform.h"

class AnimationRT;
class Shape;
class Skeleton;
struct VertexBoneRef;

using BoneTransformArray = AutoArray<BoneTransformCompressed>;
// Bone weights of a weighted blend item.
using BlendAnimSelections = AutoArray<BlendAnimInfo>;

// One sampled animation in a blend.
struct AnimationBlendItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Borrowed: the caller keeps the animation alive while the item is used.
  const AnimationRT *animation = nullptr;
  // The transforms of the earlier phase, and of the later one (null: one phase only).
  const BoneTransformArray *earlier = nullptr;
  const BoneTransformArray *later = nullptr;
  // 0..1 from the earlier to the later phase.
  float factor = 0;
  // How strongly the item counts against the items before it.
  float weight = 0;
  // Null for a plain item; else the bones it acts on.
  const BlendAnimSelections *boneWeights = nullptr;
  // Multiplies the bone weights.
  float value = 0;
  // The time the item stands for.
  float time = 0;
  // The caller's, carried unchanged.
  void *context = nullptr;
};

// Spherical interpolation from a to b; within 0.01 of parallel a normalised linear one. Takes
// the shorter way; the result of the spherical case is not renormalised.
Quaternion BlendSlerp(const Quaternion &a, const Quaternion &b, float f);

class AnimationBlendSet {
public:
  // Room for 8 items in place; allocates only beyond.
  using ItemList = AutoArray<AnimationBlendItem, MemAllocLocal<AnimationBlendItem, 8>>;

  AnimationBlendSet() = default;
  AnimationBlendSet(const AnimationBlendSet &) = delete;
  AnimationBlendSet &operator=(const AnimationBlendSet &) = delete;

  // Appends to the weighted list when the item has bone weights, else to the plain list.
  void Add(const AnimationBlendItem &item);
  const ItemList &Plain() const { return _plain; }
  const ItemList &Weighted() const { return _weighted; }

  // Quaternion and position of one skeleton bone over one list: the first item sets them, each
  // later one is folded in by its weight.
  void BlendRotation(int32_t bone, const ItemList &list, Quaternion &rotation,
                     Vector3 &position) const;
  // The weighted sum of the decoded transforms of one bone over one list, times the scale
  // (weights are not normalised).
  Matrix4P BlendMatrix(int32_t bone, const ItemList &list, float scale) const;
  // The local transform of one skeleton bone: quaternions about the bone's pivot when the
  // skeleton has pivots, else summed matrices (bone 0 re-orthonormalised). The first weighted
  // item blends in by its factor for this bone.
  Matrix4P GetBoneTransform(int32_t bone, const Skeleton *skeleton) const;
  // transform = local transforms of the bone and all its ancestors x transform; the identity
  // when the plain list is empty.
  void GetBoneTransformInModel(Matrix4P &transform, const Skeleton *skeleton, int32_t bone) const;

  // The point as the weighted sum (weight / 255) of its references' bone chains; nothing when
  // the plain list is empty or the vertex has no reference. A reference of index 255 or outside
  // the level's bones keeps its share unmoved.
  void TransformPoint(Vector3 &point, const Skeleton *skeleton, const Shape &level,
                      const VertexBoneRef &refs) const;
  // The same with a transform: the weighted sum of the chains applied to copies of it; the
  // identity times the first weight / 255 when the plain list is empty; unchanged for a vertex
  // without references.
  void GetPointTransform(Matrix4P &transform, const Skeleton *skeleton, const Shape &level,
                         const VertexBoneRef &refs) const;

private:
  ItemList _plain;
  ItemList _weighted;
};

// The number of bone matrices of a level (its sub-skeleton size).
int32_t SubSkeletonSize(const Shape &level);

// Fills every matrix of the level's sub-skeleton (the array must hold SubSkeletonSize entries):
// zero first, identities when the plain list is empty, else by the bone tree from the roots.
void ComputeBoneMatricesInto(Array<Matrix4P> &matrices, const AnimationBlendSet &set,
                             const Shape &level, const Skeleton *skeleton);

// One matrix per sub-skeleton index of the level.
template <class Allocator>
void ComputeBoneMatrices(AutoArray<Matrix4P, Allocator> &matrices, const AnimationBlendSet &set,
                         const Shape &level, const Skeleton *skeleton) {
  matrices.Resize(SubSkeletonSize(level));
  ComputeBoneMatricesInto(matrices, set, level, skeleton);
}
