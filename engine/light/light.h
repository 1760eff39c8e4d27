// The lights of the world: point lights and reflectors with their colours, brightness, on flag
// and world frame, the lighting formulas the scene ranks and applies them by, their loading from
// configuration and their save-archive form. Lights are counted objects that links point at;
// the owners (vehicles, effects, the light-point entity) create, move and switch them. Main
// thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/link.h"
#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "core/math/frame.h"
#include "core/math/vector3.h"

class Camera;
class IParamArrayValue;
class LODShapeWithShadow;
class ParamEntry;
struct LightingMaterial;

// What the engine is told of one light.
struct LightDescription {
  Vector3 position;
  Vector3 direction;
  // The light's colours times the factor, component by component.
  Color diffuse;
  Color ambient;
  // `LightTypePoint` or `LightTypeReflector`.
  int32_t type = 0;
  // The internal brightness (50 x the set brightness).
  float brightness = 0;
  // Radians: 0.6 x the cone angle and the cone angle; 0 for a point light.
  float innerAngle = 0;
  float outerAngle = 0;
  float tanHalfAngle = 0;
};

inline constexpr int32_t LightTypePoint = 1;
inline constexpr int32_t LightTypeReflector = 2;

// The expression evaluator through which lights of effect classes are read; the effects
// subsystem implements it.
class ILightEvaluator {
public:
  // A number from a value entry; an array is refused by the evaluator with its message and 0.
  virtual float EvaluateNumberEntry(const ParamEntry &entry) = 0;
  // One element of a colour array, evaluated.
  virtual float EvaluateArrayItem(const IParamArrayValue &item) = 0;
  // A colour from an array entry of 4 values (or 3, alpha 1), each through
  // `EvaluateArrayItem`; white for any other shape.
  virtual Color EvaluateColorEntry(const ParamEntry &entry);

protected:
  ~ILightEvaluator() = default;
};

// Base of every light: the on flag and the world frame (shared, as a virtual base, with the
// attachment of vehicle-bound lights: its position is the light's position, its direction
// column the light's direction).
class Light : public RemoveLinks, public virtual Frame {
public:
  // On, identity frame.
  Light();
  ~Light() override;

  // The frame's direction column: the way the light points.
  Vector3 Direction() const { return Orientation().Direction(); }

  bool IsOn() const { return _on; }
  void Switch(bool on) { _on = on; }

  // The scalar lighting factor of a surface point with the given vector; 0 here.
  virtual float GetIntensity(const Vector3 &point, const Vector3 &normal) const;
  // Moves the light's position and direction into the space of the object being lit.
  virtual void Prepare(const Matrix4P &transform) = 0;
  // The light's colours multiplied by a surface's material and a colour factor.
  virtual void PrepareColors(const LightingMaterial &material, const Color &factor) = 0;
  // The colour the light gives a point in the prepared space.
  virtual Color ApplyPrepared(const Vector3 &point, const Vector3 &normal) const = 0;
  // The colour the light gives a point in world space; black while off.
  virtual Color Apply(const Vector3 &point, const Vector3 &normal) const = 0;
  // b^2 x (0.299 R + 0.587 G + 0.114 B) of the diffuse colour, b the internal brightness.
  virtual float GetLuminance() const = 0;
  virtual float GetWeightedLuminance(const Vector3 &weights) const = 0;
  // The weight by which the scene ranks the light.
  virtual float GetImportance() const { return GetLuminance(); }
  virtual Color GetDiffuse() const = 0;
  // Draws the light's own visible flare through the scene (nothing without a scene).
  virtual void DrawVisual(bool skip) = 0;
  // True when the luminance exceeds 0.1 x the squared distance from the camera.
  virtual bool IsVisibleFrom(const Camera &camera) const;
  virtual void FillDescription(LightDescription &description, const Color &factor) const = 0;
  // True when the sphere certainly receives no light.
  virtual bool IsOutside(const Vector3 &point, float radius) const = 0;

private:
  bool _on = true;
};

class LightPositioned : public Light {
public:
  void Prepare(const Matrix4P &transform) override;

  const Vector3 &PreparedPosition() const { return _preparedPosition; }
  const Vector3 &PreparedDirection() const { return _preparedDirection; }

protected:
  Vector3 _preparedPosition;
  Vector3 _preparedDirection;
};

class LightPositionedColored : public LightPositioned {
public:
  // White ambient and diffuse.
  LightPositionedColored() = default;
  LightPositionedColored(const Color &diffuse, const Color &ambient);

  void PrepareColors(const LightingMaterial &material, const Color &factor) override;
  Color GetDiffuse() const override { return _diffuse; }

  const Color &GetAmbient() const { return _ambient; }
  void SetDiffuse(const Color &diffuse) { _diffuse = diffuse; }
  void SetAmbient(const Color &ambient) { _ambient = ambient; }

protected:
  Color _preparedBase;
  Color _preparedDiffuse;
  Color _ambient = WhiteColor;
  Color _diffuse = WhiteColor;
};

class LightPoint : public LightPositionedColored, public SerializeClass {
public:
  // White colours; the brightness is for the caller to set (0 until then).
  LightPoint() = default;
  // Brightness 1 (internal 50).
  LightPoint(const Color &diffuse, const Color &ambient);

  // A default light on the heap, to be filled by `Serialize` from a save archive.
  static LightPoint *CreateObject(ParamArchive &archive);

  // Stores 50 x value.
  void SetBrightness(float value) { _brightness = 50.0f * value; }
  float GetBrightness() const { return _brightness * (1.0f / 50.0f); }
  // The stored value (50 x the set brightness).
  float GetInternalBrightness() const { return _brightness; }

  // "color" and "ambient" (4 numbers, or 3 with alpha 1; white for any other shape), then
  // "brightness"; missing keys are reported by the configuration ("No entry '%s'.").
  void Load(const ParamEntry &entry);
  // The same three keys, each element through the evaluator.
  void LoadEvaluated(const ParamEntry &entry, ILightEvaluator &evaluator);
  // "diffuse", "ambient", "brightness" (the internal value), each from version 1; the first
  // error, else 0.
  int32_t Serialize(ParamArchive &archive) override;

  float GetIntensity(const Vector3 &point, const Vector3 &normal) const override;
  Color ApplyPrepared(const Vector3 &point, const Vector3 &normal) const override;
  Color Apply(const Vector3 &point, const Vector3 &normal) const override;
  float GetLuminance() const override;
  float GetWeightedLuminance(const Vector3 &weights) const override;
  // 5 x the luminance.
  float GetImportance() const override;
  void DrawVisual(bool skip) override { (void)skip; }
  void FillDescription(LightDescription &description, const Color &factor) const override;
  bool IsOutside(const Vector3 &point, float radius) const override;

private:
  Color Lit(const Vector3 &lightPosition, const Color &base, const Color &diffuse,
            const Vector3 &point, const Vector3 &normal) const;

  float _brightness = 0;
};

class LightReflector : public LightPositionedColored {
public:
  // Internal brightness 200, flare off.
  LightReflector(LODShapeWithShadow *flareShape, const Color &diffuse, const Color &ambient,
                 float angleDegrees, bool firstFlag, float parameter);
  // Internal brightness 80, parameter 1.0, first flag false.
  LightReflector(LODShapeWithShadow *flareShape, const Color &diffuse, const Color &ambient,
                 float angleDegrees, const Vector3 &flareVector, bool flareOn);
  ~LightReflector() override;

  void SetBrightness(float value) { _brightness = 50.0f * value; }
  float GetBrightness() const { return _brightness * (1.0f / 50.0f); }
  float GetInternalBrightness() const { return _brightness; }

  float GetAngle() const { return _angle; }
  // Sets the cone angle in degrees and recomputes the cone values.
  void SetAngle(float angleDegrees) {
    _angle = angleDegrees;
    UpdateCone();
  }
  // tan(angle / 2), cos(0.333 angle) and cos(0.222 angle) from the angle.
  void UpdateCone();
  float GetTanHalfAngle() const { return _tanHalfAngle; }
  float GetCosOuter() const { return _cosOuter; }
  float GetCosInner() const { return _cosInner; }

  LODShapeWithShadow *GetFlareShape() const;
  float GetParameter() const { return _parameter; }
  bool GetFirstFlag() const { return _firstFlag; }
  bool IsFlareOn() const { return _flareOn; }
  const Vector3 &GetFlareVector() const { return _flareVector; }

  float GetIntensity(const Vector3 &point, const Vector3 &normal) const override;
  Color ApplyPrepared(const Vector3 &point, const Vector3 &normal) const override;
  Color Apply(const Vector3 &point, const Vector3 &normal) const override;
  float GetLuminance() const override;
  float GetWeightedLuminance(const Vector3 &weights) const override;
  float GetImportance() const override { return GetLuminance(); }
  void DrawVisual(bool skip) override;
  bool IsVisibleFrom(const Camera &camera) const override;
  void FillDescription(LightDescription &description, const Color &factor) const override;
  bool IsOutside(const Vector3 &point, float radius) const override;

private:
  Color Lit(const Vector3 &lightPosition, const Vector3 &lightDirection, const Color &base,
            const Color &diffuse, const Vector3 &point, const Vector3 &normal) const;
  // The cone factor for e = V . D and d2 = |V|^2 inside the outer cone.
  float Cone(float e, float d2) const;

  float _angle = 0;
  float _tanHalfAngle = 0;
  float _cosOuter = 0;
  float _cosInner = 0;
  Ref<LODShapeWithShadow> _flareShape;
  float _brightness = 0;
  float _parameter = 1.0f;
  bool _firstFlag = false;
  bool _flareOn = false;
  Vector3 _flareVector;
};

// Sort callbacks of the scene's light lists: the sign of
// |R - pos(b)|^2 x importance(a) - importance(b) x |R - pos(a)|^2, so that 1 means a ranks
// above b. R is the scene camera's position; for a sphere, the camera when it lies inside the
// sphere, else the sphere's point nearest to it.
int32_t CompareLightsFrom(const Vector3 &reference, const Light &a, const Light &b);
int32_t CompareForCamera(const Ref<Light> *a, const Ref<Light> *b);
int32_t CompareForSphere(const Ref<Light> *a, const Ref<Light> *b, const Vector3 &center,
                         float radius);
