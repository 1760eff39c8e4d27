#include "engine/animation/animation_blend.h"

#include <cmath>

#include "engine/animation/animation_rt.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"

namespace {

constexpr uint8_t NoBone = 255;
// Bone trees of model files nest at most this deep; deeper ones stop the walk.
constexpr int32_t MaxTreeDepth = 256;

// The transform of a skeleton bone in one phase of the item's animation: the compressed
// identity for bones the animation does not drive.
inline const BoneTransformCompressed &TransformOf(const AnimationBlendItem &item,
                                                  const BoneTransformArray *phase, int32_t bone) {
  if (item.animation == nullptr || phase == nullptr)
    return CompressedIdentity();
  const AutoArray<int32_t> &map = item.animation->GetBoneMap();
  const int32_t k = bone >= 0 && bone < map.Size() ? map[bone] : -1;
  return k >= 0 && k < phase->Size() ? (*phase)[k] : CompressedIdentity();
}

inline Quaternion RawRotation(const BoneTransformCompressed &t) {
  constexpr float Scale = 1.0f / BoneTransformCompressed::One;
  return {t.x * Scale, t.y * Scale, t.z * Scale, t.w * Scale};
}

inline Quaternion Add(const Quaternion &a, const Quaternion &b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

inline Vector3 Mix(const Vector3 &a, const Vector3 &b, float f) { return a * (1 - f) + b * f; }

// The parent bone, -1 for a root, without a skeleton or for a bone outside it.
inline int32_t ParentOf(const Skeleton *skeleton, int32_t bone) {
  return skeleton != nullptr && bone < skeleton->NBones() ? skeleton->GetParent(bone) : -1;
}

// A chain of parents never takes more steps than there are bones.
inline int32_t ChainLimit(const Skeleton *skeleton) {
  return skeleton != nullptr && skeleton->NBones() > 0 ? skeleton->NBones() : 1;
}

} // namespace

Quaternion BlendSlerp(const Quaternion &a, const Quaternion &b, float f) {
  const float d = a.Dot(b);
  const float absD = std::fabs(d);
  if (1 - absD > 0.01f) {
    const float angle = std::acos(absD);
    const float invSin = 1.0f / std::sin(angle);
    float ka = std::sin((1 - f) * angle) * invSin;
    const float kb = std::sin(f * angle) * invSin;
    if (d < 0)
      ka = -ka;
    return Add(a * ka, b * kb);
  }
  const float ka = d < 0 ? -(1 - f) : 1 - f;
  Quaternion result = Add(a * ka, b * f);
  result.Normalize();
  return result;
}

void AnimationBlendSet::Add(const AnimationBlendItem &item) {
  if (item.boneWeights != nullptr)
    _weighted.Add(item);
  else
    _plain.Add(item);
}

void AnimationBlendSet::BlendRotation(int32_t bone, const ItemList &list, Quaternion &rotation,
                                      Vector3 &position) const {
  rotation = Quaternion();
  position = Vector3(0, 0, 0);
  for (int32_t i = 0; i < list.Size(); i++) {
    const AnimationBlendItem &item = list[i];
    const BoneTransformCompressed &earlier = TransformOf(item, item.earlier, bone);
    Quaternion q = RawRotation(earlier);
    Vector3 p = earlier.GetPosition();
    if (item.later != nullptr) {
      const BoneTransformCompressed &later = TransformOf(item, item.later, bone);
      q = BlendSlerp(q, RawRotation(later), item.factor);
      p = Mix(p, later.GetPosition(), item.factor);
    }
    if (i == 0) {
      rotation = q;
      position = p;
    } else {
      rotation = BlendSlerp(rotation, q, item.weight);
      position = Mix(position, p, item.weight);
    }
  }
}

Matrix4P AnimationBlendSet::BlendMatrix(int32_t bone, const ItemList &list, float scale) const {
  Matrix4P result = Matrix4PZero;
  for (int32_t i = 0; i < list.Size(); i++) {
    const AnimationBlendItem &item = list[i];
    const float t = item.factor;
    const float w = scale * item.weight;
    const Matrix4P earlier = TransformOf(item, item.earlier, bone).GetMatrix();
    if (i == 0)
      result.SetMultiplyByFloat(earlier, w * (1 - t));
    else
      result.AddMultiplied(earlier, w * (1 - t));
    if (item.later != nullptr)
      result.AddMultiplied(TransformOf(item, item.later, bone).GetMatrix(), w * t);
  }
  return result;
}

Matrix4P AnimationBlendSet::GetBoneTransform(int32_t bone, const Skeleton *skeleton) const {
  // The first weighted item decides how much the weighted list counts for this bone.
  float factor = 0;
  if (_weighted.Size() > 0 && _weighted[0].boneWeights != nullptr) {
    const AnimationBlendItem &first = _weighted[0];
    for (const BlendAnimInfo &info : *first.boneWeights)
      if (info.boneIndex == bone) {
        factor = info.factor * first.value;
        break;
      }
  }
  const AutoArray<Vector3> *pivots = skeleton != nullptr ? &skeleton->GetPivots() : nullptr;
  if (pivots != nullptr && pivots->Size() > 0) {
    Quaternion q;
    Vector3 p;
    BlendRotation(bone, _plain, q, p);
    if (factor > 0) {
      Quaternion q2;
      Vector3 p2;
      BlendRotation(bone, _weighted, q2, p2);
      q = BlendSlerp(q, q2, factor);
      p = Mix(p, p2, factor);
    }
    const Matrix3 r = q.ToMatrix();
    const Vector3 pivot = bone >= 0 && bone < pivots->Size() ? (*pivots)[bone] : Vector3(0, 0, 0);
    return Matrix4P(r, p - r * pivot);
  }
  Matrix4P m = BlendMatrix(bone, _plain, 1.0f);
  if (bone == 0) {
    Matrix3 r = m.Orientation();
    r.SetUpAndDirection(r.Up(), r.Direction());
    m.SetOrientation(r);
  }
  if (factor > 0) {
    Matrix4P blended;
    blended.SetMultiplyByFloat(m, 1 - factor);
    blended += BlendMatrix(bone, _weighted, factor);
    m = blended;
  }
  return m;
}

void AnimationBlendSet::GetBoneTransformInModel(Matrix4P &transform, const Skeleton *skeleton,
                                                int32_t bone) const {
  if (_plain.Size() == 0) {
    transform = Matrix4PIdentity;
    return;
  }
  const int32_t limit = ChainLimit(skeleton);
  for (int32_t steps = 0; bone >= 0 && steps < limit; steps++) {
    transform = GetBoneTransform(bone, skeleton) * transform;
    bone = ParentOf(skeleton, bone);
  }
}

void AnimationBlendSet::TransformPoint(Vector3 &point, const Skeleton *skeleton, const Shape &level,
                                       const VertexBoneRef &refs) const {
  // A vertex without references stays where it is (its unused first pair has weight 0).
  if (_plain.Size() == 0 || refs.count <= 0)
    return;
  const AutoArray<int32_t> &toSkeleton = level.UsedBones();
  const int32_t limit = ChainLimit(skeleton);
  const int32_t count = refs.count < 4 ? refs.count : 4;
  Vector3 sum(0, 0, 0);
  for (int32_t i = 0; i < count; i++) {
    Vector3 p = point;
    const uint8_t index = refs.bones[i][0];
    int32_t bone = index != NoBone && index < toSkeleton.Size() ? toSkeleton[index] : -1;
    for (int32_t steps = 0; bone >= 0 && steps < limit; steps++) {
      p = GetBoneTransform(bone, skeleton).FastTransform(p);
      bone = ParentOf(skeleton, bone);
    }
    sum += p * (float(refs.bones[i][1]) / 255.0f);
  }
  point = sum;
}

void AnimationBlendSet::GetPointTransform(Matrix4P &transform, const Skeleton *skeleton,
                                          const Shape &level, const VertexBoneRef &refs) const {
  if (_plain.Size() == 0) {
    transform.SetMultiplyByFloat(Matrix4PIdentity, float(refs.bones[0][1]) / 255.0f);
    return;
  }
  if (refs.count <= 0)
    return;
  const AutoArray<int32_t> &toSkeleton = level.UsedBones();
  const int32_t limit = ChainLimit(skeleton);
  const int32_t count = refs.count < 4 ? refs.count : 4;
  Matrix4P sum = Matrix4PZero;
  for (int32_t i = 0; i < count; i++) {
    Matrix4P t = transform;
    const uint8_t index = refs.bones[i][0];
    int32_t bone = index != NoBone && index < toSkeleton.Size() ? toSkeleton[index] : -1;
    for (int32_t steps = 0; bone >= 0 && steps < limit; steps++) {
      t = GetBoneTransform(bone, skeleton) * t;
      bone = ParentOf(skeleton, bone);
    }
    sum.AddMultiplied(t, float(refs.bones[i][1]) / 255.0f);
  }
  transform = sum;
}

// ---- Bone matrices of a level ----

namespace {

struct BoneTreeWalk {
  const AnimationBlendSet &set;
  const Skeleton *skeleton;
  const AutoArray<uint8_t> &tree;
  const AutoArray<int32_t> &treeBones;
  const AutoArray<AutoArray<int32_t>> &subSkeletons;
  Array<Matrix4P> &matrices;
};

// One node and its subtree; answers the position after it. A truncated tree ends the walk
// (the answer is then the tree's size), as does nesting deeper than MaxTreeDepth.
int32_t ApplyBoneTree(const BoneTreeWalk &walk, int32_t position, const Matrix4P &parent,
                      int32_t depth) {
  const int32_t end = walk.tree.Size();
  if (position >= end || depth >= MaxTreeDepth)
    return end;
  const int32_t bone = position - 1 < walk.treeBones.Size() ? walk.treeBones[position - 1] : -1;
  Matrix4P node = parent;
  if (bone >= 0 && walk.skeleton != nullptr && bone < walk.skeleton->NBones()) {
    node = parent * walk.set.GetBoneTransform(bone, walk.skeleton);
    if (bone < walk.subSkeletons.Size())
      for (int32_t index : walk.subSkeletons[bone])
        if (index >= 0 && index < walk.matrices.Size())
          walk.matrices[index] = node;
  }
  const int32_t children = walk.tree[position];
  position++;
  for (int32_t c = 0; c < children && position < end; c++)
    position = ApplyBoneTree(walk, position, node, depth + 1);
  return position;
}

} // namespace

int32_t SubSkeletonSize(const Shape &level) { return level.UsedBones().Size(); }

void ComputeBoneMatricesInto(Array<Matrix4P> &matrices, const AnimationBlendSet &set,
                             const Shape &level, const Skeleton *skeleton) {
  for (Matrix4P &m : matrices)
    m = Matrix4PZero;
  if (set.Plain().Size() == 0) {
    for (Matrix4P &m : matrices)
      m = Matrix4PIdentity;
    return;
  }
  const AutoArray<uint8_t> &tree = level.UsedBoneTree();
  if (tree.Size() == 0)
    return;
  const BoneTreeWalk walk{
      set, skeleton, tree, level.UsedBoneTreeBones(), level.BoneSubSkeletons(), matrices};
  const int32_t roots = tree[0];
  int32_t position = 1;
  for (int32_t r = 0; r < roots && position < tree.Size(); r++)
    position = ApplyBoneTree(walk, position, Matrix4PIdentity, 0);
}
