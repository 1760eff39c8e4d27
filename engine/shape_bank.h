// The shape bank as the model and level code reach it: models found or loaded by {lower-cased
// file name, load flags}, the memory accounting of level geometry and of streamed levels, and
// the cache of models nobody references. The scene's bank implements it and is installed by
// start-up (`InitShapeBank`) before addons preload models; until then, and after exit, the base
// object answers: no model, nothing accounted, nothing cached. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class LODShapeWithShadow;
class RefString;
class Shape;
class ShapeRef;
class ShapeRefManaged;

// Load-flag bits the bank acts on.
inline constexpr uint32_t ShapeReversed = 1;
inline constexpr uint32_t ShapeShadow = 2;
inline constexpr uint32_t ShapeNotAnimated = 0x10;

class ShapeBank {
public:
  ShapeBank() = default;
  ShapeBank(const ShapeBank &) = delete;
  ShapeBank &operator=(const ShapeBank &) = delete;
  virtual ~ShapeBank() = default;

  // ---- Models ----
  // The model of the key (name lower-cased), taken back from the cache or read now; a missing
  // file gives a model without levels. Its count may be 0: the caller takes a reference. The
  // installed bank never answers null; the base object always does.
  virtual LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) {
    return (void)name, (void)flags, nullptr;
  }
  // out receives the model when it can be had without waiting (true), or nothing while its file
  // is still being read (false; callers poll).
  virtual bool Preload(int32_t priority, const char *name, uint32_t flags,
                       Ref<LODShapeWithShadow> &out) {
    (void)priority, (void)name, (void)flags, (void)out;
    return true;
  }
  // The model of the key {name (interned, lower case), flags} or null; take: a cached model
  // leaves the cache.
  virtual LODShapeWithShadow *Find(const RefString &name, uint32_t flags, bool take) {
    return (void)name, (void)flags, (void)take, nullptr;
  }
  // The same for a lower-cased C string; a cached model stays cached.
  virtual LODShapeWithShadow *FindLoaded(const char *name, uint32_t flags) {
    return (void)name, (void)flags, nullptr;
  }
  // Takes the entry of the key out of the map (a named model's destructor); false when none.
  virtual bool Remove(const RefString &name, uint32_t flags) {
    return (void)name, (void)flags, false;
  }
  // The last reference to a named model went: true when the bank now caches it; false tells
  // the model to delete itself.
  virtual bool CacheUnused(LODShapeWithShadow *shape) { return (void)shape, false; }
  // A world or mission set-up: compacts the map and refreshes every model's vertex-buffer kind.
  virtual void RefreshShapes() {}
  // Releases everything the three release lists hold (geometry, levels, models).
  virtual void ClearCache() {}

  // ---- Geometry of one level (a shape without a reload source is never counted) ----
  // Takes the geometry for use: present and locked when this returns (reloaded from its source
  // when it had been released; ref, may be null, hears of the reload).
  virtual void UntrackLevel(Shape *shape, ShapeRef *ref = nullptr) { (void)shape, (void)ref; }
  // Gives it back; the last give-back makes it releasable.
  virtual void TrackLevel(Shape *shape) { (void)shape; }
  // Takes the shape out of the release list without releasing anything (the level is unloaded,
  // made permanent or destroyed).
  virtual void ForgetGeometry(Shape *shape) { (void)shape; }
  // Releases the geometry now when it is releasable (the engine holds a copy of its own).
  virtual void DropGeometry(Shape *shape) { (void)shape; }

  // ---- Streamed levels ----
  // The reference's last lock went: its level becomes releasable.
  virtual void AddLevel(ShapeRefManaged *ref) { (void)ref; }
  // Its first lock: it leaves the release list (the reference loads a level that is absent).
  virtual void UseLevel(ShapeRefManaged *ref) { (void)ref; }
  // It leaves the release list for good (dies or is made permanent).
  virtual void RemoveLevel(ShapeRefManaged *ref) { (void)ref; }
};

// The bank in use (never null): the base object until another is installed.
ShapeBank *GetShapeBank();
// Installs a bank (not owned; null restores the base object); answers the previous one.
ShapeBank *SetShapeBank(ShapeBank *bank);
