// Helpers shared by the geometric queries of objects: the collision level an object is tested
// with, the working context of one posed level, frames built from proxy transforms, and the
// cap on proxy descents. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "engine/objects/collision.h"
#include "engine/objects/frame_base.h"
#include "engine/objects/object.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"

namespace ObjectQueries {

// Squared lengths at or below this count as zero.
inline constexpr float SmallestNormal = 1.1754944e-38f;
// Points closer than this (squared) count as one.
inline constexpr float SamePoint2 = 9.999999e-9f;

// A posed level of one object: its index, its shape and its components (null: none).
struct QueryLevel {
  int32_t index = -1;
  const Shape *shape = nullptr;
  const ConvexComponents *components = nullptr;
};

// The level the contact and sweep queries use: the wreck level without components when the
// object uses it, else the geometry level with its components. False when it is missing.
bool ChooseCollisionLevel(const Object &object, QueryLevel &level);

// The context for one query of a level: bound to the level without copying, its bounds the
// level's own, and one record per component.
void PrepareContext(AnimationContext &context, const QueryLevel &level);
// The planes of the context refreshed when they are not current.
void UpdatePlanes(AnimationContext &context, const QueryLevel &level);
void UpdateComponents(AnimationContext &context, const QueryLevel &level);

// Box, centre and radius of component i: the context's record, else the component's own.
void ComponentBox(const AnimationContext &context, const ConvexComponent &component, int32_t i,
                  Vector3 box[2]);
Vector3 ComponentCenter(const AnimationContext &context, const ConvexComponent &component,
                        int32_t i);
float ComponentRadius(const AnimationContext &context, const ConvexComponent &component, int32_t i);
// The level's box held by the context.
void ContextBox(const AnimationContext &context, Vector3 box[2]);

// maxScale when not negative, else scale.
inline float FrameScale(const FrameBase &frame) {
  return frame.GetMaxScale() >= 0 ? frame.GetMaxScale() : frame.GetScale();
}
// A uniform frame of the transform (scale: the length of its direction axis).
inline FrameBase FrameOf(const Matrix4P &transform) {
  FrameBase frame;
  frame.SetTransform(transform);
  return frame;
}
// The polygon of face i of the component, each vertex through the transform.
void FacePolygon(const Shape &level, const Vector3 *positions, const ConvexComponent &component,
                 int32_t i, const Matrix4P &transform, ConvexPolygon &polygon);
// Whether component i is usable: it has faces and the plane of its first face is not zero.
bool HasFirstPlane(const ConvexComponent &component, const AutoArray<Plane> &planes);

// Counts one proxy descent while it lives; Allowed() is false at the cap.
class ProxyDescent {
public:
  ProxyDescent() { ++_depth; }
  ~ProxyDescent() { --_depth; }
  ProxyDescent(const ProxyDescent &) = delete;
  ProxyDescent &operator=(const ProxyDescent &) = delete;
  static bool Allowed() { return _depth < Object::MaxProxyDepth; }

private:
  static inline int32_t _depth = 0;
};

} // namespace ObjectQueries
