#include "engine/objects/object_visual_state.h"

#include <cmath>

#include "core/math/quaternion.h"

namespace {

// A frame whose orientation is a plain rotation as far as interpolation goes.
bool IsUnscaled(const FrameBase &frame) {
  return !frame.IsScaledMode() || std::fabs(frame.GetScale() - 1) < 0.001f;
}

} // namespace

ObjectVisualState::~ObjectVisualState() = default;

Ref<ObjectVisualState> ObjectVisualState::Interpolate(const ObjectVisualState &older,
                                                      float t) const {
  Ref<ObjectVisualState> result = new ObjectVisualState();
  InterpolateFrame(older, *this, t, *result);
  return result;
}

void ObjectVisualState::InterpolateFrame(const FrameBase &older, const FrameBase &newer, float t,
                                         FrameBase &out) {
  const Vector3 position = older.Position() + (newer.Position() - older.Position()) * t;
  if (IsUnscaled(older) && IsUnscaled(newer)) {
    Quaternion from = Quaternion::FromScaledRotation(older.Orientation());
    const Quaternion to = Quaternion::FromScaledRotation(newer.Orientation());
    // q and -q are the same rotation; the conversion may pick either sign, and mixing the two
    // would interpolate the long way round (through a zero quaternion when the rotations are
    // close), so the older one is taken on the newer one's side.
    if (from.Dot(to) < 0)
      from = -from;
    Quaternion q = Quaternion::Lerp(from, to, t);
    q.Normalize();
    out.Matrix4P::SetOrientation(q.ToMatrix());
    out.SetScaleValues(1, -1);
  } else {
    out.Matrix4P::SetOrientation(newer.Orientation());
    out.SetScaleValues(newer.GetScale(), newer.GetMaxScale());
  }
  out.Matrix4P::SetPosition(position);
}
