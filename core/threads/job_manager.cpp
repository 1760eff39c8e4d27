#include "core/threads/job_manager.h"

#include <unistd.h>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_object.h"

using MultiThread::BlockerSimpleBase;
using MultiThread::InfiniteWait;

namespace {

std::atomic<int32_t> ConfiguredCpuCount{0};

JobManager *TheJobManager = nullptr;

constexpr uint32_t JobThreadStackSize = 0x10000;

} // namespace

void SetCpuCount(int32_t n) { ConfiguredCpuCount.store(n > 31 ? 31 : n); }

int32_t GetCpuCount() {
  int32_t configured = ConfiguredCpuCount.load();
  if (configured > 0)
    return configured;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0)
    return 1;
  return online > INT32_MAX ? INT32_MAX : static_cast<int32_t>(online);
}

// ---- Queue

JobQueue::JobQueue() : _semaphore(0x7FFFFFFF, 0) {}

JobQueue::~JobQueue() = default;

uint64_t JobQueue::KeyAfter(uint32_t delayMs) {
  uint32_t now = GlobalTickCount();
  _lock.Lock();
  if (!_tickKnown) {
    _tick = now;
    _tickKnown = true;
  } else {
    // The signed distance from the last tick seen: forward across the 32-bit wrap adds a small
    // step instead of going back 49.7 days.
    _tick = uint64_t(int64_t(_tick) + int32_t(now - uint32_t(_tick)));
  }
  uint64_t key = _tick + delayMs;
  _lock.Unlock();
  return key;
}

void JobQueue::Push(Job *job) {
  _lock.Lock();
  int32_t i = _heap.Add(job);
  SiftUp(i);
  _semaphore.GetSemaphore()->Release(nullptr);
  _lock.Unlock();
}

Job *JobQueue::Pop(Job **holder, CriticalSection *holderLock) {
  _lock.Lock();
  Job *job = nullptr;
  int32_t n = _heap.Size();
  if (n > 0) {
    job = _heap[0];
    _heap[0] = _heap[n - 1];
    _heap.Delete(n - 1);
    if (n > 2)
      SiftDown(0);
    if (holder != nullptr) {
      if (holderLock != nullptr)
        holderLock->Lock();
      *holder = job;
      if (holderLock != nullptr)
        holderLock->Unlock();
    }
  }
  _lock.Unlock();
  return job;
}

bool JobQueue::Remove(Job *job) {
  _lock.Lock();
  int32_t n = _heap.Size();
  int32_t i = 0;
  while (i < n && _heap[i] != job)
    ++i;
  if (i == n) {
    _lock.Unlock();
    return false;
  }
  _semaphore.GetSemaphore()->TryAcquire(nullptr, true);
  job->state = Job::StateCancelled;
  int32_t last = n - 1;
  _heap[i] = _heap[last];
  _heap.Delete(last);
  if (i < last) {
    if (i == 0 || _heap[(i - 1) / 2]->queueKey < _heap[i]->queueKey)
      SiftDown(i);
    else
      SiftUp(i);
  }
  _lock.Unlock();
  return true;
}

void JobQueue::CancelAll() {
  _lock.Lock();
  for (Job *job : _heap) {
    _semaphore.GetSemaphore()->TryAcquire(nullptr, true);
    job->state = Job::StateCancelled;
  }
  _heap.Clear();
  _lock.Unlock();
}

int32_t JobQueue::Size() {
  _lock.Lock();
  int32_t n = _heap.Size();
  _lock.Unlock();
  return n;
}

void JobQueue::SiftUp(int32_t i) {
  Job *item = _heap[i];
  while (i > 0) {
    int32_t parent = (i - 1) / 2;
    if (!(item->queueKey < _heap[parent]->queueKey))
      break;
    _heap[i] = _heap[parent];
    i = parent;
  }
  _heap[i] = item;
}

void JobQueue::SiftDown(int32_t i) {
  int32_t n = _heap.Size();
  Job *item = _heap[i];
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= n)
      break;
    // The right child only when its key is strictly smaller than the left one's.
    if (child + 1 < n && _heap[child + 1]->queueKey < _heap[child]->queueKey)
      ++child;
    if (!(_heap[child]->queueKey < item->queueKey))
      break;
    _heap[i] = _heap[child];
    i = child;
  }
  _heap[i] = item;
}

// ---- Job threads

JobManagerThread::JobManagerThread() = default;

JobManagerThread::~JobManagerThread() { Stop(); }

bool JobManagerThread::Create(int32_t index, JobQueue *queue) {
  _index = index;
  _queue = queue;
  RefString name = FormatString("Job#%d", index + 1);
  _threadObject = CreateThreadObject(JobThreadStackSize, Loop, this, index + 1, name);
  if (_threadObject == nullptr) {
    ReportLog("Cannot create job manager thread");
    return false;
  }
  return true;
}

int32_t JobManagerThread::Loop(void *argument) {
  JobManagerThread *self = static_cast<JobManagerThread *>(argument);
  BlockerSimpleBase *blockers[2] = {&self->_terminate, &self->_queue->GetSemaphore()};
  for (;;) {
    // The terminate event comes first, so it wins when both are available.
    if (MultiThread::WaitForMultipleBlockers(blockers, 2, false, InfiniteWait) != 2)
      return 0;
    Job *job = self->_queue->Pop(&self->_current, &self->_lock);
    if (job == nullptr)
      continue;
    job->state = Job::StateRunning;
    job->threadIndex = self->_index;
    bool complete = job->Process();
    self->_lock.Lock();
    self->_current = nullptr;
    self->_lock.Unlock();
    // A cancel raised while the job was current is seen here (it was raised under the lock).
    if (complete && job->stopRequest == Job::StopSuspend)
      job->stopRequest = Job::StopNone;
    job->threadIndex = -1;
    // The state is written last: an owner that sees it may reuse or free the job.
    switch (job->stopRequest.load()) {
    case Job::StopSuspend:
      job->stopRequest = Job::StopNone;
      job->state = Job::StateSuspended;
      break;
    case Job::StopCancel:
      job->stopRequest = Job::StopNone;
      job->state = Job::StateCancelled;
      self->_stopped.Set();
      break;
    default:
      job->state = Job::StateDone;
      break;
    }
  }
}

bool JobManagerThread::CancelRunning(Job *job) {
  _lock.Lock();
  Job *current = _current;
  if (current == nullptr || (job != nullptr && current != job)) {
    _lock.Unlock();
    return false;
  }
  int32_t request = current->stopRequest;
  if (request == Job::StopNone || request == Job::StopSuspend)
    current->stopRequest = Job::StopCancel;
  _lock.Unlock();
  _stopped.Acquire(InfiniteWait);
  return true;
}

bool JobManagerThread::CancelIfRunning(Job *job) { return job != nullptr && CancelRunning(job); }

void JobManagerThread::CancelCurrent() { CancelRunning(nullptr); }

void JobManagerThread::Stop() {
  if (_threadObject == nullptr)
    return;
  _terminate.Set();
  CancelCurrent();
  _threadObject->WaitForFinish(InfiniteWait);
  delete _threadObject;
  _threadObject = nullptr;
}

// ---- Manager

JobManager::JobManager() = default;

JobManager::~JobManager() { Clear(); }

void JobManager::Init() {
  int32_t n = GetCpuCount();
  if (n <= 1)
    return;
  int32_t m = n > 32 ? 30 : (n - 2 < 1 ? 1 : n - 2);
  for (int32_t j = 0; j < m; ++j) {
    Ref<JobManagerThread> thread = new JobManagerThread();
    if (thread->Create(j, &_queue))
      _threads.Add(thread);
  }
}

void JobManager::Submit(Job *job, uint32_t delayMs) {
  job->queueKey = _queue.KeyAfter(delayMs);
  job->state = Job::StateQueued;
  _queue.Push(job);
}

void JobManager::Resubmit(Job *job) {
  job->state = Job::StateQueued;
  _queue.Push(job);
}

void JobManager::Cancel(Job *job) {
  switch (job->state.load()) {
  case Job::StateQueued:
    if (_queue.Remove(job))
      return;
    // A thread took it meanwhile: cancel it where it runs.
    [[fallthrough]];
  case Job::StateRunning:
    for (Ref<JobManagerThread> &thread : _threads)
      if (thread->CancelIfRunning(job))
        break;
    return;
  case Job::StateSuspended:
    job->state = Job::StateCancelled;
    return;
  default:
    return;
  }
}

void JobManager::CancelAll() {
  _queue.CancelAll();
  for (Ref<JobManagerThread> &thread : _threads)
    thread->CancelCurrent();
}

void JobManager::RunMicroJobs(void *argument, const void *unused, IMicroJob *const *jobs,
                              int32_t count) {
  (void)unused;
  for (int32_t i = 0; i < count; ++i)
    jobs[i]->Run(argument, 0);
}

void JobManager::Clear() {
  _queue.CancelAll();
  // The last release of each thread stops it and waits for it.
  _threads.Clear();
}

JobManager *GetJobManager() { return TheJobManager; }

void InitJobManager() {
  if (TheJobManager == nullptr)
    TheJobManager = new JobManager();
}

void ExitJobManager() {
  delete TheJobManager;
  TheJobManager = nullptr;
}
