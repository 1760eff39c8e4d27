// `BufferStatic`: a byte buffer that borrows a shared `StaticStorage` block while the block is
// free and large enough, and uses the heap otherwise; at most one buffer uses a block at a
// time. No lock: the buffers of one storage block are used on one thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

// A block that several buffers may borrow, one at a time. The owner keeps the block alive
// while any buffer may use it.
class StaticStorage {
public:
  StaticStorage() = default;
  StaticStorage(void *block, int32_t size) : _block(block), _size(size) {}
  StaticStorage(const StaticStorage &) = delete;
  StaticStorage &operator=(const StaticStorage &) = delete;

  void *Block() const { return _block; }
  int32_t BlockSize() const { return _size; }
  bool InUse() const { return _inUse; }

private:
  friend class MemAllocStaticStorage;
  void *_block = nullptr;
  int32_t _size = 0;
  bool _inUse = false;
};

// Storage policy of `BufferStatic`: the attached record's block first, else the heap.
class MemAllocStaticStorage : public MemAllocD {
protected:
  static bool ResizeStorage(void *data, int32_t count, size_t itemSize) {
    return (void)data, (void)count, (void)itemSize, false;
  }
  void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity);
  void FreeStorage(void *data);
  bool KeepsStorage(const void *data) const {
    return _storage && data != nullptr && data == _storage->_block;
  }
  void ResetAllocator() { _storage = nullptr; }

  StaticStorage *_storage = nullptr;
};

class BufferStatic : public AutoArray<uint8_t, MemAllocStaticStorage> {
public:
  // Forgets any storage record, then data, count and capacity (for raw memory).
  void Init() { AutoArray::Init(); }
  // Attaches a storage record (or null); call after `Init` and before the first growth.
  void SetStorage(StaticStorage *storage) { _storage = storage; }
  StaticStorage *GetStorage() const { return _storage; }
};
