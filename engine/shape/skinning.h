// Skinning of model levels by bone matrices: the per-vertex bone references of a level move
// single points (memory points, collision, the soldier code) and bind the level's proxies to
// bones; `AnimationContext::Skin` (animation_context.h) moves whole levels. The level is read
// under its reference's lock; nothing here changes the shared model except proxy bones. Main
// thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"

class LODShape;
class Shape;
class ShapeRef;
class Skeleton;

// One bone weight of a list: a skeleton bone and how strongly it takes part (0..1).
struct BlendAnimInfo {
  int32_t boneIndex;
  float factor;
};

// Keeps one level of a model locked (loaded) while it lives; a missing level gives null.
class LevelLock {
public:
  LevelLock(const LODShape *model, int32_t level);
  ~LevelLock();
  LevelLock(const LevelLock &) = delete;
  LevelLock &operator=(const LevelLock &) = delete;
  Shape *Get() const;

private:
  ShapeRef *_ref;
};

// The scene's test of drawn levels, as far as the model keeps what it reads: false for a level
// outside the model or whose reference carries the flag 0x80000; true up to resolution 1500
// and for the ordinary (non-special) levels.
bool IsVisualLevel(const LODShape &model, int32_t level);

// Whether skinning a level also turns its normals: visual levels other than the geometry, fire
// geometry and view geometry levels.
bool SkinsNormals(const LODShape &model, int32_t level);

// One vertex of a level moved by the bone matrices: its position without a reference, M x p
// with one (the weight is not applied), else the weighted sum. The zero vector without the
// level or the vertex, and, with "Error: Accessing undefined vertex bone references", when the
// level has no bone references.
Vector3 GetSkinnedPoint(const LODShape &shape, int32_t level, const Array<Matrix4P> &matrices,
                        int32_t vertex);

// Moves the point by the transform, bone by bone: each reference of the vertex whose skeleton
// bone is among the first `count` entries of the list (the first match counts, factor v) adds
// w (1 - v) o + w v (T o), any other reference w o (o the original point, w its weight / 255).
// Nothing for a negative vertex or one without references; "Error: Accessing undefined vertex
// bone references" when the level has none.
void SkinPointBySelection(Vector3 &point, const Shape &level, const Matrix4P &transform,
                          const BlendAnimInfo *factors, int32_t count, int32_t vertex);

// Every proxy of the level follows the skeleton bone of highest index whose named selection
// lies wholly inside the proxy's selection (-1 when none does); each further such bone logs
// "No weigting supported" unless the skeleton is discrete.
void BindProxiesToBones(const Skeleton &skeleton, const LODShape &shape, int32_t level);
// Every proxy of the level follows no bone.
void ClearProxyBones(const Shape &level);
