// The frame of a placed object: its transform plus two cached scale values that the bounding
// computations read. The setters keep the cached values consistent with the transform. Plain
// value owned by its visual state; main thread.
#pragma once

#include "core/math/frame.h"

// Two modes, told by the sign of `maxScale`:
// - uniform (maxScale < 0): the orientation is a rotation times `scale`; only `scale` is kept,
//   from the length of the direction axis;
// - scaled (maxScale >= 0): the orientation may be stretched or skewed; both values come from
//   all three axes (`scale` the root mean square axis length, `maxScale` an upper bound of the
//   largest stretch, skew included).
class FrameBase : public Frame {
public:
  // Identity orientation, zero position, scale 1, uniform mode.
  FrameBase() : Frame(Matrix4PIdentity) {}
  FrameBase(const FrameBase &) = default;
  FrameBase &operator=(const FrameBase &) = default;
  virtual ~FrameBase();

  // Only the position changes.
  virtual void SetPosition(const Vector3 &position);
  // Copies the transform; uniform mode: scale = length of the direction axis; scaled mode: both
  // values recomputed.
  virtual void SetTransform(const Matrix4P &transform);
  // Copies the transform and recomputes both values; the frame ends in scaled mode.
  virtual void SetTransformScaled(const Matrix4P &transform);
  // As `SetTransform` when the frame is uniform and the axes are orthogonal with squared lengths
  // agreeing within 0.001 (relative); otherwise as `SetTransformScaled`.
  virtual void SetTransformPossiblySkewed(const Matrix4P &transform);
  // The orientation alone, with the scale values as `SetTransform` / `SetTransformScaled`.
  virtual void SetOrientation(const Matrix3 &orientation);
  virtual void SetOrientationScaled(const Matrix3 &orientation);
  // Orthonormal orientation from a direction and an up vector; scale 1 (and maxScale 1 in
  // scaled mode). The position stays.
  virtual void SetDirectionAndUp(const Vector3 &direction, const Vector3 &up);
  // The orientation becomes s times the identity (any rotation is dropped); scale s (and
  // maxScale s in scaled mode).
  virtual void SetScale(float scale);
  // Uniform mode: the transposed orientation over the squared scale, position mapped back (the
  // general inverse when the scale is 0); scaled mode: the general inverse.
  virtual Matrix4P GetInvTransform() const;

  float GetScale() const { return _scale; }
  float GetMaxScale() const { return _maxScale; }
  bool IsScaledMode() const { return _maxScale >= 0; }
  // Recomputes both values from the current orientation; the frame ends in scaled mode. Kept
  // out of line so that the uniform setters stay leaf functions.
  [[gnu::noinline]] void RecomputeScales();
  // The changed flag: raised by the entities' set-transform path, cleared by whoever consumes
  // the change. Copies carry it.
  void MarkChanged() { _changed = true; }
  void ClearChanged() { _changed = false; }
  bool IsChanged() const { return _changed; }
  // Sets the cached values as they are (copies of another frame, bent transforms).
  void SetScaleValues(float scale, float maxScale) {
    _scale = scale;
    _maxScale = maxScale;
  }

private:
  void UpdateScale();

  float _scale = 1.0f;
  float _maxScale = -1.0f;
  bool _changed = false;
};
