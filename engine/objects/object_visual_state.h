// The shared visual state of an object: its frame, held by reference count so that a copy can
// be kept for drawing and interpolation, and extended by entities with their motion. Main
// thread.
#pragma once

#include "core/containers/ref_count.h"
#include "engine/objects/frame_base.h"

class ObjectVisualState : public FrameBase, public RefCount {
public:
  ObjectVisualState() = default;
  explicit ObjectVisualState(const FrameBase &frame) : FrameBase(frame) {}
  ~ObjectVisualState() override;

  // A new state between `older` (t = 0) and this one (t = 1): the position is the lerp; two
  // unscaled orientations (uniform mode, or scale within 0.001 of 1) are interpolated through
  // quaternions weighted by their scale and normalised, so the result is a rotation with scale
  // 1; otherwise the result takes this state's orientation with its scale values.
  virtual Ref<ObjectVisualState> Interpolate(const ObjectVisualState &older, float t) const;

  // The frame part of `Interpolate`, written into `out` (for states that extend this one).
  static void InterpolateFrame(const FrameBase &older, const FrameBase &newer, float t,
                               FrameBase &out);
};
