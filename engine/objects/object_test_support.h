// Test-only objects for the object tests: a road piece, an object with an inside view, and an
// object with destruction animations and bone matrices of the test's choosing. Main thread.
#pragma once

#include "core/containers/auto_array.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"

namespace testkit {

// A road piece as the terrain queries subsystem will make it: its class answers the road token.
class RoadPiece : public Object {
public:
  explicit RoadPiece(LODShapeWithShadow *shape) : Object(shape, ObjectIds{1, ObjectId(2)}) {
    SetObjectType(TypeRoadPart);
  }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &RoadClassToken || Object::IsKindOf(token);
  }
};

// An object whose inside view is the level the test sets.
class InsideViewObject : public Object {
public:
  explicit InsideViewObject(LODShapeWithShadow *shape) : Object(shape, ObjectIds{}) {}
  int32_t GetInsideViewLevel() const override { return insideLevel; }
  int32_t insideLevel = 127;
};

// An object whose animation kind, destruction animations and skeleton the test chooses.
class PosedObject : public Object {
public:
  explicit PosedObject(LODShapeWithShadow *shape) : Object(shape, ObjectIds{}) {}
  int32_t GetAnimationKind(int32_t level) const override {
    return kind >= 0 ? kind : Object::GetAnimationKind(level);
  }
  const ObjectDestroyAnim *GetDestroyAnimations() const override { return destroyAnimations; }
  bool PrepareSkeleton(AutoArray<Matrix4P> &matrices, LODShape *model,
                       int32_t level) const override {
    ++prepareCalls;
    if (!useMatrices)
      return Object::PrepareSkeleton(matrices, model, level);
    matrices = pose;
    return true;
  }
  void SetDestroyPhase(uint8_t phase) { destroyPhase = phase; }

  int32_t kind = -1; // negative: the base answer
  const ObjectDestroyAnim *destroyAnimations = nullptr;
  bool useMatrices = false;
  AutoArray<Matrix4P> pose;
  mutable int32_t prepareCalls = 0;
};

} // namespace testkit
