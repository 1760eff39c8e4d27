#include "engine/objects/internal/object_seams.h"

#include "config/stringtable/stringtable.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/engine.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/objects/shadow_cache.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/skinning.h"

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
  return ::IsVisualLevel(model, level);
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
