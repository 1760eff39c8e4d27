#include "core/containers/map_string_to_class.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "testing/counting_allocator.h"

namespace {

struct Entry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  int32_t value = 0;
  const char *GetKey() const { return name.Data(); }
};

using FoldedMap = MapStringToClass<Entry>;
using ExactMap = MapStringToClass<Entry, AutoArray<Entry>, MapClassTraitsExact<Entry>>;

Entry MakeEntry(const std::string &name, int32_t value) {
  return Entry{RefString(name.c_str()), value};
}

std::string Key(int i) { return "key" + std::to_string(i); }

TEST(MapStringToClass, NewTableAnswersTheNullItemWithoutAllocating) {
  testkit::CountingAllocator counting;
  FoldedMap map;
  const Entry &missing = map.Get("anything");
  EXPECT_TRUE(FoldedMap::IsNull(missing));
  EXPECT_EQ(&missing, &FoldedMap::NullItem());
  EXPECT_TRUE(missing.name.IsNull());
  EXPECT_EQ(map.Find("anything"), nullptr);
  EXPECT_FALSE(map.Remove("anything"));
  EXPECT_FALSE(map.HasBuckets());
  EXPECT_EQ(map.BucketCount(), 15);
  EXPECT_EQ(map.ItemCount(), 0);
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST(MapStringToClass, FirstAddAllocatesFifteenBucketsAndABucketOfOne) {
  Entry entry = MakeEntry("first", 1);
  testkit::CountingAllocator counting;
  FoldedMap map;
  int32_t index = map.Add(entry);
  EXPECT_GE(index, 0);
  EXPECT_LE(index, 14);
  EXPECT_EQ(index, map.CalculateHashValue("first"));
  ASSERT_TRUE(map.HasBuckets());
  EXPECT_EQ(map.BucketCount(), 15);
  EXPECT_EQ(map.ItemCount(), 1);
  EXPECT_EQ(map.Bucket(index).Capacity(), 1);
  EXPECT_EQ(counting.Allocations(), 2); // the bucket array and one bucket's storage
  EXPECT_EQ(counting.BlockSize(&map.Bucket(0)), int64_t(15 * sizeof(AutoArray<Entry>)));
  EXPECT_EQ(entry.name.GetRefCount(), 2);
  EXPECT_EQ(map.Get("FIRST").value, 1);
}

TEST(MapStringToClass, BucketsGrowByDoublingFromOne) {
  FoldedMap map;
  // Keys that share one bucket of the 15.
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < 9; ++i)
    if (map.CalculateHashValue(Key(i).c_str()) == 3)
      keys.push_back(Key(i));
  std::vector<int32_t> capacities;
  for (const std::string &key : keys) {
    EXPECT_EQ(map.Add(MakeEntry(key, 0)), 3);
    capacities.push_back(map.Bucket(3).Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  // Items keep their arrival order within the bucket.
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_STREQ(map.Bucket(3)[int32_t(i)].GetKey(), keys[i].c_str());
}

TEST(MapStringToClass, GrowsPastSixteenItemsPerBucketAndFindsEveryKey) {
  testkit::CountingAllocator counting;
  {
    FoldedMap map;
    struct Step {
      int items;
      int32_t buckets;
    } steps[] = {{240, 15}, {241, 31}, {496, 31}, {497, 63}, {1009, 127}};
    int added = 0;
    for (const Step &s : steps) {
      SCOPED_TRACE("items " + std::to_string(s.items));
      for (; added < s.items; ++added)
        map.Add(MakeEntry(Key(added), added));
      EXPECT_EQ(map.BucketCount(), s.buckets);
      EXPECT_EQ(map.ItemCount(), s.items);
      for (int i = 0; i < added; ++i) {
        const Entry &found = map.Get(Key(i).c_str());
        ASSERT_FALSE(FoldedMap::IsNull(found)) << Key(i);
        ASSERT_EQ(found.value, i);
        ASSERT_EQ(found.name.GetRefCount(), 1);
      }
    }
    // Iteration walks the buckets in index order.
    std::vector<int32_t> order;
    map.ForEach(
        [](Entry *item, FoldedMap *table, void *context) {
          static_cast<std::vector<int32_t> *>(context)->push_back(
              table->CalculateHashValue(item->GetKey()));
        },
        &order);
    ASSERT_EQ(order.size(), 1009u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

// One hash of a key serves every table it is looked up in, whatever their bucket counts.
TEST(MapStringToClass, FindHashedAgreesWithFindAcrossBucketCounts) {
  ExactMap empty, small, large;
  for (int i = 0; i < 3; ++i)
    small.Add(MakeEntry(Key(i), i));
  for (int i = 0; i < 600; ++i)
    large.Add(MakeEntry(Key(i), i));
  ASSERT_NE(small.BucketCount(), large.BucketCount());
  for (const std::string &key : {Key(0), Key(2), Key(599), std::string("KEY1"), std::string("")}) {
    SCOPED_TRACE(key);
    uint32_t hash = MapClassTraitsExact<Entry>::HashKey(key.c_str());
    EXPECT_EQ(empty.FindHashed(key.c_str(), hash), nullptr);
    EXPECT_EQ(small.FindHashed(key.c_str(), hash), small.Find(key.c_str()));
    EXPECT_EQ(large.FindHashed(key.c_str(), hash), large.Find(key.c_str()));
  }
  EXPECT_NE(large.FindHashed("key599", MapClassTraitsExact<Entry>::HashKey("key599")), nullptr);
}

TEST(MapStringToClass, EqualKeyReplacesTheItem) {
  FoldedMap folded;
  EXPECT_EQ(folded.CalculateHashValue("Alpha"), folded.CalculateHashValue("ALPHA"));
  int32_t index = folded.Add(MakeEntry("Alpha", 1));
  EXPECT_EQ(folded.Add(MakeEntry("ALPHA", 2)), index);
  EXPECT_EQ(folded.ItemCount(), 1);
  EXPECT_EQ(folded.Get("alpha").value, 2);
  EXPECT_STREQ(folded.Get("alpha").GetKey(), "ALPHA");
  EXPECT_EQ(folded.Get("alpha").name.GetRefCount(), 1);
  // Re-adding the stored item itself changes nothing.
  EXPECT_EQ(folded.Add(folded.Get("alpha")), index);
  EXPECT_EQ(folded.ItemCount(), 1);

  ExactMap exact;
  exact.Add(MakeEntry("Alpha", 1));
  exact.Add(MakeEntry("ALPHA", 2));
  exact.Add(MakeEntry("ALPHA", 3));
  EXPECT_EQ(exact.ItemCount(), 2);
  EXPECT_EQ(exact.Get("Alpha").value, 1);
  EXPECT_EQ(exact.Get("ALPHA").value, 3);
  EXPECT_TRUE(ExactMap::IsNull(exact.Get("alpha")));
}

TEST(MapStringToClass, RemovingTheLastItemFreesTheTableAndRestoresFifteenBuckets) {
  testkit::CountingAllocator counting;
  FoldedMap map;
  map.Reset(7);
  EXPECT_EQ(map.BucketCount(), 7);
  map.Add(MakeEntry("one", 1));
  map.Add(MakeEntry("two", 2));
  EXPECT_EQ(map.BucketCount(), 7);
  EXPECT_FALSE(map.Remove("three"));
  EXPECT_TRUE(map.Remove("ONE"));
  EXPECT_TRUE(map.HasBuckets());
  EXPECT_TRUE(FoldedMap::IsNull(map.Get("one")));
  EXPECT_EQ(map.Get("two").value, 2);
  EXPECT_TRUE(map.Remove("two"));
  EXPECT_FALSE(map.HasBuckets());
  EXPECT_EQ(map.BucketCount(), 15);
  EXPECT_EQ(map.ItemCount(), 0);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(MapStringToClass, ClearResetRehashAndCopy) {
  testkit::CountingAllocator counting;
  {
    FoldedMap map;
    for (int i = 0; i < 300; ++i)
      map.Add(MakeEntry(Key(i), i));
    ASSERT_EQ(map.BucketCount(), 31);

    FoldedMap copy(map);
    EXPECT_EQ(copy.BucketCount(), 31);
    EXPECT_EQ(copy.ItemCount(), 300);
    for (int32_t b = 0; b < 31; ++b)
      EXPECT_EQ(copy.Bucket(b).Capacity(), map.Bucket(b).Size());
    EXPECT_EQ(copy.Get("key7").name.GetBlock(), map.Get("key7").name.GetBlock());
    copy.Find("key7")->value = 70;
    EXPECT_EQ(map.Get("key7").value, 7);

    map.Rehash(5);
    EXPECT_EQ(map.BucketCount(), 5);
    map.Rehash(0); // refused: the items would have nowhere to go
    EXPECT_EQ(map.BucketCount(), 5);
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(map.Get(Key(i).c_str()).value, i);

    map.Clear();
    EXPECT_EQ(map.BucketCount(), 5);
    EXPECT_EQ(map.ItemCount(), 0);
    EXPECT_FALSE(map.HasBuckets());
    copy = map; // copying an empty table
    EXPECT_EQ(copy.BucketCount(), 5);
    EXPECT_FALSE(copy.HasBuckets());
    copy.Clear(true);
    EXPECT_EQ(copy.BucketCount(), 15);

    // A table without positive bucket count takes no item.
    map.Reset(0);
    EXPECT_EQ(map.Add(MakeEntry("x", 1)), -1);
    EXPECT_EQ(map.ItemCount(), 0);
    map.Reset(-3);
    EXPECT_EQ(map.Add(MakeEntry("x", 1)), -1);
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(MapStringToClass, HashIsTimes33PlusUnsignedBytes) {
  struct Case {
    const char *key;
    uint32_t exact, folded;
  } cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {"a", 97, 97},
      {"A", 65, 97},
      {"ab", 97 * 33 + 98, 97 * 33 + 98},
      {"AB", 65 * 33 + 66, 97 * 33 + 98},
      {"\xFF", 255, 255},
      {"\xC4", 0xC4, 0xC4},
      // Wraps at 32 bits: 33^7 overflows.
      {"aaaaaaaa", 0, 0},
  };
  uint32_t wrapped = 0;
  for (int i = 0; i < 8; ++i)
    wrapped = wrapped * 33 + 'a';
  cases[8].exact = cases[8].folded = wrapped;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(null)");
    EXPECT_EQ(HashTextExact(c.key), c.exact);
    EXPECT_EQ(HashTextFolded(c.key), c.folded);
  }
  FoldedMap map;
  EXPECT_EQ(map.CalculateHashValue("ab"), int32_t((97 * 33 + 98) % 15));
  EXPECT_EQ(map.CalculateHashValue("ab", 31), int32_t((97 * 33 + 98) % 31));
  EXPECT_EQ(map.CalculateHashValue("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7),
            int32_t(HashTextExact("\xFF\xFF\xFF\xFF\xFF\xFF\xFF") % 7u));
}

TEST(NextPrimeSize, AnswersTheFirstTableEntryNotBelow) {
  struct Case {
    uint32_t n, size;
  } cases[] = {{0, 5},        {5, 5},         {6, 13}, {14, 31}, {1022, 2039}, {66507787, 66507787},
               {66507788, 0}, {UINT32_MAX, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(NextPrimeSize(c.n), c.size);
  }
}

} // namespace

TEST(MapStringToClass, HashOfEightBytesAtATimeEqualsTheByteLoop) {
  std::string text;
  for (int length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    uint32_t expected = 0;
    for (unsigned char c : text)
      expected = expected * 33 + c;
    EXPECT_EQ(HashTextExact(text.c_str()), expected);
    EXPECT_EQ(HashTextExact(text.c_str(), text.size()), expected);
    text.push_back(char(0x80 + length * 7));
  }
  EXPECT_EQ(HashTextExact(nullptr), 0u);
}
