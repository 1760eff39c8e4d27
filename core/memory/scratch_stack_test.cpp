#include "core/memory/scratch_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unordered_map>

#include "core/memory/mem_functions.h"
#include "core/memory/mem_functions_testing.h"
#include "core/memory/scratch_array.h"
#include "testing/counting_allocator.h"

namespace {

struct Item {
  int32_t a, b, c;
};

// Four 12-byte items: a 48-byte block.
using SmallBuffer = ScratchArray<Item, 4>;

// A small stack of its own, installed for one test.
class ScratchTest : public ::testing::Test {
protected:
  explicit ScratchTest(int32_t size = 256) : _stack(size) {
    _previous = SetScratchStackForTesting(&_stack);
  }
  ~ScratchTest() override { SetScratchStackForTesting(_previous); }

  int32_t Offset(const void *block) const {
    return int32_t(static_cast<const char *>(block) - _stack.Base());
  }

  ScratchStack _stack;

private:
  ScratchStack *_previous = nullptr;
};

// Appends count items, each numbered by its index.
void Fill(SmallBuffer &buffer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = buffer.Add();
    buffer[index] = Item{index, index * 10, index * 100};
  }
}

void ExpectItems(const SmallBuffer &buffer, int32_t count) {
  ASSERT_EQ(count, buffer.Size());
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(i, buffer[i].a);
    EXPECT_EQ(i * 10, buffer[i].b);
    EXPECT_EQ(i * 100, buffer[i].c);
  }
}

TEST_F(ScratchTest, BuffersInARowTakeConsecutiveAlignedBlocksAndRestoreAnOddTop) {
  int32_t oddSaved = 0;
  void *odd = _stack.Take(5, oddSaved);
  ASSERT_NE(nullptr, odd);
  EXPECT_EQ(0, oddSaved);
  ASSERT_EQ(5, _stack.Top());
  {
    SmallBuffer first, second;
    first.Init();
    second.Init();
    EXPECT_EQ(8, Offset(first.Block()));
    EXPECT_EQ(5, first.SavedTop());
    // 8 + 48 = 56 is a multiple of 8 already: the second block follows directly.
    EXPECT_EQ(56, Offset(second.Block()));
    EXPECT_EQ(56, second.SavedTop());
    EXPECT_EQ(104, _stack.Top());
    Fill(first, 3);
    Fill(second, 4);
    EXPECT_EQ(first.Block(), first.Data());
    EXPECT_EQ(second.Block(), second.Data());
    second.Release();
    EXPECT_EQ(56, _stack.Top());
    first.Release();
    EXPECT_EQ(5, _stack.Top());
  }
  // A buffer ended by its scope gives its block back all the same.
  {
    SmallBuffer buffer;
    buffer.Init();
    EXPECT_EQ(8, Offset(buffer.Block()));
  }
  EXPECT_EQ(5, _stack.Top());
  _stack.Restore(odd, 5, oddSaved);
  EXPECT_EQ(0, _stack.Top());
}

TEST_F(ScratchTest, ABlockPastTheLimitComesFromTheHeapAndLeavesTheTop) {
  int32_t saved = 0;
  void *low = _stack.Take(209, saved); // 216 + 48 would pass 256
  ASSERT_NE(nullptr, low);
  testkit::CountingAllocator counting;
  {
    SmallBuffer buffer;
    buffer.Init();
    EXPECT_EQ(-1, buffer.SavedTop());
    EXPECT_EQ(209, _stack.Top());
    EXPECT_EQ(1, counting.Allocations());
    EXPECT_EQ(48, counting.BlockSize(buffer.Block()));
    Fill(buffer, 6); // outgrows the heap block as it would the stack's
    ExpectItems(buffer, 6);
    EXPECT_EQ(6, buffer.Capacity());
    buffer.Release();
    EXPECT_EQ(209, _stack.Top());
  }
  EXPECT_EQ(0, counting.LiveBlocks());
  EXPECT_EQ(counting.Allocations(), counting.Frees());
  _stack.Restore(low, 209, saved);
  EXPECT_EQ(0, _stack.Top());
}

TEST_F(ScratchTest, UpToTheBlockNoHeapAndGrowthByHalfBeyond) {
  testkit::CountingAllocator counting;
  SmallBuffer buffer;
  buffer.Init();
  EXPECT_EQ(0, buffer.Size());
  EXPECT_EQ(0, buffer.Capacity());
  EXPECT_EQ(nullptr, buffer.Data());
  Fill(buffer, 1);
  // The first item takes the whole block.
  EXPECT_EQ(4, buffer.Capacity());
  EXPECT_TRUE(buffer.BlockInUse());
  Fill(buffer, 3);
  EXPECT_EQ(0, counting.Allocations());
  // The fifth item: 4 + 4 / 2 on the heap, the block left free (still reserved).
  Fill(buffer, 1);
  EXPECT_EQ(6, buffer.Capacity());
  EXPECT_FALSE(buffer.BlockInUse());
  EXPECT_NE(buffer.Block(), buffer.Data());
  EXPECT_EQ(1, counting.Allocations());
  ExpectItems(buffer, 5);
  EXPECT_EQ(48, _stack.Top());
  buffer.Release();
  EXPECT_EQ(0, _stack.Top());
  EXPECT_EQ(1, counting.Frees());
  EXPECT_EQ(0, counting.LiveBlocks());
}

TEST_F(ScratchTest, GrowthStepsByOneBelowTwoThenByHalf) {
  ScratchArray<Item, 1> buffer;
  buffer.Init();
  int32_t capacities[8];
  for (int32_t &capacity : capacities) {
    buffer.Add();
    capacity = buffer.Capacity();
  }
  // 1 (the block), 2, 3, 4, 6, 6, 9, 9.
  const int32_t expected[8] = {1, 2, 3, 4, 6, 6, 9, 9};
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(expected[i], capacities[i]) << i;
}

TEST(ScratchArray, WithoutAStackTheBlockComesFromTheHeap) {
  ScratchStack *previous = SetScratchStackForTesting(nullptr);
  testkit::CountingAllocator counting;
  {
    SmallBuffer buffer;
    buffer.Init();
    EXPECT_EQ(-1, buffer.SavedTop());
    Fill(buffer, 4);
    EXPECT_EQ(1, counting.Allocations());
  }
  EXPECT_EQ(0, counting.LiveBlocks());
  // Never initialised: a plain heap array.
  {
    SmallBuffer plain;
    Fill(plain, 2);
    ExpectItems(plain, 2);
  }
  EXPECT_EQ(0, counting.LiveBlocks());
  SetScratchStackForTesting(previous);
}

// Heap blocks with room for twice what was asked, so that they can grow in place.
class InPlaceAllocator final : public MemFunctions {
public:
  explicit InPlaceAllocator(bool inPlace) : _inPlace(inPlace) {
    _previous = SetMainAllocatorForTesting(this);
  }
  ~InPlaceAllocator() { SetMainAllocatorForTesting(_previous); }

  void *Allocate(int32_t size) override {
    void *block = malloc(size_t(size > 0 ? size : 1) * 2);
    _room[block] = size * 2;
    ++allocations;
    return block;
  }
  void Free(void *block) override {
    if (block == nullptr)
      return;
    if (_room.erase(block) != 0)
      ++frees;
    free(block);
  }
  bool ResizeInPlace(void *block, int32_t size) override {
    auto found = _room.find(block);
    if (!_inPlace || found == _room.end() || size > found->second)
      return false;
    ++resizes;
    return true;
  }

  int32_t allocations = 0;
  int32_t frees = 0;
  int32_t resizes = 0;

private:
  bool _inPlace;
  std::unordered_map<void *, int32_t> _room;
  MemFunctions *_previous = nullptr;
};

TEST_F(ScratchTest, ReallocRules) {
  enum class Where { Null, Block, Heap, SameHeap };
  struct Case {
    const char *name;
    int32_t filled;   // items added first (4 fill the block, 5 move to a heap capacity of 6)
    int32_t shrinkTo; // a Realloc before the one tested, or -1
    bool inPlace;     // the heap resizes in place
    int32_t n;
    Where where;
    int32_t capacity;
    int32_t count;
    int32_t allocations; // by the tested Realloc
    int32_t frees;
  } cases[] = {
      {"4a+4b: cut and shrink inside the block", 3, -1, false, 2, Where::Block, 2, 2, 0, 0},
      {"4b: shrink inside the block", 2, -1, false, 3, Where::Block, 3, 2, 0, 0},
      {"4b: grow inside the block", 2, 2, false, 4, Where::Block, 4, 2, 0, 0},
      {"4c: grow in place on the heap", 5, -1, true, 9, Where::SameHeap, 9, 5, 0, 0},
      {"4c: shrink in place on the heap", 5, -1, true, 3, Where::SameHeap, 3, 3, 0, 0},
      {"4d-4f: heap that cannot grow in place moves", 5, -1, false, 9, Where::Heap, 9, 5, 1, 1},
      {"4d-4f: an empty buffer takes the block whole", 0, -1, false, 2, Where::Block, 4, 0, 0, 0},
      {"4d-4f: back from the heap into the free block, whole", 5, -1, false, 3, Where::Block, 4, 3,
       0, 1},
      {"4d-4f: leaving the block for the heap", 4, -1, false, 7, Where::Heap, 7, 4, 1, 0},
      {"4d: no storage for 0 (heap freed)", 5, -1, false, 0, Where::Null, 0, 0, 0, 1},
      {"4d: no storage for 0 (block given up)", 3, -1, false, 0, Where::Null, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InPlaceAllocator allocator(c.inPlace);
    SmallBuffer buffer;
    buffer.Init();
    Fill(buffer, c.filled);
    if (c.shrinkTo >= 0)
      buffer.Realloc(c.shrinkTo);
    const Item *before = buffer.Data();
    const int32_t allocations = allocator.allocations;
    const int32_t frees = allocator.frees;
    buffer.Realloc(c.n);
    switch (c.where) {
    case Where::Null:
      EXPECT_EQ(nullptr, buffer.Data());
      break;
    case Where::Block:
      EXPECT_EQ(buffer.Block(), buffer.Data());
      EXPECT_TRUE(buffer.BlockInUse());
      break;
    case Where::Heap:
      EXPECT_NE(buffer.Block(), buffer.Data());
      EXPECT_NE(before, buffer.Data());
      EXPECT_FALSE(buffer.BlockInUse());
      break;
    case Where::SameHeap:
      EXPECT_EQ(before, buffer.Data());
      EXPECT_FALSE(buffer.BlockInUse());
      EXPECT_EQ(1, allocator.resizes);
      break;
    }
    EXPECT_EQ(c.capacity, buffer.Capacity());
    ExpectItems(buffer, c.count);
    EXPECT_EQ(c.allocations, allocator.allocations - allocations);
    EXPECT_EQ(c.frees, allocator.frees - frees);
    buffer.Release();
    EXPECT_EQ(0, _stack.Top());
    EXPECT_EQ(allocator.allocations, allocator.frees);
  }
}

#ifndef NDEBUG
using ScratchDeathTest = ScratchTest;

TEST_F(ScratchDeathTest, ReleasingOutOfOrderIsCaught) {
  EXPECT_DEATH(
      {
        SmallBuffer first;
        SmallBuffer second;
        first.Init();
        second.Init();
        first.Release();
      },
      "scratch blocks released out of order");
}

TEST_F(ScratchDeathTest, AnotherThreadIsCaught) {
  EXPECT_DEATH(
      {
        std::thread other([] {
          SmallBuffer buffer;
          buffer.Init();
        });
        other.join();
      },
      "main-thread only");
}
#endif

} // namespace
