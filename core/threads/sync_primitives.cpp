#include "core/threads/sync_primitives.h"

#include <errno.h>

#include <utility>

#include "core/memory/mem_functions.h"
#include "core/threads/thread_base.h"

namespace MultiThread {

// ---- Shared records

SyncRefCount::~SyncRefCount() = default;

int32_t SyncRefCount::Release() {
  int32_t count = _count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count <= 0)
    OnRelease();
  return count;
}

void SyncRefCount::OnRelease() { delete this; }

void *SyncRefCount::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void SyncRefCount::operator delete(void *block) { SafeAllocator->Free(block); }

// ---- Deadlines

Deadline DeadlineAfter(int64_t seconds, int64_t microseconds, uint32_t timeoutMs) {
  Deadline deadline;
  if (timeoutMs == InfiniteWait)
    return deadline;
  int64_t micro = microseconds + int64_t(timeoutMs % 1000) * 1000;
  deadline.limited = true;
  deadline.time.tv_sec = static_cast<time_t>(seconds + timeoutMs / 1000 + micro / 1000000);
  deadline.time.tv_nsec = static_cast<long>((micro % 1000000) * 1000);
  return deadline;
}

Deadline ComputeDeadline(uint32_t timeoutMs) {
  if (timeoutMs == InfiniteWait)
    return Deadline();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return DeadlineAfter(now.tv_sec, now.tv_nsec / 1000, timeoutMs);
}

// ---- Plugs

BlockerPlug::BlockerPlug() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines are taken on the monotonic clock: a step of the wall clock neither shortens nor
  // stretches a wait.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&_cond, &attributes);
  pthread_condattr_destroy(&attributes);
  pthread_mutex_init(&_mutex, nullptr);
}

BlockerPlug::~BlockerPlug() {
  pthread_cond_destroy(&_cond);
  pthread_mutex_destroy(&_mutex);
}

bool BlockerPlug::Wait(const Deadline &deadline) {
  _wakeValue = true;
  _waker = nullptr;
  while (_waker == nullptr) {
    int rc = deadline.limited ? pthread_cond_timedwait(&_cond, &_mutex, &deadline.time)
                              : pthread_cond_wait(&_cond, &_mutex);
    if (rc == ETIMEDOUT)
      break;
  }
  // A grant recorded just before the deadline still counts.
  return _waker != nullptr && _wakeValue;
}

void BlockerPlug::Signal(BlockerSlot *slot, bool value) {
  if (_waker == nullptr) {
    _waker = slot;
    _wakeValue = value;
  }
  pthread_cond_signal(&_cond);
}

// ---- Slots

BlockerSlot::BlockerSlot() { pthread_mutex_init(&_mutex, nullptr); }

BlockerSlot::~BlockerSlot() {
  WakeAll(false, false);
  pthread_mutex_destroy(&_mutex);
  for (BlockerPlug *plug : _queue)
    plug->Release();
  _queue.Clear();
}

void *BlockerSlot::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void BlockerSlot::operator delete(void *block) { SafeAllocator->Free(block); }

bool BlockerSlot::TryAcquire(BlockerPlug *plug, bool noQueue) {
  Lock();
  Enqueue(plug, noQueue);
  Unlock();
  return false;
}

void BlockerSlot::Release(BlockerPlug *plug) { (void)plug; }

void BlockerSlot::GiveBack(BlockerPlug *plug) { Release(plug); }

void BlockerSlot::Dequeue(BlockerPlug *plug) {
  Lock();
  for (int32_t i = 0; i < _queue.Size(); ++i) {
    if (_queue[i] == plug) {
      _queue.Delete(i);
      plug->Release();
      break;
    }
  }
  Unlock();
}

int32_t BlockerSlot::QueueLength() {
  Lock();
  int32_t n = _queue.Size();
  Unlock();
  return n;
}

void BlockerSlot::Enqueue(BlockerPlug *plug, bool noQueue) {
  if (noQueue)
    return;
  plug->AddRef();
  _queue.Add(plug);
}

Ref<BlockerPlug> BlockerSlot::WakeOne(bool value, bool alreadyLocked) {
  if (!alreadyLocked)
    Lock();
  Ref<BlockerPlug> woken;
  while (_queue.Size() > 0) {
    // The candidate's mutex comes before the slot's: let go of the slot, take the plug, then
    // look again whether the candidate is still first.
    Ref<BlockerPlug> candidate = _queue[0];
    Unlock();
    candidate->Lock();
    Lock();
    if (_queue.Size() == 0 || _queue[0] != candidate.GetRef()) {
      candidate->Unlock();
      continue;
    }
    _queue.Delete(0);
    candidate->Release(); // the queue's reference; `candidate` still holds one
    if (candidate->GetWaker() != nullptr) {
      // Granted by another slot and about to dequeue itself: this grant goes to the next one.
      candidate->Unlock();
      continue;
    }
    candidate->Signal(this, value);
    candidate->Unlock();
    woken = std::move(candidate);
    break;
  }
  if (!alreadyLocked)
    Unlock();
  return woken;
}

void BlockerSlot::WakeAll(bool value, bool alreadyLocked) {
  if (!alreadyLocked)
    Lock();
  while (WakeOne(value, true).NotNull()) {
  }
  if (!alreadyLocked)
    Unlock();
}

// ---- Events

PosixEvent::PosixEvent(bool signalled, bool autoReset)
    : _signalled(signalled), _autoReset(autoReset) {}

bool PosixEvent::TryAcquire(BlockerPlug *plug, bool noQueue) {
  Lock();
  bool taken = _signalled;
  if (taken) {
    if (_autoReset)
      _signalled = false;
  } else {
    Enqueue(plug, noQueue);
  }
  Unlock();
  return taken;
}

void PosixEvent::GiveBack(BlockerPlug *plug) {
  (void)plug;
  if (_autoReset)
    Set();
}

void PosixEvent::Set() {
  Lock();
  if (_autoReset) {
    if (WakeOne(true, true).IsNull())
      _signalled = true;
  } else {
    WakeAll(true, true);
    _signalled = true;
  }
  Unlock();
}

void PosixEvent::Reset() {
  Lock();
  _signalled = false;
  Unlock();
}

void PosixEvent::Pulse() {
  if (_autoReset)
    WakeOne(true, false);
  else
    WakeAll(true, false);
}

bool PosixEvent::IsSignalled() {
  Lock();
  bool signalled = _signalled;
  Unlock();
  return signalled;
}

// ---- Mutexes

PosixMutex::PosixMutex(BlockerPlug *owner) : _owner(owner), _count(owner ? 1 : 0) {
  if (_owner)
    _owner->AddRef();
}

PosixMutex::~PosixMutex() {
  if (_owner)
    _owner->Release();
}

bool PosixMutex::TryAcquire(BlockerPlug *plug, bool noQueue) {
  Lock();
  bool taken = true;
  if (_owner == nullptr) {
    plug->AddRef();
    _owner = plug;
    _count = 1;
  } else if (_owner == plug) {
    ++_count;
  } else {
    Enqueue(plug, noQueue);
    taken = false;
  }
  Unlock();
  return taken;
}

void PosixMutex::Release(BlockerPlug *plug) {
  Lock();
  if (plug != nullptr && _owner == plug && --_count <= 0) {
    Ref<BlockerPlug> next = WakeOne(true, true);
    BlockerPlug *previous = _owner;
    _owner = next.GetRef();
    _count = 0;
    if (_owner) {
      _owner->AddRef();
      _count = 1;
    }
    previous->Release();
  }
  Unlock();
}

BlockerPlug *PosixMutex::GetOwner() {
  Lock();
  BlockerPlug *owner = _owner;
  Unlock();
  return owner;
}

int32_t PosixMutex::GetRecursionCount() {
  Lock();
  int32_t count = _count;
  Unlock();
  return count;
}

// ---- Semaphores

PosixSemaphore::PosixSemaphore(int32_t maximum, int32_t count) : _count(count), _maximum(maximum) {}

bool PosixSemaphore::TryAcquire(BlockerPlug *plug, bool noQueue) {
  Lock();
  bool taken = _count > 0;
  if (taken)
    --_count;
  else
    Enqueue(plug, noQueue);
  Unlock();
  return taken;
}

void PosixSemaphore::Release(BlockerPlug *plug) {
  (void)plug;
  Lock();
  if (WakeOne(true, true).IsNull())
    ++_count;
  Unlock();
}

int32_t PosixSemaphore::GetCount() {
  Lock();
  int32_t count = _count;
  Unlock();
  return count;
}

// ---- Thread records

PosixThread::PosixThread() : _finished(false, false) {}

PosixThread::~PosixThread() = default;

void PosixThread::Finish(int32_t exitCode) {
  _exitCode.store(exitCode, std::memory_order_release);
  _finished.Set();
}

// ---- Waiting

bool WaitRequest::Wait(uint32_t timeoutMs) {
  Ref<PosixThread> record = GetCurrentThreadRecord();
  if (record.IsNull()) {
    result = 0;
    return false;
  }
  return WaitWithPlug(record, timeoutMs);
}

bool WaitRequest::WaitWithPlug(BlockerPlug *plug, uint32_t timeoutMs) {
  result = 0;
  if (count == 0 || slots == nullptr)
    return false;
  for (uint32_t i = 0; i < count; ++i)
    if (slots[i] == nullptr)
      return false;
  Deadline deadline = ComputeDeadline(timeoutMs);

  if (!waitAll) {
    plug->Lock();
    plug->ClearWaker();
    for (uint32_t i = 0; i < count; ++i) {
      if (slots[i]->TryAcquire(plug, false)) {
        for (uint32_t k = 0; k < i; ++k)
          slots[k]->Dequeue(plug);
        result = i + 1;
        plug->Unlock();
        return true;
      }
    }
    // With time-out 0 nobody can have woken the plug: its mutex was held all along.
    bool granted = timeoutMs != 0 && plug->Wait(deadline);
    BlockerSlot *waker = plug->GetWaker();
    // The waker has taken the plug off its queue (and may be gone when it was destroyed); the
    // others still hold it.
    for (uint32_t i = 0; i < count; ++i) {
      if (slots[i] == waker && waker != nullptr)
        result = granted ? i + 1 : 0;
      else
        slots[i]->Dequeue(plug);
    }
    plug->Unlock();
    return granted;
  }

  // Wait for all: wait on one slot at a time, then try the others without queueing; when one
  // refuses, give back what was taken and wait on that one, all under the one deadline.
  uint32_t start = 0;
  for (;;) {
    plug->Lock();
    plug->ClearWaker();
    if (!slots[start]->TryAcquire(plug, false)) {
      if (timeoutMs == 0 || !plug->Wait(deadline)) {
        if (plug->GetWaker() == nullptr)
          slots[start]->Dequeue(plug);
        plug->Unlock();
        return false;
      }
    }
    uint32_t refused = start;
    bool all = true;
    for (uint32_t k = 1; k < count; ++k) {
      uint32_t j = (start + k) % count;
      if (!slots[j]->TryAcquire(plug, true)) {
        refused = j;
        all = false;
        break;
      }
    }
    // Giving back may hand a grant to another waiter, which takes that waiter's mutex: this
    // plug's is let go first so that no thread holds two plugs.
    plug->Unlock();
    if (all) {
      result = 1;
      return true;
    }
    for (uint32_t i = start; i != refused; i = (i + 1) % count)
      slots[i]->GiveBack(plug);
    start = refused;
  }
}

} // namespace MultiThread
