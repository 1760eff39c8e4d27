#include "core/containers/ref_count.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "testing/counting_allocator.h"

namespace {

TEST(AtomicCounter, OperationsAnswerTheResultingValue) {
  int32_t word = 5;
  EXPECT_EQ(AtomicIncrement(&word), 6);
  EXPECT_EQ(AtomicDecrement(&word), 5);
  EXPECT_EQ(AtomicAdd(&word, -7), -2);
  EXPECT_EQ(AtomicExchange(&word, 40), -2);
  EXPECT_EQ(word, 40);
  word = 1;
  EXPECT_EQ(AtomicDecrement(&word), 0);
}

// Counts its endings; `keep` makes OnUnused hand it back instead of deleting it.
class Probe : public RefCount {
public:
  explicit Probe(int *ended, int *unused, bool keep = false)
      : _ended(ended), _unused(unused), _keep(keep) {}
  ~Probe() override { ++*_ended; }
  void OnUnused() const override {
    ++*_unused;
    if (!_keep)
      RefCount::OnUnused();
  }
  double GetMemoryUsed() const override { return 4.0 * 10; }

private:
  int *_ended;
  int *_unused;
  bool _keep;
};

class RefTest : public ::testing::Test {
protected:
  int ended = 0;
  int unused = 0;
};

TEST_F(RefTest, HoldersCountAndTheLastOneEndsTheObject) {
  testkit::CountingAllocator counting;
  Probe *object = new Probe(&ended, &unused);
  // Counted objects live in blocks of the allocator interface.
  EXPECT_EQ(counting.Allocations(), 1);
  EXPECT_EQ(object->RefCounter(), 0);
  {
    Ref<Probe> a(object);
    EXPECT_EQ(object->RefCounter(), 1);
    Ref<Probe> b = a;
    Ref<RefCount> base = b;
    EXPECT_EQ(object->RefCounter(), 3);
    Ref<Probe> moved(std::move(b));
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(object->RefCounter(), 3);
    const Ref<Probe> &same = a;
    a = a.GetRef(); // assigning the held object never passes through 0
    a = same;
    EXPECT_EQ(object->RefCounter(), 3);
    EXPECT_EQ(unused, 0);
    base = nullptr; // assigning null releases the old object
    EXPECT_EQ(object->RefCounter(), 2);
    EXPECT_EQ(moved->GetMemoryUsed(), 40.0);
  }
  EXPECT_EQ(unused, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(counting.Frees(), 1);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST_F(RefTest, NullHoldersDoNothing) {
  Ref<Probe> empty;
  empty.Release();
  empty = nullptr;
  Ref<Probe> copy = empty;
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.GetRef(), nullptr);
  EXPECT_FALSE(copy);
}

TEST_F(RefTest, KeptObjectComesBackFromZero) {
  Probe *object = new Probe(&ended, &unused, true);
  Ref<Probe> holder(object);
  holder.Release();
  EXPECT_EQ(unused, 1);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(object->RefCounter(), 0);
  holder = object;
  EXPECT_EQ(object->RefCounter(), 1);
  holder.Release();
  EXPECT_EQ(unused, 2);
  delete object; // kept objects are their owner's to end
  EXPECT_EQ(ended, 1);
}

TEST_F(RefTest, ReleaseAnswersTheNewCount) {
  Ref<Probe> holder(new Probe(&ended, &unused));
  holder->AddRef();
  EXPECT_EQ(holder->Release(), 1);
  EXPECT_EQ(unused, 0);
}

TEST_F(RefTest, ACopiedObjectStartsWithItsOwnCount) {
  Ref<Probe> a(new Probe(&ended, &unused));
  Ref<Probe> b(new Probe(*a));
  EXPECT_EQ(a->RefCounter(), 1);
  EXPECT_EQ(b->RefCounter(), 1);
}

// Counts OnUnused calls of objects shared between threads.
class SharedProbe : public RefCount {
public:
  explicit SharedProbe(std::atomic<int> *unused) : _unused(unused) {}
  void OnUnused() const override {
    _unused->fetch_add(1);
    RefCount::OnUnused();
  }

private:
  std::atomic<int> *_unused;
};

TEST(RefCountConcurrency, CopiesOnManyThreadsEndEachObjectOnce) {
  constexpr int Threads = 8;
  // 10^6 copies in all would take seconds under ThreadSanitizer on two cores.
  constexpr int Copies = 400000 / Threads;
  constexpr int Objects = 4;
  std::atomic<int> unused{0};
  std::vector<Ref<SharedProbe>> objects;
  std::vector<RefString> texts;
  for (int i = 0; i < Objects; ++i) {
    objects.emplace_back(new SharedProbe(&unused));
    texts.emplace_back("shared text of the threads");
  }
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    // Each thread takes its own references, so the last release happens on some thread.
    threads.emplace_back([&, t, mine = objects, myTexts = texts]() mutable {
      ready.fetch_add(1);
      while (ready.load() < Threads) {
      }
      for (int i = 0; i < Copies; ++i) {
        Ref<SharedProbe> copy = mine[(i + t) % Objects];
        RefString text = myTexts[(i + t) % Objects];
        ASSERT_EQ(text.GetLength(), 26);
      }
      mine.clear();
      myTexts.clear();
    });
  }
  objects.clear();
  texts.clear();
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(unused.load(), Objects);
}

TEST(RefCountConcurrency, TwoLastReleasesEndTheObjectOnce) {
  constexpr int Rounds = 1000;
  std::atomic<int> unused{0};
  std::vector<SharedProbe *> objects;
  for (int round = 0; round < Rounds; ++round) {
    objects.push_back(new SharedProbe(&unused));
    objects.back()->AddRef();
    objects.back()->AddRef();
  }
  // Both threads meet before each round, then release their reference of that round's object.
  std::atomic<int> arrived{0};
  auto releaseAll = [&] {
    for (int round = 0; round < Rounds; ++round) {
      arrived.fetch_add(1);
      while (arrived.load() < 2 * (round + 1))
        std::this_thread::yield();
      objects[round]->Release();
    }
  };
  std::thread other(releaseAll);
  releaseAll();
  other.join();
  EXPECT_EQ(unused.load(), Rounds);
}

} // namespace

// A one-thread counted object: the plain count does what the atomic one does.
class LocalProbe : public RefCountLocal {
public:
  explicit LocalProbe(int *unused) : _unused(unused) {}
  void OnUnused() const override {
    ++*_unused;
    RefCountLocal::OnUnused();
  }

private:
  int *_unused;
};

TEST_F(RefTest, LocalCountsAreCountsOfTheirOwn) {
  auto *object = new LocalProbe(&unused);
  {
    Ref<LocalProbe> a(object);
    Ref<LocalProbe> b = a;
    EXPECT_EQ(object->RefCounter(), 2);
    // A copy starts with no holders.
    LocalProbe copy(*object);
    EXPECT_EQ(copy.RefCounter(), 0);
    b.Release();
    EXPECT_EQ(object->RefCounter(), 1);
    EXPECT_EQ(unused, 0);
  }
  EXPECT_EQ(unused, 1);
}
