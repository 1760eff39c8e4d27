// Thread objects: every thread the program starts is an object derived from `ThreadBase`
// whose `Run` is the body, started as a detached POSIX thread. Each started thread has a shared
// record (`PosixThread`) with its finished event and exit code, which is also its waiter. A
// thread-local key maps each thread to its current thread object; only a thread with one can
// wait. Threads the library did not start get one by attaching a `RunningThread`. `InitThreads`
// sets up the key and the start-up hook on the main thread before any other call.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/containers/ref_count.h"
#include "core/threads/blocker_interface.h"
#include "core/threads/sync_primitives.h"

namespace MultiThread {

class IRunnable {
public:
  virtual ~IRunnable() = default;
  // The thread's body; gives the exit code.
  virtual int32_t Run() = 0;
};

// The info block of a thread object: handle, owner word and record. The owner word (an atomic
// pthread id, 0 when free) guards the block while a thread is started. As a blocker it waits for
// the end of the thread (true at once when it was never started).
class ThreadBase_InfoStruct : public IBlocker {
public:
  ThreadBase_InfoStruct();
  ~ThreadBase_InfoStruct() override;

  bool Acquire(uint32_t timeoutMs) override;
  void Release() override {}

  // Takes the owner word for the calling thread, waiting while another thread holds it.
  void AcquireOwner();
  void ReleaseOwner();

  // Read under the owner word.
  Ref<PosixThread> GetRecord();
  pthread_t GetHandle();

private:
  friend class ThreadBase;

  pthread_t _handle = 0;
  std::atomic<pthread_t> _owner{0};
  Ref<PosixThread> _record;
};

class ThreadBase : public IRunnable {
public:
  // Kind: 1 job threads, 2 default, 3 the file server's worker (stored, not used). A stack size
  // of 0 keeps the platform's default.
  explicit ThreadBase(int32_t threadKind = 2, uint32_t stackSize = 0);
  // Destroying a running object from another thread writes "Critical:Destroying running
  // thread!" and waits for the thread to end first; a thread may destroy its own current object.
  ~ThreadBase() override;
  ThreadBase(const ThreadBase &) = delete;
  ThreadBase &operator=(const ThreadBase &) = delete;

  // Starts a new thread running the body; false while the object's thread still runs or when
  // the platform refuses. A finished object starts again with a new record.
  bool Start();
  // True when the thread has ended or was never started; false on time-out and when the
  // calling thread has no current thread object.
  bool WaitForFinish(uint32_t timeoutMs);
  bool IsRunning() { return !WaitForFinish(0); }
  // Does nothing on this platform.
  void SetThreadKind(int32_t kind) { (void)kind; }

  // Makes this object the calling thread's current object, sharing the record of the previous
  // one or making a new record; gives the previous object. An object that already has a handle
  // is left as it is and gives itself.
  ThreadBase *AttachCurrentThread();
  // Undoes `AttachCurrentThread`: drops handle and record and makes `previous` current again.
  void DetachCurrentThread(ThreadBase *previous);

  // Runs before the body on the new thread; false skips the body (exit code -1).
  virtual bool Init() { return true; }
  // Runs after the body (true when `Init` failed).
  virtual void Done(bool initFailed) { (void)initFailed; }
  virtual ThreadBase *Self() { return this; }
  // How this thread waits for a request; by default `WaitRequest::Wait`.
  virtual bool Wait(WaitRequest &request, uint32_t timeoutMs);

  ThreadBase_InfoStruct &GetInfo() { return _info; }
  Ref<PosixThread> GetRecord() { return _info.GetRecord(); }
  pthread_t GetHandle() { return _info.GetHandle(); }
  int32_t GetThreadKind() const { return _threadKind; }
  uint32_t GetStackSize() const { return _stackSize; }

  // Thread objects live on `MainAllocator`. `delete` of a running object waits for its thread
  // before any destructor runs, so the body never sees a half-destroyed object.
  static void *operator new(size_t size);
  static void operator delete(void *block);
  void operator delete(ThreadBase *object, std::destroying_delete_t);

private:
  friend class ThreadBase_StartupClass;
  friend void *ThreadEntry(void *argument);

  // True when a record exists and its thread has not finished (no waiting involved).
  bool HasRunningThread();
  // Reports and waits for a running thread unless it is the calling thread's own.
  void WaitBeforeDestruction();

  ThreadBase_InfoStruct _info;
  int32_t _threadKind;
  uint32_t _stackSize;
};

// Decides what a new thread does first. The list is one head guarded by a recursive mutex; the
// first hook of the list runs with the list locked and must call `UnlockThreadHooks`.
class ThreadHook {
public:
  virtual ~ThreadHook();
  virtual int32_t OnThreadStart(ThreadBase *object) = 0;

  // False when the hook is installed already.
  bool Install();
  // True when the hook was found in the list and removed.
  bool Uninstall();

protected:
  constexpr ThreadHook() = default;

private:
  ThreadHook *_next = nullptr; // none while not installed
};

// Lets go of the hook list on behalf of the running hook.
void UnlockThreadHooks();

// The calling thread's own object for a thread the library did not start: attached while it
// lives.
class RunningThread : public ThreadBase {
public:
  RunningThread() { _previous = AttachCurrentThread(); }
  ~RunningThread() override { DetachCurrentThread(_previous); }

  int32_t Run() override { return 0; }

private:
  ThreadBase *_previous;
};

// The calling thread's current thread object, or null.
ThreadBase *GetCurrentThreadBase();
// The record of the calling thread's current object, or null without one.
Ref<PosixThread> GetCurrentThreadRecord();

// The entry points of all waiting. Gives the 1-based index of the slot obtained (any), 1 when
// all were obtained, or 0 after a time-out, a failed wait or without a current thread object.
uint32_t WaitForMultipleSlots(BlockerSlot *const *slots, uint32_t count, bool waitAll,
                              uint32_t timeoutMs);
bool WaitForSingleSlot(BlockerSlot *slot, uint32_t timeoutMs);

} // namespace MultiThread

// The thread library's process-wide set-up, on the main thread before any thread object is
// used: the thread-local key (a refused key aborts), the start-up hook, the name registry with
// "Main Thread". `ExitThreads` takes them down at exit.
void InitThreads();
void ExitThreads();
