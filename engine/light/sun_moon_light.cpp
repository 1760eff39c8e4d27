#include "engine/light/sun_moon_light.h"

#include <algorithm>
#include <cmath>

#include "config/param_entry.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/light/internal/color_math.h"
#include "engine/light/internal/config_read.h"
#include "engine/objects/object.h"
#include "engine/scene/lighting_material.h"
#include "engine/scene/scene_services.h"
#include "landscape/clock/clock.h"

using namespace lightmath;

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float TwoPi = 6.2831855f;

// The reciprocal of a cached sine; 0 for a zero angle, so the ratios stay finite.
float Reciprocal(float value) { return value != 0 ? 1.0f / value : 0.0f; }

Matrix3 RotationX(float angle) {
  Matrix3 m;
  m.SetRotationX(angle);
  return m;
}
Matrix3 RotationY(float angle) {
  Matrix3 m;
  m.SetRotationY(angle);
  return m;
}
Matrix3 RotationZ(float angle) {
  Matrix3 m;
  m.SetRotationZ(angle);
  return m;
}
Matrix3 Transposed(const Matrix3 &m) {
  Matrix3 t;
  t.SetTranspose(m);
  return t;
}
Vector3 NegateXZ(const Vector3 &v) { return Vector3(-v.x, v.y, -v.z); }

} // namespace

SunMoonLight::SunMoonLight() { SetDefaults(); }

void SunMoonLight::SetDefaults() {
  _groundReflection = Color(0.085f, 0.068f, 0.034f, 1.0f);
  _moonColorFull = Color(0.9f, 0.9f, 1.0f, 0.7f);
  _moonHaloColorFull = Color(0.9f, 0.9f, 1.0f, 0.05f);
  _moonsetColor = Color(0.9f, 0.75f, 0.4f, 1.0f);
  _moonsetHaloColor = Color(0.9f, 0.5f, 0.2f, 1.0f);
  _sunSunset = 0.34906584f;
  _endSunset = 0.17453292f;
  _nightAngle = 0.08726646f;
  RecomputeSines();
}

void SunMoonLight::RecomputeSines() {
  _sinSunSunset = std::sin(_sunSunset);
  _invSinSunSunset = Reciprocal(_sinSunSunset);
  _sinEndSunset = std::sin(_endSunset);
  _invSinEndSunset = Reciprocal(_sinEndSunset);
  _sinNightAngle = std::sin(_nightAngle);
  _invSinNightAngle = Reciprocal(_sinNightAngle);
}

void SunMoonLight::Load(const ParamEntry &cls) {
  _groundReflection = lightconfig::ReadColor(cls, "groundReflection");
  _moonColorFull = lightconfig::ReadColor(cls, "moonObjectColorFull");
  _moonHaloColorFull = lightconfig::ReadColor(cls, "moonHaloObjectColorFull");
  _moonsetColor = lightconfig::ReadColor(cls, "moonsetObjectColor");
  _moonsetHaloColor = lightconfig::ReadColor(cls, "moonsetHaloObjectColor");
  _sunSunset = lightconfig::ReadNumber(cls, "sunSunset") * DegreesToRadians;
  _endSunset = lightconfig::ReadNumber(cls, "endSunset") * DegreesToRadians;
  _nightAngle = lightconfig::ReadNumber(cls, "nightAngle") * DegreesToRadians;
  RecomputeSines();
}

void SunMoonLight::Recalculate(const ISceneWorld *world) {
  const float latitude = world ? world->GetLatitude() : DefaultLatitude;
  const float year = static_cast<float>(GClock.GetYear());
  const float timeInYear = GClock.GetTimeInYear();
  const float timeOfDay = GClock.GetTimeOfDay();

  // One lunar turn per 28 days (365 / 28), counted from 3 days into 1985.
  const float orbit = TwoPi * (((year + timeInYear) - 1985.0f - 0.0082191788f) * 13.035713f + 0.5f);
  const Matrix3 moonOrbit = RotationZ(0.08726646f) * RotationY(orbit);
  // The year's turn starts 11 days into the year.
  const Matrix3 yearTurn = RotationY(TwoPi * (timeInYear - 0.030136988f));
  const Matrix3 dayTurn = RotationY(TwoPi * timeOfDay);
  const Matrix3 local = dayTurn * yearTurn * RotationX(latitude);
  const Matrix3 tilted = RotationX(0.40142573f) * local;
  const Matrix3 toWorld = RotationX(-1.5707964f) * Transposed(tilted);

  Vector3 sun = toWorld * (yearTurn * DirectionVector);
  Vector3 moon = toWorld * (moonOrbit * DirectionVector);
  const Matrix3 sky = RotationX(-1.5707964f) * Transposed(local);
  _skyOrientation = Matrix3(NegateXZ(sky.Aside()), NegateXZ(sky.Up()), NegateXZ(sky.Direction()));
  SetSunMoonDirections(NegateXZ(sun), NegateXZ(moon));
}

void SunMoonLight::SetSunMoonDirections(const Vector3 &sunDirection, const Vector3 &moon) {
  Vector3 sun = sunDirection;
  sun.Normalize();
  _sunDirection = sun;
  _moonDirection = moon;

  Matrix3 litFrame;
  litFrame.SetDirectionAndUp(moon, moon - sun);
  _moonLitAxis = litFrame.Up();

  // c is 1 with the moon opposite the sun (full) and -1 with the moon beside it (new); the
  // phase runs from 0.5 (new) to 1.0 (full).
  const float c = -sun.Dot(moon);
  _moonPhase = std::acos(std::clamp(-c, -1.0f, 1.0f)) / TwoPi + 0.5f;

  const float s = sun.y;
  if (s > 0) {
    _lightsFactor = 1.0f;
    _nightFactor = s > _sinEndSunset ? 1.0f : s * _invSinEndSunset;
  } else {
    _nightFactor = 0.0f;
    const float a = std::fabs(s);
    _lightsFactor = a > _sinNightAngle ? 0.0f : 1.0f - a * _invSinNightAngle;
  }

  _lightDirection = _dayFactor >= 0.5f ? _sunDirection : _moonDirection;

  const float e = -moon.y;
  if (e < 0) {
    _moonColor = _moonsetColor;
    _moonHaloColor = _moonsetHaloColor;
  } else if (e > _sinSunSunset) {
    _moonColor = _moonColorFull;
    _moonHaloColor = _moonHaloColorFull;
  } else {
    const float f = 1.0f - e * _invSinSunSunset;
    _moonColor = Add(_moonColorFull, Scale(Sub(_moonsetColor, _moonColorFull), f));
    _moonHaloColor = Add(_moonHaloColorFull, Scale(Sub(_moonsetHaloColor, _moonHaloColorFull), f));
  }
  _moonColor.a = _moonColorFull.a * std::min(c + 1.0f, 1.0f);
  _moonHaloColor.a = _moonHaloColorFull.a * (c + 1.0f) * 0.5f;

  _sunDirectionCopy = _sunDirection;

  _shadowDirection = _lightDirection;
  if (_shadowDirection.y > -0.2f) {
    _shadowDirection.y = -0.2f;
    _shadowDirection.Normalize();
  }
}

void SunMoonLight::SetLighting(const Color &ambient, const Color &diffuse, const Color &sky,
                               float dayFactor) {
  _dayFactor = dayFactor;
  const float y = _moonDirection.y;
  const float t = y < -0.07f ? 1.0f : y > 0.006f ? 0.0f : 1.0f - (y + 0.07f) * 13.157895f;
  const float lit = t * (1.0f - _sunDirection.Dot(_moonDirection)) * 0.5f;
  const float f = dayFactor + (1.0f - dayFactor) * (lit + 0.1f);
  _ambient = Scale(ambient, f);
  if (dayFactor < 0.5f) {
    _diffuse = Scale(diffuse, lit);
    _lightDirection = _moonDirection;
  } else {
    _diffuse = diffuse;
    _lightDirection = _sunDirection;
  }
  _skyColorBright = Color(1.2f * sky.r, 1.2f * sky.g, 1.2f * sky.b, sky.a);
  _skyColorDim = Color(0.7f * sky.r, 0.7f * sky.g, 0.7f * sky.b, sky.a);
}

void SunMoonLight::PrepareMaterial(const LightingMaterial &material, const Color &factor) {
  _preparedBase =
      Mul(Add(Mul(_diffuse, material.forcedDiffuse), Mul(_ambient, material.ambient)), factor);
  _preparedDiffuse = Mul(Mul(_diffuse, material.diffuse), factor);
}

Color SunMoonLight::GetPreparedColor(float k) const {
  return Add(_preparedBase, Scale(_preparedDiffuse, k));
}

Color SunMoonLight::GetColor(float k) const { return Add(_ambient, Scale(_diffuse, k)); }

Color SunMoonLight::GetLitColor(const Vector3 &normal, const LightingMaterial &material) const {
  const Color base = Add(Mul(_diffuse, material.forcedDiffuse), Mul(_ambient, material.ambient));
  const float k = normal.Dot(_lightDirection);
  if (k < 0)
    return Add(base, Scale(Mul(_diffuse, material.diffuse), -k));
  return base;
}

Color SunMoonLight::GetDiffuseFor(const Vector3 &normal, const LightingMaterial &material) const {
  const Color base = Mul(_diffuse, material.forcedDiffuse);
  const float k = normal.Dot(_lightDirection);
  if (k < 0)
    return Add(base, Scale(Mul(_diffuse, material.diffuse), -k));
  return base;
}

Color SunMoonLight::GetAmbientFor(const LightingMaterial &material) const {
  return Mul(_ambient, material.ambient);
}

float SunMoonLight::ComputeAccommodation(const Vector3 &viewDirection, float viewScale,
                                         bool skip) const {
  const Vector3 &light = _lightDirection;
  const float dot = light.Dot(viewDirection);
  const float skyWeight = std::max(0.0f, viewDirection.y * 0.6f / viewScale + 0.5f);
  const Color sky = SceneSkyColor(-_sunDirectionCopy.y);

  // How much of the main light reaches the eye (o) and how much of its colour counts (m).
  const float h = -light.y;
  const float l = 1.0f;
  float o = 0.0f, m = 1.0f;
  if (light.y >= 0.02f) {
    o = 0.0f;
  } else if (skip) {
    o = 1.0f;
  } else {
    const Vector3 camera = SceneCameraPosition();
    const float distance = SceneViewDistance();
    const float limit = 1.1f * distance;
    const float ground = SceneIntersectWithGround(camera, -light, limit);
    const float vehicle = SceneCameraVehicleIntersect(camera, -light, limit);
    if (ground < distance || vehicle < distance) {
      o = 0.0f;
    } else {
      Object *cameraVehicle = SceneCameraVehicle();
      CollisionBuffer hits;
      hits.Init();
      if (cameraVehicle != nullptr && SceneCameraVehicleTestOn())
        SceneObjectCollisionLine(hits, cameraVehicle, camera, camera - light * distance);
      o = 0.1f;
      for (const CollisionInfo &hit : hits) {
        if (hit.object != nullptr && hit.object->GetShape() != nullptr) {
          o = 1.0f;
          m = 0.3f;
          break;
        }
      }
      hits.Release();
    }
  }

  const float q = 1.6f * h;
  const float u = (q > 0 ? std::min(q, l) : 0.0f) * std::max(-dot, 0.0f);
  const float w = std::sqrt(l - u + o * u);
  const float k = dot > 0 ? 0.34f * dot + 0.06f : 0.04f * (l + dot) + 0.02f;
  const float brightness =
      0.65f * skyWeight * Luma(sky) +
      (1.0f - skyWeight) * (m * k * 0.5f * Luma(_diffuse) + 0.5f * Luma(_ambient));
  if (GetMinAccommodation() * brightness > w)
    return GetMinAccommodation();
  // No light at all (brightness 0, or not a number) adapts the eye fully.
  if (w > GetMaxAccommodation() * brightness || !(brightness > 0))
    return GetMaxAccommodation();
  return w / brightness;
}

namespace {
SunMoonLight *MainLight = nullptr;
} // namespace

SunMoonLight *GetMainLight() { return MainLight; }

SunMoonLight *SetMainLight(SunMoonLight *light) {
  SunMoonLight *previous = MainLight;
  MainLight = light;
  return previous;
}
