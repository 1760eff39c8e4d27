#include "engine/objects/internal/object_seams.h"

#include "config/stringtable/stringtable.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/engine.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/objects/shadow_cache.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_ref.h"

namespace ObjectSeams {

int32_t MaxHitMarks() { return GEngine != nullptr ? GEngine->GetMaxHitMarks() : 0; }
bool NightVision() { return GEngine != nullptr && GEngine->GetNightVision(); }

bool HasLandscape() { return GetObjectLandscape() != nullptr; }

void LockObjectList(int32_t x, int32_t z) {
  if (IObjectLandscape *landscape = GetObjectLandscape())
    landscape->LockObjectList(x, z);
}

void UnlockObjectList(int32_t x, int32_t z) {
  if (IObjectLandscape *landscape = GetObjectLandscape())
    landscape->UnlockObjectList(x, z);
}

bool MoveObjectTransform(Object *object, const Matrix4P &transform) {
  IObjectLandscape *landscape = GetObjectLandscape();
  if (landscape == nullptr)
    return false;
  landscape->MoveObjectTransform(*object, transform);
  return true;
}

bool MoveObjectPosition(Object *object, const Vector3 &position) {
  IObjectLandscape *landscape = GetObjectLandscape();
  if (landscape == nullptr)
    return false;
  landscape->MoveObjectPosition(*object, position);
  return true;
}

float ObjectRandom(int32_t worldId, int32_t salt) { return ::ObjectRandom(worldId, salt); }

bool IsRoad(const Object &object) { return object.IsKindOf(&RoadClassToken); }

void RemoveFromShadowCache(Object *object) { GetShadowCache()->RemoveObject(object); }

bool IsVisualLevel(const LODShapeWithShadow &model, int32_t level) {
  // The scene's test of drawn levels, as far as the models keep what it reads: levels up to
  // resolution 1500 and the ordinary (non-special) levels are drawn.
  if (level < 0 || level >= model.NLevels())
    return false;
  const ShapeRef *ref = model.LevelRef(level);
  if (ref != nullptr && (ref->GetSpecialFlags() & 0x80000) != 0)
    return false;
  if (model.Resolution(level) <= 1500.0f)
    return true;
  return level < model.FirstSpecialLevel();
}

float CameraDistance2(const SortObject *record) {
  // The scene's camera is not built yet: every record counts as near.
  (void)record;
  return 0.0f;
}

void ApplyDestroyAnimation(const ObjectDestroyAnim &animations, AutoArray<Matrix4P> &matrices,
                           int32_t level, float phase, float value, const Shape *levelShape,
                           Skeleton *skeleton) {
  animations.Apply(matrices, level, phase, value, levelShape, skeleton);
}

RefString Localize(const char *key) { return LocalizeString(key); }

} // namespace ObjectSeams
