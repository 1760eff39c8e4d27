// Reference-counted base whose count is guarded by the object's own lock (network peers,
// channels, messages, voice objects). Any thread may add and release references; the thread
// whose release reaches 0 deletes the object, after unlocking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/threads/critical_section.h"

class RefCountSafe {
public:
  RefCountSafe() = default;
  virtual ~RefCountSafe();
  RefCountSafe(const RefCountSafe &) = delete;
  RefCountSafe &operator=(const RefCountSafe &) = delete;

  // Raises the count under the lock; returns the new count.
  int32_t AddRef() const;
  // Lowers the count under the lock; at 0 the object is deleted (always: there is no way to
  // keep it). Returns the new count.
  int32_t Release() const;
  int32_t RefCounter() const;

  virtual double GetMemoryUsed() const { return 0; }

  // Storage from `MainAllocator`; thread-side subclasses take theirs from `SafeAllocator`.
  static void *operator new(size_t size);
  static void operator delete(void *block);

private:
  mutable int32_t _count = 0;
  mutable CriticalSection _lock;
};
