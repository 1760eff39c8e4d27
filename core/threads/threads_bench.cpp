// Hand-over costs of the thread library's waitable objects and the job manager, beside the
// standard library doing the same job.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/threads/blockers.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_base.h"

using namespace MultiThread;

namespace {

void EnsureThreadLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { InitThreads(); });
}

// One round trip: the benchmark thread sets "ping", the partner answers with "pong".
void BM_EventBlocker_PingPong(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  EventBlocker ping(0), pong(0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    RunningThread attached;
    for (;;) {
      ping.Acquire(InfiniteWait);
      if (stop)
        break;
      pong.Set();
    }
  });
  for (auto _ : state) {
    ping.Set();
    pong.Acquire(InfiniteWait);
  }
  stop = true;
  ping.Set();
  partner.join();
}
BENCHMARK(BM_EventBlocker_PingPong)->UseRealTime();

void BM_StdConditionVariable_PingPong(benchmark::State &state) {
  std::mutex lock;
  std::condition_variable changed;
  int turn = 0; // 1: partner's move, 2: the benchmark thread's
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return turn == 1 || stop; });
      if (stop)
        break;
      turn = 2;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(lock);
    turn = 1;
    changed.notify_all();
    changed.wait(hold, [&] { return turn == 2; });
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  partner.join();
}
BENCHMARK(BM_StdConditionVariable_PingPong)->UseRealTime();

// A unit released to a thread already waiting in Acquire, and one handed back.
void BM_SemaphoreBlocker_HandOver(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  SemaphoreBlocker forth(0x7FFFFFFF, 0), back(0x7FFFFFFF, 0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    RunningThread attached;
    for (;;) {
      forth.Acquire(InfiniteWait);
      if (stop)
        break;
      back.Release();
    }
  });
  for (auto _ : state) {
    forth.Release();
    back.Acquire(InfiniteWait);
  }
  stop = true;
  forth.Release();
  partner.join();
}
BENCHMARK(BM_SemaphoreBlocker_HandOver)->UseRealTime();

void BM_StdCountingSemaphore_HandOver(benchmark::State &state) {
  std::counting_semaphore<> forth(0), back(0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      forth.acquire();
      if (stop)
        break;
      back.release();
    }
  });
  for (auto _ : state) {
    forth.release();
    back.acquire();
  }
  stop = true;
  forth.release();
  partner.join();
}
BENCHMARK(BM_StdCountingSemaphore_HandOver)->UseRealTime();

// Wait-any over two slots where the second is available: the first queues the plug and gives
// it back.
void BM_WaitForMultipleBlockers_WaitAny(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  SemaphoreBlocker empty(0x7FFFFFFF, 0);
  EventBlocker open(3);
  BlockerSimpleBase *both[] = {&empty, &open};
  for (auto _ : state)
    benchmark::DoNotOptimize(WaitForMultipleBlockers(both, 2, false, InfiniteWait));
}
BENCHMARK(BM_WaitForMultipleBlockers_WaitAny);

// The same wait with a time-out 0 on two slots that are both unavailable.
void BM_WaitForMultipleBlockers_WaitAnyTimeOut(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  SemaphoreBlocker empty(0x7FFFFFFF, 0);
  EventBlocker closed(0);
  BlockerSimpleBase *both[] = {&empty, &closed};
  for (auto _ : state)
    benchmark::DoNotOptimize(WaitForMultipleBlockers(both, 2, false, 0));
}
BENCHMARK(BM_WaitForMultipleBlockers_WaitAnyTimeOut);

class SignallingJob : public Job {
public:
  bool Process() override {
    if (poll)
      while (stopRequest == StopNone)
        std::this_thread::yield();
    started = true;
    done.Set();
    return true;
  }
  EventBlocker done{0u};
  std::atomic<bool> started{false};
  bool poll = false;
};

void WaitUntilSettled(const Job &job) {
  while (job.state == Job::StateQueued || job.state == Job::StateRunning)
    std::this_thread::yield();
}

// From Submit on the benchmark thread to the job's Process on the one job thread.
void BM_JobManager_SubmitToProcess(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  SignallingJob job;
  for (auto _ : state) {
    manager.Submit(&job, 0);
    job.done.Acquire(InfiniteWait);
    WaitUntilSettled(job);
  }
  manager.Clear();
  SetCpuCount(0);
}
BENCHMARK(BM_JobManager_SubmitToProcess)->UseRealTime();

// Submit a job that polls its stop request, then Cancel it while it runs.
void BM_JobManager_CancelRunning(benchmark::State &state) {
  EnsureThreadLibrary();
  RunningThread self;
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  SignallingJob job;
  job.poll = true;
  for (auto _ : state) {
    manager.Submit(&job, 0);
    while (job.state != Job::StateRunning)
      std::this_thread::yield();
    manager.Cancel(&job);
    WaitUntilSettled(job);
  }
  manager.Clear();
  SetCpuCount(0);
}
BENCHMARK(BM_JobManager_CancelRunning)->UseRealTime();

} // namespace
