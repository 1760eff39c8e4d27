#include "engine/scene/scene_manager.h"

#include <algorithm>
#include <cmath>

#include "config/param_class.h"
#include "config/param_file.h"
#include "core/memory/memory_limit.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/objects/object.h"
#include "engine/objects/sort_object.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/lod_shape.h"
#include "settings/basic_config.h"
#include "settings/global_config.h"
#include "settings/user_profile.h"

SceneManager *GScene = nullptr;
float ObjectViewDistance = 900.0f;

namespace {

// The presets from the lowest to the highest device level.
constexpr float PresetViewFactors[5] = {0.625f, 0.75f, 1.0f, 1.5f, 2.25f};
// Complexities and shading values from the highest preset down.
constexpr float PresetComplexities[5] = {1000000.0f, 500000.0f, 300000.0f, 200000.0f, 150000.0f};
constexpr int32_t PresetShading[5] = {100, 10, 7, 3, 0};

int32_t Nearest(float value) { return int32_t(std::lround(value)); }

} // namespace

const Vector3 *EngineProperties::GetCameraPosition() {
  if (GScene == nullptr)
    return EngineSceneProperties::GetCameraPosition();
  return &GScene->GetCamera().Position();
}

EngineSceneProperties::FogCoefficients EngineProperties::GetFogCoefficients(float distance) {
  const FogParameters fog = ComputeFogParameters(distance);
  FogCoefficients result;
  result.a = fog.coefficient;
  result.b = fog.start;
  result.c = fog.end;
  return result;
}

SceneManager::SceneManager() : _landscapeShadowMap(std::make_unique<LandscapeShadowMap>()) {
  UpdateScreenSize();
}

SceneManager::~SceneManager() {
  if (_settingsRead) {
    // A profile that does not parse is the user's data: it is never written over.
    ParamFile profile;
    if (ParseUserProfile(profile, nullptr)) {
      SaveQualitySettings(profile);
      SaveUserProfileFile(profile);
    }
  }
  ClearLights();
  SetMainLight(nullptr);
  _skyTexture.Release();
  _skyTextureReflected.Release();
  _landscape.Release();
  ClearObjectRays();
  _landscapeShadowMap->ReleaseResources();
  _landscapeShadowMap.reset();
  _diagLabels.Clear();
  _diagObjects.Clear();
  _tempObjects.Clear();
  ClearDrawList();
  _collisionMarker.Release();
  for (int32_t i = int32_t(CoreModel::Count) - 1; i >= 0; --i)
    _coreModels[i].Release();
  for (int32_t i = int32_t(LightModel::Count) - 1; i >= 0; --i)
    _lightModels[i].Release();
}

void SceneManager::UpdateScreenSize() {
  _width = 160;
  _height = 120;
  if (GEngine != nullptr) {
    _width = GEngine->GetWidth();
    _height = GEngine->GetHeight();
  }
  _pixelCount = float(_width) * float(_height);
}

void SceneManager::ReadQualitySettings(ParamClass *profile, ParamClass *basicConfig) {
  const ParamEntryRef defaults = GlobalConfig() >> "CfgDefaultSettings";
  _defaultVisibility = (defaults >> "defaultVisibility")->GetFloat();
  _defaultTerrainGrid = (defaults >> "defaultTerrainGrid")->GetFloat();
  ApplyPreset(GEngine != nullptr ? GEngine->GetDeviceLevel() : 512);
  if (profile != nullptr) {
    ParamEntryRef entry = FindProfileValue(*profile, "viewDistance");
    if (entry.NotNull())
      SetViewDistance(entry->GetFloat());
    entry = FindProfileValue(*profile, "terrainGrid");
    if (entry.NotNull())
      SetTerrainGrid(entry->GetFloat());
    entry = FindProfileValue(*profile, "sceneComplexity");
    if (entry.NotNull()) {
      _sceneComplexity = entry->GetFloat();
      SetComplexityFactors();
    }
    entry = FindProfileValue(*profile, "shadingQuality");
    if (entry.NotNull())
      _shadingQuality = entry->GetInt();
    entry = FindProfileValue(*profile, "shadowQuality");
    if (entry.NotNull())
      _shadowQuality = entry->GetInt();
  }
  ApplyShadowDetail();
  if (GEngine != nullptr && profile != nullptr)
    GEngine->LoadConfig(profile, basicConfig);
  _settingsRead = true;
  UpdateFog();
}

void SceneManager::SaveQualitySettings(ParamClass &profile) const {
  // The console allocator never reports a state in which saving is unsafe.
  profile.Add("sceneComplexity", _sceneComplexity);
  profile.Add("shadingQuality", _shadingQuality);
  profile.Add("shadowQuality", _shadowQuality);
  profile.Add("viewDistance", _viewDistance);
  profile.Add("terrainGrid", _terrainGrid);
}

void SceneManager::ApplyPreset(int32_t level) {
  // Index into the view factors from the lowest preset.
  const int32_t index = level < 256 ? 0 : std::min(level / 256, 4);
  SetViewDistance(_defaultVisibility * PresetViewFactors[index]);
  SetTerrainGrid(index == 0 ? 2 * _defaultTerrainGrid : _defaultTerrainGrid);
  SetShadingQuality(float(PresetShading[4 - index]));
  SetShadowQuality(index == 0 ? 0 : 3);
  SetSceneComplexity(index == 4   ? 500000.0f
                     : index >= 2 ? 300000.0f
                     : index == 1 ? 200000.0f
                                  : 150000.0f);
}

int32_t SceneManager::EstimatePresetLevel() const {
  const float v = _viewDistance;
  const float d = _defaultVisibility;
  int32_t i = -1;
  for (int32_t k = 0; k < 5; ++k) {
    if (v < PresetViewFactors[k] * d * 1.1f) {
      i = k - 1;
      break;
    }
  }
  if (d > 0 && v > 1.05f * d && i < Nearest(v / d))
    i = Nearest(v / d);
  if (_terrainGrid < _defaultTerrainGrid && _terrainGrid > 0)
    i = std::max(i, Nearest(std::log2(_defaultTerrainGrid / _terrainGrid)) + 1);
  const int32_t s = _shadowQuality;
  const int32_t j = s < 3 ? std::max(i, s - 2) : s == 3 ? std::max(i, 0) : std::max(i, s - 1);
  int32_t c = 0;
  for (int32_t k = 0; k < 5; ++k) {
    if (PresetComplexities[k] * 0.8f < _sceneComplexity) {
      c = k;
      break;
    }
  }
  int32_t r = std::max(3 - c, -1);
  int32_t shading = 3;
  for (int32_t k = 0; k < 5; ++k) {
    if (PresetShading[k] <= _shadingQuality) {
      shading = 3 - k;
      break;
    }
  }
  r = std::max(r, shading);
  if (r > 2)
    ++r;
  return (std::max(j, r) + 1) * 256;
}

float SceneManager::SuggestTerrainGrid() const {
  const float v = _viewDistance;
  const float performance = std::max(GetPerformanceRating(), 3000.0f);
  const double memory = double(GetMemoryLimit());
  for (const float g : {3.125f, 6.25f, 12.5f, 25.0f}) {
    const float w = (v / g) * (v / g) * 0.2f + (50 / g) * 0.36f * v * 0.8f;
    if (w / 324 <= 0.5f * performance && double(w) * 4 * 200 <= 0.33 * memory)
      return g;
  }
  return 30.0f;
}

void SceneManager::SetViewDistance(float distance) {
  _viewDistance = distance;
  ApplyViewDistanceToWorld();
}

void SceneManager::SetTerrainGrid(float grid) {
  _terrainGrid = std::clamp(grid, 0.5f, 100.0f);
  // The landscape rebuilds for the new grid with world loading.
  ApplyViewDistanceToWorld();
}

void SceneManager::SetSceneComplexity(float complexity) {
  _sceneComplexity = complexity;
  SetComplexityFactors();
}

void SceneManager::SetShadingQuality(float quality) { _shadingQuality = int32_t(quality); }

void SceneManager::SetShadowQuality(int32_t quality) {
  _shadowQuality = quality;
  if (ISceneWorld *world = GetSceneWorld())
    world->RefreshViewGlobals();
  ApplyShadowDetail();
}

void SceneManager::ApplyViewDistanceToWorld() {
  if (ISceneWorld *world = GetSceneWorld())
    world->ApplyViewDistance();
}

void SceneManager::SetComplexityFactors() {
  const float c = _sceneComplexity > 0 ? _sceneComplexity : 1.0f;
  _complexityNear = std::clamp(std::pow(1e6f / c, 0.5f), 1.0f, 2.0f);
  _complexityMiddle = std::clamp(std::pow(1.2e6f / c, 0.55f), 1.0f, 4.0f);
  _complexityFar = std::max(std::pow(3e6f / c, 0.77f), 1.0f);
}

void SceneManager::ApplyShadowDetail() const {
  if (GEngine != nullptr)
    GEngine->SetShadowDetail(_shadowQuality < 3 ? 0 : _shadowQuality - 2);
}

void SceneManager::SetFogDistance(float wanted, float current) {
  _wantedFogDistance = wanted;
  if (std::fabs(current - _fogDistance) < 3)
    return;
  _fogDistance = current;
  if (ISceneWorld *world = GetSceneWorld())
    world->RefreshViewGlobals();
  else
    UpdateFog();
}

void SceneManager::UpdateFog() {
  const ISceneWorld *world = GetSceneWorld();
  const float base = world != nullptr ? world->GetBaseViewDistance() : _viewDistance;
  _currentViewDistance = std::min(base, _fogDistance + 20);
  if (ISceneWorld *target = GetSceneWorld())
    target->SetCurrentViewDistance(_currentViewDistance);
  const EngineSceneProperties::FogCoefficients fog =
      _properties.GetFogCoefficients(_currentViewDistance - 20);
  _fogStart = fog.b;
  _fogEnd = fog.c;
  for (FogTable &table : _fogTables)
    table.Build(fog.b, fog.c, fog.a);
}

bool SceneManager::IsDetailVisible(float distance2, float size2) const {
  const float near2 = _complexityNear * _complexityNear;
  const float middle2 = _complexityMiddle * _complexityMiddle;
  const float far2 = _complexityFar * _complexityFar;
  float g2;
  if (distance2 <= 400)
    g2 = near2;
  else if (distance2 <= 40000)
    g2 = near2 + (middle2 - near2) * (distance2 - 400) * (1.0f / 39600);
  else if (distance2 <= 122500)
    g2 = middle2 + (far2 - middle2) * (distance2 - 40000) * (1.0f / 82500);
  else
    g2 = far2;
  return distance2 * g2 * 0.9025f <=
         _camera.InvFovLeft() * _camera.InvFovTop() * _pixelCount * size2;
}

bool SceneManager::IsObjectLargeOnScreen(const Object &object, const Vector3 &position) const {
  const Vector3 offset = position - _camera.Position();
  const float distance2 = offset.SquareSize();
  if (distance2 > ObjectViewDistance * ObjectViewDistance)
    return false;
  const float r = object.GetLevelSizeFactor();
  const float k = _camera.InvFovLeft() * _camera.InvFovTop() * _pixelCount;
  const float area = r >= 2 * distance2 ? 2 * k : k * r / distance2;
  return area > 7000;
}

int32_t SceneManager::ViewCellCount() const {
  const float cells = _viewDistance / 50;
  return Nearest(cells * cells);
}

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
