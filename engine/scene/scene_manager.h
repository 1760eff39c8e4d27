// The scene: what the level choice reads of it so far (its camera, the engine's screen in
// pixels, the level-of-detail factor and the drawing time step), and the choice of a model's
// level for a distance. The scene set-up completes the class. One scene, reached through
// `GScene`; main thread only.
#pragma once

#include <cstdint>

#include "engine/scene/camera.h"

class LODShapeWithShadow;

class SceneManager {
public:
  // The camera of the engine's view; the screen size from the engine (160 x 120 without one).
  SceneManager();
  SceneManager(const SceneManager &) = delete;
  SceneManager &operator=(const SceneManager &) = delete;
  ~SceneManager();

  // The model's level for a squared distance and scale: 127 for a model without levels, the
  // level when it is usable now, else -1 (its loading was asked for within the frame's budget).
  int32_t LevelForDistance(const LODShapeWithShadow &shape, float distance2, float scale) const;

  const Camera &GetCamera() const { return _camera; }
  Camera &GetCamera() { return _camera; }
  int32_t Width() const { return _width; }
  int32_t Height() const { return _height; }
  float PixelCount() const { return _pixelCount; }
  float LodFactor() const { return _lodFactor; }
  void SetLodFactor(float factor) { _lodFactor = factor; }
  // The frame's drawing time step, stored by the landscape's drawing step.
  float DrawTimeStep() const { return _drawTimeStep; }
  void SetDrawTimeStep(float step) { _drawTimeStep = step; }

private:
  Camera _camera;
  int32_t _width = 160;
  int32_t _height = 120;
  float _pixelCount = 19200.0f;
  float _lodFactor = 0.1f;
  float _drawTimeStep = 0.0f;
};

// The scene, null while none exists (the World makes and destroys it).
extern SceneManager *GScene;
