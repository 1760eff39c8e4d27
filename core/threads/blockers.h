// Blockers: an event, a counting semaphore, a recursive mutex and the end of a thread, each
// owning (or, for a thread, borrowing) one slot and waited on with a time-out in milliseconds
// (0xFFFFFFFF for none). Any thread may acquire, release and signal a shared blocker; only a
// thread with a current thread object can wait. A blocker moved from must not be used again.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/threads/blocker_interface.h"

namespace MultiThread {

class BlockerSlot;
class PosixEvent;
class PosixMutex;
class PosixSemaphore;
class PosixThread;
class ThreadBase;

// Owns its slot: destroying the blocker destroys the slot, which wakes every thread still
// waiting on it with a failed wait. Moving takes the slot along.
class BlockerSimpleBase : public IBlocker {
public:
  ~BlockerSimpleBase() override;
  BlockerSimpleBase(const BlockerSimpleBase &) = delete;
  BlockerSimpleBase &operator=(const BlockerSimpleBase &) = delete;
  BlockerSimpleBase(BlockerSimpleBase &&other) noexcept;
  BlockerSimpleBase &operator=(BlockerSimpleBase &&other) noexcept;

  bool Acquire(uint32_t timeoutMs) override;
  void Release() override {}

  BlockerSlot *GetSlot() const { return _slot; }

protected:
  explicit BlockerSimpleBase(BlockerSlot *slot) : _slot(slot) {}

  // Owned unless a record is held (a thread blocker borrows the record's event).
  BlockerSlot *_slot;
  Ref<PosixThread> _record;
};

// Types: 0 not signalled, automatic reset; 1 signalled, automatic; 2 not signalled, manual;
// 3 signalled, manual; any other as 2.
class EventBlocker : public BlockerSimpleBase {
public:
  explicit EventBlocker(uint32_t type);
  EventBlocker(EventBlocker &&other) noexcept = default;
  EventBlocker &operator=(EventBlocker &&other) noexcept = default;

  void Set();
  void Reset();
  void Pulse();

  PosixEvent *GetEvent() const;
};

// The program makes every semaphore with maximum 0x7FFFFFFF and count 0.
class SemaphoreBlocker : public BlockerSimpleBase {
public:
  SemaphoreBlocker(int32_t maximum, int32_t count);
  SemaphoreBlocker(SemaphoreBlocker &&other) noexcept = default;
  SemaphoreBlocker &operator=(SemaphoreBlocker &&other) noexcept = default;

  // One unit back, whoever calls.
  void Release() override;

  PosixSemaphore *GetSemaphore() const;
};

// A recursive mutex; with `initiallyOwned` the calling thread's record holds it once.
class MutexBlocker : public BlockerSimpleBase {
public:
  explicit MutexBlocker(bool initiallyOwned);
  MutexBlocker(MutexBlocker &&other) noexcept = default;
  MutexBlocker &operator=(MutexBlocker &&other) noexcept = default;

  // Ignored unless the calling thread owns the mutex.
  void Release() override;

  PosixMutex *GetMutex() const;
};

// The end of a thread object's current thread: the record's finished event, shared with the
// record (it outlives the object). Made from an object never started, it is always available.
class ThreadBlocker : public BlockerSimpleBase {
public:
  explicit ThreadBlocker(ThreadBase &thread);
  ThreadBlocker(ThreadBlocker &&other) noexcept = default;
  ThreadBlocker &operator=(ThreadBlocker &&other) noexcept = default;

  bool Acquire(uint32_t timeoutMs) override;
};

// Waits for any (`waitAll` false) or all of the blockers under one time-out. Gives the 1-based
// index of the blocker obtained (earlier ones win when several are available), 1 when all were
// obtained, or 0 after a time-out or a failed wait.
uint32_t WaitForMultipleBlockers(BlockerSimpleBase *const *blockers, uint32_t count, bool waitAll,
                                 uint32_t timeoutMs);

} // namespace MultiThread
