// The waitable objects of the thread library: slots (events, recursive mutexes, counting
// semaphores), one waiter (plug) per thread inside its thread record, and the request with
// which a thread waits for any or all of several slots under one deadline. Any thread may use
// a slot; a plug is waited on only by its own thread. Lock order: a plug's mutex before any
// slot's mutex. Records and slots are allocated through `SafeAllocator`.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

namespace MultiThread {

// A time-out in milliseconds that never runs out.
constexpr uint32_t InfiniteWait = 0xFFFFFFFF;

// Base of the shared records (plugs, thread records): a count changed by atomic additions. A
// new record starts at 0; its creator takes the first reference (`Ref` holds them).
class SyncRefCount {
public:
  SyncRefCount() = default;
  SyncRefCount(const SyncRefCount &) = delete;
  SyncRefCount &operator=(const SyncRefCount &) = delete;
  virtual ~SyncRefCount();

  int32_t AddRef() { return _count.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Lowers the count; at 0 or below the record is handed to `OnRelease`. Returns the new count.
  int32_t Release();
  int32_t RefCounter() const { return _count.load(std::memory_order_acquire); }

  static void *operator new(size_t size);
  static void operator delete(void *block);

protected:
  // Runs when the last reference went; deletes the record.
  virtual void OnRelease();

private:
  std::atomic<int32_t> _count{0};
};

class BlockerSlot;

// The absolute end of a wait on the monotonic clock, or none for a wait without limit.
struct Deadline {
  bool limited = false;
  timespec time{};
};

// The deadline `timeoutMs` after the monotonic clock's present (none for `InfiniteWait`).
Deadline ComputeDeadline(uint32_t timeoutMs);
// The deadline `timeoutMs` after the time (seconds, microseconds): the microseconds become
// u + (t mod 1000) * 1000, the seconds s + t div 1000 + the carry of that sum.
Deadline DeadlineAfter(int64_t seconds, int64_t microseconds, uint32_t timeoutMs);

// The waiter of one thread: a condition variable on the monotonic clock, its mutex, and what
// woke it (the slot and whether it granted or was destroyed). Wake value and waker are guarded
// by the plug's mutex.
class BlockerPlug : public SyncRefCount {
public:
  BlockerPlug();
  ~BlockerPlug() override;

  void Lock() { pthread_mutex_lock(&_mutex); }
  void Unlock() { pthread_mutex_unlock(&_mutex); }

  // Mutex held. Waits until a slot records itself as waker or the deadline passes; gives the
  // wake value, or false at the deadline when nobody woke the plug meanwhile.
  bool Wait(const Deadline &deadline);
  // Mutex held. The first signal since the wait began records the slot and the value; the
  // condition is signalled in every case.
  void Signal(BlockerSlot *slot, bool value);
  // Mutex held. Forgets the waker of an earlier wait.
  void ClearWaker() {
    _waker = nullptr;
    _wakeValue = true;
  }
  // Mutex held.
  BlockerSlot *GetWaker() const { return _waker; }
  bool GetWakeValue() const { return _wakeValue; }

private:
  pthread_cond_t _cond;
  pthread_mutex_t _mutex;
  bool _wakeValue = false;
  BlockerSlot *_waker = nullptr;
};

// A waitable object: a first-in-first-out queue of waiting plugs (each holding a reference)
// under the slot's own mutex. A plain slot can never be acquired. Destroying a slot wakes every
// queued plug with "abandoned"; nobody may use the slot after that.
class BlockerSlot {
public:
  BlockerSlot();
  BlockerSlot(const BlockerSlot &) = delete;
  BlockerSlot &operator=(const BlockerSlot &) = delete;
  virtual ~BlockerSlot();

  // True when the slot was taken for the plug at once; otherwise the plug is queued (unless
  // `noQueue`) and the answer is false.
  virtual bool TryAcquire(BlockerPlug *plug, bool noQueue);
  // Gives back what the plug took (mutex ownership, a semaphore unit); nothing for events.
  virtual void Release(BlockerPlug *plug);
  // Removes the plug from the queue, keeping the others in order; a plug not queued is ignored.
  virtual void Dequeue(BlockerPlug *plug);
  // Undoes a take by a wait-all attempt that failed part-way: `Release`, and for an automatic
  // event its signal back.
  virtual void GiveBack(BlockerPlug *plug);

  // Plugs queued now.
  int32_t QueueLength();

  static void *operator new(size_t size);
  static void operator delete(void *block);

protected:
  void Lock() { pthread_mutex_lock(&_mutex); }
  void Unlock() { pthread_mutex_unlock(&_mutex); }
  // Slot locked: appends the plug with a reference, unless `noQueue`.
  void Enqueue(BlockerPlug *plug, bool noQueue);
  // Hands a grant (`value` true) or the news of destruction (false) to the first queued plug
  // that is still waiting, and gives it back; null when there is none. A plug already woken by
  // another slot is taken off the queue and passed over, so the grant is not lost. The slot's
  // mutex is let go during each hand-over; with `alreadyLocked` it is held again on return.
  Ref<BlockerPlug> WakeOne(bool value, bool alreadyLocked);
  void WakeAll(bool value, bool alreadyLocked);

private:
  AutoArray<BlockerPlug *> _queue;
  pthread_mutex_t _mutex;
};

// An event: signalled or not; an automatic event is cleared by the one wait that takes it.
class PosixEvent : public BlockerSlot {
public:
  PosixEvent(bool signalled, bool autoReset);

  bool TryAcquire(BlockerPlug *plug, bool noQueue) override;
  void GiveBack(BlockerPlug *plug) override;

  // Automatic: wakes the first waiter, or becomes signalled when nobody waits. Manual: wakes
  // every waiter and becomes signalled.
  void Set();
  void Reset();
  // Wakes the first waiter (automatic) or all (manual) without changing the signalled state.
  void Pulse();

  bool IsSignalled();
  bool IsAutoReset() const { return _autoReset; }

private:
  bool _signalled;
  const bool _autoReset;
};

// A recursive mutex owned by a plug (a thread record). Releases by any other plug are ignored.
class PosixMutex : public BlockerSlot {
public:
  // With an owner the count starts at 1, else the mutex is free.
  explicit PosixMutex(BlockerPlug *owner);
  ~PosixMutex() override;

  bool TryAcquire(BlockerPlug *plug, bool noQueue) override;
  void Release(BlockerPlug *plug) override;

  // The owner (for comparison only; null when free) and the recursion count.
  BlockerPlug *GetOwner();
  int32_t GetRecursionCount();

private:
  BlockerPlug *_owner = nullptr; // holds a reference
  int32_t _count = 0;
};

// A counting semaphore. The maximum is kept but never enforced.
class PosixSemaphore : public BlockerSlot {
public:
  PosixSemaphore(int32_t maximum, int32_t count);

  bool TryAcquire(BlockerPlug *plug, bool noQueue) override;
  // Hands one unit to the first waiter, or adds it to the count when nobody waits.
  void Release(BlockerPlug *plug) override;

  int32_t GetCount();
  int32_t GetMaximum() const { return _maximum; }

private:
  int32_t _count;
  const int32_t _maximum;
};

// The record of one running thread, shared by the thread objects started or attached on it,
// thread blockers and the queues its plug waits in: the plug, the finished event (manual, not
// signalled at first) and the exit code (-1 until the thread ends).
class PosixThread : public BlockerPlug {
public:
  PosixThread();
  ~PosixThread() override;

  // Stores the code, then sets the finished event.
  void Finish(int32_t exitCode);
  PosixEvent *GetFinishedEvent() { return &_finished; }
  bool IsFinished() { return _finished.IsSignalled(); }
  int32_t GetExitCode() const { return _exitCode.load(std::memory_order_acquire); }

private:
  PosixEvent _finished;
  std::atomic<int32_t> _exitCode{-1};
};

// What a thread waits for: `count` slots, any (`waitAll` false) or all of them. `result` is
// written by the wait: the 1-based index of the slot obtained, 1 when all were obtained, 0 on a
// failed wait.
struct WaitRequest {
  BlockerSlot *const *slots = nullptr;
  uint32_t count = 0;
  bool waitAll = false;
  uint32_t result = 0;

  // Waits with the plug of the calling thread's record: false at once without a current thread
  // object or without slots, false on time-out and when the waking slot was destroyed.
  bool Wait(uint32_t timeoutMs);
  // The same with an explicit plug.
  bool WaitWithPlug(BlockerPlug *plug, uint32_t timeoutMs);
};

} // namespace MultiThread
