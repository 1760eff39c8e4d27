// The scene camera: the viewpoint the scene projects through, a frame (position and
// orientation) with near and far distances and the horizontal and vertical fields of view.
// Stand-in until the camera subsystem: the frame, the perspective values and the two projection
// factors only; no projection matrices or clip planes yet. Main thread only.
#pragma once

#include "engine/objects/frame_base.h"

class Camera : public FrameBase {
public:
  // Identity orientation at the origin, near 1 and far 100, with the engine's field of view
  // (`GEngine`'s fovLeft and fovTop; 1.0 and 0.75 without an engine).
  Camera();

  // Stores the perspective. `fovLeft` is clamped to 0.01 .. 10; when clamped, `fovTop` is
  // scaled by the same factor so the aspect ratio stays. Sets the projection factors
  // 1 / fovLeft and 1 / fovTop.
  void SetPerspective(float nearDistance, float farDistance, float fovLeft, float fovTop);

  float Near() const { return _near; }
  float Far() const { return _far; }
  float FovLeft() const { return _fovLeft; }
  float FovTop() const { return _fovTop; }
  float InvFovLeft() const { return _invFovLeft; }
  float InvFovTop() const { return _invFovTop; }

private:
  float _near = 1.0f;
  float _far = 100.0f;
  float _fovLeft = 1.0f;
  float _fovTop = 1.0f;
  float _invFovLeft = 1.0f;
  float _invFovTop = 1.0f;
};
