#include "engine/objects/frame_base.h"

#include <cmath>

FrameBase::~FrameBase() = default;

void FrameBase::UpdateScale() {
  if (IsScaledMode())
    RecomputeScales();
  else
    _scale = std::sqrt(Orientation().Direction().SquareSize());
}

void FrameBase::RecomputeScales() {
  float mean, bound;
  Orientation().SquaredScaleBounds(mean, bound);
  _scale = std::sqrt(mean);
  _maxScale = std::sqrt(bound);
}

void FrameBase::SetPosition(const Vector3 &position) { Matrix4P::SetPosition(position); }

void FrameBase::SetTransform(const Matrix4P &transform) {
  Matrix4P::operator=(transform);
  if (IsScaledMode()) [[unlikely]]
    RecomputeScales();
  else
    _scale = std::sqrt(transform.Orientation().Direction().SquareSize());
}

void FrameBase::SetTransformScaled(const Matrix4P &transform) {
  Matrix4P::operator=(transform);
  RecomputeScales();
}

void FrameBase::SetTransformPossiblySkewed(const Matrix4P &transform) {
  Matrix4P::operator=(transform);
  Vector3 squared;
  if (!IsScaledMode() && Orientation().IsOrthogonal(&squared)) {
    const float longest = std::fmax(squared.x, std::fmax(squared.y, squared.z));
    const float shortest = std::fmin(squared.x, std::fmin(squared.y, squared.z));
    if (shortest > 0 && longest - shortest < 0.001f * longest) {
      _scale = Orientation().Direction().Size();
      return;
    }
  }
  RecomputeScales();
}

void FrameBase::SetOrientation(const Matrix3 &orientation) {
  Matrix4P::SetOrientation(orientation);
  UpdateScale();
}

void FrameBase::SetOrientationScaled(const Matrix3 &orientation) {
  Matrix4P::SetOrientation(orientation);
  RecomputeScales();
}

void FrameBase::SetDirectionAndUp(const Vector3 &direction, const Vector3 &up) {
  Matrix3 orientation;
  orientation.SetDirectionAndUp(direction, up);
  Matrix4P::SetOrientation(orientation);
  _scale = 1;
  if (IsScaledMode())
    _maxScale = 1;
}

void FrameBase::SetScale(float scale) {
  Matrix3 orientation;
  orientation.SetDiagonal(scale, scale, scale);
  Matrix4P::SetOrientation(orientation);
  _scale = scale;
  if (IsScaledMode())
    _maxScale = scale;
}

Matrix4P FrameBase::GetInvTransform() const {
  Matrix4P inverse;
  const float squared = _scale * _scale;
  if (IsScaledMode() || !(squared > 0)) {
    inverse.SetInverseGeneral(*this);
    return inverse;
  }
  Matrix3 orientation;
  orientation.SetTranspose(Orientation());
  orientation *= 1.0f / squared;
  inverse.SetOrientation(orientation);
  inverse.SetPosition(orientation * -Position());
  return inverse;
}
