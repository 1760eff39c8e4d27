#include "core/threads/critical_section.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

bool TryLockFromOtherThread(CriticalSection &section, bool *error) {
  bool taken = false;
  std::thread other([&] {
    taken = section.TryLock();
    *error = section.Error();
    if (taken)
      section.Unlock();
  });
  other.join();
  return taken;
}

TEST(CriticalSectionConcurrency, RecursiveLockIsFreeAfterAsManyUnlocks) {
  CriticalSection section;
  EXPECT_TRUE(section.IsInitialised());
  section.Lock();
  section.Lock();
  EXPECT_FALSE(section.Error());
  bool error = true;
  EXPECT_FALSE(TryLockFromOtherThread(section, &error));
  EXPECT_FALSE(error); // a busy section is no error
  section.Unlock();
  EXPECT_FALSE(TryLockFromOtherThread(section, &error));
  section.Unlock();
  EXPECT_FALSE(section.Error());
  EXPECT_TRUE(TryLockFromOtherThread(section, &error));
  EXPECT_FALSE(error);
}

TEST(CriticalSectionConcurrency, SecondThreadWaitsForTheLastUnlock) {
  CriticalSection section;
  std::atomic<bool> entered{false};
  section.Lock();
  section.Lock();
  std::thread other([&] {
    section.Lock();
    entered = true;
    section.Unlock();
  });
  section.Unlock();
  // Still held once: the other thread cannot be inside.
  for (int i = 0; i < 100; ++i)
    std::this_thread::yield();
  EXPECT_FALSE(entered);
  section.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(CriticalSectionConcurrency, ManyThreadsCountUnderTheLock) {
  CriticalSection section;
  int counter = 0;
  std::thread threads[4];
  for (auto &t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 10000; ++i) {
        ScopedLock lock(section);
        ScopedLock again(section);
        ++counter;
      }
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(CriticalSection, InertSectionSkipsEverything) {
  CriticalSection section;
  section.Init(false);
  EXPECT_FALSE(section.IsInitialised());
  section.Lock();
  section.Unlock();
  section.Unlock(); // would fail on a real mutex
  EXPECT_FALSE(section.Error());
  EXPECT_TRUE(section.TryLock());
  EXPECT_TRUE(section.TryLock());
  section.Init(true);
  EXPECT_TRUE(section.TryLock());
  section.Unlock();
  EXPECT_FALSE(section.Error());
}

TEST(CriticalSection, FailedUnlockSetsTheErrorFlag) {
  CriticalSection section;
  section.Unlock(); // not held by this thread
  EXPECT_TRUE(section.Error());
  section.Lock();
  EXPECT_FALSE(section.Error()); // the flag tells only the last call
  section.Unlock();
}

} // namespace
