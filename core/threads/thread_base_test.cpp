#include "core/threads/thread_base.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/memory/mem_functions.h"
#include "core/memory/mem_functions_testing.h"
#include "core/threads/blockers.h"
#include "core/threads/internal/thread_test_support.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_names.h"
#include "core/threads/thread_object.h"
#include "testing/recording_log.h"

using namespace MultiThread;
using testkit::LogChannel;
using testkit::RecordingLog;
using threadtest::WaitUntil;

namespace {

const char *const DestroyingRunning = "Critical:Destroying running thread!";

// A thread object whose Init, Run and Done are given by the test and recorded.
class TestThread : public ThreadBase {
public:
  explicit TestThread(std::function<int32_t()> body, bool initResult = true)
      : _body(std::move(body)), _initResult(initResult) {}

  bool Init() override { return _initResult; }
  int32_t Run() override {
    ++runs;
    return _body();
  }
  void Done(bool initFailed) override {
    ++dones;
    doneInitFailed = initFailed;
  }

  std::atomic<int> runs{0};
  std::atomic<int> dones{0};
  std::atomic<bool> doneInitFailed{false};

private:
  std::function<int32_t()> _body;
  bool _initResult;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The test thread owns a current thread object, as the main thread of the program does.
class ThreadConcurrency : public testing::Test {
protected:
  RunningThread _self;
};

TEST_F(ThreadConcurrency, NeverStartedObjectCountsAsFinished) {
  TestThread thread([] { return 0; });
  EXPECT_TRUE(thread.WaitForFinish(0));
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.GetRecord().IsNull());
  EXPECT_EQ(thread.GetHandle(), pthread_t(0));
  EXPECT_EQ(thread.GetThreadKind(), 2);
  EXPECT_EQ(thread.Self(), &thread);
  ThreadBlocker end(thread);
  EXPECT_TRUE(end.Acquire(0));
}

TEST_F(ThreadConcurrency, SecondStartIsRefusedWhileTheFirstRuns) {
  EventBlocker release(2);
  TestThread thread([&] { return release.Acquire(InfiniteWait) ? 5 : -5; });
  ASSERT_TRUE(thread.Start());
  Ref<PosixThread> first = thread.GetRecord();
  EXPECT_FALSE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.WaitForFinish(20));
  EXPECT_NE(thread.GetHandle(), pthread_t(0));
  release.Set();
  EXPECT_TRUE(thread.WaitForFinish(InfiniteWait));
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(first->GetExitCode(), 5);
  // A finished object starts again with a new record; the old one stays finished.
  release.Reset();
  ASSERT_TRUE(thread.Start());
  Ref<PosixThread> second = thread.GetRecord();
  EXPECT_NE(second.GetRef(), first.GetRef());
  EXPECT_TRUE(first->IsFinished());
  release.Set();
  EXPECT_TRUE(thread.WaitForFinish(InfiniteWait));
  EXPECT_EQ(second->GetExitCode(), 5);
  EXPECT_EQ(thread.runs, 2);
}

TEST_F(ThreadConcurrency, InitResultDecidesBodyDoneAndExitCode) {
  struct Case {
    bool init;
    int32_t body;
    int wantRuns;
    bool wantDoneInitFailed;
    int32_t wantExitCode;
  } cases[] = {
      {false, 7, 0, true, -1},
      {true, 7, 1, false, 7},
      {true, -3, 1, false, -3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "init " << c.init << " body " << c.body);
    TestThread thread([&] { return c.body; }, c.init);
    ASSERT_TRUE(thread.Start());
    Ref<PosixThread> record = thread.GetRecord();
    EXPECT_TRUE(thread.WaitForFinish(InfiniteWait));
    EXPECT_TRUE(record->IsFinished());
    EXPECT_EQ(record->GetExitCode(), c.wantExitCode);
    EXPECT_EQ(thread.runs, c.wantRuns);
    EXPECT_EQ(thread.dones, 1);
    EXPECT_EQ(thread.doneInitFailed, c.wantDoneInitFailed);
  }
}

TEST_F(ThreadConcurrency, StartedThreadHasItsObjectAsCurrent) {
  std::atomic<ThreadBase *> seen{nullptr};
  std::atomic<PosixThread *> seenRecord{nullptr};
  TestThread thread([&] {
    seen = GetCurrentThreadBase();
    seenRecord = GetCurrentThreadRecord().GetRef();
    return 0;
  });
  ASSERT_TRUE(thread.Start());
  Ref<PosixThread> record = thread.GetRecord();
  ASSERT_TRUE(thread.WaitForFinish(InfiniteWait));
  EXPECT_EQ(seen.load(), &thread);
  EXPECT_EQ(seenRecord.load(), record.GetRef());
}

TEST_F(ThreadConcurrency, DestroyingAFinishedObjectWritesNothing) {
  RecordingLog log;
  {
    TestThread thread([] { return 0; });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitForFinish(InfiniteWait));
  }
  TestThread *onHeap = new TestThread([] { return 0; });
  ASSERT_TRUE(onHeap->Start());
  ASSERT_TRUE(onHeap->WaitForFinish(InfiniteWait));
  delete onHeap;
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

// The body blocks on an event that another thread sets 50 ms after the destroyer began waiting
// for the thread's end; the destruction returns only after the body ended, and reports once.
void DestroyRunningObject(bool destroyerHasThreadObject) {
  RecordingLog log;
  EventBlocker release(2);
  std::atomic<bool> ended{false};
  TestThread *thread = new TestThread([&] {
    bool got = release.Acquire(InfiniteWait);
    ended = true;
    return got ? 0 : 1;
  });
  ASSERT_TRUE(thread->Start());
  WaitUntil([&] { return release.GetSlot()->QueueLength() == 1; });
  // The record outlives the delete. A fixed delay from here is not enough: on a loaded machine the
  // destroyer may start later than the body is released and then finds the thread ended.
  Ref<PosixThread> record = thread->GetRecord();
  std::thread setter([&] {
    WaitUntil([&] { return record->GetFinishedEvent()->QueueLength() == 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.Set();
  });
  auto destroy = [&] {
    delete thread;
    EXPECT_TRUE(ended);
  };
  if (destroyerHasThreadObject) {
    destroy();
  } else {
    std::thread destroyer(destroy);
    destroyer.join();
  }
  setter.join();
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{DestroyingRunning});
}

TEST_F(ThreadConcurrency, DestroyingARunningObjectReportsAndWaits) { DestroyRunningObject(true); }

TEST_F(ThreadConcurrency, ThreadWithoutObjectAlsoWaitsBeforeDestroying) {
  DestroyRunningObject(false);
}

// Counts Done calls of objects that may be gone by then.
std::atomic<int> SelfDeletingDones{0};

class SelfDeletingThread : public ThreadBase {
public:
  explicit SelfDeletingThread(EventBlocker *gate) : _gate(gate) {}
  int32_t Run() override {
    _gate->Acquire(InfiniteWait);
    delete this;
    // The thread's current object is gone with it: nothing is left to wait with.
    return GetCurrentThreadBase() == nullptr ? 3 : 4;
  }
  void Done(bool) override { ++SelfDeletingDones; }

private:
  EventBlocker *_gate;
};

TEST_F(ThreadConcurrency, BodyThatDeletesItsOwnObjectEndsCleanly) {
  RecordingLog log;
  EventBlocker gate(0);
  SelfDeletingDones = 0;
  SelfDeletingThread *thread = new SelfDeletingThread(&gate);
  ASSERT_TRUE(thread->Start());
  ThreadBlocker end(*thread);
  Ref<PosixThread> record = thread->GetRecord();
  gate.Set();
  EXPECT_TRUE(end.Acquire(InfiniteWait));
  EXPECT_EQ(record->GetExitCode(), 3);
  EXPECT_EQ(SelfDeletingDones, 0);
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

TEST_F(ThreadConcurrency, ThreadWithoutObjectCannotWait) {
  EventBlocker release(2);
  TestThread thread([&] { return release.Acquire(InfiniteWait) ? 0 : 1; });
  ASSERT_TRUE(thread.Start());
  std::thread bare([&] {
    EXPECT_EQ(GetCurrentThreadBase(), nullptr);
    EXPECT_TRUE(GetCurrentThreadRecord().IsNull());
    auto start = std::chrono::steady_clock::now();
    EventBlocker signalled(3);
    SemaphoreBlocker semaphore(0x7FFFFFFF, 1);
    EXPECT_FALSE(signalled.Acquire(InfiniteWait));
    EXPECT_FALSE(semaphore.Acquire(InfiniteWait));
    BlockerSimpleBase *both[] = {&signalled, &semaphore};
    EXPECT_EQ(WaitForMultipleBlockers(both, 2, false, InfiniteWait), 0u);
    EXPECT_EQ(WaitForMultipleBlockers(both, 2, true, InfiniteWait), 0u);
    EXPECT_FALSE(thread.WaitForFinish(InfiniteWait));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_TRUE(signalled.GetEvent()->IsSignalled());
    EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 1);
  });
  bare.join();
  release.Set();
  EXPECT_TRUE(thread.WaitForFinish(InfiniteWait));
}

TEST_F(ThreadConcurrency, RunningThreadAttachesAndDetaches) {
  std::thread bare([] {
    EXPECT_EQ(GetCurrentThreadBase(), nullptr);
    {
      RunningThread outer;
      EXPECT_EQ(GetCurrentThreadBase(), &outer);
      Ref<PosixThread> record = GetCurrentThreadRecord();
      ASSERT_TRUE(record.NotNull());
      EXPECT_EQ(outer.GetHandle(), pthread_self());
      EXPECT_TRUE(outer.IsRunning());
      EventBlocker signalled(1);
      EventBlocker unset(0);
      EXPECT_TRUE(signalled.Acquire(InfiniteWait));
      EXPECT_FALSE(unset.Acquire(10));
      {
        // A second attach shares the record of the first.
        RunningThread inner;
        EXPECT_EQ(GetCurrentThreadBase(), &inner);
        EXPECT_EQ(inner.GetRecord().GetRef(), record.GetRef());
        EXPECT_EQ(inner.AttachCurrentThread(), &inner); // already attached: unchanged
        signalled.Set();
        EXPECT_TRUE(signalled.Acquire(0));
      }
      EXPECT_EQ(GetCurrentThreadBase(), &outer);
      EXPECT_FALSE(record->IsFinished());
    }
    EXPECT_EQ(GetCurrentThreadBase(), nullptr);
    EventBlocker signalled(1);
    EXPECT_FALSE(signalled.Acquire(0));
  });
  bare.join();
}

class ReplacingHook : public ThreadHook {
public:
  int32_t OnThreadStart(ThreadBase *object) override {
    UnlockThreadHooks();
    seen = object;
    return 42;
  }
  std::atomic<ThreadBase *> seen{nullptr};
};

TEST_F(ThreadConcurrency, FirstHookDecidesWhatANewThreadDoes) {
  ReplacingHook hook;
  EXPECT_TRUE(hook.Install());
  EXPECT_FALSE(hook.Install());
  TestThread thread([] { return 0; });
  ASSERT_TRUE(thread.Start());
  Ref<PosixThread> record = thread.GetRecord();
  // The replacing hook did not make the object current; its record still reports the end.
  while (!record->IsFinished())
    std::this_thread::yield();
  EXPECT_EQ(record->GetExitCode(), 42);
  EXPECT_EQ(hook.seen.load(), &thread);
  EXPECT_EQ(thread.runs, 0);
  EXPECT_TRUE(hook.Uninstall());
  EXPECT_FALSE(hook.Uninstall());
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.WaitForFinish(InfiniteWait));
  EXPECT_EQ(thread.runs, 1);
}

TEST(ThreadNames, FirstRegistrationStays) {
  EXPECT_STREQ(GetThreadName(uint64_t(pthread_self())), "Main Thread");
  EXPECT_EQ(GetThreadNameId(uint64_t(pthread_self())), 0);
  RegisterThreadName(0xDEAD0001, 7, "first");
  RegisterThreadName(0xDEAD0001, 8, "second");
  EXPECT_STREQ(GetThreadName(0xDEAD0001), "first");
  EXPECT_EQ(GetThreadNameId(0xDEAD0001), 7);
  RegisterThreadName(0xDEAD0002, 9, "");
  EXPECT_TRUE(GetThreadName(0xDEAD0002).IsNull());
  EXPECT_EQ(GetThreadNameId(0xDEAD0002), 9);
  EXPECT_TRUE(GetThreadName(0xDEAD0003).IsNull());
  EXPECT_EQ(GetThreadNameId(0xDEAD0003), -1);
}

// Counts the thread hooks of the allocator interface. A static object: threads of earlier
// tests may still free through the installed allocator while they end.
class ThreadCountingAllocator final : public MemFunctions {
public:
  void ThreadStarted() override { ++started; }
  void ThreadEnded() override { ++ended; }
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
};

constinit ThreadCountingAllocator CountingThreadHooks;

struct CallRecord {
  std::atomic<int> calls{0};
  std::atomic<pthread_t> thread{0};
  std::atomic<int> startedBefore{-1};
  ThreadCountingAllocator *allocator = nullptr;
};

int32_t RecordCall(void *argument) {
  CallRecord *record = static_cast<CallRecord *>(argument);
  record->startedBefore = record->allocator ? record->allocator->started.load() : -1;
  record->thread = pthread_self();
  ++record->calls;
  return 77;
}

TEST_F(ThreadConcurrency, CreateThreadObjectRunsTheFunctionAndNamesTheThread) {
  ThreadCountingAllocator &allocator = CountingThreadHooks;
  allocator.started = 0;
  allocator.ended = 0;
  MemFunctions *previous = SetMainAllocatorForTesting(&allocator);
  CallRecord first, second;
  first.allocator = second.allocator = &allocator;
  ThreadObject *a = CreateThreadObject(0x10000, RecordCall, &first, 1, "Worker A");
  ThreadObject *b = CreateThreadObject(0, RecordCall, &second, 2, "Worker B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Ref<PosixThread> recordA = a->GetRecord();
  EXPECT_TRUE(a->WaitForFinish(InfiniteWait));
  EXPECT_TRUE(b->WaitForFinish(InfiniteWait));
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_NE(first.thread.load(), pthread_self());
  EXPECT_GE(first.startedBefore, 1); // ThreadStarted runs before the function
  EXPECT_EQ(allocator.started, 2);
  EXPECT_EQ(allocator.ended, 2);
  EXPECT_EQ(recordA->GetExitCode(), 0); // the function's result is not the exit code
  EXPECT_EQ(a->GetThreadKind(), 1);
  EXPECT_EQ(a->GetStackSize(), 0x10000u);
  EXPECT_GT(a->GetThreadNumber(), 0xAA00u);
  EXPECT_EQ(b->GetThreadNumber(), a->GetThreadNumber() + 1);
  EXPECT_STREQ(GetThreadName(a->GetThreadNumber()), "Worker A");
  EXPECT_EQ(GetThreadNameId(b->GetThreadNumber()), 2);
  delete a;
  delete b;
  SetMainAllocatorForTesting(previous);
}

// These run in a fresh process (the death-test child), where the counters and hooks are as
// the process set-up left them.
void CreateTwoThreadObjectsAndExit() {
  RunningThread self;
  CallRecord a;
  CallRecord b;
  ThreadObject *first = CreateThreadObject(0, RecordCall, &a, 1, "first");
  ThreadObject *second = CreateThreadObject(0, RecordCall, &b, 2, "second");
  bool ok = first && second && first->GetThreadNumber() == 43521 &&
            second->GetThreadNumber() == 43522 && std::string(GetThreadName(43521)) == "first" &&
            GetThreadNameId(43522) == 2;
  delete first;
  delete second;
  std::_Exit(ok ? 0 : 1);
}

void StartWithoutHookAndExit() {
  ExitThreads(); // takes the start-up hook away
  std::atomic<bool> ran{false};
  TestThread *thread = new TestThread([&] {
    ran = true;
    return 0;
  });
  bool ok = thread->Start();
  Ref<PosixThread> record = thread->GetRecord();
  while (ok && !record->IsFinished())
    std::this_thread::yield();
  ok = ok && record->GetExitCode() == -1 && !ran;
  std::_Exit(ok ? 0 : 1);
}

TEST(ThreadsDeathTest, FirstThreadNumbersAre43521And43522) {
  EXPECT_EXIT(CreateTwoThreadObjectsAndExit(), testing::ExitedWithCode(0), "");
}

TEST(ThreadsDeathTest, ThreadWithoutHookRunsNothing) {
  EXPECT_EXIT(StartWithoutHookAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
