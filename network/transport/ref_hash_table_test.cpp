#include "network/transport/ref_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/threads/ref_count_safe.h"

namespace {

// A counted item carrying its own key; counts how many items are alive.
struct Item : RefCountSafe {
  explicit Item(uint64_t key) : key(key) { ++Alive; }
  ~Item() override { --Alive; }
  uint64_t key;
  static inline int Alive = 0;
};

struct Key32 {
  using KeyType = uint32_t;
  static KeyType GetKey(const Item *item) { return uint32_t(item->key); }
};
struct Key64 {
  using KeyType = uint64_t;
  static KeyType GetKey(const Item *item) { return item->key; }
};

using Set32 = RefHashSet<Item, Key32>;
using Table64 = RefHashTable<Item, Key64>;

Ref<Item> Make(uint64_t key) { return Ref<Item>(new Item(key)); }

TEST(RefHashTable, SizesFollowThePrimesAndTheLoad) {
  struct Case {
    uint32_t n;
    float load;
    uint32_t capacity;
    uint32_t threshold;
  };
  const Case cases[] = {
      {2, 0.5f, 5, 3},      {3, 0.5f, 13, 7}, {12, 0.5f, 31, 16}, {400, 0.5f, 1021, 511},
      {80, 0.75f, 127, 96}, {5, 0.5f, 13, 7}, {2, 0.75f, 5, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " at " << c.load);
    Table64 table(c.load);
    table.Rebuild(c.n);
    EXPECT_EQ(table.Capacity(), c.capacity);
    EXPECT_EQ(table.Threshold(), c.threshold);
  }
  EXPECT_EQ(RefHashGrowTarget(4, 0), 5u);
  EXPECT_EQ(RefHashGrowTarget(4, 1), 10u);
  EXPECT_EQ(RefHashGrowTarget(4, 5), 10u);
  EXPECT_EQ(RefHashGrowTarget(4, 9), 9u);
  EXPECT_EQ(RefHashGrowTarget(UINT32_MAX - 3, 2), 0u);
}

TEST(RefHashTable, GrowsFromFiveToThirteenSlots) {
  Set32 table;
  EXPECT_EQ(table.Capacity(), 0u);
  table.Insert(Make(7));
  EXPECT_EQ(table.Capacity(), 5u);
  EXPECT_EQ(table.SlotAt(2)->key, 7u);
  table.Insert(Make(8));
  EXPECT_EQ(table.Capacity(), 5u);
  table.Insert(Make(9));
  EXPECT_EQ(table.Capacity(), 13u);
  EXPECT_EQ(table.Threshold(), 7u);
  EXPECT_EQ(table.Used(), 3u);
  for (uint32_t key : {7u, 8u, 9u}) {
    ASSERT_NE(table.Find(key), nullptr);
    EXPECT_EQ(table.SlotAt(key % 13)->key, key);
  }
  EXPECT_EQ(table.Find(10), nullptr);
}

TEST(RefHashTable, CollisionsProbeOnWrapAndPassRemovedMarkers) {
  Set32 table;
  table.Rebuild(2);
  // 4 and 9 both belong in slot 4: the second wraps to slot 0.
  table.Insert(Make(4));
  table.Insert(Make(9));
  EXPECT_EQ(table.SlotAt(4)->key, 4u);
  EXPECT_EQ(table.SlotAt(0)->key, 9u);
  EXPECT_TRUE(table.Remove(4));
  EXPECT_EQ(table.SlotAt(4), Set32::RemovedMarker());
  EXPECT_EQ(table.Used(), 1u);
  EXPECT_EQ(table.Removed(), 1u);
  ASSERT_NE(table.Find(9), nullptr);
  EXPECT_EQ(table.Find(9)->key, 9u);
  EXPECT_FALSE(table.Remove(4));
  // An insert whose probe passes the marker takes it.
  table.Insert(Make(14));
  EXPECT_EQ(table.SlotAt(4)->key, 14u);
  EXPECT_EQ(table.Used(), 2u);
  EXPECT_EQ(table.Removed(), 0u);
}

TEST(RefHashTable, ThresholdWithRemovedMarkersRebuildsForSixMore) {
  Set32 table;
  table.Rebuild(6); // 13 slots, threshold 7
  for (uint32_t key = 0; key < 6; ++key)
    table.Insert(Make(key));
  table.Remove(0);
  EXPECT_EQ(table.Removed(), 1u);
  // 5 used + 1 removed + 1 reaches 7; key 20 probes slots 7, 8 (empty): no marker passed.
  table.Insert(Make(20));
  EXPECT_EQ(table.Used(), 6u);
  EXPECT_EQ(table.Removed(), 0u);
  EXPECT_EQ(table.Capacity(), RefHashCapacityFor(5 + 6, 0.5f));
  EXPECT_EQ(table.Capacity(), 31u);
  for (uint32_t key : {1u, 2u, 3u, 4u, 5u, 20u})
    EXPECT_NE(table.Find(key), nullptr) << key;
}

TEST(RefHashTable, EqualKeyReplacesAndRebuildBelowUsedDoesNothing) {
  Set32 table;
  Ref<Item> first = Make(3);
  table.Insert(first);
  EXPECT_EQ(first->RefCounter(), 2);
  Ref<Item> second = Make(3);
  table.Insert(second);
  EXPECT_EQ(table.Used(), 1u);
  EXPECT_EQ(table.Find(3), second.GetRef());
  EXPECT_EQ(first->RefCounter(), 1);
  // Re-inserting the object already stored keeps it alive.
  Item *raw = second.GetRef();
  second.Release();
  table.Insert(raw);
  EXPECT_EQ(raw->RefCounter(), 1);

  table.Insert(Make(4));
  table.Rebuild(1);
  EXPECT_EQ(table.Capacity(), 5u);
  EXPECT_EQ(table.Used(), 2u);
}

TEST(RefHashTable, ClearKeepsMarkersOfAnEmptyTableAndFreeReleases) {
  Set32 table;
  table.Insert(Make(1));
  table.Remove(1);
  table.Clear();
  EXPECT_EQ(table.Removed(), 1u);
  EXPECT_EQ(table.SlotAt(1), Set32::RemovedMarker());
  table.Insert(Make(2));
  table.Insert(Make(1));
  table.Clear();
  EXPECT_EQ(table.Used(), 0u);
  EXPECT_EQ(table.Removed(), 0u);
  EXPECT_EQ(table.Capacity(), 5u);
  EXPECT_EQ(Item::Alive, 0);
  table.Insert(Make(5));
  table.Free();
  EXPECT_EQ(table.Capacity(), 0u);
  EXPECT_EQ(Item::Alive, 0);
}

// 64-bit keys use the whole value, not its low word.
TEST(RefHashTable, WideKeysStayDistinct) {
  Table64 table(0.5f);
  const uint64_t a = 0x100000005ull, b = 0x200000005ull;
  table.Insert(Make(a));
  table.Insert(Make(b));
  EXPECT_EQ(table.Used(), 2u);
  EXPECT_EQ(table.Find(a)->key, a);
  EXPECT_EQ(table.Find(b)->key, b);
  EXPECT_EQ(table.Find(5), nullptr);
}

TEST(RefHashTable, WalkSurvivesCalleesThatRemoveThemselves) {
  Set32 table;
  for (uint32_t key = 0; key < 20; ++key)
    table.Insert(Make(key));
  std::vector<uint32_t> seen;
  table.Walk([&](Item *item) {
    seen.push_back(uint32_t(item->key));
    ScopedLock guard(table.TableLock());
    table.Remove(Key32::GetKey(item));
  });
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(table.Used(), 0u);
  EXPECT_EQ(Item::Alive, 0);
}

// Random operations against std::unordered_map; afterwards every count is exact.
TEST(RefHashTable, MatchesAStandardMapOverRandomOperations) {
  for (float load : {0.5f, 0.75f}) {
    const uint32_t seed = 20261217u + uint32_t(load * 100);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " load " << load);
    std::mt19937 random(seed);
    Table64 table(load);
    std::unordered_map<uint64_t, Ref<Item>> oracle;
    for (int step = 0; step < 100000; ++step) {
      const uint64_t key = random() % 600 + (uint64_t(random() % 3) << 32);
      switch (random() % 3) {
      case 0: {
        Ref<Item> item = Make(key);
        ASSERT_TRUE(table.Insert(item));
        oracle[key] = item;
        break;
      }
      case 1:
        ASSERT_EQ(table.Remove(key), oracle.erase(key) == 1) << step;
        break;
      default: {
        auto found = oracle.find(key);
        ASSERT_EQ(table.Find(key), found == oracle.end() ? nullptr : found->second.GetRef())
            << step;
      }
      }
      ASSERT_EQ(table.Used(), oracle.size());
      if (table.Capacity() != 0) {
        ASSERT_LT(table.Used() + table.Removed(), table.Threshold());
      }
    }
    for (auto &[key, item] : oracle)
      EXPECT_EQ(item->RefCounter(), 2);
    table.Free();
    for (auto &[key, item] : oracle)
      EXPECT_EQ(item->RefCounter(), 1);
    oracle.clear();
    EXPECT_EQ(Item::Alive, 0);
  }
}

} // namespace
