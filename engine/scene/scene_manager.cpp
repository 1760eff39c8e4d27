#include "engine/scene/scene_manager.h"

#include "engine/engine.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"

SceneManager *GScene = nullptr;

SceneManager::SceneManager() {
  if (GEngine != nullptr) {
    _width = GEngine->GetWidth();
    _height = GEngine->GetHeight();
  }
  _pixelCount = float(_width) * float(_height);
}

SceneManager::~SceneManager() = default;

int32_t SceneManager::LevelForDistance(const LODShapeWithShadow &shape, float distance2,
                                       float scale) const {
  if (shape.NLevels() <= 0)
    return 127;
  const float wanted = shape.ScreenArea(_camera, _pixelCount, distance2, scale) * _lodFactor;
  const int32_t level = shape.FindLevelForArea(wanted, 1.5f * wanted + 200, 0, shape.NLevels());
  // The check may start loading the level; the model itself does not change.
  LODShapeWithShadow &model = const_cast<LODShapeWithShadow &>(shape);
  return model.CheckLevelLoaded(level, true) ? level : -1;
}

// The model's level choice that needs the camera.

float LODShape::ScreenArea(const Camera &camera, float pixelCount, float distance2,
                           float scale) const {
  const Vector3 &low = Min();
  const Vector3 &high = Max();
  const float radius = (high.x - low.x + high.y - low.y + high.z - low.z) / 6 * scale;
  const float radius2 = radius * radius;
  const float k = camera.InvFovLeft() * camera.InvFovTop() * pixelCount;
  if (2 * distance2 <= radius2)
    return 2 * k;
  return k * radius2 / distance2;
}

int32_t LODShape::ShadowVolumeLevelForDistance(const Camera &camera, float pixelCount,
                                               float distance2, float scale, float factor) const {
  if (scale == 0)
    return 127;
  const float wanted = factor * ScreenArea(camera, pixelCount, distance2, scale);
  return FindShadowVolumeLevel(wanted, 1.5f * wanted + 200);
}

int32_t LODShape::ShadowBufferLevelForDistance(const Camera &camera, float pixelCount,
                                               float distance2, float scale, float factor) const {
  if (scale == 0)
    return 127;
  const float wanted = factor * ScreenArea(camera, pixelCount, distance2, scale);
  return FindShadowBufferLevel(wanted, 1.5f * wanted + 200);
}

// The draw entry's fade between two levels.

void SortObject::StepLevelFade() {
  if (currentLevel < 0 || nextLevel < 0 || currentLevel == nextLevel)
    return;
  const float step = GScene != nullptr ? GScene->DrawTimeStep() : 0.0f;
  const int32_t currentDistance =
      wantedLevel > currentLevel ? wantedLevel - currentLevel : currentLevel - wantedLevel;
  const int32_t nextDistance =
      wantedLevel > nextLevel ? wantedLevel - nextLevel : nextLevel - wantedLevel;
  if (currentDistance < nextDistance) {
    levelFade -= step;
    if (levelFade <= 0) {
      levelFade = -1;
      nextLevel = currentLevel;
    }
  } else {
    levelFade += step;
    if (levelFade >= 1) {
      currentLevel = nextLevel;
      levelFade = -1;
    }
  }
}
