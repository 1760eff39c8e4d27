// The file server's worker: a queue of operations (opens, page reads, file-time queries) that
// one thread performs in order, urgent ones moved forward but never before an operation they
// depend on. Requesting threads submit, promote and collect; the worker only performs. Before
// the thread is started the queued operations are performed by whoever waits for them (tests
// drive this); after it has stopped they are performed at once on the submitting thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/threads/blockers.h"
#include "core/threads/critical_section.h"
#include "core/threads/thread_base.h"
#include "files/fileserver/file_operations.h"

class FileRequest;
class FileServerST;
class ReadHandleInfo;

class FileServerWorkerThread {
public:
  // Thread kind and stack size of the worker. Sanitizer builds need far more stack.
  static constexpr int32_t ThreadKind = 3;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr uint32_t StackSize = 0x40000;
#else
  static constexpr uint32_t StackSize = 0x4000;
#endif

  enum class Mode {
    // No thread yet: operations wait in the queue and are performed by a thread that waits.
    Deferred,
    // The worker thread performs them.
    Threaded,
    // The thread has stopped: operations are performed at once when submitted.
    Immediate,
  };

  explicit FileServerWorkerThread(FileServerST *server);
  // Stops the thread (when running) and drops the queue.
  ~FileServerWorkerThread();
  FileServerWorkerThread(const FileServerWorkerThread &) = delete;
  FileServerWorkerThread &operator=(const FileServerWorkerThread &) = delete;

  // Appends the operation (moved forward when urgent) and answers it.
  Ref<IOverlapped> SubmitOperation(IOverlapped *operation, bool urgent);
  // Collects the performed operations and runs their `OnDone` in queue order; resumes a
  // stalled worker.
  void ProcessCompleted();
  // Waits for the operation, collecting finished ones meanwhile; false when the positive
  // time-out (ms) ran out (0 or less: no limit).
  bool WaitForOperation(IOverlapped *operation, int32_t timeoutMs);
  // Moves the request's operations right behind the urgent ones, keeping their order.
  void PromoteRequest(FileRequest *request);
  // Blocks until the worker has finished an operation or `timeoutMs` passed; without a thread,
  // performs the next queued operation instead. False when there was nothing to wait for.
  bool WaitForProgress(uint32_t timeoutMs);

  // Starts the thread; false (operations then run at once) when it cannot be started.
  bool StartWorker();
  // Stops the thread and collects what it finished; later operations run at once.
  void StopWorker();
  // Spins for new work that found some, and that ran out (any thread may read them).
  int32_t SpinHits() const { return _spinHits.load(std::memory_order_relaxed); }
  int32_t SpinMisses() const { return _spinMisses.load(std::memory_order_relaxed); }
  // Every queued operation names this worker; else "Corrupt owner for %p" and false.
  bool CheckIntegrity();

  Mode GetMode() const { return _mode; }
  bool IsStopped() const { return _stopped; }
  // Operations in the queue, finished or not.
  int32_t QueueLength();
  // The request of the first operation not yet finished, or null.
  Ref<FileRequest> CurrentRequest();
  // The request of the first operation (finished or not) reading the handle's file, or null.
  Ref<FileRequest> FindRequestOfHandle(ReadHandleInfo *handle);

  // Deferred mode: performs the next queued operation on the calling thread; false when none.
  bool PerformNext();
  // When the worker has nothing queued, performs the operation at once on the calling thread
  // (for a caller that would only wait for it) and answers true; else false.
  bool PerformIfIdle(IOverlapped *operation);
  // When the queued operation is the next one and the worker is between operations, performs it
  // on the calling thread (which would only block until the worker had done it) in the worker's
  // place, in queue order, and answers true; else false.
  bool PerformIfNext(IOverlapped *operation);

private:
  friend class FileServerTestPeer;

  class ThrRunnable final : public MultiThread::ThreadBase {
  public:
    explicit ThrRunnable(FileServerWorkerThread *worker)
        : ThreadBase(ThreadKind, StackSize), _worker(worker) {}
    int32_t Run() override;

  private:
    FileServerWorkerThread *_worker;
  };

  int32_t RunLoop();
  // Moves the operation at `index` forward, behind the urgent ones; queue lock held.
  void Promote(int32_t index);
  // The first position in [low, high] the operation may take: after the last entry it depends
  // on; queue lock held.
  int32_t FindInsertPos(const IOverlapped *operation, int32_t low, int32_t high) const;
  void MoveEntry(int32_t from, int32_t to);
  // Performs every operation not yet taken, on the calling thread (no worker thread).
  void PerformPendingInline();
  void PerformInline(IOverlapped *operation);
  // Releases one unit of `_workTokens`, counted in `_tokensOut` first.
  void ReleaseWorkToken();
  // A short busy wait (bounded by a count of pauses, not by the clock) for a unit of work to
  // arrive, so that the next request of a reader moving through a file finds the worker awake
  // instead of paying a thread wake-up; true when one arrived. After a spin that found nothing
  // the next waits block at once, so an idle worker does not spin.
  bool SpinForWork();

  FileServerST *_server;
  bool _stopped = false;
  Mode _mode = Mode::Deferred;
  ThrRunnable _runnable;
  // The first `_completedCount` entries are finished, the first `_startedCount` taken.
  AutoArray<Ref<IOverlapped>> _operations;
  MultiThread::SemaphoreBlocker _urgentTokens;
  int32_t _credit = 0;
  int32_t _completedCount = 0;
  int32_t _startedCount = 0;
  CriticalSection _queueLock;
  MultiThread::SemaphoreBlocker _workTokens;
  MultiThread::EventBlocker _terminateEvent;
  MultiThread::EventBlocker _stalledEvent;
  MultiThread::EventBlocker _resumeEvent;
  // Set by the worker after every operation (and when it stalls): waiters block on it.
  MultiThread::EventBlocker _progressEvent;
  // Only the thread performing operations uses it.
  FilePosition _lastPosition;
  // Units of `_workTokens` released and not yet taken by the worker (read while spinning).
  std::atomic<int32_t> _tokensOut{0};
  // Waits for work that block without spinning first (worker only).
  int32_t _spinSkips = 0;
  // Spins for work that found some, and that did not.
  std::atomic<int32_t> _spinHits{0};
  std::atomic<int32_t> _spinMisses{0};
};
