#include "engine/scene/camera.h"

#include "engine/engine.h"

Camera::Camera() {
  const float fovLeft = GEngine ? GEngine->fovLeft : 1.0f;
  const float fovTop = GEngine ? GEngine->fovTop : 0.75f;
  SetPerspective(_near, _far, fovLeft, fovTop);
}

void Camera::SetPerspective(float nearDistance, float farDistance, float fovLeft, float fovTop) {
  _near = nearDistance;
  _far = farDistance;
  float clamped = fovLeft;
  if (clamped < 0.01f)
    clamped = 0.01f;
  else if (clamped > 10.0f)
    clamped = 10.0f;
  // A field of view that is not positive (or not a number) gives no ratio to keep.
  if (!(fovLeft > 0))
    clamped = 0.01f;
  else if (clamped != fovLeft)
    fovTop *= clamped / fovLeft;
  _fovLeft = clamped;
  _fovTop = fovTop;
  _invFovLeft = 1.0f / _fovLeft;
  _invFovTop = _fovTop != 0 ? 1.0f / _fovTop : 0.0f;
}
