#include "core/threads/thread_base.h"

#include <limits.h>
#include <pthread.h>

#include <cstdlib>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "core/threads/running_threads.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_names.h"

namespace MultiThread {

namespace {

// The calling thread's current object; created by InitThreads.
pthread_key_t CurrentThreadKey;
std::atomic<bool> CurrentThreadKeyCreated{false};

void SetCurrentThreadBase(ThreadBase *object) {
  if (CurrentThreadKeyCreated.load(std::memory_order_acquire))
    pthread_setspecific(CurrentThreadKey, object);
}

// Waiting for owner words: one mutex, one condition and the number of threads waiting.
pthread_mutex_t OwnerWordMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t OwnerWordCondition = PTHREAD_COND_INITIALIZER;
std::atomic<int32_t> OwnerWordWaiters{0};

// Threads started by `ThreadBase::Start` whose body has not ended yet.
std::atomic<int32_t> StartedThreadsRunning{0};

// Sanitizer builds need far more stack than the sizes chosen for the real program.
size_t MinimumStackSize() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return size_t(1) << 20;
#else
  return PTHREAD_STACK_MIN;
#endif
}

} // namespace

// Marks the end of the hook list, so that a hook's link is null only while it is not installed
// (never called).
class HookListEnd final : public ThreadHook {
public:
  constexpr HookListEnd() = default;
  int32_t OnThreadStart(ThreadBase *object) override { return (void)object, -1; }
};

namespace {

// Storage whose object is never destroyed: the hook objects are read by every thread as it
// starts, so they stay whole while static destructors run.
template <class T> union NeverDestroyed {
  constexpr NeverDestroyed() : object() {}
  ~NeverDestroyed() {}
  T object;
};

constinit NeverDestroyed<HookListEnd> HookEndStorage;
constinit HookListEnd &HookEnd = HookEndStorage.object;
// The hook list: one head under a recursive mutex, ending at the marker.
pthread_mutex_t HookListMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
ThreadHook *HookListHead = &HookEnd;

} // namespace

ThreadBase *GetCurrentThreadBase() {
  if (!CurrentThreadKeyCreated.load(std::memory_order_acquire))
    return nullptr;
  return static_cast<ThreadBase *>(pthread_getspecific(CurrentThreadKey));
}

Ref<PosixThread> GetCurrentThreadRecord() {
  ThreadBase *current = GetCurrentThreadBase();
  if (current == nullptr)
    return Ref<PosixThread>();
  return current->GetRecord();
}

// ---- Info block

ThreadBase_InfoStruct::ThreadBase_InfoStruct() = default;

ThreadBase_InfoStruct::~ThreadBase_InfoStruct() = default;

void ThreadBase_InfoStruct::AcquireOwner() {
  pthread_t self = pthread_self();
  pthread_t expected = 0;
  if (_owner.compare_exchange_strong(expected, self))
    return;
  pthread_mutex_lock(&OwnerWordMutex);
  OwnerWordWaiters.fetch_add(1);
  for (;;) {
    expected = 0;
    if (_owner.compare_exchange_strong(expected, self))
      break;
    pthread_cond_wait(&OwnerWordCondition, &OwnerWordMutex);
  }
  OwnerWordWaiters.fetch_sub(1);
  pthread_mutex_unlock(&OwnerWordMutex);
}

void ThreadBase_InfoStruct::ReleaseOwner() {
  pthread_t self = pthread_self();
  _owner.compare_exchange_strong(self, 0);
  if (OwnerWordWaiters.load() != 0) {
    pthread_mutex_lock(&OwnerWordMutex);
    pthread_cond_broadcast(&OwnerWordCondition);
    pthread_mutex_unlock(&OwnerWordMutex);
  }
}

Ref<PosixThread> ThreadBase_InfoStruct::GetRecord() {
  AcquireOwner();
  Ref<PosixThread> record = _record;
  ReleaseOwner();
  return record;
}

pthread_t ThreadBase_InfoStruct::GetHandle() {
  AcquireOwner();
  pthread_t handle = _handle;
  ReleaseOwner();
  return handle;
}

bool ThreadBase_InfoStruct::Acquire(uint32_t timeoutMs) {
  Ref<PosixThread> record = GetRecord();
  if (record.IsNull())
    return true;
  return WaitForSingleSlot(record->GetFinishedEvent(), timeoutMs);
}

// ---- Hooks

ThreadHook::~ThreadHook() {
  if (_next != nullptr)
    Uninstall();
}

bool ThreadHook::Install() {
  pthread_mutex_lock(&HookListMutex);
  bool installed = false;
  if (_next == nullptr) {
    _next = HookListHead;
    HookListHead = this;
    installed = true;
  }
  pthread_mutex_unlock(&HookListMutex);
  return installed;
}

bool ThreadHook::Uninstall() {
  pthread_mutex_lock(&HookListMutex);
  bool found = false;
  for (ThreadHook **link = &HookListHead; *link != &HookEnd; link = &(*link)->_next) {
    if (*link == this) {
      *link = _next;
      _next = nullptr;
      found = true;
      break;
    }
  }
  pthread_mutex_unlock(&HookListMutex);
  return found;
}

void UnlockThreadHooks() { pthread_mutex_unlock(&HookListMutex); }

namespace {

// Calls the first hook with the list locked (the hook lets go of it). Without a hook the
// thread runs nothing and ends with -1.
int32_t RunThreadHooks(ThreadBase *object) {
  pthread_mutex_lock(&HookListMutex);
  ThreadHook *first = HookListHead;
  if (first == &HookEnd) {
    pthread_mutex_unlock(&HookListMutex);
    return -1;
  }
  return first->OnThreadStart(object);
}

} // namespace

// The built-in start-up hook: makes the object current, waits for the starter's hand-over,
// then runs Init, Run and Done.
class ThreadBase_StartupClass final : public ThreadHook {
public:
  constexpr ThreadBase_StartupClass() = default;

  int32_t OnThreadStart(ThreadBase *object) override {
    UnlockThreadHooks();
    if (GetCurrentThreadBase() != nullptr)
      return -1;
    SetCurrentThreadBase(object);
    // The starter holds the owner word until handle and record are in place.
    object->_info.AcquireOwner();
    object->_info.ReleaseOwner();
    bool initialised = object->Init();
    int32_t result = initialised ? object->Run() : -1;
    // A body that destroyed its own object has cleared the current object: nothing of the
    // object may be touched then.
    if (GetCurrentThreadBase() == object)
      object->Done(!initialised);
    return result;
  }
};

namespace {
constinit NeverDestroyed<ThreadBase_StartupClass> StartupHookStorage;
constinit ThreadBase_StartupClass &StartupHook = StartupHookStorage.object;
} // namespace

// The POSIX entry of every started thread. It keeps its own reference to the record, so the
// end is reported even when the body destroyed its object.
void *ThreadEntry(void *argument) {
  ThreadBase *object = static_cast<ThreadBase *>(argument);
  // Waits for the starter's hand-over (the owner word) and keeps the record.
  Ref<PosixThread> record = object->_info.GetRecord();
  int32_t exitCode = RunThreadHooks(object);
  // Counted out before the end is signalled, so that a waiter sees the count without it.
  StartedThreadsRunning.fetch_sub(1, std::memory_order_acq_rel);
  if (record.NotNull())
    record->Finish(exitCode);
  return nullptr;
}

// ---- Thread objects

ThreadBase::ThreadBase(int32_t threadKind, uint32_t stackSize)
    : _threadKind(threadKind), _stackSize(stackSize) {}

ThreadBase::~ThreadBase() {
  WaitBeforeDestruction();
  if (GetCurrentThreadBase() == this)
    SetCurrentThreadBase(nullptr);
}

void *ThreadBase::operator new(size_t size) {
  return AllocateChecked(MainAllocator, static_cast<int32_t>(size));
}

void ThreadBase::operator delete(void *block) { MainAllocator->Free(block); }

void ThreadBase::operator delete(ThreadBase *object, std::destroying_delete_t) {
  // Waiting here, while the object is still whole, keeps the body's last calls on the object
  // (Run, Done) away from the destructors.
  object->WaitBeforeDestruction();
  void *block = dynamic_cast<void *>(object);
  object->~ThreadBase();
  MainAllocator->Free(block);
}

bool ThreadBase::HasRunningThread() {
  Ref<PosixThread> record = _info.GetRecord();
  return record.NotNull() && !record->IsFinished();
}

void ThreadBase::WaitBeforeDestruction() {
  if (!HasRunningThread() || GetCurrentThreadBase() == this)
    return;
  // An object attached to the calling thread itself cannot be waited for.
  if (_info.GetRecord().GetRef() == GetCurrentThreadRecord().GetRef())
    return;
  ReportLog("Critical:Destroying running thread!");
  if (GetCurrentThreadBase() != nullptr) {
    WaitForFinish(InfiniteWait);
  } else {
    // A thread without a thread object of its own borrows one for this wait.
    RunningThread waiter;
    WaitForFinish(InfiniteWait);
  }
}

bool ThreadBase::Start() {
  _info.AcquireOwner();
  if (_info._record.NotNull() && !_info._record->IsFinished()) {
    _info.ReleaseOwner();
    return false;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (_stackSize != 0)
    pthread_attr_setstacksize(&attributes,
                              _stackSize < MinimumStackSize() ? MinimumStackSize() : _stackSize);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  StartedThreadsRunning.fetch_add(1, std::memory_order_acq_rel);
  int rc = pthread_create(&handle, &attributes, ThreadEntry, this);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    StartedThreadsRunning.fetch_sub(1, std::memory_order_acq_rel);
    _info.ReleaseOwner();
    return false;
  }
  _info._handle = handle;
  _info._record = new PosixThread();
  _info.ReleaseOwner();
  return true;
}

bool ThreadBase::WaitForFinish(uint32_t timeoutMs) { return _info.Acquire(timeoutMs); }

ThreadBase *ThreadBase::AttachCurrentThread() {
  ThreadBase *previous = GetCurrentThreadBase();
  pthread_t handle = pthread_self();
  Ref<PosixThread> record;
  int32_t kind = 2;
  uint32_t stackSize = 0;
  if (previous != nullptr && previous != this) {
    handle = previous->GetHandle();
    record = previous->GetRecord();
    kind = previous->_threadKind;
    stackSize = previous->_stackSize;
  }
  _info.AcquireOwner();
  if (_info._handle != 0) {
    _info.ReleaseOwner();
    return this;
  }
  if (record.IsNull())
    record = new PosixThread();
  _info._handle = handle;
  _info._record = record;
  _threadKind = kind;
  _stackSize = stackSize;
  _info.ReleaseOwner();
  SetCurrentThreadBase(this);
  return previous;
}

void ThreadBase::DetachCurrentThread(ThreadBase *previous) {
  if (previous == this)
    return;
  _info.AcquireOwner();
  _info._handle = 0;
  _info._record.Release();
  _info.ReleaseOwner();
  SetCurrentThreadBase(previous);
}

bool ThreadBase::Wait(WaitRequest &request, uint32_t timeoutMs) { return request.Wait(timeoutMs); }

// ---- Waiting entry points

uint32_t WaitForMultipleSlots(BlockerSlot *const *slots, uint32_t count, bool waitAll,
                              uint32_t timeoutMs) {
  ThreadBase *current = GetCurrentThreadBase();
  if (current == nullptr)
    return 0;
  WaitRequest request;
  request.slots = slots;
  request.count = count;
  request.waitAll = waitAll;
  return current->Wait(request, timeoutMs) ? request.result : 0;
}

bool WaitForSingleSlot(BlockerSlot *slot, uint32_t timeoutMs) {
  return WaitForMultipleSlots(&slot, 1, false, timeoutMs) != 0;
}

int32_t RunningThreadCount() { return StartedThreadsRunning.load(std::memory_order_acquire); }

} // namespace MultiThread

void InitThreads() {
  using namespace MultiThread;
  if (!CurrentThreadKeyCreated.load()) {
    // Nothing can wait without the key: the program cannot go on.
    if (pthread_key_create(&CurrentThreadKey, nullptr) != 0)
      abort();
    CurrentThreadKeyCreated.store(true, std::memory_order_release);
  }
  StartupHook.Install();
  RegisterThreadName(static_cast<uint64_t>(pthread_self()), 0, "Main Thread");
}

void ExitThreads() {
  using namespace MultiThread;
  StartupHook.Uninstall();
  ClearThreadNames();
  if (CurrentThreadKeyCreated.exchange(false))
    pthread_key_delete(CurrentThreadKey);
}
