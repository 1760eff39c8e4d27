// What the object base asks of the subsystems around it (engine, landscape, scene, entity
// types, road pieces, destruction animations, string tables), gathered in one place so the
// object code reads the same whatever installs the answers. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"

class LODShapeWithShadow;
class Object;
class ObjectDestroyAnim;
class Shape;
class Skeleton;
class SortObject;

namespace ObjectSeams {

// Engine: hit marks kept per object (below 1: none) and the night-vision flag.
int32_t MaxHitMarks();
bool NightVision();

// Landscape: present at all; the cell object-list locks of static objects; moves that keep
// the cell lists right (false without a landscape: nothing moved); the per-object random value.
bool HasLandscape();
void LockObjectList(int32_t x, int32_t z);
void UnlockObjectList(int32_t x, int32_t z);
bool MoveObjectTransform(Object *object, const Matrix4P &transform);
bool MoveObjectPosition(Object *object, const Vector3 &position);
float ObjectRandom(int32_t worldId, int32_t salt);

// The road-piece class test.
bool IsRoad(const Object &object);

// Scene: the shadow cache forgets the object; whether a level is one of the model's drawn
// levels; the squared distance from the scene's camera to a draw entry (0 without one).
void RemoveFromShadowCache(Object *object);
bool IsVisualLevel(const LODShapeWithShadow &model, int32_t level);
float CameraDistance2(const SortObject *record);

// Destruction animations: fill the bone matrices of a level for a destroy phase.
void ApplyDestroyAnimation(const ObjectDestroyAnim &animations, AutoArray<Matrix4P> &matrices,
                           int32_t level, float phase, float value, const Shape *levelShape,
                           Skeleton *skeleton);

// The string table's text of a key.
RefString Localize(const char *key);

} // namespace ObjectSeams
