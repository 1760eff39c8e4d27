// A level of a model locked through its reference for one scope, so that it stays in memory
// while it is read or written back; `level()` is null when the model lacks the level or it is
// not loaded.
#pragma once

#include <cstdint>

#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_ref.h"

class LockedLevel {
public:
  LockedLevel(const LODShape *model, int32_t level) {
    if (model == nullptr || level < 0 || level >= model->NLevels())
      return;
    _ref = model->LevelRef(level);
    if (_ref == nullptr)
      return;
    _ref->Lock();
    _level = model->LevelShape(level);
  }
  ~LockedLevel() {
    if (_ref != nullptr)
      _ref->Unlock();
  }
  LockedLevel(const LockedLevel &) = delete;
  LockedLevel &operator=(const LockedLevel &) = delete;
  Shape *level() const { return _level; }

private:
  ShapeRef *_ref = nullptr;
  Shape *_level = nullptr;
};
