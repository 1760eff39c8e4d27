// Reservations of fine terrain cells: `LockField` counts the locks of the 32 x 32 fine cells of
// one landscape square, `LockCache` keeps the fields of one landscape in a sparse quad-tree grid.
// A field lives while a holder (a position locker) references it and leaves its cache when the
// last reference goes; the cache does not own its fields. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "landscape/grid/quad_tree_grid.h"

class LockCache;

class LockField : public RefCount {
public:
  // Fine cells per side of one landscape square.
  static constexpr int32_t Cells = 32;

  LockField(LockCache *cache, int32_t x, int32_t z);
  // Takes the field out of its cache unless the cache went first.
  ~LockField() override;

  // Raises or lowers one 4-bit counter of a fine cell of this field (first kind: low nibble,
  // second kind: high nibble); counters stay within 0..15, cells outside 0..31 are ignored.
  void ChangeLock(int32_t x, int32_t z, bool firstKind, bool increase);
  // The counter byte of a fine cell (0 outside 0..31), or only its high nibble, still shifted.
  int32_t GetLock(int32_t x, int32_t z, bool secondKindOnly) const {
    return (uint32_t(x) | uint32_t(z)) < uint32_t(Cells) ? Read(x, z, secondKindOnly) : 0;
  }
  int32_t Read(int32_t x, int32_t z, bool secondKindOnly) const {
    return _counters[z * Cells + x] & (secondKindOnly ? 0xF0 : 0xFF);
  }

  int32_t X() const { return _x; }
  int32_t Z() const { return _z; }

private:
  friend class LockCache;

  uint8_t _counters[Cells * Cells] = {}; // cell (x, z) at z * 32 + x
  int16_t _x;
  int16_t _z;
  // The cache that lists the field; cleared when the cache is destroyed first.
  LockCache *_cache;
};

// The lock cache as path planning and unit AI see it.
class ILockCache : public RefCount {
public:
  ~ILockCache() override;
  // The counter byte of a fine cell (32 per landscape square); 0 outside or without field.
  virtual int32_t GetLock(int32_t x, int32_t z, bool secondKindOnly) const = 0;
  // The field of a landscape square; a missing one is made only when `create` is set. Null
  // outside the landscape.
  virtual Ref<LockField> GetField(int32_t x, int32_t z, bool create) = 0;
  virtual bool IsEmpty() const = 0;
  // Forgets the field of a square (its field is going away).
  virtual void RemoveField(int32_t x, int32_t z) = 0;
};

class LockCache final : public ILockCache {
public:
  // A cache over a landscape of `squares` x `squares` squares (at least 1).
  static Ref<LockCache> Create(int32_t squares);

  explicit LockCache(int32_t squares);
  // Fields still held elsewhere forget the cache, so their release frees only themselves.
  ~LockCache() override;

  int32_t GetLock(int32_t x, int32_t z, bool secondKindOnly) const override;
  Ref<LockField> GetField(int32_t x, int32_t z, bool create) override;
  bool IsEmpty() const override { return _count == 0; }
  void RemoveField(int32_t x, int32_t z) override;

  int32_t Count() const { return _count; }
  const QuadTreeGrid<LockField *> &Fields() const { return _fields; }

private:
  QuadTreeGrid<LockField *> _fields;
  int32_t _count = 0;
  int32_t _squares;
  uint32_t _fineRange; // 32 x squares
};
