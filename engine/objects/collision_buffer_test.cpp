#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/scratch_stack.h"
#include "engine/objects/collision.h"
#include "engine/objects/object.h"
#include "testing/counting_allocator.h"

namespace {

// A small scratch stack of the test's own: room for two collision blocks.
class CollisionBufferTest : public ::testing::Test {
protected:
  CollisionBufferTest() : _stack(2 * CollisionBuffer::BlockBytes + 64) {
    _previous = SetScratchStackForTesting(&_stack);
  }
  ~CollisionBufferTest() override { SetScratchStackForTesting(_previous); }

  ScratchStack _stack;

private:
  ScratchStack *_previous = nullptr;
};

TEST_F(CollisionBufferTest, The129thRecordMovesToTheHeapAndReleaseRestoresTheTop) {
  int32_t saved = 0;
  void *odd = _stack.Take(3, saved);
  testkit::CountingAllocator counting;
  CollisionBuffer buffer;
  buffer.Init();
  EXPECT_EQ(8 + CollisionBuffer::BlockBytes, _stack.Top());
  for (int32_t i = 0; i < 128; ++i)
    buffer[buffer.Add()].component = i;
  EXPECT_EQ(128, buffer.Capacity());
  EXPECT_EQ(buffer.Block(), buffer.Data());
  EXPECT_EQ(0, counting.Allocations());
  buffer[buffer.Add()].component = 128;
  EXPECT_EQ(192, buffer.Capacity());
  EXPECT_NE(buffer.Block(), buffer.Data());
  EXPECT_EQ(1, counting.Allocations());
  EXPECT_EQ(int64_t(192 * sizeof(CollisionEntry)), counting.BlockSize(buffer.Data()));
  for (int32_t i = 0; i < 129; ++i)
    ASSERT_EQ(i, buffer[i].component);
  buffer.Release();
  EXPECT_EQ(0, buffer.Size());
  EXPECT_EQ(1, counting.Frees());
  EXPECT_EQ(0, counting.LiveBlocks());
  EXPECT_EQ(3, _stack.Top());
  _stack.Restore(odd, 3, saved);
}

TEST_F(CollisionBufferTest, AddZeroFillsAndClearReleasesBothReferences) {
  Ref<Object> a = new ObjectPlain(nullptr, ObjectIds{});
  Ref<Object> b = new ObjectPlain(nullptr, ObjectIds{});
  CollisionBuffer buffer;
  buffer.Init();
  for (int32_t i = 0; i < 3; ++i) {
    CollisionEntry &entry = buffer[buffer.Add()];
    entry.object = a;
    entry.parent = b;
    entry.under = 1.5f;
    entry.entered = 1;
  }
  EXPECT_EQ(4, a->RefCounter());
  EXPECT_EQ(4, b->RefCounter());
  buffer.Clear();
  EXPECT_EQ(1, a->RefCounter());
  EXPECT_EQ(1, b->RefCounter());
  EXPECT_EQ(nullptr, buffer.Data());
  EXPECT_FALSE(buffer.BlockInUse());

  // The block still holds the old records' bytes: a new record is all zero bits all the same.
  const int32_t index = buffer.Add();
  EXPECT_EQ(buffer.Block(), buffer.Data());
  unsigned char zero[sizeof(CollisionEntry)] = {};
  EXPECT_EQ(0, std::memcmp(zero, &buffer[index], sizeof(CollisionEntry)));
  EXPECT_EQ(nullptr, buffer[index].object.GetRef());
  buffer.Release();
  EXPECT_EQ(0, _stack.Top());
}

TEST_F(CollisionBufferTest, NestedBuffersTakeConsecutiveBlocksAndTheThirdComesFromTheHeap) {
  testkit::CountingAllocator counting;
  CollisionBuffer outer;
  outer.Init();
  {
    CollisionBuffer inner;
    inner.Init();
    EXPECT_EQ(static_cast<const char *>(outer.Block()) + CollisionBuffer::BlockBytes,
              inner.Block());
    CollisionBuffer third; // no room left below the limit
    third.Init();
    EXPECT_EQ(-1, third.SavedTop());
    EXPECT_EQ(2 * CollisionBuffer::BlockBytes, _stack.Top());
    third.Add();
    inner.Add();
    EXPECT_EQ(1, counting.Allocations());
  }
  EXPECT_EQ(CollisionBuffer::BlockBytes, _stack.Top());
  EXPECT_EQ(0, counting.LiveBlocks());
  outer.Release();
  EXPECT_EQ(0, _stack.Top());
}

} // namespace
