// The animation holder: the ordered animation types one model or type declares and, per level
// of its shape, which of them act on each skeleton bone. As the model's load handler it binds
// every animation when a level is loaded and forgets the level's table when it goes; it has a
// binary form inside binarized models. Main thread, or the loader thread of a model being built.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "engine/animation/animation_type.h"
#include "engine/shape/model_animations.h"

class AnimationHolder : public ModelAnimations {
public:
  AnimationHolder() = default;
  AnimationHolder(const AnimationHolder &) = delete;
  AnimationHolder &operator=(const AnimationHolder &) = delete;

  void ShapeLoaded(LODShape *shape) override { (void)shape; }
  void ShapeUnloaded(LODShape *shape) override { (void)shape; }
  // Binds every animation to the level, then (with animations and a skeleton) one bone list per
  // bone with the animations bound to it, ascending.
  void LevelLoaded(LODShape *shape, int32_t level) override;
  void LevelUnloaded(LODShape *shape, int32_t level) override { DeinitLevel(shape, level); }

  // The holder block: the type count, each type record, the level tables. Loading checks every
  // count against the rest of the data (4 bytes an item), at most 32 level tables and every
  // animation number against the type count; any failure (an unknown type id included) sets
  // error 4 and leaves the holder empty.
  void SerializeBin(SerializeBinStream &f) override;
  // Every animation's record of the level, in order.
  void SerializeBinLevel(SerializeBinStream &f, int32_t level) override;
  double GetMemoryUsed() const override;
  int32_t AnimationCount() const override { return animations.Size(); }
  // Every animation bound in no level of the shape is deleted (its DeinitLevel for each level
  // first); all of them when the shape has no levels.
  void DropUnbound(LODShape *shape) override;
  void TurnHalfAround(const LODShape *shape) override;
  void LoadConfig(LODShape *shape, const ParamEntry &animations) override {
    Load(shape, animations);
  }

  // Rebuilds the list from an "Animations" class: the own entries of its bases (the most distant
  // first) that no nearer class overrides, then its own; one empty table per level of the shape.
  void Load(LODShape *shape, const ParamEntry &entry);
  // The level was unloaded: every animation is told and its table freed.
  void DeinitLevel(LODShape *shape, int32_t level);
  // Removes animation k; later numbers in the tables move down (k itself leaves them).
  void Delete(int32_t index);
  // Releases every animation (the tables stay).
  void Clear();
  // The first animation of that name (without case), -1 when none.
  int32_t Find(const char *name) const;

  // The animations of the level's bone, empty for a level or bone without a table.
  const AutoArray<int32_t> *BoneAnimations(int32_t level, int32_t bone) const {
    if (level < 0 || level >= levelBones.Size() || bone < 0 || bone >= levelBones[level].Size())
      return nullptr;
    return &levelBones[level][bone];
  }

  AutoArray<Ref<AnimationType>> animations;
  AutoArray<AutoArray<AutoArray<int32_t>>> levelBones;

private:
  // Empty list and tables.
  void Reset();
};

// Installs the holder as the model code's maker of model animations (start-up).
void InitModelAnimations();
