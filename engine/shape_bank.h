// The shape bank as far as start-up preloads models: load a model by name, make each level of
// detail ready, list its textures and mark its permanent data used. Stand-in until the shape
// cache (scene, drawing jobs and shape cache) replaces it: it loads no model. Main thread only.
#pragma once

#include <cstdint>

class LODShape;
class LODShapeWithShadow;
class Shape;
class ShapeRefManaged;
class Texture;

class ShapeBank {
public:
  ShapeBank() = default;
  ShapeBank(const ShapeBank &) = delete;
  ShapeBank &operator=(const ShapeBank &) = delete;
  virtual ~ShapeBank() = default;

  // The model with one reference for the caller (Release gives it back); null when it cannot
  // be loaded. Preloads pass the flags 2.
  virtual LODShape *New(const char *name, int32_t flags) {
    return (void)name, (void)flags, nullptr;
  }
  virtual void Release(LODShape *shape) { (void)shape; }
  virtual int32_t LevelCount(LODShape *shape) { return (void)shape, 0; }
  // Loads the level's data now.
  virtual void PrepareLevel(LODShape *shape, int32_t level) { (void)shape, (void)level; }
  virtual int32_t LevelTextureCount(LODShape *shape, int32_t level) {
    return (void)shape, (void)level, 0;
  }
  virtual Texture *LevelTexture(LODShape *shape, int32_t level, int32_t index) {
    return (void)shape, (void)level, (void)index, nullptr;
  }
  // Marks the level's permanent data used, so that it stays.
  virtual void MarkLevelDataUsed(LODShape *shape, int32_t level) { (void)shape, (void)level; }
  // Shutdown: releases the memory the bank holds; nothing is held by this stand-in.
  virtual void ReleaseMemory() {}

  // Memory accounting of loaded levels (size, count, age list), entered and left around the
  // reading of a streamed level's vertices. Stand-ins: nothing is accounted.
  virtual void TrackLevel(Shape *level) { (void)level; }
  virtual void UntrackLevel(Shape *level) { (void)level; }
  // A managed level reference leaves the bank's lists (it is being made permanent or dies).
  virtual void RemoveManagedRef(ShapeRefManaged *ref) { (void)ref; }
  // A managed level's first lock takes it off the release list; its last unlock lists it.
  virtual void UseLevel(ShapeRefManaged *ref) { (void)ref; }
  virtual void AddLevel(ShapeRefManaged *ref) { (void)ref; }
  // A banked model being destroyed removes its entry {name, bank flags}.
  virtual void Remove(const char *name, int32_t flags) { (void)name, (void)flags; }
  // The last reference to a model went: true when the bank keeps it in its cache, false when
  // the model is to be deleted (always, for this stand-in).
  virtual bool KeepUnused(LODShapeWithShadow *shape) { return (void)shape, false; }
};

// The bank in use (never null): the base object until another is installed.
ShapeBank *GetShapeBank();
// Installs a bank (not owned; null restores the base object); answers the previous one.
ShapeBank *SetShapeBank(ShapeBank *bank);
