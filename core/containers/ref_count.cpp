#include "core/containers/ref_count.h"

#include <cstdint>

#include "core/memory/mem_functions.h"

RefCount::~RefCount() {}

int32_t RefCount::Release() const {
  int32_t count = ReleaseRefCount();
  if (count == 0)
    OnUnused();
  return count;
}

void RefCount::OnUnused() const { delete this; }

double RefCount::GetMemoryUsed() const { return 0; }

void *RefCount::operator new(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX))
    OutOfMemory(size > static_cast<size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size));
  return AllocateChecked(MainAllocator, static_cast<int32_t>(size));
}

void RefCount::operator delete(void *block) { MainAllocator->Free(block); }
