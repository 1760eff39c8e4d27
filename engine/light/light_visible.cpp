#include "engine/light/light_visible.h"

#include "config/param_entry.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape_bank.h"
#include "settings/mod_files.h"

PointLight::PointLight(LODShapeWithShadow *shape, const ObjectIds &ids) : Object(shape, ids) {}

PointLight::~PointLight() = default;

void PointLight::Draw(int32_t level, SortObject *entry) {
  (void)level, (void)entry;
  if (GEngine != nullptr && GEngine->GetNightVision())
    return;
  if (ISceneLandscape *landscape = GetSceneLandscape())
    landscape->DrawGlow(GetTransform().Position(), _intensity, _color);
}

LightPointVisible::LightPointVisible(bool drawnAsObject) : _drawnAsObject(drawnAsObject) {
  CreateGlow();
}

LightPointVisible::LightPointVisible(LODShapeWithShadow *flareShape, const Color &diffuse,
                                     const Color &ambient, bool drawnAsObject, float size)
    : LightPoint(diffuse, ambient), _flareShape(flareShape), _size(size),
      _drawnAsObject(drawnAsObject) {
  CreateGlow();
}

LightPointVisible::~LightPointVisible() {
  _glow.Release();
  _flareShape.Release();
}

void LightPointVisible::CreateGlow() {
  ISceneLandscape *landscape = GetSceneLandscape();
  _glow =
      new PointLight(landscape != nullptr ? landscape->GetPointLightModel() : nullptr, ObjectIds{});
}

LODShapeWithShadow *LightPointVisible::GetFlareShape() const { return _flareShape.GetRef(); }

void LightPointVisible::Load(const ParamEntry &entry) {
  LightPoint::Load(entry);
  const RefString model = (entry >> "shape")->GetValue();
  const RefString name = GetShapeName(model.NotNull() ? model.Data() : "");
  ShapeBank *bank = GetShapeBank();
  _flareShape = bank != nullptr && name.NotNull() ? bank->LoadShape(name.Data(), 0) : nullptr;
  _size = (entry >> "size")->GetFloat();
}

void LightPointVisible::DrawVisual(bool skip) {
  const SunMoonLight *main = GetMainLight();
  if (skip || main == nullptr || main->GetLightsFactor() < 0.01f)
    return;
  ISceneLightDrawing *scene = GetSceneLightDrawing();
  if (scene == nullptr)
    return;
  const Color color = GetDiffuse();
  if (!_drawnAsObject) {
    scene->DrawFlare(_flareShape.GetRef(), color, Position(), _size);
    return;
  }
  _glow->SetTransform(Transform());
  _glow->SetColor(color);
  const Vector3 camera = GScene != nullptr ? GScene->GetCamera().Position() : SceneCameraPosition();
  const float distance2 = (camera - Position()).SquareSize();
  // A camera inside the light sees the brightest glow the formula allows at 1 cm.
  _glow->SetIntensity(_size * 40.0f / (distance2 > 1e-4f ? distance2 : 1e-4f));
  scene->AddDrawObject(_glow.GetRef());
}
