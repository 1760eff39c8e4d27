#include "core/memory/memory_limit.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t MiB = 1048576;

int64_t GPhysical = 0;
bool GPhysicalKnown = true;

bool FakePhysical(int64_t *bytes) {
  *bytes = GPhysical;
  return GPhysicalKnown;
}
int64_t FakeHeap() { return 0; }

const MemoryProbe FakeProbe = {&FakePhysical, &FakeHeap};

class MemoryLimitTest : public ::testing::Test {
protected:
  void SetUp() override {
    _savedLimit = MemoryLimit;
    _savedProbe = SetMemoryProbe(&FakeProbe);
  }
  void TearDown() override {
    SetMemoryProbe(_savedProbe);
    MemoryLimit = _savedLimit;
    GPhysicalKnown = true;
  }

private:
  int64_t _savedLimit = 0;
  const MemoryProbe *_savedProbe = nullptr;
};

TEST_F(MemoryLimitTest, TheLimitFollowsThePhysicalMemoryAndThenTheCap) {
  struct Case {
    const char *name;
    bool known;
    int64_t physical;
    int32_t result;
    int64_t uncapped; // limit with the largest cap
    int64_t startUp;  // limit with the start-up cap of 1024 MiB
  };
  const Case cases[] = {
      {"4 GiB", true, 4096 * MiB, 2047, 1536 * MiB, 1024 * MiB},
      {"just below 2 GiB", true, INT32_MAX, 2047, INT32_MAX - INT32_MAX / 4, 1024 * MiB},
      {"1 GiB", true, 1024 * MiB, 1024, 768 * MiB, 768 * MiB},
      {"64 MiB", true, 64 * MiB, 64, 32 * MiB, 32 * MiB},
      {"100 MiB: a quarter is less than 32 MiB", true, 100 * MiB, 100, 68 * MiB, 68 * MiB},
      {"sysinfo fails", false, 0, 512, 384 * MiB, 384 * MiB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GPhysicalKnown = c.known;
    GPhysical = c.physical;
    EXPECT_EQ(InitMemoryLimit(2047), c.result);
    EXPECT_EQ(GetMemoryLimit(), c.uncapped);
    EXPECT_EQ(InitMemoryLimit(1024), c.result);
    EXPECT_EQ(GetMemoryLimit(), c.startUp);
  }
}

TEST_F(MemoryLimitTest, CapsOutsideTheWorkableRangeAreClamped) {
  GPhysical = 4096 * MiB;
  struct Case {
    int32_t cap;
    int64_t limit;
  };
  // 4096 becomes 2047, which is above this machine's 1536 MiB.
  const Case cases[] = {{0, 64 * MiB},      {-5, 64 * MiB},     {INT32_MIN, 64 * MiB},
                        {4096, 1536 * MiB}, {2048, 1536 * MiB}, {INT32_MAX, 1536 * MiB},
                        {100, 100 * MiB},   {64, 64 * MiB},     {63, 64 * MiB}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cap);
    InitMemoryLimit(c.cap);
    EXPECT_EQ(GetMemoryLimit(), c.limit);
  }
  GPhysical = 8LL * 1024 * 1024 * MiB; // no 32-bit overflow on large machines
  EXPECT_EQ(InitMemoryLimit(2047), 2047);
  EXPECT_EQ(GetMemoryLimit(), 1536 * MiB);
}

TEST(MemoryProbe, TheSystemProbeReportsThisMachine) {
  const MemoryProbe *previous = SetMemoryProbe(nullptr);
  int64_t physical = 0;
  EXPECT_TRUE(GetMemoryProbe().physicalMemory(&physical));
  EXPECT_GT(physical, 64 * MiB);
  // AddressSanitizer's heap is not the C library's: the figure reads 0 under it.
  EXPECT_GE(GetMemoryProbe().heapInUse(), 0);
  SetMemoryProbe(previous);
}

} // namespace
