#include "landscape/grid/array_2d.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "core/containers/ref_count.h"
#include "testing/counting_allocator.h"

namespace {

using testkit::CountingAllocator;

TEST(Array2D, SameCellCountKeepsTheNumbers) {
  CountingAllocator counting(CountingAllocator::Install::MainOnly);
  Array2D<int32_t> array;
  array.Dim(2, 4);
  for (int32_t i = 0; i < 8; i++)
    array.Data()[i] = 10 + i;
  EXPECT_EQ(array(1, 3), 17);
  const int64_t allocations = counting.Allocations();
  array.Dim(4, 2);
  EXPECT_EQ(counting.Allocations(), allocations);
  EXPECT_EQ(array.GetXRange(), 4);
  EXPECT_EQ(array.GetYRange(), 2);
  for (int32_t i = 0; i < 8; i++)
    EXPECT_EQ(array.Data()[i], 10 + i);
  EXPECT_EQ(array(3, 1), 17);

  array.Dim(3, 3);
  EXPECT_EQ(counting.Allocations(), allocations + 1);
  EXPECT_EQ(counting.Frees(), 1);
  EXPECT_EQ(array.Size(), 9);
  array.Clear();
  EXPECT_EQ(array.GetXRange(), 0);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

struct Counted : RefCount {
  static int live;
  Counted() { live++; }
  ~Counted() override { live--; }
};
int Counted::live = 0;

TEST(Array2D, EveryDimClearsReferences) {
  Array2D<Ref<Counted>> array;
  for (auto [x, z] : {std::pair{2, 4}, std::pair{4, 2}, std::pair{3, 3}}) {
    SCOPED_TRACE(testing::Message() << x << "x" << z);
    array.Dim(2, 4);
    for (int32_t i = 0; i < array.Size(); i++)
      array.Data()[i] = new Counted;
    EXPECT_EQ(Counted::live, 8);
    array.Dim(x, z);
    EXPECT_EQ(Counted::live, 0);
    for (int32_t cz = 0; cz < z; cz++)
      for (int32_t cx = 0; cx < x; cx++)
        EXPECT_EQ(array(cx, cz).GetRef(), nullptr);
  }
}

} // namespace
