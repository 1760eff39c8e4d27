#include "engine/scene/scene_setup.h"

#include <cmath>

#include "config/param_class.h"
#include "config/param_file.h"
#include "core/containers/shared_string.h"
#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/material/tex_material.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/texture.h"
#include "settings/global_config.h"

namespace {

// Special flags the core models receive, by kind.
constexpr uint32_t CloudletFlags = 0x28C130;
constexpr uint32_t DecalFlags = 0x28C132;
constexpr uint32_t FootStepFlags = 0x280132;
constexpr uint32_t DiagnosticFlags = 0x280100;
constexpr uint32_t DiagLineFlags = 0x40000800;
constexpr uint32_t LightModelFlags = 0x8028C930;
// The level flag of the decals' shapes.
constexpr uint32_t DecalLevelFlag = 0x100;
// Load flags: decals and footsteps cast no shadow; the paper car is reversed and casts one.
constexpr uint32_t NoShadowLoad = 0x20;
constexpr uint32_t PaperCarLoad = 3;

RefString CoreDataName(const ParamEntryRef &cls, const char *key) {
  // A missing entry is reported by the access and gives the empty name.
  return (cls >> key)->GetValue();
}

Ref<LODShapeWithShadow> LoadModel(const ParamEntryRef &cls, const char *key, uint32_t flags,
                                  uint32_t special = 0) {
  const RefString name = CoreDataName(cls, key);
  Ref<LODShapeWithShadow> model = GetShapeBank()->LoadShape(name.Data(), flags);
  if (model.NotNull() && special != 0)
    model->OrSpecialFlags(special);
  return model;
}

Ref<LODShapeWithShadow> LoadSprite(const ParamEntryRef &cls, const char *key) {
  Ref<LODShapeWithShadow> model;
  if (LoadSpriteModel(CoreDataName(cls, key).Data(), 0, model, true))
    model->OrSpecialFlags(CloudletFlags);
  return model;
}

// Crater and blood models: drawn as decals, never occluded, never animated in software.
void PrepareDecal(LODShapeWithShadow *model) {
  if (model == nullptr)
    return;
  model->OrSpecialFlags(DecalFlags);
  model->canBeOccluded = false;
  for (int32_t i = 0; i < model->NLevels(); ++i) {
    if (Shape *level = model->LevelShape(i))
      level->OrSpecialFlags(DecalLevelFlag);
  }
  if (model->AnimationKind() == 1)
    model->SetAnimationKind(0);
}

// Light and marker models: one material of their own over every section of level 0, whose
// emissive colour `ObjectLight` copies and scales by its own colour.
void PrepareLight(LODShapeWithShadow *model, bool bright) {
  if (model == nullptr)
    return;
  model->MakeLevelsPermanent(false);
  if (model->NLevels() <= 0)
    return;
  model->OrSpecialFlags(LightModelFlags);
  Shape *level = model->LevelShape(0);
  if (level == nullptr)
    return;
  Ref<TexMaterial> material = new TexMaterial();
  const float light = bright ? 1.0f : 0.005f;
  material->emissive = Color(light, light, light, 1);
  material->ambient = Color(0, 0, 0, 1);
  material->diffuse = Color(0, 0, 0, 1);
  material->mainLight = 0;
  material->fogMode = 2;
  for (int32_t i = 0; i < level->NSections(); ++i)
    level->GetSection(i).SetMaterial(material);
}

Ref<Texture> LoadSkyTexture(Engine *engine, const char *name) {
  if (engine == nullptr || name == nullptr || name[0] == 0)
    return nullptr;
  return engine->TextBank()->Load(SharedString(name));
}

} // namespace

bool LoadSpriteModel(const char *name, uint32_t flags, Ref<LODShapeWithShadow> &out, bool sprite) {
  out = GetShapeBank()->LoadShape(name, sprite ? flags | ShapeSprite : flags);
  if (!sprite || out.IsNull())
    return out.NotNull();
  const char *failed = nullptr;
  if (out->NLevels() != 1) {
    failed = "one LOD level";
  } else {
    ShapeRef *ref = out->LevelRef(0);
    ref->Lock();
    const Shape *level = ref->GetShape();
    if (level == nullptr || level->NSections() != 1)
      failed = "1 section";
    else if (level->NVertex() != 4)
      failed = "4 vertices";
    ref->Unlock();
  }
  if (failed == nullptr)
    return true;
  ReportLog("Error: Model %s cannot be used as a sprite - it has not just %s", name, failed);
  out = nullptr;
  return false;
}

Ref<LODShapeWithShadow> CreateDiagLineModel() { return nullptr; }

void ShutdownShapes() {
  MapObjectTypes::Clear();
  if (SceneShapeBank *bank = GetSceneShapeBank()) {
    bank->ClearMap();
    bank->ClearCache();
  }
}

void SceneManager::SetMainLight(SunMoonLight *light) {
  if (_mainLight != nullptr && GetMainLight() == _mainLight.get())
    ::SetMainLight(nullptr);
  _mainLight.reset(light);
  if (light == nullptr)
    return;
  ::SetMainLight(light);
  light->Recalculate(GetSceneWorld());
}

void SceneManager::Init(Engine *engine, ISceneLandscape *landscape, const char *skyTexture,
                        const char *skyTextureReflected) {
  if (landscape != _landscape.GetRef())
    _landscape = landscape;
  if (landscape != nullptr) {
    // Clear weather; a value within 0.001 of the present one is left alone.
    if (std::fabs(landscape->Overcast()) > 0.001f)
      landscape->SetOvercast(0, true);
    if (std::fabs(landscape->Fog()) > 0.001f)
      landscape->SetFog(0, true);
    RefreshShapeBankProgress();
    if (_coreModels[int32_t(CoreModel::CraterShell)].IsNull())
      LoadCoreModels(engine);
  } else {
    _skyTexture = LoadSkyTexture(engine, skyTexture);
    _skyTextureReflected = LoadSkyTexture(engine, skyTextureReflected);
    Color sky = WhiteColor;
    Color skyTop = WhiteColor;
    if (_skyTexture.NotNull()) {
      sky = _skyTexture->GetPixelColor();
      skyTop = _skyTexture->GetPixelColor();
    }
    SetSkyColors(sky, skyTop);
  }
  RefreshShapeBankProgress();
}

void SceneManager::LoadCoreModels(Engine *engine) {
  const ParamEntryRef cls = GlobalConfig() >> "CfgCoreData";
  auto core = [this](CoreModel which) -> Ref<LODShapeWithShadow> & {
    return _coreModels[int32_t(which)];
  };
  auto light = [this](LightModel which) -> Ref<LODShapeWithShadow> & {
    return _lightModels[int32_t(which)];
  };

  core(CoreModel::CraterShell) = LoadModel(cls, "craterShell", NoShadowLoad);
  core(CoreModel::CraterBullet) = LoadModel(cls, "craterBullet", NoShadowLoad);
  PrepareDecal(core(CoreModel::CraterBullet));
  core(CoreModel::SlopBlood) = LoadModel(cls, "slopBlood", NoShadowLoad);
  core(CoreModel::CloudletBasic) = LoadSprite(cls, "cloudletBasic");
  core(CoreModel::CloudletFire) = LoadSprite(cls, "cloudletFire");
  core(CoreModel::CloudletFireD) = LoadSprite(cls, "cloudletFireD");
  core(CoreModel::CloudletWater) = LoadSprite(cls, "cloudletWater");
  core(CoreModel::CloudletMissile) = LoadSprite(cls, "cloudletMissile");
  PrepareDecal(core(CoreModel::CraterShell));
  PrepareDecal(core(CoreModel::SlopBlood));

  const RefString conversion = CoreDataName(cls, "textureTIConversion");
  if (engine != nullptr)
    engine->SetThermalConversionTexture(LoadTextureByName(conversion.Data()));
  RefreshShapeBankProgress();

  light(LightModel::Cobra) = LoadModel(cls, "cobraLight", 0);
  light(LightModel::Sphere) = LoadModel(cls, "sphereLight", 0);
  light(LightModel::Half) = LoadModel(cls, "halfLight", 0);
  light(LightModel::Marker) = LoadModel(cls, "marker", 0);

  core(CoreModel::FootStepL) = LoadModel(cls, "footStepL", NoShadowLoad, FootStepFlags);
  core(CoreModel::FootStepR) = LoadModel(cls, "footStepR", NoShadowLoad, FootStepFlags);
  RefreshShapeBankProgress();

  core(CoreModel::PaperCar) = LoadModel(cls, "paperCarModel", PaperCarLoad);
  struct Diagnostic {
    CoreModel which;
    const char *key;
  };
  const Diagnostic diagnostics[] = {
      {CoreModel::HalfSpace, "halfSpaceModel"},
      {CoreModel::ForceArrow, "forceArrowModel"},
      {CoreModel::Sphere, "sphereModel"},
      {CoreModel::Rectangle, "rectangleModel"},
      {CoreModel::Ray, "rayModel"},
      {CoreModel::GunLight, "gunLightModel"},
  };
  for (const Diagnostic &d : diagnostics)
    core(d.which) = LoadModel(cls, d.key, 0, DiagnosticFlags);
  core(CoreModel::DiagLine) = CreateDiagLineModel();
  if (core(CoreModel::DiagLine).NotNull())
    core(CoreModel::DiagLine)->OrSpecialFlags(DiagLineFlags);
  RefreshShapeBankProgress();

  PrepareLight(light(LightModel::Cobra), false);
  PrepareLight(light(LightModel::Sphere), true);
  PrepareLight(light(LightModel::Half), false);
  PrepareLight(light(LightModel::Marker), true);

  Ref<LODShapeWithShadow> collision = LoadModel(cls, "collisionShape", 0, DiagnosticFlags);
  if (collision.NotNull())
    _collisionMarker = new ObjectColored(collision, ObjectIds{-1, ObjectId()});
}

void SceneManager::ClearDrawList() {
  for (int32_t i = 0; i < _drawList.Size(); ++i) {
    SortObject *entry = _drawList[i];
    if (entry->object != nullptr && entry->object->GetDrawEntry() == entry)
      entry->object->SetDrawEntry(nullptr);
  }
  _drawList.Clear();
}

void SceneManager::ClearAll() {
  ClearDrawList();
  _diagObjects.Clear();
  _diagLabels.Clear();
  ClearObjectRays();
}

bool SceneManager::RemoveDrawEntry(SortObject *entry) {
  for (int32_t i = 0; i < _drawList.Size(); ++i) {
    if (_drawList[i] == entry) {
      _drawList.Delete(i);
      return true;
    }
  }
  return false;
}
