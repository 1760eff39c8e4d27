#include "core/threads/raw_threads.h"

#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "core/threads/internal/thread_test_support.h"

namespace {

void *Double(void *argument) {
  return reinterpret_cast<void *>(reinterpret_cast<intptr_t>(argument) * 2);
}

void *Signal(void *argument) {
  static_cast<std::atomic<bool> *>(argument)->store(true);
  return nullptr;
}

void *ReportSelf(void *argument) {
  ThreadHandle self;
  ThreadHandle answer = CurrentThreadId(&self);
  *static_cast<ThreadHandle *>(argument) = self;
  return pthread_equal(self, answer) ? argument : nullptr;
}

TEST(RawThreadsConcurrency, StartAndJoinReturnTheResult) {
  ThreadHandle handle;
  ASSERT_TRUE(StartThread(&handle, 32768, Double, reinterpret_cast<void *>(21)));
  EXPECT_TRUE(SetThreadPriority(handle, 2));
  void *result = nullptr;
  EXPECT_TRUE(JoinThread(handle, &result));
  EXPECT_EQ(reinterpret_cast<intptr_t>(result), 42);
}

TEST(RawThreadsConcurrency, NullEntryStartsNothingAndStoresNothing) {
  ThreadHandle handle = pthread_self();
  EXPECT_FALSE(StartThread(&handle, 32768, nullptr, nullptr));
  EXPECT_TRUE(pthread_equal(handle, pthread_self()));
}

TEST(RawThreadsConcurrency, NullHandlePlaceStillStarts) {
  // Nobody can join the thread: its flag outlives the test, and the wait has a deadline, so a
  // thread that never runs fails the test instead of hanging it.
  static std::atomic<bool> ran;
  ran = false;
  ASSERT_TRUE(StartThread(nullptr, 32768, Signal, &ran));
  EXPECT_TRUE(threadtest::WaitUntil([] { return ran.load(); }, std::chrono::seconds(10)))
      << "the detached thread did not run";
}

TEST(RawThreadsConcurrency, CurrentThreadIdNamesTheCaller) {
  ThreadHandle seen;
  ThreadHandle handle;
  ASSERT_TRUE(StartThread(&handle, 0, ReportSelf, &seen));
  void *result = nullptr;
  ASSERT_TRUE(JoinThread(handle, &result));
  EXPECT_EQ(result, &seen);
  EXPECT_TRUE(pthread_equal(seen, handle));
  EXPECT_TRUE(pthread_equal(CurrentThreadId(nullptr), pthread_self()));
}

} // namespace
