#include "core/memory/mem_functions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "testing/counting_allocator.h"

namespace {

TEST(MemFunctions, DefaultObjectAnswersItsFixedFigures) {
  MemFunctions *memory = MainAllocator;
  EXPECT_EQ(memory, DefaultAllocator());
  EXPECT_EQ(MainAllocator.Get(), SafeAllocator.Get());
  EXPECT_EQ(memory->PageSize(), 4096);
  EXPECT_FALSE(memory->MemoryErrorReported());
  EXPECT_EQ(memory->Allocate(-1), nullptr);

  char *block = static_cast<char *>(memory->Allocate(16));
  ASSERT_NE(block, nullptr);
  memcpy(block, "0123456789abcde", 16);
  EXPECT_FALSE(memory->ResizeInPlace(block, 32));
  EXPECT_FALSE(memory->ResizeInPlace(block, 8));
  EXPECT_STREQ(block, "0123456789abcde");
  // One object behind both pointers: a block may go back through the other one.
  SafeAllocator->Free(block);
  MainAllocator->Free(nullptr);

  // The alignment is ignored; the block is an ordinary heap block of the asked size.
  char *page = static_cast<char *>(memory->AllocatePage(4096, 4096));
  ASSERT_NE(page, nullptr);
  memset(page, 0xA5, 4096);
  memory->FreePage(page, 4096);

  memory->Lock();
  memory->Unlock();
  memory->ThreadStarted();
  memory->ThreadEnded();
  memory->CleanUp();
}

TEST(MemFunctions, HeapInUseFollowsALargeBlock) {
  constexpr int32_t Size = 64 << 20;
  MemFunctions *memory = MainAllocator;
  int64_t before = memory->HeapInUse();
  char *block = static_cast<char *>(memory->Allocate(Size));
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[Size - 1] = 2;
  int64_t during = memory->HeapInUse();
  EXPECT_GE(during - before, Size);
  memory->Free(block);
  int64_t after = memory->HeapInUse();
  EXPECT_LT(after, during - Size / 2);
}

TEST(MemFunctions, CountingAllocatorTakesBothPointersAndGivesThemBack) {
  {
    testkit::CountingAllocator counting;
    EXPECT_EQ(MainAllocator.Get(), &counting);
    EXPECT_EQ(SafeAllocator.Get(), &counting);
    void *a = AllocateChecked(MainAllocator, 10);
    void *b = SafeAllocator->AllocatePage(4096, 4096);
    EXPECT_EQ(counting.Allocations(), 2);
    EXPECT_EQ(counting.BytesInUse(), 4106);
    EXPECT_EQ(counting.BlockSize(a), 10);
    MainAllocator->Free(a);
    SafeAllocator->FreePage(b, 4096);
    EXPECT_EQ(counting.Frees(), 2);
    EXPECT_EQ(counting.LiveBlocks(), 0);
    EXPECT_EQ(counting.ForeignFrees(), 0);
  }
  EXPECT_EQ(MainAllocator.Get(), DefaultAllocator());
  EXPECT_EQ(SafeAllocator.Get(), DefaultAllocator());
}

// Writes fatal errors to the error stream, so a death test can see the text.
class FatalToStderr final : public AppFrameFunctions {
public:
  void FatalErrorMessage(const char *format, va_list args) override {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
  }
};

TEST(MemFunctionsDeathTest, FailedCheckedAllocationIsFatalAndAborts) {
  struct Case {
    int32_t size;
    const char *message;
  } cases[] = {
      {100, "Out of memory \\(100 bytes\\)"},
      // An overflowed size computation never reaches the heap.
      {-8, "Out of memory \\(-8 bytes\\)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_DEATH(
        {
          FatalToStderr sink;
          SetFrameFunctionsForTesting(&sink);
          testkit::CountingAllocator counting;
          counting.FailAllocations(true);
          AllocateChecked(MainAllocator, c.size);
        },
        c.message);
  }
  // Sizes beyond 32 bits are named in full rather than cut.
  EXPECT_DEATH(
      {
        FatalToStderr sink;
        SetFrameFunctionsForTesting(&sink);
        OutOfMemory(int64_t(1) << 33);
      },
      "Out of memory \\(8589934592 bytes\\)");
}

TEST(MemFunctions, CheckedAllocationOfNothingIsNoFailure) {
  testkit::CountingAllocator counting;
  counting.FailAllocations(true);
  EXPECT_EQ(AllocateChecked(MainAllocator, 0), nullptr);
}

} // namespace
