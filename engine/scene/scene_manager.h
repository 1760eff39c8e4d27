// The scene: its camera, the engine's screen in pixels, the level-of-detail factor and the
// drawing time step, the choice of a model's level for a distance, and the graphics quality
// settings (view distance, terrain grid, scene complexity, shading and shadow quality) with what
// derives from them: the current view distance under the weather's fog, the fog tables and the
// distance-dependent detail test. One scene, reached through `GScene`; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/ref_array.h"
#include "core/containers/ref_string.h"
#include "engine/engine.h"
#include "engine/objects/shadow_cache.h"
#include "engine/objects/sort_object.h"
#include "engine/scene/camera.h"
#include "engine/scene/fog_table.h"
#include "engine/scene/scene_lights.h"
#include "engine/scene/scene_setup.h"

class ISceneLandscape;
class LODShapeWithShadow;
class Object;
class ParamClass;
class SunMoonLight;
class Texture;

// A label placed in the world for inspection (diagnostics, drawn only).
struct DiagLabel {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString label;
  Color color;
  Vector3 position;
  float value = 0;
  int32_t size = 0;
};

// The models of "CfgCoreData" the scene keeps, in the order of its references.
enum class CoreModel : int32_t {
  CraterShell,
  CraterBullet,
  SlopBlood,
  CloudletBasic,
  CloudletFire,
  CloudletFireD,
  CloudletWater,
  CloudletMissile,
  FootStepL,
  FootStepR,
  ForceArrow,
  Sphere,
  HalfSpace,
  Rectangle,
  PaperCar,
  DiagLine,
  Ray,
  GunLight,
  Count
};
// The light models: "cobraLight", "sphereLight", "halfLight", "marker".
enum class LightModel : int32_t { Cobra, Sphere, Half, Marker, Count };

// The engine's questions about the scene, answered from the scene (through `GScene`) and its
// camera; the interface's own answers where the scene has nothing to add.
class EngineProperties final : public EngineSceneProperties {
public:
  const Vector3 *GetCameraPosition() override;
  // The fog of the view distance `distance` (ComputeFogParameters): coefficient, start, end.
  FogCoefficients GetFogCoefficients(float distance) override;
};

class SceneManager {
public:
  // The camera of the engine's view; the screen size from the engine (160 x 120 without one).
  SceneManager();
  SceneManager(const SceneManager &) = delete;
  SceneManager &operator=(const SceneManager &) = delete;
  // Once the settings were read, writes them into the user's profile parsed again and saves it
  // (a profile that does not parse is left untouched); then releases the lights, the main
  // light, the sky, the landscape, the lists and last the model references, last to first.
  ~SceneManager();

  // --- Quality settings --------------------------------------------------------------------
  // Reads the defaults of "CfgDefaultSettings" from the game configuration, applies the preset
  // of the engine's device level, then the profile's overrides ("viewDistance", "terrainGrid",
  // "sceneComplexity", "shadingQuality", "shadowQuality"; a missing key keeps the value); the
  // engine reads its own settings from the same two classes (either may be null); then
  // `UpdateFog`.
  void ReadQualitySettings(ParamClass *profile, ParamClass *basicConfig);
  // Writes the five settings into `profile` in the order "sceneComplexity", "shadingQuality",
  // "shadowQuality", "viewDistance", "terrainGrid".
  void SaveQualitySettings(ParamClass &profile) const;
  // Sets the five settings from a device level (multiples of 256; below 0 the lowest preset).
  void ApplyPreset(int32_t level);
  // The device level whose preset best matches the current settings.
  int32_t EstimatePresetLevel() const;
  // The terrain grid the view distance allows (3.125, 6.25, 12.5 or 25; else 30).
  float SuggestTerrainGrid() const;

  void SetViewDistance(float distance);
  // Clamped to 0.5 .. 100 m.
  void SetTerrainGrid(float grid);
  void SetSceneComplexity(float complexity);
  void SetShadingQuality(float quality);
  void SetShadowQuality(int32_t quality);

  float GetViewDistance() const { return _viewDistance; }
  float GetTerrainGrid() const { return _terrainGrid; }
  float GetSceneComplexity() const { return _sceneComplexity; }
  int32_t GetShadingQuality() const { return _shadingQuality; }
  int32_t GetShadowQuality() const { return _shadowQuality; }
  float GetDefaultVisibility() const { return _defaultVisibility; }
  float GetDefaultTerrainGrid() const { return _defaultTerrainGrid; }
  float ComplexityNear() const { return _complexityNear; }
  float ComplexityMiddle() const { return _complexityMiddle; }
  float ComplexityFar() const { return _complexityFar; }

  // --- View distance and fog -----------------------------------------------------------------
  // From the weather: a change of the current fog distance below 3 m is ignored; otherwise the
  // World refreshes its view globals (and so `UpdateFog`).
  void SetFogDistance(float wanted, float current);
  // Current view distance = min(base view distance, fog distance + 20); the fog and both fog
  // tables follow from it. The base is the World's (`ISceneWorld::GetBaseViewDistance`), the
  // scene's own view distance without a World.
  void UpdateFog();
  float GetFogDistance() const { return _fogDistance; }
  float GetWantedFogDistance() const { return _wantedFogDistance; }
  float GetCurrentViewDistance() const { return _currentViewDistance; }
  float GetFogStart() const { return _fogStart; }
  float GetFogEnd() const { return _fogEnd; }
  const FogTable &GetFogTable(int32_t index) const { return _fogTables[index]; }

  // --- Screen and detail tests --------------------------------------------------------------
  // The screen size from the engine (160 x 120 without one).
  void UpdateScreenSize();
  // Whether detail of squared size `size2` at squared distance `distance2` is worth drawing.
  bool IsDetailVisible(float distance2, float size2) const;
  // Whether the object at `position` is near and large enough on the screen to matter.
  bool IsObjectLargeOnScreen(const Object &object, const Vector3 &position) const;
  float LodDistanceScale() const { return 0.01f / _lodFactor; }
  // (view distance / 50)², rounded.
  int32_t ViewCellCount() const;

  EngineProperties &GetEngineProperties() { return _properties; }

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

  // --- Lights ------------------------------------------------------------------------------
  // Registers a light for as long as it lives: the first link whose light died takes it, else a
  // link is appended. Callers register each light once.
  void AddLight(Light *light);
  void AddAggregatedLight(Light *light);
  // Unhooks and frees both registers (scene destruction).
  void ClearLights();
  // Releases the lights of both active arrays and of every grid cell's list.
  void ResetLightLists();
  // The active arrays become copies of the list.
  void SetActiveLights(const LightList &list);
  void SetActiveAggregatedLights(const LightList &list);
  const AutoArray<Link<Light>> &Lights() const { return _lights; }
  const AutoArray<Link<Light>> &AggregatedLights() const { return _aggregatedLights; }
  const LightList &ActiveLights() const { return _activeLights; }
  const LightList &ActiveAggregatedLights() const { return _activeAggregatedLights; }

  // The light grid: a list per 50 m cell of the rectangle; an empty list for every cell when
  // the rectangle is set (an empty rectangle leaves no cells).
  void SetLightGridRect(const LightGridRect &rect);
  const LightGridRect &GetLightGridRect() const { return _lightGridRect; }
  int32_t LightGridCellCount() const { return _lightGrid.Size(); }
  // The cell of a position, clamped into the rectangle.
  int32_t LightCellIndex(float x, float z) const;
  // `NoLights` without cells, else the list of the position's cell.
  LightList &GetCellLights(float x, float z);
  const LightList &NoLights() const { return _noLights; }
  // Sort order of drawing instances at two positions: 0 in the same cell, else the order of the
  // two cells' lists.
  static int32_t CompareCellLights(const Vector3 &a, const Vector3 &b, SceneManager &scene);

  // The sky colours: the bottom and the top of the sky.
  void SetSkyColors(const Color &color, const Color &topColor);
  const Color &SkyColor() const { return _skyColor; }
  const Color &SkyTopColor() const { return _skyTopColor; }

  // Every world step (factor 1): the main light's colours and day factor from the landscape's
  // sky and weather, the scene colours tinted under water, into the engine.
  void UpdateLighting(float factor, ISceneLandscape *landscape);
  // Drawing frames: the engine's ambient and light colours and shadow factor from the main light.
  void ApplyMainLightToEngine();
  // 0 at dawn and dusk, up to 1 at noon (less while the sun is low) and at midnight.
  float MainLightContrast() const;
  bool IsMainLightContrastVisible() const { return MainLightContrast() >= 12.0f / 255.0f; }
  // Called right after the sun and moon were recalculated.
  void MainLightChangedHook() {}

  // Adds, updates (on) or removes (off) the object's ray.
  void SetObjectRay(Object *object, bool on, const Vector3 &position, const Vector3 &direction);
  void ClearObjectRays() { _objectRays.Clear(); }
  const AutoArray<ObjectRay> &ObjectRays() const { return _objectRays; }

  // The glow (and with `flares` the lens flares) of a bright light at a world position; with
  // `query` the engine's visibility query covers it. The visible intensity: 0 behind the camera
  // or off the screen.
  float DrawLightFlare(const Color &color, const Vector3 &position, bool flares, bool query);

  // --- Scene set-up ------------------------------------------------------------------------
  // Sets the scene up for a world. A new landscape replaces the one held (one reference). With
  // a landscape: clear weather, and the models of "CfgCoreData" loaded once per scene. Without
  // one: the sky textures by name (an empty name loads none) and the sky colours from the
  // first (white without it).
  void Init(Engine *engine, ISceneLandscape *landscape, const char *skyTexture,
            const char *skyTextureReflected);
  // The world's reset: the draw list, the diagnostics objects and labels and the object rays
  // are emptied.
  void ClearAll();
  // Empties the draw list; each entry's object forgets it.
  void ClearDrawList();
  // Takes the entry (found by identity) out of the draw list; false when it is not there.
  bool RemoveDrawEntry(SortObject *entry);
  RefArray<SortObject> &DrawList() { return _drawList; }
  RefArray<Object> &TempObjects() { return _tempObjects; }
  RefArray<Object> &DiagObjects() { return _diagObjects; }
  AutoArray<DiagLabel> &DiagLabels() { return _diagLabels; }

  // The main light: the World makes it right after the scene and hands it over; the scene owns
  // it, installs it as the program's main light and recalculates it once from the World's
  // latitude and the clock. A light replaced or destroyed with the scene is deleted.
  void SetMainLight(SunMoonLight *light);
  SunMoonLight *MainLight() const { return _mainLight.get(); }

  ISceneLandscape *GetLandscape() const { return _landscape; }
  LODShapeWithShadow *GetCoreModel(CoreModel which) const { return _coreModels[int32_t(which)]; }
  LODShapeWithShadow *GetLightModel(LightModel which) const { return _lightModels[int32_t(which)]; }
  Object *GetCollisionMarker() const { return _collisionMarker; }
  Texture *GetSkyTexture() const { return _skyTexture; }
  Texture *GetSkyTextureReflected() const { return _skyTextureReflected; }
  LandscapeShadowMap &GetLandscapeShadowMap() { return *_landscapeShadowMap; }
  ShadowCache &GetSceneShadowCache() { return _shadowCache; }

private:
  // "CfgCoreData": every model once, with the flags and preparation of its kind.
  void LoadCoreModels(Engine *engine);
  void ApplyViewDistanceToWorld();
  void SetComplexityFactors();
  void ApplyShadowDetail() const;

  Camera _camera;
  int32_t _width = 160;
  int32_t _height = 120;
  float _pixelCount = 19200.0f;
  float _lodFactor = 0.1f;
  float _drawTimeStep = 0.0f;

  float _viewDistance = 900.0f;
  float _terrainGrid = 12.5f;
  float _sceneComplexity = 300000.0f;
  int32_t _shadingQuality = 0;
  int32_t _shadowQuality = 0;
  float _defaultVisibility = 900.0f;
  float _defaultTerrainGrid = 12.5f;
  float _complexityNear = 1.0f;
  float _complexityMiddle = 2.0f;
  float _complexityFar = 4.0f;
  float _fogDistance = 900.0f;
  float _wantedFogDistance = 900.0f;
  float _currentViewDistance = 900.0f;
  float _fogStart = 0.0f;
  float _fogEnd = 0.0f;
  FogTable _fogTables[2];
  EngineProperties _properties;
  // Set once the settings were read; only then does destruction save them.
  bool _settingsRead = false;

  // Lights.
  AutoArray<Link<Light>> _lights;
  AutoArray<Link<Light>> _aggregatedLights;
  LightList _activeLights;
  LightList _activeAggregatedLights;
  AutoArray<Ref<GridItemLightList>> _lightGrid;
  LightGridRect _lightGridRect;
  LightList _noLights;
  Color _skyColor = WhiteColor;
  Color _skyTopColor = WhiteColor;
  AutoArray<ObjectRay> _objectRays;

  // Scene set-up.
  Ref<Texture> _skyTexture;
  Ref<Texture> _skyTextureReflected;
  Ref<LODShapeWithShadow> _lightModels[int32_t(LightModel::Count)];
  Ref<LODShapeWithShadow> _coreModels[int32_t(CoreModel::Count)];
  std::unique_ptr<SunMoonLight> _mainLight;
  Ref<Object> _collisionMarker;
  RefArray<SortObject> _drawList;
  RefArray<Object> _tempObjects;
  RefArray<Object> _diagObjects;
  AutoArray<DiagLabel> _diagLabels;
  ShadowCache _shadowCache;
  Ref<ISceneLandscape> _landscape;
  std::unique_ptr<LandscapeShadowMap> _landscapeShadowMap;
};

// The object view distance of the program (metres), read by `IsObjectLargeOnScreen`; the World
// sets it from its settings.
extern float ObjectViewDistance;

// The scene, null while none exists (the World makes and destroys it).
extern SceneManager *GScene;
