#include "files/fileserver/file_server_worker.h"

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/mem_functions.h"
#include "files/fileserver/file_request.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/read_handle.h"

using MultiThread::InfiniteWait;

namespace {

// Pauses of the short busy waits: some 50-100 µs, about what reading 32 KB and a thread
// wake-up cost; counted rather than timed so that an injected clock cannot stretch them. The
// worker's wait for new work is as long: a reader moving through a file asks again within it.
constexpr int32_t WorkerSpinPauses = 2000;
constexpr int32_t WaiterSpinPauses = 1000;
constexpr int32_t WorkSpinPauses = WorkerSpinPauses;
// After a wait for work that found none, this many waits block at once before the next spin.
constexpr int32_t WorkSpinSkipsAfterMiss = 16;

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A thread that waits on blockers needs a current thread object; one without gets a temporary
// one for the wait.
class ScopedThreadObject {
public:
  ScopedThreadObject() {
    if (MultiThread::GetCurrentThreadBase() == nullptr)
      _thread = new MultiThread::RunningThread();
  }
  ~ScopedThreadObject() { delete _thread; }
  ScopedThreadObject(const ScopedThreadObject &) = delete;
  ScopedThreadObject &operator=(const ScopedThreadObject &) = delete;

private:
  MultiThread::RunningThread *_thread = nullptr;
};

} // namespace

FileServerWorkerThread::FileServerWorkerThread(FileServerST *server)
    : _server(server), _runnable(this), _urgentTokens(0x7FFFFFFF, 0), _workTokens(0x7FFFFFFF, 0),
      _terminateEvent(0), _stalledEvent(0), _resumeEvent(0), _progressEvent(0) {}

FileServerWorkerThread::~FileServerWorkerThread() {
  StopWorker();
  // Operations still queued are dropped; a read no longer keeps its request.
  for (int32_t i = 0; i < _operations.Size(); ++i) {
    if (FileRequest *request = _operations[i]->GetRequest())
      request->currentOperation.Release();
  }
  _operations.Clear();
}

bool FileServerWorkerThread::StartWorker() {
  if (_mode == Mode::Threaded)
    return true;
  _stopped = false;
  int32_t waiting;
  {
    // Operations performed by waiters before the thread existed stay finished.
    ScopedLock hold(_queueLock);
    _credit = 0;
    waiting = _operations.Size() - _completedCount;
    _mode = Mode::Threaded;
  }
  if (!_runnable.Start()) {
    _mode = Mode::Immediate;
    PerformPendingInline();
    return false;
  }
  _runnable.SetThreadKind(ThreadKind);
  for (int32_t i = 0; i < waiting; ++i)
    ReleaseWorkToken();
  return true;
}

void FileServerWorkerThread::StopWorker() {
  if (_stopped)
    return;
  if (_mode == Mode::Threaded) {
    ScopedThreadObject waiter;
    _terminateEvent.Set();
    _runnable.WaitForFinish(InfiniteWait);
    ProcessCompleted();
  }
  _stopped = true;
  _mode = Mode::Immediate;
  PerformPendingInline();
}

bool FileServerWorkerThread::CheckIntegrity() {
  ScopedLock hold(_queueLock);
  for (int32_t i = 0; i < _operations.Size(); ++i) {
    if (_operations[i]->worker != this) {
      ReportLog("Corrupt owner for %p", static_cast<void *>(_operations[i].GetRef()));
      return false;
    }
  }
  return true;
}

int32_t FileServerWorkerThread::QueueLength() {
  ScopedLock hold(_queueLock);
  return _operations.Size();
}

Ref<FileRequest> FileServerWorkerThread::CurrentRequest() {
  ScopedLock hold(_queueLock);
  if (_completedCount < _operations.Size())
    return _operations[_completedCount]->GetRequest();
  return nullptr;
}

Ref<FileRequest> FileServerWorkerThread::FindRequestOfHandle(ReadHandleInfo *handle) {
  ScopedLock hold(_queueLock);
  for (int32_t i = 0; i < _operations.Size(); ++i) {
    FileRequest *request = _operations[i]->GetRequest();
    if (request != nullptr && request->handle.GetRef() == handle)
      return request;
  }
  return nullptr;
}

Ref<IOverlapped> FileServerWorkerThread::SubmitOperation(IOverlapped *operation, bool urgent) {
  Ref<IOverlapped> result = operation;
  operation->worker = this;
  if (_mode == Mode::Immediate) {
    PerformInline(operation);
    return result;
  }
  _queueLock.Lock();
  int32_t index = _operations.Add(result);
  if (urgent)
    Promote(index);
  _queueLock.Unlock();
  if (_mode == Mode::Threaded) {
    if (urgent)
      _urgentTokens.Release();
    ReleaseWorkToken();
  }
  return result;
}

void FileServerWorkerThread::ReleaseWorkToken() {
  _tokensOut.fetch_add(1, std::memory_order_release);
  _workTokens.Release();
}

bool FileServerWorkerThread::SpinForWork() {
  if (_tokensOut.load(std::memory_order_acquire) > 0)
    return true;
  // An idle worker, or one whose readers take longer than a spin between requests, blocks.
  if (_spinSkips > 0) {
    --_spinSkips;
    return false;
  }
  for (int32_t i = 0; i < WorkSpinPauses; ++i) {
    CpuPause();
    if (_tokensOut.load(std::memory_order_acquire) > 0) {
      _spinHits.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  _spinMisses.fetch_add(1, std::memory_order_relaxed);
  _spinSkips = WorkSpinSkipsAfterMiss;
  return false;
}

void FileServerWorkerThread::PerformInline(IOverlapped *operation) {
  ScopedLock hold(_queueLock);
  // Without a thread every queued entry is finished: the new one joins them.
  while (!operation->Perform(_lastPosition))
    FileRequestHook(operation->GetMemoryNeeded());
  int32_t index = _operations.Add(operation);
  MoveEntry(index, _completedCount);
  ++_completedCount;
  ++_startedCount;
}

bool FileServerWorkerThread::PerformIfIdle(IOverlapped *operation) {
  ScopedLock hold(_queueLock);
  if (_mode != Mode::Threaded || _completedCount != _operations.Size())
    return false;
  operation->worker = this;
  // The worker's own position stays its own: the next read decides on seeking as before.
  FilePosition position;
  while (!operation->Perform(position))
    FileRequestHook(operation->GetMemoryNeeded());
  _operations.Add(operation);
  ++_completedCount;
  ++_startedCount;
  return true;
}

bool FileServerWorkerThread::PerformIfNext(IOverlapped *operation) {
  ScopedLock hold(_queueLock);
  if (_mode != Mode::Threaded || _startedCount != _completedCount ||
      _completedCount >= _operations.Size() || _operations[_completedCount] != operation)
    return false;
  // Taken exactly as the worker takes it; its unit of work is then one without an operation.
  FileRequest *request = operation->GetRequest();
  if (request == nullptr || request->GetPriority() == 0)
    --_credit;
  ++_startedCount;
  while (!operation->Perform(_lastPosition))
    FileRequestHook(operation->GetMemoryNeeded());
  ++_completedCount;
  return true;
}

void FileServerWorkerThread::PerformPendingInline() {
  while (PerformNext()) {
  }
}

bool FileServerWorkerThread::PerformNext() {
  if (_mode == Mode::Threaded)
    return false;
  ScopedLock hold(_queueLock);
  if (_startedCount >= _operations.Size())
    return false;
  IOverlapped *operation = _operations[_startedCount];
  ++_startedCount;
  while (!operation->Perform(_lastPosition))
    FileRequestHook(operation->GetMemoryNeeded());
  ++_completedCount;
  return true;
}

void FileServerWorkerThread::MoveEntry(int32_t from, int32_t to) {
  if (from == to)
    return;
  Ref<IOverlapped> moving = _operations[from];
  if (from > to) {
    for (int32_t i = from; i > to; --i)
      _operations[i] = _operations[i - 1];
  } else {
    for (int32_t i = from; i < to; ++i)
      _operations[i] = _operations[i + 1];
  }
  _operations[to] = moving;
}

int32_t FileServerWorkerThread::FindInsertPos(const IOverlapped *operation, int32_t low,
                                              int32_t high) const {
  for (int32_t i = high - 1; i >= low; --i) {
    if (operation->DependsOn(_operations[i]))
      return i + 1;
  }
  return low;
}

void FileServerWorkerThread::Promote(int32_t index) {
  IOverlapped *operation = _operations[index];
  int32_t position = _startedCount;
  for (int32_t i = _startedCount; i < index; ++i) {
    FileRequest *request = _operations[i]->GetRequest();
    if (request != nullptr && request->priority == 0)
      position = i + 1;
  }
  if (position < index) {
    position = FindInsertPos(operation, position, index);
    if (position != index)
      MoveEntry(index, position);
  }
}

void FileServerWorkerThread::PromoteRequest(FileRequest *request) {
  ScopedLock hold(_queueLock);
  int32_t position = _startedCount;
  for (int32_t i = _startedCount; i < _operations.Size(); ++i) {
    FileRequest *other = _operations[i]->GetRequest();
    if (other == nullptr)
      continue;
    if (other->priority != 0)
      break;
    position = i + 1;
  }
  for (int32_t j = position; j < _operations.Size(); ++j) {
    if (_operations[j]->GetRequest() != request)
      continue;
    int32_t target = FindInsertPos(_operations[j], position, j);
    if (target != j) {
      MoveEntry(j, target);
      position = target + 1;
    }
  }
}

void FileServerWorkerThread::ProcessCompleted() {
  if (_mode == Mode::Threaded) {
    ScopedThreadObject waiter;
    if (_stalledEvent.Acquire(0)) {
      int32_t needed = 0;
      {
        ScopedLock hold(_queueLock);
        if (_completedCount < _operations.Size())
          needed = _operations[_completedCount]->GetMemoryNeeded();
      }
      FileRequestHook(needed);
      _resumeEvent.Set();
    }
  }
  AutoArray<Ref<IOverlapped>> finished;
  {
    ScopedLock hold(_queueLock);
    if (_completedCount <= 0)
      return;
    finished.Realloc(_completedCount);
    for (int32_t i = 0; i < _completedCount; ++i)
      finished.Add(_operations[i]);
    _operations.Delete(0, _completedCount);
    _startedCount -= _completedCount;
    _completedCount = 0;
  }
  for (int32_t i = 0; i < finished.Size(); ++i)
    finished[i]->OnDone();
}

bool FileServerWorkerThread::WaitForProgress(uint32_t timeoutMs) {
  if (_mode == Mode::Threaded) {
    if (QueueLength() == 0)
      return false;
    ScopedThreadObject waiter;
    _progressEvent.Acquire(timeoutMs);
    return true;
  }
  return PerformNext();
}

bool FileServerWorkerThread::WaitForOperation(IOverlapped *operation, int32_t timeoutMs) {
  Ref<IOverlapped> keep = operation;
  // Microseconds, so the wait is never shorter than the time-out.
  int64_t start = TimeMicroseconds();
  ScopedThreadObject waiter;
  for (;;) {
    if (operation->IsDone())
      return true;
    ProcessCompleted();
    if (operation->IsDone())
      return true;
    uint32_t wait = InfiniteWait;
    if (timeoutMs > 0) {
      int64_t left = int64_t(timeoutMs) * 1000 - (TimeMicroseconds() - start);
      if (left <= 0)
        return false;
      wait = uint32_t((left + 999) / 1000);
    }
    if (_mode == Mode::Threaded) {
      // Most reads take a few microseconds: look again for a moment before blocking.
      bool done = false;
      for (int32_t i = 0; i < WaiterSpinPauses && !done; ++i) {
        CpuPause();
        done = operation->IsDone();
      }
      if (!done)
        _progressEvent.Acquire(wait);
    } else if (!PerformNext()) {
      // Nothing left that could finish it: it was never submitted here.
      return operation->IsDone();
    }
  }
}

int32_t FileServerWorkerThread::ThrRunnable::Run() { return _worker->RunLoop(); }

int32_t FileServerWorkerThread::RunLoop() {
  MultiThread::BlockerSimpleBase *work[2] = {&_workTokens, &_terminateEvent};
  MultiThread::BlockerSimpleBase *resume[2] = {&_resumeEvent, &_terminateEvent};
  for (;;) {
    SpinForWork();
    uint32_t which = MultiThread::WaitForMultipleBlockers(work, 2, false, InfiniteWait);
    if (which == 2) {
      MainAllocator->ThreadEnded();
      return 0;
    }
    if (which != 1)
      continue;
    _tokensOut.fetch_sub(1, std::memory_order_relaxed);
    // A waiter may hold the lock for a moment while it performs a read in the worker's place.
    bool locked = false;
    for (int32_t i = 0; i < WorkerSpinPauses && !locked; ++i) {
      locked = _queueLock.TryLock();
      if (!locked)
        CpuPause();
    }
    if (!locked)
      _queueLock.Lock();
    if (_completedCount >= _operations.Size()) {
      // A unit without an operation (one performed by a waiter before the thread started).
      _queueLock.Unlock();
      continue;
    }
    IOverlapped *operation = _operations[_completedCount];
    FileRequest *request = operation->GetRequest();
    if (_credit <= 0 && operation->NeedsSeek(_lastPosition) && request != nullptr &&
        request->GetPriority() > 0) {
      // Give an urgent operation arriving now the chance to go first.
      _queueLock.Unlock();
      _urgentTokens.Acquire(2);
      _queueLock.Lock();
      ++_credit;
      if (_completedCount >= _operations.Size()) {
        // Performed meanwhile by the thread that waited for it.
        _queueLock.Unlock();
        continue;
      }
      operation = _operations[_completedCount];
      request = operation->GetRequest();
    }
    if (request == nullptr || request->GetPriority() == 0)
      --_credit;
    ++_startedCount;
    _queueLock.Unlock();

    if (operation->Perform(_lastPosition)) {
      _queueLock.Lock();
      ++_completedCount;
      _queueLock.Unlock();
      _progressEvent.Set();
      continue;
    }
    // It cannot proceed now: wait until a requesting thread has tried to free memory.
    _stalledEvent.Set();
    _progressEvent.Set();
    if (MultiThread::WaitForMultipleBlockers(resume, 2, false, InfiniteWait) != 1)
      return 0;
    ReleaseWorkToken();
    _queueLock.Lock();
    --_startedCount;
    _queueLock.Unlock();
  }
}
