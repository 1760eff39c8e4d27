#include "core/threads/blockers.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads/internal/thread_test_support.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_base.h"
#include "core/threads/thread_object.h"

using namespace MultiThread;
using threadtest::StartAttached;
using threadtest::WaitUntil;
using threadtest::Worker;

namespace {

constexpr int Repeats = 1000;

int32_t Queued(const BlockerSimpleBase &blocker) { return blocker.GetSlot()->QueueLength(); }

// ---- Deadline arithmetic

TEST(Deadline, SecondsAndMicrosecondsCarry) {
  struct Case {
    int64_t seconds, microseconds;
    uint32_t timeoutMs;
    int64_t wantSeconds, wantNanoseconds;
  } cases[] = {
      {10, 0, 0, 10, 0},
      {10, 999999, 1, 11, 999000},
      {10, 500000, 1500, 12, 0},
      {0, 123, 2000, 2, 123000},
      {7, 999000, 999, 8, 998000000},
      {5, 0, 0xFFFFFFFE, 5 + 4294967, 294000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.seconds << " s " << c.microseconds << " us + " << c.timeoutMs << " ms");
    Deadline d = DeadlineAfter(c.seconds, c.microseconds, c.timeoutMs);
    EXPECT_TRUE(d.limited);
    EXPECT_EQ(d.time.tv_sec, c.wantSeconds);
    EXPECT_EQ(d.time.tv_nsec, c.wantNanoseconds);
  }
  EXPECT_FALSE(DeadlineAfter(10, 0, InfiniteWait).limited);
  EXPECT_FALSE(ComputeDeadline(InfiniteWait).limited);
}

TEST(Deadline, TakenOnTheMonotonicClock) {
  timespec before;
  clock_gettime(CLOCK_MONOTONIC, &before);
  Deadline d = ComputeDeadline(250);
  int64_t delta =
      (int64_t(d.time.tv_sec) - before.tv_sec) * 1000000000LL + (d.time.tv_nsec - before.tv_nsec);
  EXPECT_GE(delta, 249000000);
  EXPECT_LT(delta, 1250000000);
}

// ---- The blocker table: every case 1000 times

// Three workers with and one without a current thread object, reused by every repeat.
struct Workers {
  threadtest::Worker attached[3];
  threadtest::Worker bare{false};
};

// The test thread owns a current thread object for its waits.
class BlockerConcurrency : public testing::Test {
protected:
  RunningThread _self;
  Workers _workers;
};

void EventTypeOneGivesOneAcquire(Workers &) {
  EventBlocker event(1);
  EXPECT_TRUE(event.Acquire(0));
  EXPECT_FALSE(event.Acquire(0));
}

void EventTypeThreeStaysUntilReset(Workers &) {
  EventBlocker event(3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(event.Acquire(0));
  event.Reset();
  EXPECT_FALSE(event.Acquire(0));
}

void AutoEventSetWithoutWaiterServesOneAcquire(Workers &) {
  EventBlocker event(0);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  event.Set();
  EXPECT_TRUE(event.GetEvent()->IsSignalled());
  EXPECT_TRUE(event.Acquire(0));
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  EXPECT_FALSE(event.Acquire(0));
}

void AutoEventSetWakesExactlyOneOfTwoWaiters(Workers &w) {
  EventBlocker event(0);
  std::atomic<int> woken{0};
  for (int i = 0; i < 2; ++i)
    w.attached[i].Post([&] { woken += event.Acquire(InfiniteWait) ? 1 : 0; });
  WaitUntil([&] { return Queued(event) == 2; });
  event.Set();
  EXPECT_EQ(Queued(event), 1);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  WaitUntil([&] { return woken == 1; });
  EXPECT_EQ(Queued(event), 1);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  event.Set();
  for (int i = 0; i < 2; ++i)
    w.attached[i].Finish();
  EXPECT_EQ(woken, 2);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
}

void ManualEventSetWakesAllThreeAndStaysSet(Workers &w) {
  EventBlocker event(2);
  std::atomic<int> woken{0};
  for (int i = 0; i < 3; ++i)
    w.attached[i].Post([&] { woken += event.Acquire(InfiniteWait) ? 1 : 0; });
  WaitUntil([&] { return Queued(event) == 3; });
  event.Set();
  for (int i = 0; i < 3; ++i)
    w.attached[i].Finish();
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(event.GetEvent()->IsSignalled());
  EXPECT_EQ(Queued(event), 0);
  event.Reset();
  EXPECT_FALSE(event.Acquire(0));
}

void PulseWithNobodyWaitingChangesNothing(Workers &) {
  for (uint32_t type : {0u, 2u}) {
    EventBlocker event(type);
    event.Pulse();
    EXPECT_FALSE(event.GetEvent()->IsSignalled());
    EXPECT_FALSE(event.Acquire(0));
  }
}

void PulseWakesTheWaiterWithoutSignalling(Workers &w) {
  EventBlocker event(2);
  std::atomic<bool> woken{false};
  w.attached[0].Post([&] { woken = event.Acquire(InfiniteWait); });
  WaitUntil([&] { return Queued(event) == 1; });
  event.Pulse();
  w.attached[0].Finish();
  EXPECT_TRUE(woken);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
}

void SemaphoreReleaseHandsTheUnitToTheWaiter(Workers &w) {
  SemaphoreBlocker semaphore(0x7FFFFFFF, 0);
  std::atomic<bool> got{false};
  w.attached[0].Post([&] { got = semaphore.Acquire(InfiniteWait); });
  WaitUntil([&] { return Queued(semaphore) == 1; });
  semaphore.Release();
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 0);
  w.attached[0].Finish();
  EXPECT_TRUE(got);
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 0);
  semaphore.Release();
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 1);
}

void SemaphoreMaximumIsNotEnforced(Workers &) {
  SemaphoreBlocker semaphore(1, 0);
  semaphore.Release();
  semaphore.Release();
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 2);
  EXPECT_EQ(semaphore.GetSemaphore()->GetMaximum(), 1);
}

void RecursiveMutexPassesToTheQueuedThreadAfterThreeReleases(Workers &w) {
  MutexBlocker mutex(false);
  Ref<PosixThread> mine = GetCurrentThreadRecord();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(mutex.Acquire(0));
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), mine.GetRef());
  EXPECT_EQ(mutex.GetMutex()->GetRecursionCount(), 3);
  std::atomic<BlockerPlug *> waiterRecord{nullptr};
  std::atomic<bool> got{false}, letGo{false};
  w.attached[0].Post([&] {
    waiterRecord = GetCurrentThreadRecord().GetRef();
    got = mutex.Acquire(InfiniteWait);
    while (!letGo)
      std::this_thread::yield();
    mutex.Release();
  });
  WaitUntil([&] { return Queued(mutex) == 1; });
  mutex.Release();
  mutex.Release();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), mine.GetRef());
  EXPECT_EQ(mutex.GetMutex()->GetRecursionCount(), 1);
  EXPECT_EQ(Queued(mutex), 1);
  mutex.Release();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), waiterRecord.load());
  EXPECT_EQ(mutex.GetMutex()->GetRecursionCount(), 1);
  WaitUntil([&] { return got.load(); });
  letGo = true;
  w.attached[0].Finish();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), nullptr);
  EXPECT_EQ(mutex.GetMutex()->GetRecursionCount(), 0);
}

void MutexReleaseByANonOwnerIsIgnored(Workers &w) {
  MutexBlocker mutex(true);
  Ref<PosixThread> mine = GetCurrentThreadRecord();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), mine.GetRef());
  w.attached[0].Post([&] { mutex.Release(); });
  w.attached[0].Finish();
  w.bare.Post([&] { mutex.Release(); });
  w.bare.Finish();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), mine.GetRef());
  EXPECT_EQ(mutex.GetMutex()->GetRecursionCount(), 1);
  mutex.Release();
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), nullptr);
}

void WaitAnyTakesTheFirstAvailableAndLeavesTheRest(Workers &) {
  EventBlocker event(1);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 1);
  BlockerSimpleBase *both[] = {&event, &semaphore};
  EXPECT_EQ(WaitForMultipleBlockers(both, 2, false, 0), 1u);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 1);
  EXPECT_EQ(Queued(event) + Queued(semaphore), 0);
}

void WaitAnyGetsTheReleasedSemaphore(Workers &) {
  EventBlocker event(0);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 0);
  semaphore.Release();
  BlockerSimpleBase *both[] = {&event, &semaphore};
  EXPECT_EQ(WaitForMultipleBlockers(both, 2, false, InfiniteWait), 2u);
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 0);
  EXPECT_EQ(Queued(event) + Queued(semaphore), 0);
}

void ZeroTimeOutLeavesNoPlugQueued(Workers &w) {
  EventBlocker event(0);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 0);
  MutexBlocker mutex(false);
  std::atomic<bool> held{false}, letGo{false};
  w.attached[0].Post([&] {
    held = mutex.Acquire(0);
    while (!letGo)
      std::this_thread::yield();
    mutex.Release();
  });
  WaitUntil([&] { return held.load(); });
  BlockerSimpleBase *all[] = {&event, &semaphore, &mutex};
  EXPECT_EQ(WaitForMultipleBlockers(all, 3, false, 0), 0u);
  EXPECT_EQ(WaitForMultipleBlockers(all, 3, true, 0), 0u);
  EXPECT_EQ(Queued(event) + Queued(semaphore) + Queued(mutex), 0);
  letGo = true;
  w.attached[0].Finish();
}

void WaitAllTakesEveryBlocker(Workers &) {
  EventBlocker event(1);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 1);
  MutexBlocker mutex(false);
  BlockerSimpleBase *all[] = {&event, &semaphore, &mutex};
  EXPECT_EQ(WaitForMultipleBlockers(all, 3, true, 0), 1u);
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 0);
  EXPECT_EQ(mutex.GetMutex()->GetOwner(), GetCurrentThreadRecord().GetRef());
  mutex.Release();
}

void FailedWaitAllGivesTheAutomaticSignalBack(Workers &) {
  EventBlocker event(1);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 0);
  BlockerSimpleBase *all[] = {&event, &semaphore};
  EXPECT_EQ(WaitForMultipleBlockers(all, 2, true, 0), 0u);
  EXPECT_TRUE(event.GetEvent()->IsSignalled());
  EXPECT_EQ(Queued(event) + Queued(semaphore), 0);
}

void WaitAllCompletesWhenTheLastBlockerArrives(Workers &w) {
  EventBlocker event(0);
  SemaphoreBlocker semaphore(0x7FFFFFFF, 0);
  BlockerSimpleBase *all[] = {&event, &semaphore};
  w.bare.Post([&] {
    semaphore.Release();
    event.Set();
  });
  EXPECT_EQ(WaitForMultipleBlockers(all, 2, true, InfiniteWait), 1u);
  w.bare.Finish();
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
  EXPECT_EQ(semaphore.GetSemaphore()->GetCount(), 0);
}

void DestroyedBlockerFailsItsWaiter(Workers &w) {
  EventBlocker *event = new EventBlocker(0);
  std::atomic<int> result{-1};
  w.attached[0].Post(
      [&, slot = event->GetSlot()] { result = WaitForSingleSlot(slot, InfiniteWait) ? 1 : 0; });
  WaitUntil([&] { return Queued(*event) == 1; });
  delete event;
  w.attached[0].Finish();
  EXPECT_EQ(result, 0);
}

int32_t ReturnAtOnce(void *) { return 0; }

void ThreadBlockerOfAFinishedThreadIsAvailable(Workers &) {
  ThreadObject *thread = CreateThreadObject(0, ReturnAtOnce, nullptr, 9, "blocker test");
  ASSERT_NE(thread, nullptr);
  ThreadBlocker end(*thread);
  EXPECT_TRUE(end.Acquire(InfiniteWait));
  EXPECT_TRUE(thread->WaitForFinish(0));
  ThreadBlocker afterwards(*thread);
  EXPECT_TRUE(afterwards.Acquire(0));
  EXPECT_TRUE(end.Acquire(0));
  delete thread;
  EXPECT_TRUE(afterwards.Acquire(0)); // the record outlives the object
}

struct BlockerCase {
  const char *name;
  void (*run)(Workers &);
  int repeats = Repeats;
};

const BlockerCase BlockerCases[] = {
    {"EventTypeOne", EventTypeOneGivesOneAcquire},
    {"EventTypeThree", EventTypeThreeStaysUntilReset},
    {"AutoEventSetWithoutWaiter", AutoEventSetWithoutWaiterServesOneAcquire},
    {"AutoEventWakesOneOfTwo", AutoEventSetWakesExactlyOneOfTwoWaiters},
    {"ManualEventWakesAllThree", ManualEventSetWakesAllThreeAndStaysSet},
    {"PulseWithNobodyWaiting", PulseWithNobodyWaitingChangesNothing},
    {"PulseWakesTheWaiter", PulseWakesTheWaiterWithoutSignalling},
    {"SemaphoreHandsOver", SemaphoreReleaseHandsTheUnitToTheWaiter},
    {"SemaphoreMaximum", SemaphoreMaximumIsNotEnforced},
    {"RecursiveMutex", RecursiveMutexPassesToTheQueuedThreadAfterThreeReleases},
    {"MutexReleaseByNonOwner", MutexReleaseByANonOwnerIsIgnored},
    {"WaitAnyTakesTheFirst", WaitAnyTakesTheFirstAvailableAndLeavesTheRest},
    {"WaitAnyGetsTheSemaphore", WaitAnyGetsTheReleasedSemaphore},
    {"ZeroTimeOutLeavesNoPlug", ZeroTimeOutLeavesNoPlugQueued},
    {"WaitAllTakesEveryBlocker", WaitAllTakesEveryBlocker},
    {"FailedWaitAllKeepsTheSignal", FailedWaitAllGivesTheAutomaticSignalBack},
    {"WaitAllCompletesLate", WaitAllCompletesWhenTheLastBlockerArrives},
    {"DestroyedBlocker", DestroyedBlockerFailsItsWaiter},
    // Starts a thread each time, which is slow under the sanitizers.
    {"ThreadBlockerOfAFinishedThread", ThreadBlockerOfAFinishedThreadIsAvailable, 100},
};

void PrintTo(const BlockerCase &c, std::ostream *out) { *out << c.name; }

// One test per case of the table, each case repeated.
class BlockerTableConcurrency : public testing::TestWithParam<BlockerCase> {
protected:
  RunningThread _self;
  Workers _workers;
};

TEST_P(BlockerTableConcurrency, Repeated) {
  const BlockerCase &c = GetParam();
  for (int i = 0; i < c.repeats; ++i) {
    c.run(_workers);
    if (HasFailure()) {
      ADD_FAILURE() << "in repeat " << i;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blockers, BlockerTableConcurrency, testing::ValuesIn(BlockerCases),
                         [](const testing::TestParamInfo<BlockerCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(BlockerConcurrency, NoSlotsOrAMissingSlotFailAtOnce) {
  EXPECT_EQ(WaitForMultipleSlots(nullptr, 0, false, InfiniteWait), 0u);
  EXPECT_EQ(WaitForMultipleSlots(nullptr, 0, true, InfiniteWait), 0u);
  EventBlocker event(3);
  BlockerSimpleBase *withHole[] = {&event, nullptr};
  EXPECT_EQ(WaitForMultipleBlockers(withHole, 2, false, InfiniteWait), 0u);
  EventBlocker moved(std::move(event));
  EXPECT_TRUE(moved.Acquire(0));
  EXPECT_EQ(event.GetSlot(), nullptr);
  EXPECT_FALSE(event.Acquire(0));
}

TEST_F(BlockerConcurrency, ManyBlockersGoThroughHeapStorage) {
  std::vector<EventBlocker> events;
  for (int i = 0; i < 20; ++i)
    events.emplace_back(0u);
  events[17].Set();
  std::vector<BlockerSimpleBase *> pointers;
  for (EventBlocker &e : events)
    pointers.push_back(&e);
  EXPECT_EQ(WaitForMultipleBlockers(pointers.data(), 20, false, 0), 18u);
  for (EventBlocker &e : events)
    e.Set();
  EXPECT_EQ(WaitForMultipleBlockers(pointers.data(), 20, true, 0), 1u);
}

// ---- Real time-outs

TEST_F(BlockerConcurrency, TimeOutInRealMilliseconds) {
  EventBlocker event(0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Acquire(100));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 400);
  EXPECT_EQ(Queued(event), 0);
}

TEST_F(BlockerConcurrency, InfiniteWaitEndsWhenSet) {
  EventBlocker event(0);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    event.Set();
  });
  EXPECT_TRUE(event.Acquire(InfiniteWait));
  setter.join();
  EXPECT_FALSE(event.GetEvent()->IsSignalled());
}

// ---- Races between grants and time-outs

// ThreadSanitizer slows the hand-overs down about twentyfold.
#if defined(__SANITIZE_THREAD__)
constexpr int UnitsPerReleaser = 25000;
#else
constexpr int UnitsPerReleaser = 100000;
#endif

TEST(LostGrantConcurrency, SemaphoreUnitsAreNeverLost) {
  SemaphoreBlocker a(0x7FFFFFFF, 0), b(0x7FFFFFFF, 0);
  std::atomic<bool> releasing{true};
  std::atomic<int64_t> taken{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 4; ++i)
    takers.push_back(StartAttached([&] {
      BlockerSimpleBase *both[] = {&a, &b};
      while (releasing)
        if (WaitForMultipleBlockers(both, 2, false, 2) != 0)
          ++taken;
    }));
  // Releases start once takers wait, and pause now and then so that grants meet time-outs.
  WaitUntil([&] { return Queued(a) >= 2; });
  std::thread releaseA([&] {
    for (int i = 0; i < UnitsPerReleaser; ++i) {
      a.Release();
      if (i % 32 == 0)
        std::this_thread::yield();
    }
  });
  std::thread releaseB([&] {
    for (int i = 0; i < UnitsPerReleaser; ++i) {
      b.Release();
      if (i % 32 == 0)
        std::this_thread::yield();
    }
  });
  releaseA.join();
  releaseB.join();
  releasing = false;
  for (std::thread &t : takers)
    t.join();
  int64_t left = a.GetSemaphore()->GetCount() + b.GetSemaphore()->GetCount();
  EXPECT_EQ(taken + left, 2 * UnitsPerReleaser);
  EXPECT_GT(taken, 0);
  EXPECT_EQ(Queued(a) + Queued(b), 0);
}

TEST(LostGrantConcurrency, AutomaticEventWakesAtMostOncePerSet) {
  EventBlocker a(0), b(0);
  std::atomic<bool> setting{true};
  std::atomic<int64_t> wakes{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 4; ++i)
    takers.push_back(StartAttached([&] {
      BlockerSimpleBase *both[] = {&a, &b};
      while (setting)
        if (WaitForMultipleBlockers(both, 2, false, 2) != 0)
          ++wakes;
    }));
  WaitUntil([&] { return Queued(a) >= 2; });
  std::thread setA([&] {
    for (int i = 0; i < UnitsPerReleaser; ++i) {
      a.Set();
      if (i % 32 == 0)
        std::this_thread::yield();
    }
  });
  std::thread setB([&] {
    for (int i = 0; i < UnitsPerReleaser; ++i) {
      b.Set();
      if (i % 32 == 0)
        std::this_thread::yield();
    }
  });
  setA.join();
  setB.join();
  setting = false;
  for (std::thread &t : takers)
    t.join();
  int64_t left = (a.GetEvent()->IsSignalled() ? 1 : 0) + (b.GetEvent()->IsSignalled() ? 1 : 0);
  EXPECT_LE(wakes + left, 2 * UnitsPerReleaser);
  EXPECT_GT(wakes, 0);
  EXPECT_EQ(Queued(a) + Queued(b), 0);
}

} // namespace
