// References from a model to its levels. A `ShapeRefPermanent` keeps its level in memory for
// good; a `ShapeRefManaged` loads its level on demand and lends it to the shape bank's release
// list while unlocked. Every reader of a level's data locks the level through its reference and
// unlocks it afterwards. Counts change under the reference's own mutex, so loader threads and
// the main thread may hold a reference at once; locking and loading are main-thread work.
#pragma once

#include <cstdint>

#include "core/containers/frame_store_list.h"
#include "core/threads/ref_count_safe.h"

class Shape;
class ShapeRefManaged;

class ShapeRef : public RefCountSafe {
public:
  // No level; count 0.
  ShapeRef() = default;
  // Holds one reference to the level and becomes its owner.
  explicit ShapeRef(Shape *shape);
  ShapeRef(const ShapeRef &) = delete;
  ShapeRef &operator=(const ShapeRef &) = delete;
  // Clears the level's owner and releases it.
  ~ShapeRef() override;

  // The level, null when absent or not loaded.
  Shape *GetShape() const { return _shape; }
  // Replaces the level (nothing when it is the same one): the old one loses its owner and this
  // reference's hold, the new one gets both.
  void SetShape(Shape *shape);

  // The figures below read the level itself; call them while the reference is locked.
  // Whether vertex count and area are exact rather than estimates.
  virtual bool AreCountsExact() const { return true; }
  virtual int32_t GetVertexCount() const;
  virtual float GetArea() const;
  // 0 without a face list.
  virtual int32_t GetFaceCount() const;
  virtual uint32_t GetSpecialFlags() const;
  virtual int32_t GetOrHints() const;
  // The level's packed colour (ARGB).
  virtual uint32_t GetColor() const;
  // The level uses bones of the skeleton.
  virtual bool HasBoneList() const;

  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool IsLocked() const = 0;
  // The level's data are in memory.
  virtual bool IsLoaded() const = 0;
  // Whether the level can be had without waiting; loadNow also loads it (and leaves it
  // releasable).
  virtual bool Request(bool loadNow) = 0;
  // The level's geometry has been read.
  virtual void OnGeometryLoaded(Shape *shape) = 0;
  // This reference as a streamed one, null for a permanent one.
  virtual ShapeRefManaged *GetManaged() { return nullptr; }

private:
  void Attach(Shape *shape);
  void Detach();

  Shape *_shape = nullptr;
};

// A level that stays in memory: locking costs nothing and every state query answers true.
class ShapeRefPermanent final : public ShapeRef {
public:
  ShapeRefPermanent() = default;
  explicit ShapeRefPermanent(Shape *shape) : ShapeRef(shape) {}

  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return true; }
  bool IsLoaded() const override { return true; }
  bool Request(bool loadNow) override { return (void)loadNow, true; }
  void OnGeometryLoaded(Shape *shape) override { (void)shape; }
};

// A level loaded on demand. The first lock takes it off the shape bank's release list (or
// loads it), the last unlock lists it again; nothing is counted while the engine keeps all
// levels resident. The concrete reference (the binarized model reader's) loads and unloads.
class ShapeRefManaged : public ShapeRef, public FrameStoreLink {
public:
  ShapeRefManaged() = default;
  explicit ShapeRefManaged(Shape *shape) : ShapeRef(shape) {}
  // Leaves the bank's lists first.
  ~ShapeRefManaged() override;

  void Lock() override;
  void Unlock() override;
  // The lock count is above 0, or the engine keeps all levels resident.
  bool IsLocked() const override;
  ShapeRefManaged *GetManaged() override { return this; }

  // Takes the reference off the bank's release list; loads the level when it is absent.
  virtual void OnFirstLock();
  // Lists the reference in the bank as releasable.
  virtual void OnLastUnlock();
  virtual void Load() = 0;
  virtual void Unload() = 0;
  // Memory of the level without its geometry, booked in the bank's list.
  double GetMemoryUsed() const override = 0;

  int32_t LockCount() const { return _lockCount; }

protected:
  // Lock count changes without the first-lock and last-unlock steps (used while loading).
  void AddLockCount(int32_t amount) { _lockCount += amount; }

private:
  int32_t _lockCount = 0;
};

// The level's own reference (whatever kind it is), else a new permanent one that becomes its
// owner (count 0: the caller holds it). Used to unlock a level locked through the model's
// reference. Null for a null level.
ShapeRef *GetPermanentRef(Shape *shape);
