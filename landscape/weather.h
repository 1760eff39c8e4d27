// The landscape's weather: overcast and fog set from outside, the rain with its random targets,
// the wandering wind with its gusts and two smoothed wind vectors, the cloud values that follow
// the overcast, the time of the next lightning strike, and the world's weather configuration
// (overcast levels with their sky textures, lighting tables, the two bolt kinds, monthly
// temperatures). Times are game times (milliseconds, compared wrap-safely); random draws come
// from GRandGen. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "core/math/vector3.h"
#include "engine/confighelpers/config_helpers.h"
#include "landscape/lighting_table.h"

class Landscape;
class LODShapeWithShadow;
class ParamArchive;
class ParamEntry;
class Texture;

// One overcast level of the world's weather.
struct OvercastEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  float overcast = 0;
  Ref<Texture> sky, skyR, horizon;
  Color skyColorA = WhiteColor;
  Color skyColorB = WhiteColor;
  float alpha = 0;
  float bright = 0;
  float speed = 0;
  float height = 0;
  float size = 0;
  float through = 0;
  float cloudDiffuse = 0;
  float waves = 0;
  float lightingOvercast = 0;
};

// The overcast levels and lighting tables of one world.
class WeatherTables {
public:
  // "Overcast" and "Lighting" of the class; a missing or empty one reports and adds one default.
  void Load(const ParamEntry &cls);
  void Clear();
  // The column at overcast x: the first entry's below the first key, the last entry's at or
  // beyond the last, else linear between the entries around x (0 between equal keys). An empty
  // table gives 0.
  float ValueAt(float OvercastEntry::*column, float x) const;

  AutoArray<OvercastEntry> overcastEntries;
  AutoArray<LightingTable> lightingTables;
};

// The sky for one overcast: the two levels around it and the blend toward the upper one.
struct SkyChoice {
  const OvercastEntry *lower = nullptr;
  const OvercastEntry *upper = nullptr;
  float blend = 0;
  Color colorA = WhiteColor;
  Color colorB = WhiteColor;
};

// One bolt kind: its model (null when none) and its far and near thunder.
struct ThunderboltConfig {
  Ref<LODShapeWithShadow> model;
  SoundPars soundFar;
  SoundPars soundNear;
};

// "model" (made permanent, its first level's faces flagged for drawing as a bolt), "soundFar"
// and "soundNear".
void ReadThunderboltConfig(ThunderboltConfig &config, const ParamEntry &cls);

// The maker of a bolt at a strike (a layer above installs it at start-up): the bolt kind, the
// chosen thunder and the strike point on the ground. Without one no bolt is made.
using ThunderboltHook = void (*)(const ThunderboltConfig &config, const SoundPars &sound,
                                 const Vector3 &position);
// Installs the hook (null removes it) and answers the previous one.
ThunderboltHook SetThunderboltHook(ThunderboltHook hook);

// The per-step upkeep of the landscape's path-planning cost cache, installed by its layer;
// called after each weather step when the landscape has the cache. Answers the previous one.
using OperCacheMaintainHook = void (*)(RefCount &cache);
OperCacheMaintainHook SetOperCacheMaintainHook(OperCacheMaintainHook hook);
// The installed upkeep of the cache; nothing without one.
void MaintainOperCache(RefCount &cache);

// The visibility (fog and view distance, metres) for the configured view distance, the red of
// the main light's second colour, the rain and the fog: 0.1 .. 1,000,000.
float WeatherVisibility(float viewDistance, float lightRed, float rain, float fog);

class Weather : public RefCount {
public:
  // Runs `Init`.
  Weather();
  ~Weather() override;
  Weather(const Weather &) = delete;
  Weather &operator=(const Weather &) = delete;

  // The initial values, then the weather of "CfgWorlds" >> "DefaultWorld" >> "Weather".
  void Init();
  // No rain, no wind, the wind wandering again; overcast, fog and tables stay.
  void Reset();
  // Every part of the class "Weather": tables, bolt kinds, monthly temperatures and factors.
  void Load(const ParamEntry &cls);
  // The rain moves to `density` (clamped to 0 .. 1) over `seconds`.
  void SetRain(float density, float seconds);
  // Stored clamped to 0 .. 1 when it differs by 0.001 or more.
  void SetFog(float value);
  // Cloud values (and, when it changed or with force, the sky) for the overcast x; the sky goes
  // to the landscape's sky objects when a landscape is given.
  void SetOvercast(Landscape *landscape, float x, bool force);
  // The sky for overcast c.
  SkyChoice ChooseSky(float c) const;
  // One step: clouds, rain, lightning, visibility, wind roll, wind smoothing. The landscape
  // gives the strike heights, the land grid and the view distance (none: flat ground, 50 m, the
  // default view distance).
  void Simulate(float seconds, const Landscape *landscape);
  // The strike of one bolt around the camera on ground of the land square size `landGrid`
  // whose heights `height` gives; sets the time of the next one.
  using GroundHeight = float (*)(const void *context, float x, float z);
  void StrikeLightning(float landGrid, GroundHeight height, const void *context);
  // The rain's save keys.
  int32_t SerializeRain(ParamArchive &archive);

  float skyOvercast = -1;
  float overcast = -1;
  float fog = 0;
  float cloudPosition = 0;
  float cloudAlpha = 0, cloudBrightness = 0;
  float cloudSpeed = 0;
  float cloudHeight = 0, cloudSize = 0;
  float cloudThrough = 0;
  float rainDensity = 0;
  float rainDensityWanted = 0;
  float rainDensitySpeed = 1;
  int32_t rainNextChange = 0;
  ThunderboltConfig thunderboltNorm;
  ThunderboltConfig thunderboltHeavy;
  int32_t nextThunderbolt = 0;
  Vector3 windBase;
  int32_t windLastChange = 0;
  bool windManual = false;
  Vector3 windFast;
  Vector3 windSlow;
  Vector3 gust;
  int32_t gustUntil = 0;
  WeatherTables tables;
  AutoArray<float> temperatureDayMax, temperatureDayMin, temperatureNightMax, temperatureNightMin;
  float overcastTemperatureFactor = 0, blackSurfaceTemperatureDelta = 0,
        whiteSurfaceTemperatureDelta = 0;
};
