// Recursive lock around shared data (network lists and channels, the file server's worker
// queue, the net log). Any thread may lock; a thread may lock again what it holds and must
// unlock as many times. Failed calls only set the error flag.
#pragma once

#include <atomic>
#include <pthread.h>

class CriticalSection {
public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;

  // false makes the section inert: every operation is skipped and TryLock reports success.
  void Init(bool initialised);
  // Waits for the lock; a failure is recorded in the error flag and otherwise ignored.
  void Lock();
  void Unlock();
  // One attempt without waiting: true when taken (always true when inert).
  bool TryLock();

  bool IsInitialised() const { return _initialised; }
  // The last Lock, Unlock or destroy call failed.
  bool Error() const { return _error.load(std::memory_order_relaxed); }

private:
  void SetError(bool failed) { _error.store(failed, std::memory_order_relaxed); }

  pthread_mutex_t _mutex;
  bool _initialised;
  // Written by threads that do not hold the mutex (a failed unlock), so atomic, relaxed.
  std::atomic<bool> _error;
};

// Holds a CriticalSection for one scope.
class ScopedLock {
public:
  explicit ScopedLock(CriticalSection &section) : _section(section) { _section.Lock(); }
  ~ScopedLock() { _section.Unlock(); }
  ScopedLock(const ScopedLock &) = delete;
  ScopedLock &operator=(const ScopedLock &) = delete;

private:
  CriticalSection &_section;
};
