// Scratch-backed arrays: result lists of one call (collision, contact and proximity queries)
// whose storage is first a fixed block of `BlockItems` items borrowed from the scratch stack,
// and the heap only once the list outgrows it. A buffer is a local object: `Init` takes the
// block, `Release` (or the destructor) gives it back, so blocks return in the reverse order of
// their scopes. Main thread only, like the scratch stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/containers/auto_array.h"

// The block of one buffer: from the scratch stack when it fits below the limit, else from the
// heap. Non-template part of the storage policy below.
class ScratchBlock {
public:
  ScratchBlock() = default;
  ScratchBlock(const ScratchBlock &) = delete;
  ScratchBlock &operator=(const ScratchBlock &) = delete;

  // True between `TakeBlock` and `GiveBackBlock`.
  bool BlockTaken() const { return _taken; }
  // The scratch top before the block was taken; -1 when the block came from the heap.
  int32_t SavedTop() const { return _savedTop; }
  const void *Block() const { return _block; }

protected:
  // Takes a block of `bytes` (the stack's top rounded up to 8; the heap when that would pass the
  // limit or there is no stack).
  void TakeBlock(int32_t bytes);
  // Gives it back: the heap block is freed (the top stays), else the top becomes the saved top.
  void GiveBackBlock(int32_t bytes);

  void *_block = nullptr;
  int32_t _savedTop = -1;
  bool _taken = false;
  bool _blockInUse = false;
};

// Storage policy of `AutoArray`: the block while the items fit it and it is free (the whole
// block is the capacity then), else heap storage; growth by half, at least one item.
template <int32_t BlockItems> class MemAllocScratch : public MemAllocD, public ScratchBlock {
  static_assert(BlockItems > 0, "the block holds at least one item");

public:
  static constexpr bool InlineStorage = false;

protected:
  static int32_t GrowAmount(int32_t capacity) { return ArrayGrowAmountLocal(capacity); }
  bool ResizeStorage(void *data, int32_t count, size_t itemSize) {
    if (data == _block)
      return count <= BlockItems;
    return MemAllocD::ResizeStorage(data, count, itemSize);
  }
  void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
    if (_block != nullptr && !_blockInUse && count <= BlockItems) {
      _blockInUse = true;
      capacity = BlockItems;
      return _block;
    }
    return MemAllocD::AllocateStorage(count, itemSize, capacity);
  }
  void FreeStorage(void *data) {
    if (data == _block)
      _blockInUse = false;
    else
      MemAllocD::FreeStorage(data);
  }
  bool KeepsStorage(const void *data) const { return data != nullptr && data == _block; }
  void ResetAllocator() {}
};

// The scratch-backed array over items of type `Type`, with a block of `BlockItems` items.
// Items move word by word (they must be bitwise relocatable).
template <class Type, int32_t BlockItems>
class ScratchArray : public AutoArray<Type, MemAllocScratch<BlockItems>> {
  using Base = AutoArray<Type, MemAllocScratch<BlockItems>>;
  using Policy = MemAllocScratch<BlockItems>;

public:
  static constexpr int32_t BlockCapacity = BlockItems;
  static constexpr int32_t BlockBytes = int32_t(BlockItems * sizeof(Type));

  ScratchArray() = default;
  ScratchArray(const ScratchArray &) = delete;
  ScratchArray &operator=(const ScratchArray &) = delete;
  // Gives back whatever `Init` took.
  ~ScratchArray() { Release(); }

  // Takes the block; the buffer starts empty. A buffer already holding a block gives it back
  // first.
  void Init() {
    Release();
    Policy::TakeBlock(BlockBytes);
  }
  // Appends one item and answers its index: a default-initialised item (the caller writes it).
  int32_t Add() { return Base::Append(); }
  using Base::Add;
  // Destroys the items, drops the storage, then gives the block back. Nothing when `Init` has
  // not taken one.
  void Release() {
    Base::Clear();
    if (Policy::BlockTaken())
      Policy::GiveBackBlock(BlockBytes);
  }

  bool BlockInUse() const { return Policy::_blockInUse; }
  using Policy::Block;
  using Policy::SavedTop;
};
