// The world's one main light: where the sun and the moon stand for the latitude, date and time,
// the moon's phase and colours, how strongly artificial lights show, the main light's colours
// for lit surfaces and the eye accommodation. The World owns it, recalculates it when the date,
// time or latitude change and computes the accommodation every frame; the scene sets its
// colours once a frame. Main thread only.
#pragma once

#include "core/math/color.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"

class ISceneWorld;
class ParamEntry;
struct LightingMaterial;

class SunMoonLight {
public:
  // The defaults, moon phase 0, white diffuse and ambient, day factor 1.
  SunMoonLight();

  // Ground reflection, the four moon colours and the three angles of the defaults.
  void SetDefaults();
  // From the world's "Lighting" class: the colours "groundReflection", "moonObjectColorFull",
  // "moonHaloObjectColorFull", "moonsetObjectColor", "moonsetHaloObjectColor" (4 numbers, or 3
  // with alpha 1; white for any other shape) and the angles "sunSunset", "endSunset",
  // "nightAngle" in degrees. Missing keys are reported by the configuration.
  void Load(const ParamEntry &cls);
  // Sun and moon from the world's latitude (-40 degrees without a world) and the game clock,
  // then everything `SetSunMoonDirections` derives, and the sky orientation.
  void Recalculate(const ISceneWorld *world);
  // Takes the two directions (the sun's normalised) and derives the moon's lit axis and phase,
  // the lights and night factors, the main light, the moon colours, the sun direction copy and
  // the shadow direction.
  void SetSunMoonDirections(const Vector3 &sun, const Vector3 &moon);
  // The frame's colours from the weather and the day factor: the moon's share of the ambient
  // light and, below a day factor of 0.5, the moon as the main light.
  void SetLighting(const Color &ambient, const Color &diffuse, const Color &sky, float dayFactor);

  void PrepareMaterial(const LightingMaterial &material, const Color &factor);
  // Prepared base + k x prepared diffuse.
  Color GetPreparedColor(float k) const;
  // Ambient + k x diffuse.
  Color GetColor(float k) const;
  const Color &GetPreparedBase() const { return _preparedBase; }
  // The colour of a surface with the given normal under the main light.
  Color GetLitColor(const Vector3 &normal, const LightingMaterial &material) const;
  // `GetLitColor` without the ambient term.
  Color GetDiffuseFor(const Vector3 &normal, const LightingMaterial &material) const;
  Color GetAmbientFor(const LightingMaterial &material) const;

  // The eye accommodation for a view direction and view scale, within
  // `GetMinAccommodation` .. `GetMaxAccommodation`; `skip` leaves out the blocking tests and
  // counts the main light as covered.
  float ComputeAccommodation(const Vector3 &viewDirection, float viewScale, bool skip) const;
  static constexpr float GetMinAccommodation() { return 0.0003f; }
  static constexpr float GetMaxAccommodation() { return 4.0f; }

  const Vector3 &GetSunDirection() const { return _sunDirection; }
  const Vector3 &GetMainLightDirection() const { return _lightDirection; }
  const Vector3 &GetShadowDirection() const { return _shadowDirection; }
  // The sun direction of the last recalculation, whose y the sky colours read.
  const Vector3 &GetSunDirectionCopy() const { return _sunDirectionCopy; }
  const Vector3 &GetMoonDirection() const { return _moonDirection; }
  const Vector3 &GetMoonLitAxis() const { return _moonLitAxis; }
  const Matrix3 &GetSkyOrientation() const { return _skyOrientation; }
  const Color &GetDiffuse() const { return _diffuse; }
  const Color &GetAmbient() const { return _ambient; }
  const Color &GetSkyColorBright() const { return _skyColorBright; }
  const Color &GetSkyColorDim() const { return _skyColorDim; }
  const Color &GetMoonColor() const { return _moonColor; }
  const Color &GetMoonHaloColor() const { return _moonHaloColor; }
  // 0.5 (new moon) to 1.0 (full moon).
  float GetMoonPhase() const { return _moonPhase; }
  // 0 .. 1: how strongly artificial lights show; their visuals are skipped below 0.01.
  float GetLightsFactor() const { return _lightsFactor; }
  // 0 .. 1: how far below the horizon the sun stands, within the end-of-sunset angle.
  float GetNightFactor() const { return _nightFactor; }
  float GetDayFactor() const { return _dayFactor; }
  const Color &GetGroundReflection() const { return _groundReflection; }
  const Color &GetMoonColorFull() const { return _moonColorFull; }
  const Color &GetMoonHaloColorFull() const { return _moonHaloColorFull; }
  const Color &GetMoonsetColor() const { return _moonsetColor; }
  const Color &GetMoonsetHaloColor() const { return _moonsetHaloColor; }
  // Radians.
  float GetSunSunsetAngle() const { return _sunSunset; }
  float GetEndSunsetAngle() const { return _endSunset; }
  float GetNightAngle() const { return _nightAngle; }
  float GetSinSunSunset() const { return _sinSunSunset; }
  float GetSinEndSunset() const { return _sinEndSunset; }
  float GetSinNightAngle() const { return _sinNightAngle; }

private:
  void RecomputeSines();

  Vector3 _sunDirection;
  Vector3 _lightDirection;
  Vector3 _shadowDirection;
  Vector3 _sunDirectionCopy;
  Vector3 _moonDirection;
  Vector3 _moonLitAxis;
  Matrix3 _skyOrientation = Matrix3Identity;
  Color _diffuse = WhiteColor;
  Color _ambient = WhiteColor;
  Color _skyColorBright;
  Color _skyColorDim;
  Color _moonColor;
  Color _moonHaloColor;
  Color _preparedBase;
  Color _preparedDiffuse;
  float _moonPhase = 0;
  float _lightsFactor = 0;
  float _nightFactor = 0;
  float _dayFactor = 1.0f;
  Color _groundReflection;
  Color _moonColorFull;
  Color _moonHaloColorFull;
  Color _moonsetColor;
  Color _moonsetHaloColor;
  float _sunSunset = 0;
  float _endSunset = 0;
  float _nightAngle = 0;
  float _sinSunSunset = 0;
  float _invSinSunSunset = 0;
  float _sinEndSunset = 0;
  float _invSinEndSunset = 0;
  float _sinNightAngle = 0;
  float _invSinNightAngle = 0;
};

// The scene's main light, read by the light visuals. Stand-in until the scene subsystem holds
// it: the World (or a test) installs one; null while none is installed. The setter answers the
// previous one.
SunMoonLight *GetMainLight();
SunMoonLight *SetMainLight(SunMoonLight *light);
