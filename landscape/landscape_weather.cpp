// The landscape's weather operations: each forwards to the landscape's `Weather`; the weather
// step adds the engine's rain, the tide and sea level and the cost cache upkeep; the sky choice
// goes to the sky materials and the scene; the lighting and temperatures read the weather's
// tables.
#include <cmath>

#include "config/archive/game_world.h"
#include "config/param_entry.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/material/tex_material.h"
#include "engine/scene/scene_manager.h"
#include "engine/texture.h"
#include "landscape/landscape.h"
#include "landscape/lighting_table.h"
#include "landscape/weather.h"

namespace {

constexpr double TwoPi = 6.283185307179586;

// The lower texture on the first stage and the upper one on the second.
void SetBlendedTextures(TexMaterial *material, Texture *lower, Texture *upper, int32_t first) {
  if (material == nullptr)
    return;
  material->stages[first].texture = lower;
  material->stages[first + 1].texture = upper;
}

} // namespace

void Landscape::CreateWeather() { weather = new Weather(); }

void Landscape::LoadWeather(const ParamEntry &worldClass) {
  ParamEntryRef cls = worldClass >> "Weather";
  if (weather.NotNull() && cls.NotNull() && !cls->IsError())
    weather->Load(*cls);
}

void Landscape::ResetWeather() {
  if (weather.NotNull())
    weather->Reset();
}

void Landscape::SimulateWeather(float seconds) {
  if (weather.IsNull())
    return;
  if (engine != nullptr)
    engine->SetRainDensity(weather->rainDensity);
  weather->Simulate(seconds, this);
  float s = 0, m = 0;
  if (const SunMoonLight *light = GetMainLight()) {
    s = light->GetSunDirection().y;
    m = light->GetMoonDirection().y;
  }
  seaLevelBase = (s * s + m * m) * 0.5f * 1.5f;
  const double now = double(GameTime());
  seaLevel =
      seaLevelBase + 0.25f * float(std::sin(now * 0.001 * TwoPi * double(seaLevelFrequency)));
  if (engine != nullptr && engine->NoSeaWaves())
    seaLevel = seaLevelBase;
  if (operCache.NotNull())
    MaintainOperCache(*operCache);
}

void Landscape::SetRain(float density, float seconds) {
  if (weather.NotNull())
    weather->SetRain(density, seconds);
}

void Landscape::SetWind(const Vector3 &wind, bool manual) {
  if (weather.IsNull())
    return;
  weather->windBase = wind;
  weather->windManual = manual;
}

void Landscape::SetFog(float fog) {
  if (weather.NotNull())
    weather->SetFog(fog);
}

void Landscape::SetFog(float fog, bool immediately) {
  (void)immediately;
  SetFog(fog);
}

void Landscape::SetOvercast(float overcast, bool force) {
  if (weather.NotNull())
    weather->SetOvercast(this, overcast, force);
}

// Before the first overcast is set the weather reads as clear.
float Landscape::Overcast() const {
  return weather.NotNull() ? std::fmax(weather->overcast, 0) : 0;
}
float Landscape::Fog() const { return weather.NotNull() ? weather->fog : 0; }
Vector3 Landscape::GetWindSlow() const { return weather.NotNull() ? weather->windSlow : Vector3(); }
Vector3 Landscape::GetWindFast() const { return weather.NotNull() ? weather->windFast : Vector3(); }
float Landscape::GetRainDensity() const { return weather.NotNull() ? weather->rainDensity : 0; }
float Landscape::GetRain() const { return GetRainDensity(); }
float Landscape::GetCloudPosition() const { return weather.NotNull() ? weather->cloudPosition : 0; }
float Landscape::GetCloudAlpha() const { return weather.NotNull() ? weather->cloudAlpha : 0; }
float Landscape::GetCloudBrightness() const {
  return weather.NotNull() ? weather->cloudBrightness : 0;
}
float Landscape::GetCloudHeight() const { return weather.NotNull() ? weather->cloudHeight : 0; }
float Landscape::GetCloudSize() const { return weather.NotNull() ? weather->cloudSize : 0; }
float Landscape::GetCloudThrough() const { return weather.NotNull() ? weather->cloudThrough : 0; }
float Landscape::GetCloudDiffuse() const {
  return weather.NotNull()
             ? weather->tables.ValueAt(&OvercastEntry::cloudDiffuse, weather->skyOvercast)
             : 0;
}

float Landscape::WaveHeight() const {
  return weather.NotNull() ? weather->tables.ValueAt(&OvercastEntry::waves, weather->overcast) : 0;
}

int32_t Landscape::SerializeRain(ParamArchive &archive) {
  if (weather.IsNull())
    return 0;
  return weather->SerializeRain(archive);
}

void Landscape::ApplySky(const SkyChoice &choice) {
  if (choice.lower == nullptr || choice.upper == nullptr)
    return;
  SetBlendedTextures(skyMaterial, choice.lower->sky, choice.upper->sky, 0);
  SetBlendedTextures(horizonMaterial, choice.lower->horizon, choice.upper->horizon, 0);
  if (GScene != nullptr)
    GScene->SetSkyColors(choice.colorA, choice.colorB);
}

float Landscape::GetLighting(Color &ambient, Color &diffuse, Color &sky, float key, float h) const {
  if (weather.IsNull())
    return ISceneLandscape::GetLighting(ambient, diffuse, sky, key, h);
  const float g = weather->tables.ValueAt(&OvercastEntry::lightingOvercast, weather->skyOvercast);
  return LookupLighting(weather->tables.lightingTables, g, key, h, ambient, diffuse, sky);
}

void Landscape::GetSkyColors(Color &first, Color &second, float key) const {
  if (weather.IsNull()) {
    ISceneLandscape::GetSkyColors(first, second, key);
    return;
  }
  const float g = weather->tables.ValueAt(&OvercastEntry::lightingOvercast, weather->skyOvercast);
  LookupSkyColors(weather->tables.lightingTables, g, key, first, second);
}

void Landscape::GetTemperature(float &air, float &black, float &white, float dayOffset) const {
  if (weather.IsNull()) {
    air = black = white = 0;
    return;
  }
  TemperatureCurves curves;
  curves.dayMax = &weather->temperatureDayMax;
  curves.dayMin = &weather->temperatureDayMin;
  curves.nightMax = &weather->temperatureNightMax;
  curves.nightMin = &weather->temperatureNightMin;
  curves.overcastFactor = weather->overcastTemperatureFactor;
  curves.blackDelta = weather->blackSurfaceTemperatureDelta;
  curves.whiteDelta = weather->whiteSurfaceTemperatureDelta;
  ComputeTemperatures(air, black, white, curves, weather->skyOvercast, dayOffset);
}
