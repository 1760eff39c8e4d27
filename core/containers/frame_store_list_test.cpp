#include "core/containers/frame_store_list.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Item : FrameStoreLink {
  explicit Item(int id) : id(id) {}
  int id;
};

using List = FrameStoreList<Item>;

std::vector<int> InReleaseOrder(const List &list) {
  std::vector<int> ids;
  for (Item *item = list.Oldest(); item != nullptr; item = list.Younger(item))
    ids.push_back(item->id);
  return ids;
}

void ExpectBuckets(const List &list, std::vector<int32_t> counts, std::vector<int64_t> totals) {
  for (int j = 0; j < 3; j++) {
    SCOPED_TRACE(j);
    EXPECT_EQ(counts[size_t(j)], list.Count(j));
    EXPECT_EQ(totals[size_t(j)], list.Total(j));
  }
}

TEST(FrameStoreList, AppendCountsInEveryBucketAndStampsTheItem) {
  List list(41);
  Item a(1);
  EXPECT_FALSE(a.IsInFrameStore());
  EXPECT_EQ(FrameStoreNoFrame, a.FrameStoreFrame());
  list.Append(&a, 100);
  ExpectBuckets(list, {1, 1, 1}, {100, 100, 100});
  EXPECT_TRUE(a.IsInFrameStore());
  EXPECT_EQ(100, a.FrameStoreSize());
  EXPECT_EQ(41, a.FrameStoreFrame());
  list.Remove(&a);
  ExpectBuckets(list, {0, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(a.IsInFrameStore());
  EXPECT_EQ(0, a.FrameStoreSize());
  EXPECT_EQ(FrameStoreNoFrame, a.FrameStoreFrame());
  // Removing an item in no list changes nothing.
  list.Remove(&a);
  ExpectBuckets(list, {0, 0, 0}, {0, 0, 0});
}

TEST(FrameStoreList, RemovalSubtractsFromTheBucketsOfTheItemsAge) {
  struct Case {
    int removed; // 0: listed two frames ago, 1: in the previous frame, 2: in this frame
    std::vector<int32_t> counts;
    std::vector<int64_t> totals;
  };
  const Case cases[] = {
      {0, {1, 2, 2}, {100, 110, 110}},
      {1, {1, 1, 2}, {100, 100, 101}},
      {2, {0, 1, 2}, {0, 10, 11}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.removed);
    List list(-1); // the frame number passes through zero
    Item items[3] = {Item(0), Item(1), Item(2)};
    list.Append(&items[0], 1);
    list.FrameStep();
    list.Append(&items[1], 10);
    list.FrameStep();
    list.Append(&items[2], 100);
    ExpectBuckets(list, {1, 2, 3}, {100, 110, 111});
    list.Remove(&items[c.removed]);
    ExpectBuckets(list, c.counts, c.totals);
  }
}

TEST(FrameStoreList, TwoFrameStepsLeaveAnItemOnlyInTheLastBucket) {
  List list(INT32_MAX); // frame numbers wrap
  Item a(1);
  list.Append(&a, 5);
  list.FrameStep();
  ExpectBuckets(list, {0, 1, 1}, {0, 5, 5});
  list.FrameStep();
  ExpectBuckets(list, {0, 0, 1}, {0, 0, 5});
  list.FrameStep();
  ExpectBuckets(list, {0, 0, 1}, {0, 0, 5});
  list.Remove(&a);
  ExpectBuckets(list, {0, 0, 0}, {0, 0, 0});
}

TEST(FrameStoreList, OldestIsTheHeadOfListTwoThenOneThenZero) {
  List list(0);
  Item a(1), b(2), c(3), d(4), e(5);
  EXPECT_EQ(nullptr, list.Oldest());
  list.Append(&a, 1);
  list.Append(&b, 1);
  list.FrameStep();
  list.Append(&c, 1);
  list.FrameStep();
  list.Append(&d, 1);
  list.Append(&e, 1);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), InReleaseOrder(list));
  list.Remove(&a);
  list.Remove(&b);
  EXPECT_EQ(&c, list.Oldest());
  list.Remove(&c);
  EXPECT_EQ(&d, list.Oldest());
  // Re-entering moves an item to the young end.
  list.Remove(&d);
  list.Append(&d, 1);
  EXPECT_EQ((std::vector<int>{5, 4}), InReleaseOrder(list));
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(d.IsInFrameStore());
  EXPECT_EQ(nullptr, list.Oldest());
}

} // namespace
