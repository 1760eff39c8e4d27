// The job manager: long computations (`Job`) run on background job threads "Job#1",
// "Job#2", ... taken from one queue ordered by a key (tick at submission + delay, smaller
// first). Owners submit, cancel and read states on the main thread, which must have a current
// thread object to cancel a running job; the manager never frees a job. Small jobs
// (`IMicroJob`) run at once on the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/threads/blockers.h"
#include "core/threads/critical_section.h"

class ThreadObject;

class Job {
public:
  enum State : int32_t {
    StateNew = 0,
    StateQueued = 1,
    StateRunning = 2,
    StateSuspended = 3, // stopped early; may be submitted again
    StateCancelled = 4,
    StateDone = 5,
  };
  enum StopRequest : int32_t {
    StopNone = 0,
    StopSuspend = 1, // set by owners
    StopCancel = 2,  // set by the manager
  };

  virtual ~Job() = default;

  // Does (part of) the work on a job thread; true when the job is complete. Polls `stopRequest`
  // and returns false early when it is set.
  virtual bool Process() = 0;

  // Read and written by owners and job threads.
  std::atomic<int32_t> state{StateNew};
  std::atomic<int32_t> stopRequest{StopNone};
  std::atomic<int32_t> threadIndex{-1};
  // Tick at submission plus delay in 64 bits, so the order holds across the wrap of the 32-bit
  // millisecond tick. Written by the submitting thread.
  uint64_t queueKey = 0;
};

class IMicroJob {
public:
  // Runs on the caller's thread; the worker number is 0.
  virtual void Run(void *context, int32_t worker) = 0;
  virtual ~IMicroJob() = default;
};

class JobEvent : public MultiThread::EventBlocker {
public:
  using EventBlocker::EventBlocker;
};

class SubmitSemaphore : public MultiThread::SemaphoreBlocker {
public:
  using SemaphoreBlocker::SemaphoreBlocker;
};

// A min-heap of job pointers on `Job::queueKey` under a recursive lock, and a semaphore that
// holds one unit per queued job.
class JobQueue {
public:
  JobQueue();
  ~JobQueue();
  JobQueue(const JobQueue &) = delete;
  JobQueue &operator=(const JobQueue &) = delete;

  // The key of a job submitted now with the delay: the 32-bit tick extended to 64 bits (it
  // follows the tick in steps of less than 2^31 ms) plus the delay.
  uint64_t KeyAfter(uint32_t delayMs);
  // Queues the job and releases one unit.
  void Push(Job *job);
  // Takes the job with the smallest key (null when empty); stores it into `holder` under
  // `holderLock` before the queue is let go, so that a canceller finds it there.
  Job *Pop(Job **holder = nullptr, CriticalSection *holderLock = nullptr);
  // Takes a queued job out (state 4, one unit taken back); false when it is not queued.
  bool Remove(Job *job);
  // Every queued job ends in state 4; the queue is emptied.
  void CancelAll();

  int32_t Size();
  SubmitSemaphore &GetSemaphore() { return _semaphore; }

private:
  void SiftUp(int32_t i);
  void SiftDown(int32_t i);

  AutoArray<Job *> _heap;
  CriticalSection _lock;
  SubmitSemaphore _semaphore;
  uint64_t _tick = 0;
  bool _tickKnown = false;
};

// One job thread: waits for its terminate event or a unit of the queue's semaphore, runs the
// job it pops and settles its state. Its lock guards the current job and the stop requests of
// running jobs. The last release stops the thread and waits for it.
class JobManagerThread : public RefCount {
public:
  JobManagerThread();
  ~JobManagerThread() override;

  // Starts the thread "Job#<index + 1>" (stack 64 KB, identifier index + 1) serving the queue;
  // reports "Cannot create job manager thread" and gives false when it cannot start.
  bool Create(int32_t index, JobQueue *queue);
  // When the job is this thread's current one: asks it to cancel and waits until it stopped
  // (true). False otherwise.
  bool CancelIfRunning(Job *job);
  // The same for whatever job runs; returns at once when idle.
  void CancelCurrent();
  // Ends the thread: terminate event, cancel the current job, wait, free the thread object.
  void Stop();

  int32_t GetIndex() const { return _index; }
  ThreadObject *GetThreadObject() const { return _threadObject; }

private:
  static int32_t Loop(void *self);
  // Cancels the current job when it is `job` (any job for null) and waits until it stopped.
  bool CancelRunning(Job *job);

  int32_t _index = -1;
  ThreadObject *_threadObject = nullptr;
  JobEvent _terminate{0u};
  JobEvent _stopped{0u};
  JobQueue *_queue = nullptr;
  Job *_current = nullptr;
  CriticalSection _lock;
};

class JobManager {
public:
  JobManager();
  // Runs `Clear`.
  ~JobManager();
  JobManager(const JobManager &) = delete;
  JobManager &operator=(const JobManager &) = delete;

  // Creates the job threads: none for one processor, else processors - 2 (at least 1, 30 above
  // 32 processors). Call once.
  void Init();
  // Queues the job (state 1) with the key tick + delay.
  void Submit(Job *job, uint32_t delayMs);
  // Queues the job again with the key it has (a suspended job goes on).
  void Resubmit(Job *job);
  // A queued job ends in state 4 at once; a running one is asked to cancel and waited for; a
  // suspended one becomes cancelled.
  void Cancel(Job *job);
  // Cancels every queued job, then the current job of every thread.
  void CancelAll();
  // Runs the jobs in order on the calling thread with (argument, worker 0); `unused` is not read.
  void RunMicroJobs(void *argument, const void *unused, IMicroJob *const *jobs, int32_t count);
  // Cancels the queued jobs, then stops every job thread (a running job is cancelled and waited
  // for).
  void Clear();

  int32_t GetThreadCount() const { return _threads.Size(); }
  JobManagerThread *GetThread(int32_t i) const { return _threads[i]; }
  JobQueue &GetQueue() { return _queue; }

private:
  AutoArray<Ref<JobManagerThread>> _threads;
  JobQueue _queue;
};

// The configured processor count ("cpucount="): values above 31 are stored as 31.
void SetCpuCount(int32_t n);
// The configured count when above 0, else the processors online; at least 1.
int32_t GetCpuCount();

// The program's one job manager: made by `InitJobManager` at start-up (after `InitThreads`;
// start-up then sets the processor count and calls `JobManager::Init`), stopped and destroyed
// by `ExitJobManager` at exit. Null outside that span.
JobManager *GetJobManager();
void InitJobManager();
void ExitJobManager();
