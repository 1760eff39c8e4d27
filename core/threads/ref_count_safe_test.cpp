#include "core/threads/ref_count_safe.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_allocator.h"

namespace {

class Counted : public RefCountSafe {
public:
  explicit Counted(std::atomic<int> *deleted) : _deleted(deleted) {}
  ~Counted() override { ++*_deleted; }

private:
  std::atomic<int> *_deleted;
};

TEST(RefCountSafe, ReleaseFromOneDeletesFromTwoKeeps) {
  testkit::CountingAllocator counting;
  std::atomic<int> deleted{0};
  Counted *object = new Counted(&deleted);
  EXPECT_EQ(object->RefCounter(), 0);
  EXPECT_EQ(object->GetMemoryUsed(), 0);
  EXPECT_EQ(object->AddRef(), 1);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(object->RefCounter(), 1);
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(counting.Allocations(), 1);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(RefCountSafeConcurrency, ExactlyOneThreadDeletes) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> deleted{0};
    Counted *object = new Counted(&deleted);
    const int threads = 4, each = 200;
    object->AddRef(); // the starter's reference
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < each; ++i) {
          object->AddRef();
          object->Release();
        }
      });
    for (auto &w : workers)
      w.join();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(object->Release(), 0);
    ASSERT_EQ(deleted, 1);
  }
}

} // namespace
