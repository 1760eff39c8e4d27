// The program-wide operator new and delete: every block comes from and goes back to the
// default allocator object (the one MainAllocator refers to in the program). The default
// object is used directly so that a test allocator installed as MainAllocator for a while
// neither sees the C++ library's own blocks nor is re-entered by its own bookkeeping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/memory/mem_functions.h"

namespace {

void *AllocateBlock(size_t size) {
  if (size == 0)
    size = 1;
  void *block;
  // The allocator interface counts in 32 bits; larger blocks come from the same C heap.
  if (size > static_cast<size_t>(INT32_MAX))
    block = malloc(size);
  else
    block = DefaultAllocator()->Allocate(static_cast<int32_t>(size));
  if (block == nullptr)
    OutOfMemory(size > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int32_t>(size));
  return block;
}

void *TryAllocateBlock(size_t size) noexcept {
  if (size == 0)
    size = 1;
  if (size > static_cast<size_t>(INT32_MAX))
    return malloc(size);
  return DefaultAllocator()->Allocate(static_cast<int32_t>(size));
}

void FreeBlock(void *block) noexcept {
  if (block != nullptr)
    DefaultAllocator()->Free(block);
}

} // namespace

void *operator new(size_t size) { return AllocateBlock(size); }
void *operator new[](size_t size) { return AllocateBlock(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return TryAllocateBlock(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return TryAllocateBlock(size);
}
void operator delete(void *block) noexcept { FreeBlock(block); }
void operator delete[](void *block) noexcept { FreeBlock(block); }
void operator delete(void *block, size_t) noexcept { FreeBlock(block); }
void operator delete[](void *block, size_t) noexcept { FreeBlock(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { FreeBlock(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { FreeBlock(block); }
