#include "core/threads/job_manager.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads/internal/thread_test_support.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_base.h"
#include "core/threads/thread_names.h"
#include "core/threads/thread_object.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

using MultiThread::InfiniteWait;
using MultiThread::RunningThread;
using threadtest::WaitUntil;

namespace {

// A job that notes the order of its runs and, when asked to, blocks until released or polls
// its stop request.
class TestJob : public Job {
public:
  enum Mode { Quick, Gate, Poll };

  TestJob(int id, Mode mode = Quick, std::vector<int> *order = nullptr,
          std::mutex *orderLock = nullptr)
      : _id(id), _mode(mode), _order(order), _orderLock(orderLock) {}

  bool Process() override {
    ++processed;
    started = true;
    if (_order) {
      std::lock_guard<std::mutex> lock(*_orderLock);
      _order->push_back(_id);
    }
    if (_mode == Gate) {
      while (!released)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else if (_mode == Poll) {
      while (stopRequest == StopNone)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    returned = true;
    return completeResult;
  }

  std::atomic<int> processed{0};
  std::atomic<bool> started{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> released{false};
  std::atomic<bool> completeResult{true};

private:
  int _id;
  Mode _mode;
  std::vector<int> *_order;
  std::mutex *_orderLock;
};

int32_t SemaphoreCount(JobManager &manager) {
  return manager.GetQueue().GetSemaphore().GetSemaphore()->GetCount();
}

bool WaitForState(const Job &job, int32_t state) {
  return WaitUntil([&] { return job.state == state; });
}

// The test thread owns a current thread object (cancelling waits), and the processor count
// goes back to "not configured" afterwards.
class JobManagerConcurrency : public testing::Test {
protected:
  ~JobManagerConcurrency() override { SetCpuCount(0); }

  RunningThread _self;
};

TEST_F(JobManagerConcurrency, ThreadsByProcessorCount) {
  struct Case {
    int32_t configured;
    int32_t wantCount;
    int32_t wantThreads;
  } cases[] = {
      {1, 1, 0}, {2, 2, 1}, {3, 3, 1}, {4, 4, 2}, {8, 8, 6}, {31, 31, 29}, {40, 31, 29},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "cpucount=" << c.configured);
    SetCpuCount(c.configured);
    EXPECT_EQ(GetCpuCount(), c.wantCount);
    JobManager manager;
    manager.Init();
    ASSERT_EQ(manager.GetThreadCount(), c.wantThreads);
    for (int32_t j = 0; j < manager.GetThreadCount(); ++j) {
      JobManagerThread *thread = manager.GetThread(j);
      EXPECT_EQ(thread->GetIndex(), j);
      ThreadObject *object = thread->GetThreadObject();
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->GetThreadKind(), 1);
      EXPECT_EQ(object->GetStackSize(), 0x10000u);
      EXPECT_EQ(std::string(GetThreadName(object->GetThreadNumber())),
                "Job#" + std::to_string(j + 1));
      EXPECT_EQ(GetThreadNameId(object->GetThreadNumber()), j + 1);
    }
    if (c.wantThreads == 0) {
      TestJob job(1);
      manager.Submit(&job, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(job.state, Job::StateQueued);
      EXPECT_EQ(job.processed, 0);
      manager.Clear();
      EXPECT_EQ(job.state, Job::StateCancelled);
    }
  }
}

TEST(JobManagerCpuCount, UnconfiguredCountIsTheProcessorsOnline) {
  SetCpuCount(0);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(GetCpuCount(), online > 0 ? online : 1);
  SetCpuCount(-4);
  EXPECT_EQ(GetCpuCount(), online > 0 ? online : 1);
  SetCpuCount(0);
}

// With one job thread busy on a gate job, two jobs are queued together; the smaller key runs
// first once the gate opens.
void ExpectShorterDelayRunsFirst(JobManager &manager, uint64_t tick) {
  std::vector<int> order;
  std::mutex orderLock;
  TestJob gate(0, TestJob::Gate, &order, &orderLock);
  TestJob slow(1, TestJob::Quick, &order, &orderLock);
  TestJob fast(2, TestJob::Quick, &order, &orderLock);
  manager.Submit(&gate, 0);
  WaitUntil([&] { return gate.started.load(); });
  manager.Submit(&slow, 10000);
  manager.Submit(&fast, 2000);
  EXPECT_EQ(slow.queueKey, tick + 10000);
  EXPECT_EQ(fast.queueKey, tick + 2000);
  EXPECT_EQ(slow.state, Job::StateQueued);
  gate.released = true;
  WaitForState(slow, Job::StateDone);
  WaitForState(fast, Job::StateDone);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(slow.threadIndex, -1);
}

TEST_F(JobManagerConcurrency, ShorterDelayIsTakenFirst) {
  testkit::RecordingLog log; // its tick follows the clock in use
  testkit::FakeClock clock(int64_t(5000) * 1000);
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  ASSERT_EQ(manager.GetThreadCount(), 1);
  ExpectShorterDelayRunsFirst(manager, 5000);
}

TEST_F(JobManagerConcurrency, OrderHoldsAcrossTheTickWrap) {
  testkit::RecordingLog log;
  testkit::FakeClock clock(int64_t(0xFFFFF000) * 1000); // 4096 ms before the 32-bit wrap
  ASSERT_EQ(GlobalTickCount(), 0xFFFFF000u);
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  ASSERT_EQ(manager.GetThreadCount(), 1);
  ExpectShorterDelayRunsFirst(manager, 0xFFFFF000u);
}

TEST(JobQueueKeys, FollowTheTickAcrossTheWrap) {
  testkit::RecordingLog log;
  testkit::FakeClock clock(int64_t(0xFFFFFF00) * 1000);
  JobQueue queue;
  EXPECT_EQ(queue.KeyAfter(0), 0xFFFFFF00u);
  clock.AdvanceMs(0x200); // the 32-bit tick wraps to 0x100
  EXPECT_EQ(GlobalTickCount(), 0x100u);
  EXPECT_EQ(queue.KeyAfter(5), 0x100000105u);
  clock.AdvanceMs(-0x10); // a small step back follows the tick back
  EXPECT_EQ(queue.KeyAfter(0), 0x1000000F0u);
}

TEST_F(JobManagerConcurrency, CancellingAQueuedJob) {
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  TestJob gate(0, TestJob::Gate);
  TestJob queued(1);
  manager.Submit(&gate, 0);
  WaitUntil([&] { return gate.started.load(); });
  manager.Submit(&queued, 100);
  EXPECT_EQ(SemaphoreCount(manager), 1);
  manager.Cancel(&queued);
  EXPECT_EQ(queued.state, Job::StateCancelled);
  EXPECT_EQ(SemaphoreCount(manager), 0);
  EXPECT_EQ(manager.GetQueue().Size(), 0);
  gate.released = true;
  WaitForState(gate, Job::StateDone);
  manager.Clear();
  EXPECT_EQ(queued.processed, 0);
  EXPECT_EQ(queued.state, Job::StateCancelled);
}

TEST_F(JobManagerConcurrency, CancellingARunningJobWaitsForIt) {
  SetCpuCount(4);
  JobManager manager;
  manager.Init();
  TestJob job(1, TestJob::Poll);
  job.completeResult = false;
  manager.Submit(&job, 0);
  WaitUntil([&] { return job.started.load(); });
  EXPECT_EQ(job.state, Job::StateRunning);
  EXPECT_GE(job.threadIndex, 0);
  manager.Cancel(&job);
  EXPECT_TRUE(job.returned);
  EXPECT_EQ(job.state, Job::StateCancelled);
  EXPECT_EQ(job.stopRequest, Job::StopNone);
  EXPECT_EQ(job.threadIndex, -1);
  // Cancelling again, or a job that never ran, does nothing.
  manager.Cancel(&job);
  TestJob fresh(2);
  manager.Cancel(&fresh);
  EXPECT_EQ(fresh.state, Job::StateNew);
}

TEST_F(JobManagerConcurrency, SuspendedJobGoesOnWithItsOldKey) {
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  TestJob job(1, TestJob::Poll);
  job.completeResult = false;
  manager.Submit(&job, 123);
  uint64_t key = job.queueKey;
  WaitUntil([&] { return job.started.load(); });
  job.stopRequest = Job::StopSuspend;
  WaitForState(job, Job::StateSuspended);
  EXPECT_EQ(job.stopRequest, Job::StopNone);
  EXPECT_EQ(job.threadIndex, -1);
  // A job that finishes although asked to suspend is done.
  job.started = false;
  job.completeResult = true;
  manager.Resubmit(&job);
  EXPECT_EQ(job.queueKey, key);
  WaitUntil([&] { return job.started.load(); });
  job.stopRequest = Job::StopSuspend;
  WaitForState(job, Job::StateDone);
  EXPECT_EQ(job.stopRequest, Job::StopNone);
  EXPECT_EQ(job.processed, 2);
  // A suspended job that is cancelled is cancelled at once.
  job.started = false;
  job.completeResult = false;
  manager.Resubmit(&job);
  WaitUntil([&] { return job.started.load(); });
  job.stopRequest = Job::StopSuspend;
  WaitForState(job, Job::StateSuspended);
  manager.Cancel(&job);
  EXPECT_EQ(job.state, Job::StateCancelled);
}

class RecordingMicroJob : public IMicroJob {
public:
  RecordingMicroJob(int id, std::vector<int> *order) : _id(id), _order(order) {}
  void Run(void *context, int32_t worker) override {
    _order->push_back(_id);
    seenContext = context;
    seenWorker = worker;
    thread = std::this_thread::get_id();
  }
  void *seenContext = nullptr;
  int32_t seenWorker = -1;
  std::thread::id thread;

private:
  int _id;
  std::vector<int> *_order;
};

TEST(JobManagerMicroJobs, RunInOrderOnTheCallersThread) {
  std::vector<int> order;
  RecordingMicroJob a(1, &order), b(2, &order), c(3, &order);
  IMicroJob *jobs[] = {&a, &b, &c};
  int context = 0;
  JobManager manager;
  manager.RunMicroJobs(&context, nullptr, jobs, 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (RecordingMicroJob *job : {&a, &b, &c}) {
    EXPECT_EQ(job->seenContext, &context);
    EXPECT_EQ(job->seenWorker, 0);
    EXPECT_EQ(job->thread, std::this_thread::get_id());
  }
}

TEST_F(JobManagerConcurrency, ClearCancelsQueuedAndRunningJobs) {
  SetCpuCount(3);
  JobManager manager;
  manager.Init();
  TestJob running(0, TestJob::Poll);
  TestJob queued1(1), queued2(2);
  manager.Submit(&running, 0);
  WaitUntil([&] { return running.started.load(); });
  manager.Submit(&queued1, 10);
  manager.Submit(&queued2, 20);
  manager.Clear();
  EXPECT_EQ(manager.GetThreadCount(), 0);
  EXPECT_EQ(queued1.state, Job::StateCancelled);
  EXPECT_EQ(queued2.state, Job::StateCancelled);
  EXPECT_EQ(queued1.processed + queued2.processed, 0);
  EXPECT_TRUE(running.returned);
  EXPECT_EQ(running.state, Job::StateCancelled);
  EXPECT_EQ(SemaphoreCount(manager), 0);
}

TEST_F(JobManagerConcurrency, CancelAllStopsEverything) {
  SetCpuCount(4);
  JobManager manager;
  manager.Init();
  TestJob first(0, TestJob::Poll), second(1, TestJob::Poll), queued(2);
  manager.Submit(&first, 0);
  manager.Submit(&second, 0);
  WaitUntil([&] { return first.started && second.started; });
  manager.Submit(&queued, 0);
  // Both threads are busy, so the third job stays queued until CancelAll.
  manager.CancelAll();
  EXPECT_EQ(first.state, Job::StateCancelled);
  EXPECT_EQ(second.state, Job::StateCancelled);
  EXPECT_EQ(queued.state, Job::StateCancelled);
  EXPECT_EQ(queued.processed, 0);
  EXPECT_EQ(manager.GetThreadCount(), 2);
}

TEST_F(JobManagerConcurrency, ManyJobsAllComplete) {
  SetCpuCount(6);
  JobManager manager;
  manager.Init();
  std::vector<std::unique_ptr<TestJob>> jobs;
  for (int i = 0; i < 200; ++i) {
    jobs.push_back(std::make_unique<TestJob>(i));
    manager.Submit(jobs.back().get(), uint32_t(i % 7));
  }
  for (auto &job : jobs)
    WaitForState(*job, Job::StateDone);
  for (auto &job : jobs)
    EXPECT_EQ(job->processed, 1);
  EXPECT_EQ(SemaphoreCount(manager), 0);
}

// ---- The queue alone: a min-heap against a sorted oracle

TEST(JobQueueHeap, PopsInKeyOrderAfterRemovals) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int n = 1 + int(random() % 60);
    std::vector<std::unique_ptr<TestJob>> jobs;
    JobQueue queue;
    for (int i = 0; i < n; ++i) {
      jobs.push_back(std::make_unique<TestJob>(i));
      jobs.back()->queueKey = random() % 40; // duplicates on purpose
      queue.Push(jobs.back().get());
    }
    std::vector<uint64_t> expected;
    for (auto &job : jobs) {
      if (random() % 3 == 0) {
        EXPECT_TRUE(queue.Remove(job.get()));
        EXPECT_EQ(job->state, Job::StateCancelled);
        EXPECT_FALSE(queue.Remove(job.get()));
      } else {
        expected.push_back(job->queueKey);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queue.GetSemaphore().GetSemaphore()->GetCount(), int32_t(expected.size()));
    std::vector<uint64_t> popped;
    while (Job *job = queue.Pop())
      popped.push_back(job->queueKey);
    EXPECT_EQ(popped, expected);
  }
}

} // namespace
