#include "core/memory/mem_functions.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions_testing.h"

void *MemFunctions::Allocate(int32_t size) {
  if (size < 0)
    return nullptr;
  return malloc(static_cast<size_t>(size));
}

void MemFunctions::Free(void *block) { free(block); }

bool MemFunctions::ResizeInPlace(void *, int32_t) { return false; }

void *MemFunctions::AllocatePage(int32_t size, int32_t) {
  if (size < 0)
    return nullptr;
  return malloc(static_cast<size_t>(size));
}

void MemFunctions::FreePage(void *block, int32_t) { free(block); }

int32_t MemFunctions::PageSize() { return 4096; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEAP_OF_SANITIZER 1
#endif
#endif

#ifdef HEAP_OF_SANITIZER
// Sanitizers serve malloc from their own heap, which mallinfo2 does not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

int64_t MemFunctions::HeapInUse() {
#ifdef HEAP_OF_SANITIZER
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.arena) + static_cast<int64_t>(info.hblkhd);
#endif
}

bool MemFunctions::MemoryErrorReported() { return false; }

void MemFunctions::CleanUp() {}

void MemFunctions::Lock() {}

void MemFunctions::Unlock() {}

void MemFunctions::ThreadStarted() {}

void MemFunctions::ThreadEnded() {}

namespace {

// The default object: the interface's own operations. Constant-initialised and trivially
// destructible, so it exists before any static constructor and is never torn down.
class DefaultMemFunctions final : public MemFunctions {};

constinit DefaultMemFunctions DefaultObject;

} // namespace

constinit AllocatorPointer MainAllocator{&DefaultObject};
constinit AllocatorPointer SafeAllocator{&DefaultObject};

MemFunctions *DefaultAllocator() { return &DefaultObject; }

void OutOfMemory(int64_t size) {
  if (size >= INT32_MIN && size <= INT32_MAX)
    FatalErrorMessage("Out of memory (%d bytes)", static_cast<int32_t>(size));
  else
    FatalErrorMessage("Out of memory (%lld bytes)", static_cast<long long>(size));
  // Reached only when the fatal error returned (a nested one during shutdown).
  abort();
}

void *AllocateChecked(MemFunctions *allocator, int32_t size) {
  void *block = allocator->Allocate(size);
  if (block == nullptr && size != 0)
    OutOfMemory(size);
  return block;
}

MemFunctions *SetMainAllocatorForTesting(MemFunctions *allocator) {
  return MainAllocator._target.exchange(allocator ? allocator : &DefaultObject,
                                        std::memory_order_acq_rel);
}

MemFunctions *SetSafeAllocatorForTesting(MemFunctions *allocator) {
  return SafeAllocator._target.exchange(allocator ? allocator : &DefaultObject,
                                        std::memory_order_acq_rel);
}
