#include "core/containers/qsort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

namespace {

int CompareInts(const int32_t *a, const int32_t *b) { return *a < *b ? -1 : *a > *b ? 1 : 0; }

TEST(QSort, MatchesStdSortOnManyRandomArrays) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<int32_t> items, expected;
  for (int round = 0; round < 10000; ++round) {
    int size = int(random() % 101);
    // Small value ranges give runs of equal items.
    uint32_t range = round % 3 == 0 ? 4 : 1000;
    items.resize(size);
    for (int32_t &v : items)
      v = int32_t(random() % range) - int32_t(range / 2);
    expected = items;
    std::sort(expected.begin(), expected.end());
    QSort(items.data(), size, CompareInts);
    ASSERT_EQ(items, expected) << "round " << round << ", size " << size;
  }

  items.resize(100000);
  for (int32_t &v : items)
    v = int32_t(random());
  expected = items;
  std::sort(expected.begin(), expected.end());
  AutoArray<int32_t> array;
  array.Copy(items.data(), int32_t(items.size()));
  array.QSort(CompareInts);
  ASSERT_EQ(std::vector<int32_t>(array.begin(), array.end()), expected);
}

TEST(QSort, HandlesOrderedAndEqualRuns) {
  struct Case {
    const char *name;
    std::vector<int32_t> items;
  } cases[] = {
      {"empty", {}},
      {"one", {3}},
      {"eight reversed (selection sort only)", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"nine reversed (one partition)", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"all equal", std::vector<int32_t>(1000, 7)},
      {"ascending", {}},
      {"descending", {}},
      {"organ pipe", {}},
  };
  for (int i = 0; i < 5000; ++i) {
    cases[5].items.push_back(i);
    cases[6].items.push_back(5000 - i);
    cases[7].items.push_back(i < 2500 ? i : 5000 - i);
  }
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> expected = c.items;
    std::sort(expected.begin(), expected.end());
    QSort(c.items.data(), int32_t(c.items.size()), CompareInts);
    EXPECT_EQ(c.items, expected);
  }
}

TEST(QSort, SortsStringsAndKeepsTheirCountsExact) {
  const uint32_t seed = 77;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Each text is held once by `keep` and once by the array being sorted.
  std::vector<RefString> keep;
  for (int i = 0; i < 300; ++i)
    keep.push_back(RefString(std::to_string(random() % 50).c_str()));
  auto compare = [](const RefString *a, const RefString *b) {
    return strcmp(a->Data(), b->Data());
  };
  for (int round = 0; round < 200; ++round) {
    int size = int(random() % 300);
    AutoArray<RefString> array;
    std::vector<std::string> expected;
    for (int i = 0; i < size; ++i) {
      array.Add(keep[i]);
      expected.push_back(keep[i].Data());
    }
    std::sort(expected.begin(), expected.end());
    array.QSort(compare);
    ASSERT_EQ(array.Size(), size);
    for (int i = 0; i < size; ++i)
      ASSERT_EQ(expected[i], array[i].Data()) << "round " << round << ", index " << i;
    for (int i = 0; i < size; ++i)
      ASSERT_EQ(keep[i].GetRefCount(), 2) << "round " << round << ", index " << i;
  }
  for (const RefString &s : keep)
    EXPECT_EQ(s.GetRefCount(), 1);
}

} // namespace
