#include "core/threads/ref_count_safe.h"

#include "core/memory/mem_functions.h"

RefCountSafe::~RefCountSafe() = default;

int32_t RefCountSafe::AddRef() const {
  _lock.Lock();
  int32_t count = ++_count;
  _lock.Unlock();
  return count;
}

int32_t RefCountSafe::Release() const {
  _lock.Lock();
  int32_t count = --_count;
  _lock.Unlock();
  if (count == 0)
    delete this;
  return count;
}

int32_t RefCountSafe::RefCounter() const {
  _lock.Lock();
  int32_t count = _count;
  _lock.Unlock();
  return count;
}

void *RefCountSafe::operator new(size_t size) {
  return AllocateChecked(MainAllocator, static_cast<int32_t>(size));
}

void RefCountSafe::operator delete(void *block) { MainAllocator->Free(block); }
