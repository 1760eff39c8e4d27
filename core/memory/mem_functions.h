// The allocator interface: every dynamic allocation of the system goes through `MainAllocator`
// (or `SafeAllocator` for blocks made and released on several threads). Both refer to one
// default object over the C library heap, valid before any static constructor runs and never
// destroyed. Every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Sizes are signed 32-bit byte counts; a negative size never yields a block. The heap figure
// follows the host (64-bit). Blocks are released through the allocator that made them.
class MemFunctions {
public:
  // A block of `size` bytes from the C library heap, or null on failure.
  virtual void *Allocate(int32_t size);
  // Gives a block back; null is ignored.
  virtual void Free(void *block);
  // True when the block now holds `size` bytes where it lies; the default never resizes.
  virtual bool ResizeInPlace(void *block, int32_t size);
  // A block of `size` bytes for page buffers; the default ignores the alignment.
  virtual void *AllocatePage(int32_t size, int32_t alignment);
  // Gives back a block from `AllocatePage`, with the size it was asked with.
  virtual void FreePage(void *block, int32_t size);
  virtual int32_t PageSize();
  // Bytes in use on the C heap: the main arena plus separately mapped regions.
  virtual int64_t HeapInUse();
  // True once memory can no longer be trusted; optional work (settings, shutdown steps) is
  // skipped then. The default never reports.
  virtual bool MemoryErrorReported();
  virtual void CleanUp();
  // The allocator lock is taken before any component lock and released after it.
  virtual void Lock();
  virtual void Unlock();
  // Called first and last on every worker thread's body.
  virtual void ThreadStarted();
  virtual void ThreadEnded();

protected:
  // The one instance lives for the whole run and is never deleted through this interface.
  ~MemFunctions() = default;
};

// A global allocator pointer. It reads like a `MemFunctions *` (`MainAllocator->Allocate(n)`);
// it is constant-initialised, so it is valid before `main`, and product code never changes it.
class AllocatorPointer {
public:
  constexpr explicit AllocatorPointer(MemFunctions *target) : _target(target) {}
  AllocatorPointer(const AllocatorPointer &) = delete;
  AllocatorPointer &operator=(const AllocatorPointer &) = delete;

  MemFunctions *Get() const { return _target.load(std::memory_order_acquire); }
  MemFunctions *operator->() const { return Get(); }
  MemFunctions &operator*() const { return *Get(); }
  operator MemFunctions *() const { return Get(); }

private:
  friend MemFunctions *SetMainAllocatorForTesting(MemFunctions *allocator);
  friend MemFunctions *SetSafeAllocatorForTesting(MemFunctions *allocator);
  std::atomic<MemFunctions *> _target;
};

extern AllocatorPointer MainAllocator;
extern AllocatorPointer SafeAllocator;

// The default allocator object both pointers start at.
MemFunctions *DefaultAllocator();

// Allocates `size` bytes through `allocator` and never returns null: a failure (or a negative
// size, such as an overflowed size computation) reports "Out of memory (%d bytes)" through
// `FatalErrorMessage` and aborts should that return. Containers, strings and maps use it.
void *AllocateChecked(MemFunctions *allocator, int32_t size);

// The failure path of `AllocateChecked`, for callers that allocate by other means or whose
// size does not fit 32 bits.
[[noreturn]] void OutOfMemory(int64_t size);
