#include "landscape/weather.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/archive/game_world.h"
#include "config/archive/param_archive.h"
#include "config/param_entry.h"
#include "config/param_file.h"
#include "config/param_number.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/platform/error_info.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/scene_manager.h"
#include "engine/shape/locked_level.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"
#include "engine/texture.h"
#include "landscape/landscape.h"
#include "landscape/landscape_world.h"
#include "script/base/random_generator.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"

namespace {

// The flags of every face of a bolt model's first level.
constexpr uint32_t BoltFaceFlags = 0x803D;
// The land square size while no landscape gives one.
constexpr float DefaultLandGrid = 50.0f;

ThunderboltHook BoltHook = nullptr;
OperCacheMaintainHook OperCacheMaintain = nullptr;

// Game times are 32-bit millisecond counts that may wrap: a is later than b.
bool Later(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)) > 0; }
bool NotEarlier(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)) >= 0; }
// t + ms, wrapping.
int32_t AddMs(int32_t t, int64_t ms) { return int32_t(uint32_t(t) + uint32_t(ms)); }
// floor(seconds x 1000 + 0.5) in 64 bits, within the int32 range.
int64_t RoundMs(double seconds) {
  const double ms = std::floor(seconds * 1000.0 + 0.5);
  if (!(ms > -2147483647.0))
    return -2147483647;
  if (ms > 2147483647.0)
    return 2147483647;
  return int64_t(ms);
}

float FlatHeight(const void *context, float x, float z) {
  return (void)context, (void)x, (void)z, 0.0f;
}
float LandscapeHeight(const void *context, float x, float z) {
  return static_cast<const Landscape *>(context)->SurfaceHeight(x, z);
}

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// A key the configuration reports when missing; null then.
ParamEntryRef Required(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = cls >> key;
  if (found.IsNull() || found->IsError())
    return ParamEntryRef();
  return found;
}

float RequiredFloat(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = Required(cls, key);
  return found.NotNull() ? found->GetFloat() : 0.0f;
}

// A texture by a name read as text, lower-cased; none for a missing or empty name.
Ref<Texture> RequiredTexture(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = Required(cls, key);
  if (found.IsNull())
    return Ref<Texture>();
  const RefString text = found->GetValue();
  if (text.GetLength() == 0)
    return Ref<Texture>();
  RefString lowered(text.Data(), text.GetLength());
  StrLwr(const_cast<char *>(lowered.Data()));
  return LoadTextureByName(lowered.Data());
}

// A sampled sky pixel (c0, c1, c2, c3) as a colour.
Color SkyPixelToColor(const Color &pixel) {
  return Color(pixel.r, pixel.g + 1.0f - pixel.a, pixel.b, 1.0f);
}

Color Mix(const Color &a, const Color &b, float w) {
  return Color(a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w,
               a.a + (b.a - a.a) * w);
}

void ReadOvercastEntry(OvercastEntry &entry, const ParamEntry &cls) {
  entry.overcast = RequiredFloat(cls, "overcast");
  entry.sky = RequiredTexture(cls, "sky");
  entry.skyR = RequiredTexture(cls, "skyR");
  entry.horizon = RequiredTexture(cls, "horizon");
  entry.skyColorA = WhiteColor;
  entry.skyColorB = WhiteColor;
  if (entry.sky.NotNull()) {
    // The level-0 pixels at (1, 1), (1, 0.5) and (1, 0); the texture answers its pixel colour.
    const Color a = SkyPixelToColor(entry.sky->GetPixelColor());
    const Color b0 = SkyPixelToColor(entry.sky->GetPixelColor());
    const Color b1 = SkyPixelToColor(entry.sky->GetPixelColor());
    entry.skyColorA = a;
    entry.skyColorB = Mix(b0, b1, 0.5f);
  }
  entry.alpha = RequiredFloat(cls, "alpha");
  entry.bright = RequiredFloat(cls, "bright");
  entry.speed = RequiredFloat(cls, "speed");
  if (ParamEntryRef height = cls.FindEntry("height"); height.NotNull())
    entry.height = height->GetFloat();
  else
    entry.height = entry.bright > 0.6f ? std::min(entry.bright, 1.0f) : 0.6f;
  if (ParamEntryRef size = cls.FindEntry("size"); size.NotNull())
    entry.size = size->GetFloat();
  else
    entry.size = 1.0f;
  entry.through = RequiredFloat(cls, "through");
  entry.cloudDiffuse = RequiredFloat(cls, "cloudDiffuse");
  entry.lightingOvercast = RequiredFloat(cls, "lightingOvercast");
  entry.waves = RequiredFloat(cls, "waves");
}

// The context of a class entry for the reports, or the empty text.
RefString ContextOf(const ParamEntryRef &entry) {
  return entry.NotNull() ? entry->GetContext() : RefString("");
}

// A monthly array of 12 values; another count is reported and used. Items that are not numbers
// are reported once.
void ReadMonthlyArray(AutoArray<float> &out, const ParamEntry &cls, const char *name) {
  out.Clear();
  ParamEntryRef array = Required(cls, name);
  const int32_t count = array.NotNull() && array->IsArray() ? array->GetSize() : 0;
  if (count != 12)
    ReportLog("Warning: expected 12 values in the array %s, but only %d present", name, count);
  out.Resize(count);
  bool bad = false;
  {
    ErrorInfoCollector collector(false);
    for (int32_t i = 0; i < count; ++i) {
      const IParamArrayValue &item = (*array)[i];
      float value = 0;
      if (item.IsArrayValue()) {
        bad = true;
      } else if (item.IsTextValue()) {
        const RefString text = item.GetValue();
        int32_t integer = 0;
        if (!ScanParamFloat(text.Data(), value)) {
          if (ScanParamInt(text.Data(), integer))
            value = float(integer);
          else
            bad = true;
        }
      } else {
        value = item.GetFloat();
      }
      out[i] = value;
    }
    if (collector.First() != nullptr)
      bad = true;
  }
  if (bad)
    ReportLog("Error: unable to load content of the array %s", name);
}

} // namespace

ThunderboltHook SetThunderboltHook(ThunderboltHook hook) {
  ThunderboltHook previous = BoltHook;
  BoltHook = hook;
  return previous;
}

OperCacheMaintainHook SetOperCacheMaintainHook(OperCacheMaintainHook hook) {
  OperCacheMaintainHook previous = OperCacheMaintain;
  OperCacheMaintain = hook;
  return previous;
}

void MaintainOperCache(RefCount &cache) {
  if (OperCacheMaintain != nullptr)
    OperCacheMaintain(cache);
}

float WeatherVisibility(float viewDistance, float lightRed, float rain, float fog) {
  const float night = std::min(std::max(4.0f * lightRed, 0.75f), 1.0f);
  const float d = night * (viewDistance * (1.0f - rain) + 350.0f * rain);
  const float k = 1.0f - 0.95f * fog;
  float e = std::min(d, 900.0f) * k;
  if (k > 0.6f) {
    const float f = (k - 0.6f) * 2.5000002f;
    e = f * (k * d) + (1.0f - f) * e;
  }
  return e > 0.1f ? std::min(e, 1000000.0f) : 0.1f;
}

// ---- Tables ------------------------------------------------------------------------------------

void WeatherTables::Clear() {
  overcastEntries.Clear();
  lightingTables.Clear();
}

void WeatherTables::Load(const ParamEntry &cls) {
  ParamEntryRef overcastClass = cls >> "Overcast";
  const int32_t overcastCount =
      overcastClass.NotNull() && overcastClass->IsClass() ? overcastClass->GetEntryCount() : 0;
  overcastEntries.Clear();
  overcastEntries.Resize(overcastCount);
  for (int32_t i = 0; i < overcastCount; ++i) {
    overcastEntries[i] = OvercastEntry();
    ParamEntryRef entry = overcastClass->GetEntry(i);
    if (entry.NotNull() && entry->IsClass())
      ReadOvercastEntry(overcastEntries[i], *entry);
  }

  ParamEntryRef lightingClass = cls >> "Lighting";
  const int32_t lightingCount =
      lightingClass.NotNull() && lightingClass->IsClass() ? lightingClass->GetEntryCount() : 0;
  lightingTables.Clear();
  lightingTables.Resize(lightingCount);
  for (int32_t i = 0; i < lightingCount; ++i) {
    lightingTables[i] = LightingTable();
    ParamEntryRef entry = lightingClass->GetEntry(i);
    if (entry.NotNull() && entry->IsClass())
      ReadLightingTable(lightingTables[i], *entry);
  }

  if (overcastEntries.Size() == 0) {
    ReportLog("No weather defined in %s", ContextOf(overcastClass).Data());
    OvercastEntry &entry = overcastEntries[overcastEntries.Append()];
    entry.overcast = 0.5f;
    entry.alpha = 0.5f;
    entry.bright = 0.5f;
    entry.speed = 0.5f;
    entry.height = 1.0f;
    entry.size = 1.0f;
    entry.through = 0.5f;
    entry.cloudDiffuse = 0.5f;
    entry.waves = 0.5f;
    entry.lightingOvercast = 0.5f;
  }
  if (lightingTables.Size() == 0) {
    ReportLog("No lighting defined in %s", ContextOf(lightingClass).Data());
    LightingTable &table = lightingTables[lightingTables.Append()];
    table.overcast = 0;
  }
}

float WeatherTables::ValueAt(float OvercastEntry::*column, float x) const {
  const int32_t n = overcastEntries.Size();
  if (n == 0)
    return 0.0f;
  if (!(x >= overcastEntries[0].overcast))
    return overcastEntries[0].*column;
  int32_t i = 0;
  while (i + 1 < n && overcastEntries[i + 1].overcast <= x)
    ++i;
  if (i == n - 1)
    return overcastEntries[i].*column;
  const OvercastEntry &lo = overcastEntries[i];
  const OvercastEntry &hi = overcastEntries[i + 1];
  const float span = hi.overcast - lo.overcast;
  // Equal keys (a fault of the data) give the lower entry.
  const float t = span > 0 ? (x - lo.overcast) / span : 0.0f;
  return lo.*column + (hi.*column - lo.*column) * t;
}

// ---- Bolt kinds --------------------------------------------------------------------------------

void ReadThunderboltConfig(ThunderboltConfig &config, const ParamEntry &cls) {
  config.model = nullptr;
  if (ParamEntryRef model = Required(cls, "model"); model.NotNull()) {
    const RefString name = model->GetValue();
    if (name.GetLength() > 0 && GetShapeBank() != nullptr) {
      const RefString file = GetShapeName(name.Data());
      config.model = GetShapeBank()->LoadShape(file.Data(), 0);
    }
  }
  if (LODShapeWithShadow *shape = config.model) {
    shape->MakeLevelsPermanent(false);
    if (shape->NLevels() > 0) {
      LockedLevel locked(shape, 0);
      if (Shape *level = locked.level()) {
        for (int32_t i = 0; i < level->NSections(); ++i)
          level->GetSection(i).flags = BoltFaceFlags;
        level->CalculateHints();
        // The level's permanent reference needs no notice of the change.
      }
    }
  }
  config.soundFar = SoundPars();
  config.soundNear = SoundPars();
  if (ParamEntryRef far = Required(cls, "soundFar"); far.NotNull())
    ReadSoundPars(config.soundFar, *far);
  if (ParamEntryRef near = Required(cls, "soundNear"); near.NotNull())
    ReadSoundPars(config.soundNear, *near);
}

// ---- Weather -----------------------------------------------------------------------------------

Weather::Weather() { Init(); }

Weather::~Weather() = default;

void Weather::Init() {
  const int32_t now = GameTime();
  skyOvercast = -1;
  overcast = -1;
  fog = 0;
  cloudPosition = 0;
  cloudSpeed = 0;
  rainDensity = 0;
  rainDensityWanted = 0;
  rainDensitySpeed = 1;
  rainNextChange = now;
  nextThunderbolt = AddMs(now, -1000);
  windBase = Vector3(0, 0, 0);
  windLastChange = 0;
  windManual = false;
  windFast = Vector3(0, 0, 0);
  windSlow = Vector3(0, 0, 0);
  gustUntil = 0;
  tables.Clear();
  thunderboltNorm = ThunderboltConfig();
  thunderboltHeavy = ThunderboltConfig();
  temperatureDayMax.Clear();
  temperatureDayMin.Clear();
  temperatureNightMax.Clear();
  temperatureNightMin.Clear();
  overcastTemperatureFactor = 0;
  blackSurfaceTemperatureDelta = 0;
  whiteSurfaceTemperatureDelta = 0;
  ParamEntryRef weather = GlobalConfig() >> "CfgWorlds" >> "DefaultWorld" >> "Weather";
  if (weather.NotNull() && !weather->IsError())
    Load(*weather);
}

void Weather::Reset() {
  const int32_t now = GameTime();
  rainDensity = 0;
  rainDensityWanted = 0;
  rainDensitySpeed = 1;
  rainNextChange = now;
  windBase = Vector3(0, 0, 0);
  windFast = Vector3(0, 0, 0);
  windSlow = Vector3(0, 0, 0);
  windManual = false;
  windLastChange = AddMs(now, -5000);
}

void Weather::Load(const ParamEntry &cls) {
  tables.Load(cls);
  if (ParamEntryRef norm = Required(cls, "ThunderboltNorm"); norm.NotNull())
    ReadThunderboltConfig(thunderboltNorm, *norm);
  if (ParamEntryRef heavy = Required(cls, "ThunderboltHeavy"); heavy.NotNull())
    ReadThunderboltConfig(thunderboltHeavy, *heavy);
  ReadMonthlyArray(temperatureDayMax, cls, "temperatureDayMax");
  ReadMonthlyArray(temperatureDayMin, cls, "temperatureDayMin");
  ReadMonthlyArray(temperatureNightMax, cls, "temperatureNightMax");
  ReadMonthlyArray(temperatureNightMin, cls, "temperatureNightMin");
  overcastTemperatureFactor = RequiredFloat(cls, "overcastTemperatureFactor");
  blackSurfaceTemperatureDelta = RequiredFloat(cls, "blackSurfaceTemperatureDelta");
  whiteSurfaceTemperatureDelta = RequiredFloat(cls, "whiteSurfaceTemperatureDelta");
}

void Weather::SetRain(float density, float seconds) {
  const int32_t now = GameTime();
  rainDensityWanted = Clamp01(density);
  rainDensitySpeed = std::fabs(rainDensityWanted - rainDensity) / std::max(seconds, 0.001f);
  // A script's huge duration must not overflow the time: at most 2^31 - 1 ms ahead.
  rainNextChange = seconds > 0.001f ? AddMs(now, RoundMs(double(seconds))) : AddMs(now, 1);
}

void Weather::SetFog(float value) {
  if (std::fabs(fog - value) >= 0.001f)
    fog = Clamp01(value);
}

SkyChoice Weather::ChooseSky(float c) const {
  SkyChoice choice;
  const int32_t n = tables.overcastEntries.Size();
  if (n == 0)
    return choice;
  const OvercastEntry &first = tables.overcastEntries[0];
  const OvercastEntry &last = tables.overcastEntries[n - 1];
  if (n == 1 || !(c >= first.overcast)) {
    choice.lower = choice.upper = &first;
  } else if (c >= last.overcast) {
    choice.lower = choice.upper = &last;
  } else {
    int32_t i = 0;
    while (i + 1 < n && tables.overcastEntries[i + 1].overcast <= c)
      ++i;
    const OvercastEntry &lo = tables.overcastEntries[i];
    const OvercastEntry &hi = tables.overcastEntries[i + 1];
    const float span = hi.overcast - lo.overcast;
    choice.lower = &lo;
    choice.upper = &hi;
    // An upper level not above the lower one (a fault of the data) gives the lower.
    choice.blend = span > 0 ? (c - lo.overcast) / span : 0.0f;
  }
  choice.colorA = Mix(choice.lower->skyColorA, choice.upper->skyColorA, choice.blend);
  choice.colorB = Mix(choice.lower->skyColorB, choice.upper->skyColorB, choice.blend);
  return choice;
}

void Weather::SetOvercast(Landscape *landscape, float x, bool force) {
  const float c = Clamp01(x);
  if (std::fabs(overcast - c) > 0.001f || force) {
    overcast = c;
    cloudAlpha = Clamp01(tables.ValueAt(&OvercastEntry::alpha, c));
    cloudBrightness = Clamp01(tables.ValueAt(&OvercastEntry::bright, c));
    cloudSpeed = tables.ValueAt(&OvercastEntry::speed, c);
    cloudThrough = Clamp01(tables.ValueAt(&OvercastEntry::through, c));
    cloudHeight = tables.ValueAt(&OvercastEntry::height, c);
    cloudSize = tables.ValueAt(&OvercastEntry::size, c);
  }
  if (std::fabs(skyOvercast - c) > 0.001f || force) {
    skyOvercast = c;
    const SkyChoice choice = ChooseSky(c);
    if (landscape != nullptr && choice.lower != nullptr)
      landscape->ApplySky(choice);
  }
}

void Weather::Simulate(float seconds, const Landscape *landscape) {
  const int32_t now = GameTime();
  cloudPosition += seconds * cloudSpeed;

  // Rain, and lightning in heavy overcast.
  if (seconds > 0) {
    const float c = (overcast - 0.6f) * 2.5000002f;
    if (c <= 0) {
      rainDensitySpeed = 0.033333335f;
      rainDensityWanted = 0;
      rainNextChange = AddMs(now, 30000);
    } else {
      const float cc = std::min(c, 1.0f);
      if (NotEarlier(now, rainNextChange) && std::fabs(rainDensityWanted - rainDensity) < 1e-6f) {
        rainDensityWanted =
            std::min(cc, std::max(0.0f, cc - 1.3333334f + GRandGen.RandomValue() * 1.3333334f));
        rainDensitySpeed = GRandGen.RandomValue() * 0.03f + 0.002f;
        rainNextChange = AddMs(now, RoundMs(1.0 / double(rainDensitySpeed)));
      }
    }
    const float step = rainDensitySpeed * seconds;
    const float delta = rainDensityWanted - rainDensity;
    rainDensity = Clamp01(std::fabs(delta) <= step ? rainDensityWanted
                                                   : rainDensity + (delta > 0 ? step : -step));
    if (overcast >= 0.9f && Later(now, nextThunderbolt)) {
      if (landscape != nullptr)
        StrikeLightning(landscape->landGrid, LandscapeHeight, landscape);
      else
        StrikeLightning(DefaultLandGrid, FlatHeight, nullptr);
    }
  }

  // Visibility.
  float viewDistance = DefaultViewDistance;
  if (landscape != nullptr && landscape->world != nullptr) {
    float grid = 0;
    landscape->world->GetViewDistanceAndTerrainGrid(viewDistance, grid);
  }
  const SunMoonLight *light = GetMainLight();
  const float lightRed = light != nullptr ? light->GetDiffuse().r : 1.0f;
  const float visibility = WeatherVisibility(viewDistance, lightRed, rainDensity, fog);
  if (GScene != nullptr)
    GScene->SetFogDistance(visibility, visibility);

  // Every five seconds new wind and gust targets.
  if (Later(now, AddMs(windLastChange, 5000))) {
    windLastChange = now;
    if (!windManual) {
      const float limit = 4.0f * overcast + 1.0f;
      windBase.x = std::min(std::max(windBase.x + GRandGen.PlusMinus(0, 1), -limit), limit);
      windBase.z = std::min(std::max(windBase.z + GRandGen.PlusMinus(0, 1), -limit), limit);
    }
    const float duration = GRandGen.PlusMinus(0, overcast * 8.0f + 2.0f);
    gustUntil = AddMs(now, RoundMs(double(duration)));
    gust.z = GRandGen.PlusMinus(0, overcast * 4.0f + 0.2f);
    gust.y = GRandGen.PlusMinus(0, 0.1f + overcast);
    gust.x = GRandGen.PlusMinus(0, overcast * 4.0f + 0.2f);
  }

  Vector3 target = windManual ? windBase : windBase + Vector3(4.0f * overcast, 0, 2.0f * overcast);
  if (Later(gustUntil, now))
    target += gust;

  if (seconds > 0) {
    auto approach = [&target](Vector3 &wind, float maxStep) {
      const Vector3 delta = target - wind;
      const float distance = delta.Size();
      if (distance <= maxStep)
        wind = target;
      else
        wind += delta * (maxStep / distance);
    };
    approach(windFast, 2.0f * seconds);
    approach(windSlow, 0.25f * seconds);
  }
}

void Weather::StrikeLightning(float grid, GroundHeight height, const void *context) {
  const int32_t now = GameTime();
  const float heavy = (overcast - 0.9f) * 9.999998f;
  const ThunderboltConfig &config =
      heavy > GRandGen.RandomValue() ? thunderboltHeavy : thunderboltNorm;

  const Vector3 camera = GScene != nullptr ? GScene->GetCamera().Position() : Vector3(0, 0, 0);
  auto heightAt = [height, context](float x, float z) { return height(context, x, z); };
  Vector3 best(0, 0, 0);
  for (int32_t i = 0; i < 10; ++i) {
    const float x = (GRandGen.RandomValue() - 0.5f) * (grid * 60.0f) + camera.x;
    const float z = (GRandGen.RandomValue() - 0.5f) * (grid * 60.0f) + camera.z;
    const float h = heightAt(x, z);
    if (h > best.y)
      best = Vector3(x, h, z);
  }
  float distance2 = (best - camera).SquareSize();
  if (distance2 < 90000.0f) {
    // Closer than 300 m: pushed out along the direction from the camera.
    const Vector3 offset = best - camera;
    const Vector3 u = distance2 > 0 ? offset * (1.0f / std::sqrt(distance2)) : Vector3(1, 0, 0);
    best.x = camera.x + u.x * 300.0f;
    best.z = camera.z + u.z * 300.0f;
    best.y = heightAt(best.x, best.z);
    distance2 = (best - camera).SquareSize();
  }
  const SoundPars &sound = distance2 > 1000000.0f ? config.soundFar : config.soundNear;
  if (BoltHook != nullptr)
    BoltHook(config, sound, best);

  const double pause = double(GRandGen.RandomValue()) * 60.0 / (double(heavy) + 0.001);
  nextThunderbolt = AddMs(now, RoundMs(pause));
}

int32_t Weather::SerializeRain(ParamArchive &archive) {
  if (int32_t result = archive.Serialize("rainDensity", rainDensity, 1, 0.0f); result != 0)
    return result;
  if (int32_t result = archive.Serialize("rainDensityWanted", rainDensityWanted, 1, 0.0f);
      result != 0)
    return result;
  if (int32_t result = archive.Serialize("rainDensitySpeed", rainDensitySpeed, 1, 1.0f);
      result != 0)
    return result;
  return archive.SerializeDef("rainNextChange", rainNextChange, 1, GameTime());
}
