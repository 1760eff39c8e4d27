// The count of running library threads, and the counting allocator of the tests next to threads
// the program started (the file server's worker and the job threads run during whole suites).
#include "core/threads/running_threads.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/memory/mem_functions.h"
#include "core/threads/internal/thread_test_support.h"
#include "core/threads/thread_object.h"
#include "testing/counting_allocator.h"

using namespace MultiThread;
using testkit::CountingAllocator;
using threadtest::WaitUntil;

namespace {

// A library thread that allocates and frees through the main allocator until told to stop.
struct AllocatingThread {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> rounds{0};
  ThreadObject *object = nullptr;

  AllocatingThread() {
    object = CreateThreadObject(0, &Body, this, 0, "allocating");
    EXPECT_NE(object, nullptr);
  }
  ~AllocatingThread() {
    stop = true;
    if (object != nullptr) {
      EXPECT_TRUE(object->WaitForFinish(30000));
    }
    delete object;
  }

  static int32_t Body(void *argument) {
    auto *self = static_cast<AllocatingThread *>(argument);
    // Bounded: a test that forgets to stop it still ends.
    for (int64_t i = 0; i < 50000000 && !self->stop; ++i) {
      void *block = AllocateChecked(MainAllocator, 48);
      MainAllocator->Free(block);
      SafeAllocator->Free(AllocateChecked(SafeAllocator, 16));
      ++self->rounds;
    }
    return 0;
  }

  void WaitForRounds(int64_t more) {
    const int64_t target = rounds + more;
    WaitUntil([&] { return rounds >= target; });
  }
};

class RunningThreadsConcurrency : public testing::Test {
protected:
  RunningThread _self;
};

TEST_F(RunningThreadsConcurrency, CountFollowsStartedThreadsUntilTheirEnd) {
  const int32_t before = RunningThreadCount();
  {
    AllocatingThread first;
    AllocatingThread second;
    EXPECT_EQ(RunningThreadCount(), before + 2);
  }
  EXPECT_EQ(RunningThreadCount(), before);
}

TEST_F(RunningThreadsConcurrency, ThisThreadCounterSeesOnlyItsOwnAllocations) {
  AllocatingThread worker;
  worker.WaitForRounds(10);
  {
    CountingAllocator counting(CountingAllocator::Install::ThisThread);
    void *blocks[4];
    for (void *&block : blocks)
      block = AllocateChecked(MainAllocator, 100);
    void *page = SafeAllocator->AllocatePage(4096, 4096);
    // The worker goes on allocating while this thread counts.
    worker.WaitForRounds(1000);
    for (void *block : blocks)
      MainAllocator->Free(block);
    SafeAllocator->FreePage(page, 4096);
    EXPECT_EQ(counting.Allocations(), 5);
    EXPECT_EQ(counting.Frees(), 5);
    EXPECT_EQ(counting.BytesAllocated(), 4 * 100 + 4096);
    EXPECT_EQ(counting.LiveBlocks(), 0);
    EXPECT_EQ(counting.ForeignFrees(), 0);
    // Nested counters of one thread: the inner one takes the allocations while it lives.
    {
      CountingAllocator inner(CountingAllocator::Install::ThisThread);
      MainAllocator->Free(AllocateChecked(MainAllocator, 8));
      EXPECT_EQ(inner.Allocations(), 1);
    }
    MainAllocator->Free(AllocateChecked(MainAllocator, 8));
    EXPECT_EQ(counting.Allocations(), 6);
  }
  // The counter is gone: the worker must never reach it again (the sanitizers see a stale use).
  worker.WaitForRounds(1000);
  EXPECT_EQ(MainAllocator.Get(), DefaultAllocator());
  EXPECT_EQ(SafeAllocator.Get(), DefaultAllocator());
}

TEST(RunningThreadsDeathTest, InstallingOrRemovingACountingAllocatorBesideAThreadAborts) {
  EXPECT_DEATH(
      {
        RunningThread self;
        AllocatingThread worker;
        CountingAllocator counting;
      },
      "CountingAllocator installed while 1 other thread");
  EXPECT_DEATH(
      {
        RunningThread self;
        auto *counting = new CountingAllocator();
        AllocatingThread worker;
        delete counting;
      },
      "CountingAllocator removed while 1 other thread");
}

} // namespace
