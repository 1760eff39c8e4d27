#include "core/containers/buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <class Type> std::vector<int> Items(const Buffer<Type> &b) { return {b.begin(), b.end()}; }

TEST(BufferTest, CopiesResizesAndCountsItsBytes) {
  const int32_t values[] = {4, 5, 6};
  Buffer<int32_t> a(values, 3);
  Buffer<int32_t> b(a);
  b[0] = 9;
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b.GetMemoryUsed(), 12.0);
  b.Resize(5);
  EXPECT_EQ(Items(b), (std::vector<int>{9, 5, 6, 0, 0}));
  b.Resize(2);
  EXPECT_EQ(Items(b), (std::vector<int>{9, 5}));
  b = Buffer<int32_t>();
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  Buffer<int32_t> none(values, 0);
  EXPECT_TRUE(none.Empty());
  Buffer<int16_t> zeroed(3);
  EXPECT_EQ(Items(zeroed), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(zeroed.GetMemoryUsed(), 6.0);
}

TEST(BufferTest, MovesAndSelfAssignmentKeepTheItems) {
  const int32_t values[] = {1, 2};
  Buffer<int32_t> a(values, 2);
  Buffer<int32_t> &alias = a;
  a = alias;
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
  Buffer<int32_t> b(std::move(a));
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(Items(b), (std::vector<int>{1, 2}));
  a = std::move(b);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.Data(), nullptr);
  a.Clear();
  EXPECT_TRUE(a.Empty());
}

} // namespace
