#include "engine/objects/entity_type.h"

#include "engine/confighelpers/config_helpers.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"

namespace {

// The shared empty sound record, between the statics' init and exit.
SoundPars *EmptySoundPars = nullptr;

} // namespace

void InitEntityTypeStatics() {
  if (EmptySoundPars == nullptr)
    EmptySoundPars = new SoundPars();
}

void ExitEntityTypeStatics() {
  delete EmptySoundPars;
  EmptySoundPars = nullptr;
}

const SoundPars &EntityType::GetSoundPars() const {
  if (EmptySoundPars == nullptr)
    InitEntityTypeStatics();
  return *EmptySoundPars;
}

ProxyObjectTyped::ProxyObjectTyped() = default;
ProxyObjectTyped::~ProxyObjectTyped() = default;

EntityType::EntityType() = default;
EntityType::EntityType(const RefString &modelPath) : _modelPath(modelPath) {}
EntityType::~EntityType() = default;

void EntityType::ShapeAddRef() {
  if (_shapeUsers++ > 0)
    return;
  if (!_shape && _modelPath.GetLength() > 0)
    _shape = LoadShape();
  if (_shape)
    InitShape();
}

void EntityType::ShapeRelease() {
  if (_shapeUsers <= 0)
    return;
  if (--_shapeUsers > 0)
    return;
  if (_shape) {
    DeinitShape();
    _shape = nullptr;
  }
}

void EntityType::SetShape(LODShapeWithShadow *shape) {
  if (_shape)
    DeinitShape();
  _shape = shape;
  if (_shape)
    InitShape();
  if (_shapeUsers <= 0)
    _shapeUsers = 1;
}

LODShapeWithShadow *EntityType::GetShape() const { return _shape; }

int32_t EntityType::GetProxyCountForLevel(int32_t level) const {
  (void)level;
  return 0;
}

const ProxyObjectTyped *EntityType::GetProxyForLevel(int32_t level, int32_t index) const {
  (void)level, (void)index;
  return nullptr;
}

bool EntityType::PrepareProxiesForLevel(LODShapeWithShadow *shape, int32_t level, float scale,
                                        bool flag) {
  (void)shape, (void)level, (void)scale, (void)flag;
  return true;
}

float EntityType::GetTypeValueAt(const Vector3 &position) const {
  (void)position;
  return 0;
}

Ref<LODShapeWithShadow> EntityType::LoadShape() { return nullptr; }
