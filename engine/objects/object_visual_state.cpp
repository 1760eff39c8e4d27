#include "engine/objects/object_visual_state.h"

#include <cmath>

#include "core/math/quaternion.h"

namespace {

// A frame whose orientation is a plain rotation as far as interpolation goes.
bool IsUnscaled(const FrameBase &frame) {
  return !frame.IsScaledMode() || std::fabs(frame.GetScale() - 1) < 0.001f;
}

// The orientation's quaternion weighted by the frame's scale (its squared length is the scale).
// Both modes keep the root mean square axis length as `scale` for an orientation that is a
// rotation times a scale; a degenerate frame gives the zero quaternion.
Quaternion WeightedQuaternion(const FrameBase &frame) {
  const float scale = frame.GetScale();
  if (!(scale > 0) || !std::isfinite(scale))
    return Quaternion::FromScaledRotation(frame.Orientation());
  return Quaternion::FromScaledRotation(frame.Orientation(), scale);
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
    Quaternion from = WeightedQuaternion(older);
    const Quaternion to = WeightedQuaternion(newer);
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
