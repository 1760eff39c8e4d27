#include <cmath>

#include "engine/objects/entity_type.h"
#include "engine/objects/entity_visual_state.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"

namespace {

// Counts the new object with its type first (the first object makes the type load its model);
// a missing shape is the type's model.
LODShapeWithShadow *CountWithType(EntityType *type, LODShapeWithShadow *shape) {
  if (type == nullptr)
    return shape;
  type->ShapeAddRef();
  return shape != nullptr ? shape : type->GetShape();
}

} // namespace

const ClassToken ObjectTyped::Token = {"ObjectTyped"};

ObjectTyped::ObjectTyped(LODShapeWithShadow *shape_, EntityType *type_, const ObjectIds &ids,
                         bool createVisualState)
    : Object(CountWithType(type_, shape_), ids, false), type(type_) {
  if (createVisualState)
    SetVisualState(new EntityVisualState());
}

ObjectTyped::~ObjectTyped() {
  if (type.NotNull())
    type->ShapeRelease();
  type.Release();
}

bool ObjectTyped::IsKindOf(const ClassToken *token) const {
  return token == &Token || Object::IsKindOf(token);
}

float ObjectTyped::GetTypeValueAt() const {
  return type.NotNull() ? type->GetTypeValueAt(GetPosition()) : 0.0f;
}

ObjectPlain::~ObjectPlain() = default;

ObjectPlainNoInstancing::~ObjectPlainNoInstancing() = default;

bool ObjectPlainNoInstancing::CanBeInstanced(int32_t level, float distance, bool noHitMarks) const {
  (void)level, (void)distance, (void)noHitMarks;
  return false;
}

bool ObjectPlainNoInstancing::CanShadowBeInstanced(int32_t level) const {
  (void)level;
  return false;
}

bool ObjectPlainNoInstancing::CanInstanceLevel(int32_t level) const {
  (void)level;
  return false;
}

ObjectColored::ObjectColored(LODShapeWithShadow *shape_, const ObjectIds &ids)
    : Object(shape_, ids, true) {
  // The colour is the object's own: every level stays loaded for it.
  if (shape_ != nullptr)
    shape_->MakeLevelsPermanent(true);
}

ObjectColored::~ObjectColored() = default;

bool ObjectColored::CanBeInstanced(int32_t level, float distance, bool noHitMarks) const {
  (void)level, (void)distance, (void)noHitMarks;
  return false;
}

uint32_t ObjectColored::GetSpecialFlags() const {
  return Object::GetSpecialFlags() | extraSpecialFlags;
}

WindAnimPar WindAnimPar::Make(float frequency, float amplitude, float steady, bool bushMode) {
  WindAnimPar par;
  par.frequency = frequency;
  par.amplitude = amplitude;
  par.steady = steady;
  par.bushMode = bushMode ? 1 : 0;
  const float along = amplitude + steady;
  const float across = 0.2f * amplitude;
  par.maxBend = std::sqrt(along * along + across * across);
  return par;
}

ObjectWindAnim::~ObjectWindAnim() = default;

const WindAnimPar &WindAnimParTreeHard::Get() {
  static const WindAnimPar par = WindAnimPar::Make(0.25f, 0.002f, 0.0f, false);
  return par;
}
const WindAnimPar &WindAnimParTreeSoft::Get() {
  static const WindAnimPar par = WindAnimPar::Make(0.25f, 0.003f, 0.005f, false);
  return par;
}
const WindAnimPar &WindAnimParBushHard::Get() {
  static const WindAnimPar par = WindAnimPar::Make(0.35f, 0.003f, 0.02f, true);
  return par;
}
const WindAnimPar &WindAnimParBushSoft::Get() {
  static const WindAnimPar par = WindAnimPar::Make(0.5f, 0.004f, 0.1f, true);
  return par;
}

template class ObjectWindAnimPar<WindAnimParTreeHard>;
template class ObjectWindAnimPar<WindAnimParTreeSoft>;
template class ObjectWindAnimPar<WindAnimParBushHard>;
template class ObjectWindAnimPar<WindAnimParBushSoft>;
