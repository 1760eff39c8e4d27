#include "engine/light/light.h"

#include <cfloat>
#include <cmath>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/light/internal/color_math.h"
#include "engine/light/internal/config_read.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/camera.h"
#include "engine/scene/lighting_material.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/lod_shape.h"

using namespace lightmath;

namespace {

constexpr float DegreesToRadians = 0.017453292f;

// The table reciprocal square root; 0 for a squared length too small to invert.
float InverseLength(float d2) { return d2 > FLT_MIN ? InvSqrt(d2) : 0.0f; }

// min(0.3, b^2 / d2) within the range; the caller has checked d2 < 100 b^2.
float Attenuation(float d2, float b2) {
  if (d2 < b2)
    return 0.3f;
  const float att = b2 / d2;
  return att < 0.3f ? att : 0.3f;
}

bool AtOrigin(const Vector3 &position) {
  return position.x == 0 && position.y == 0 && position.z == 0;
}

float Sign(float value) { return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f; }

} // namespace

// ---- ILightEvaluator -------------------------------------------------------------------------

Color ILightEvaluator::EvaluateColorEntry(const ParamEntry &entry) {
  const int32_t size = entry.IsArray() ? entry.GetSize() : 0;
  if (size != 3 && size != 4)
    return WhiteColor;
  const float r = EvaluateArrayItem(entry[0]);
  const float g = EvaluateArrayItem(entry[1]);
  const float b = EvaluateArrayItem(entry[2]);
  const float a = size == 4 ? EvaluateArrayItem(entry[3]) : 1.0f;
  return Color(r, g, b, a);
}

// ---- Light -----------------------------------------------------------------------------------

Light::Light() {
  // The frame is a virtual base: set it here, whoever constructed it.
  static_cast<Matrix4P &>(*this) = Matrix4PIdentity;
}

Light::~Light() = default;

float Light::GetIntensity(const Vector3 &point, const Vector3 &normal) const {
  (void)point, (void)normal;
  return 0;
}

bool Light::IsVisibleFrom(const Camera &camera) const {
  return GetLuminance() > 0.1f * (camera.Position() - Position()).SquareSize();
}

// ---- LightPositioned / LightPositionedColored ------------------------------------------------

void LightPositioned::Prepare(const Matrix4P &transform) {
  _preparedPosition = transform.FastTransform(Position());
  _preparedDirection = transform.Rotate(Direction());
  _preparedDirection.Normalize();
}

LightPositionedColored::LightPositionedColored(const Color &diffuse, const Color &ambient)
    : _ambient(ambient), _diffuse(diffuse) {}

void LightPositionedColored::PrepareColors(const LightingMaterial &material, const Color &factor) {
  _preparedBase =
      Mul(Add(Mul(_diffuse, material.forcedDiffuse), Mul(_ambient, material.ambient)), factor);
  _preparedDiffuse = Mul(Mul(_diffuse, material.diffuse), factor);
}

// ---- LightPoint ------------------------------------------------------------------------------

LightPoint::LightPoint(const Color &diffuse, const Color &ambient)
    : LightPositionedColored(diffuse, ambient), _brightness(50.0f) {}

LightPoint *LightPoint::CreateObject(ParamArchive &archive) {
  (void)archive;
  return new LightPoint();
}

void LightPoint::Load(const ParamEntry &entry) {
  _diffuse = lightconfig::ReadColor(entry, "color");
  _ambient = lightconfig::ReadColor(entry, "ambient");
  SetBrightness(lightconfig::ReadNumber(entry, "brightness"));
}

void LightPoint::LoadEvaluated(const ParamEntry &entry, ILightEvaluator &evaluator) {
  // A missing key is reported by the lookup; its error entry is not handed to the evaluator.
  const ParamEntryRef color = entry >> "color";
  _diffuse = color->IsError() ? WhiteColor : evaluator.EvaluateColorEntry(*color);
  const ParamEntryRef ambient = entry >> "ambient";
  _ambient = ambient->IsError() ? WhiteColor : evaluator.EvaluateColorEntry(*ambient);
  const ParamEntryRef brightness = entry >> "brightness";
  SetBrightness(brightness->IsError() ? 0.0f : evaluator.EvaluateNumberEntry(*brightness));
}

int32_t LightPoint::Serialize(ParamArchive &archive) {
  if (int32_t result = archive.Serialize("diffuse", _diffuse, 1))
    return result;
  if (int32_t result = archive.Serialize("ambient", _ambient, 1))
    return result;
  return archive.Serialize("brightness", _brightness, 1);
}

Color LightPoint::Lit(const Vector3 &lightPosition, const Color &base, const Color &diffuse,
                      const Vector3 &point, const Vector3 &normal) const {
  const Vector3 v = point - lightPosition;
  const float d2 = v.SquareSize();
  const float b2 = _brightness * _brightness;
  if (d2 >= 100.0f * b2)
    return BlackColor;
  const float att = Attenuation(d2, b2);
  const float k = v.Dot(normal);
  if (k > 0)
    return Scale(Add(base, Scale(diffuse, k * InverseLength(d2))), att);
  return Scale(base, att);
}

Color LightPoint::ApplyPrepared(const Vector3 &point, const Vector3 &normal) const {
  return Lit(_preparedPosition, _preparedBase, _preparedDiffuse, point, normal);
}

Color LightPoint::Apply(const Vector3 &point, const Vector3 &normal) const {
  if (!IsOn() || AtOrigin(Position()))
    return BlackColor;
  return Lit(Position(), _ambient, _diffuse, point, normal);
}

float LightPoint::GetIntensity(const Vector3 &point, const Vector3 &normal) const {
  const Vector3 v = point - Position();
  const float d2 = v.SquareSize();
  const float b2 = _brightness * _brightness;
  if (d2 >= 100.0f * b2)
    return 0;
  const float f = d2 >= b2 ? b2 / d2 : 1.0f;
  return InverseLength(d2) * -v.Dot(normal) * f;
}

float LightPoint::GetLuminance() const { return _brightness * _brightness * Luma(_diffuse); }

float LightPoint::GetWeightedLuminance(const Vector3 &weights) const {
  return _brightness * _brightness *
         (0.299f * _diffuse.r * weights.x + 0.587f * _diffuse.g * weights.y +
          0.114f * _diffuse.b * weights.z);
}

float LightPoint::GetImportance() const { return 5.0f * GetLuminance(); }

void LightPoint::FillDescription(LightDescription &description, const Color &factor) const {
  description.position = Position();
  description.direction = Direction();
  description.diffuse = Mul(_diffuse, factor);
  description.ambient = Mul(_ambient, factor);
  description.type = LightTypePoint;
  description.brightness = _brightness;
  description.innerAngle = 0;
  description.outerAngle = 0;
  description.tanHalfAngle = 0;
}

bool LightPoint::IsOutside(const Vector3 &point, float radius) const {
  (void)point, (void)radius;
  return false;
}

// ---- LightReflector --------------------------------------------------------------------------

LightReflector::LightReflector(LODShapeWithShadow *flareShape, const Color &diffuse,
                               const Color &ambient, float angleDegrees, bool firstFlag,
                               float parameter)
    : LightPositionedColored(diffuse, ambient), _angle(angleDegrees), _flareShape(flareShape),
      _brightness(200.0f), _parameter(parameter), _firstFlag(firstFlag) {
  UpdateCone();
}

LightReflector::LightReflector(LODShapeWithShadow *flareShape, const Color &diffuse,
                               const Color &ambient, float angleDegrees, const Vector3 &flareVector,
                               bool flareOn)
    : LightPositionedColored(diffuse, ambient), _angle(angleDegrees), _flareShape(flareShape),
      _brightness(80.0f), _flareOn(flareOn), _flareVector(flareVector) {
  UpdateCone();
}

LightReflector::~LightReflector() = default;

LODShapeWithShadow *LightReflector::GetFlareShape() const { return _flareShape; }

void LightReflector::UpdateCone() {
  const float radians = _angle * DegreesToRadians;
  _tanHalfAngle = std::tan(radians * 0.5f);
  _cosOuter = std::cos(0.333f * radians);
  _cosInner = std::cos(0.222f * radians);
}

float LightReflector::Cone(float e, float d2) const {
  const float inner = _cosInner * _cosInner * d2;
  const float outer = _cosOuter * _cosOuter * d2;
  if (e * e > inner)
    return 1.0f;
  return (e * e - outer) / (inner - outer);
}

Color LightReflector::Lit(const Vector3 &lightPosition, const Vector3 &lightDirection,
                          const Color &base, const Color &diffuse, const Vector3 &point,
                          const Vector3 &normal) const {
  const Vector3 v = point - lightPosition;
  const float d2 = v.SquareSize();
  const float b2 = _brightness * _brightness;
  if (d2 >= 100.0f * b2)
    return BlackColor;
  const float e = v.Dot(lightDirection);
  if (e <= 0)
    return BlackColor;
  if (_cosOuter * _cosOuter * d2 > e * e)
    return BlackColor;
  const float att = Attenuation(d2, b2);
  const float k = v.Dot(normal);
  if (k > 0)
    return Scale(Add(base, Scale(diffuse, k * InverseLength(d2))), att * Cone(e, d2));
  return Scale(base, att);
}

Color LightReflector::ApplyPrepared(const Vector3 &point, const Vector3 &normal) const {
  return Lit(_preparedPosition, _preparedDirection, _preparedBase, _preparedDiffuse, point, normal);
}

Color LightReflector::Apply(const Vector3 &point, const Vector3 &normal) const {
  if (!IsOn() || AtOrigin(Position()))
    return BlackColor;
  return Lit(Position(), Direction(), _ambient, _diffuse, point, normal);
}

float LightReflector::GetIntensity(const Vector3 &point, const Vector3 &normal) const {
  const Vector3 v = point - Position();
  const float d2 = v.SquareSize();
  const float b2 = _brightness * _brightness;
  const float e = v.Dot(Direction());
  if (e <= 0 || d2 >= 100.0f * b2 || _cosOuter * _cosOuter * d2 > e * e)
    return 0;
  const float s = InverseLength(d2) * -v.Dot(normal);
  if (s <= 0)
    return 0;
  const float f = d2 >= b2 ? b2 / d2 : 1.0f;
  return s * Cone(e, d2) * f;
}

float LightReflector::GetLuminance() const { return _brightness * _brightness * Luma(_diffuse); }

float LightReflector::GetWeightedLuminance(const Vector3 &weights) const {
  return _brightness * _brightness *
         (0.299f * _diffuse.r * weights.x + 0.587f * _diffuse.g * weights.y +
          0.114f * _diffuse.b * weights.z);
}

void LightReflector::DrawVisual(bool skip) {
  const SunMoonLight *main = GetMainLight();
  if (skip || main == nullptr || main->GetLightsFactor() < 0.01f || !_flareOn)
    return;
  if (ISceneLightDrawing *scene = GetSceneLightDrawing())
    scene->DrawReflectorFlare(_flareShape, Position(), Direction(), GetDiffuse(), _flareVector);
}

bool LightReflector::IsVisibleFrom(const Camera &camera) const {
  return GetLuminance() > 0.1f * (camera.Position() - Position()).SquareSize();
}

void LightReflector::FillDescription(LightDescription &description, const Color &factor) const {
  const float radians = _angle * DegreesToRadians;
  description.position = Position();
  description.direction = Direction();
  description.diffuse = Mul(_diffuse, factor);
  description.ambient = Mul(_ambient, factor);
  description.type = LightTypeReflector;
  description.brightness = _brightness;
  description.innerAngle = 0.6f * radians;
  description.outerAngle = radians;
  description.tanHalfAngle = _tanHalfAngle;
}

bool LightReflector::IsOutside(const Vector3 &point, float radius) const {
  const float d = point.Distance(Position());
  if (d <= radius + 10.0f)
    return false;
  const Vector3 q = Position() + Direction() * (d - 10.0f);
  return point.Distance(q) > d * _tanHalfAngle + radius;
}

// ---- Comparisons -----------------------------------------------------------------------------

int32_t CompareLightsFrom(const Vector3 &reference, const Light &a, const Light &b) {
  const float da = (reference - a.Position()).SquareSize();
  const float db = (reference - b.Position()).SquareSize();
  return static_cast<int32_t>(Sign(db * a.GetImportance() - b.GetImportance() * da));
}

int32_t CompareForCamera(const Ref<Light> *a, const Ref<Light> *b) {
  return CompareLightsFrom(SceneCameraPosition(), **a, **b);
}

int32_t CompareForSphere(const Ref<Light> *a, const Ref<Light> *b, const Vector3 &center,
                         float radius) {
  const Vector3 camera = SceneCameraPosition();
  const Vector3 toCamera = camera - center;
  Vector3 reference = camera;
  if (!(radius * radius > toCamera.SquareSize()))
    reference = center + toCamera.Normalized() * radius;
  return CompareLightsFrom(reference, **a, **b);
}
