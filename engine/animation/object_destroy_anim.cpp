#include "engine/animation/object_destroy_anim.h"

ObjectDestroyAnim::ObjectDestroyAnim(LODShapeWithShadow *shape, const ParamEntry *config) {
  (void)shape, (void)config;
}

ObjectDestroyAnim::~ObjectDestroyAnim() = default;

int32_t ObjectDestroyAnim::SelectEntry(float v) const {
  const int32_t n = _entries.Size();
  if (n < 2)
    return n - 1;
  float a = v;
  for (int32_t i = 0; i < n - 1; ++i) {
    a -= _entries[i].weight;
    if (a <= 0)
      return i;
  }
  return n - 1;
}

float ObjectDestroyAnim::GetTime(float v) const {
  const int32_t entry = SelectEntry(v);
  return entry < 0 ? 0.0f : _entries[entry].time;
}

void ObjectDestroyAnim::Apply(AutoArray<Matrix4P> &matrices, int32_t level, float phase, float v,
                              const Shape *levelShape, Skeleton *skeleton) const {
  (void)matrices, (void)level, (void)phase, (void)v, (void)levelShape, (void)skeleton;
}
