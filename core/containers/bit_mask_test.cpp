#include "core/containers/bit_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <set>
#include <vector>

#include "testing/counting_allocator.h"

namespace {

using testkit::CountingAllocator;

constexpr int32_t None = BitMask::None;

struct Window {
  int32_t first, end;
  bool operator==(const Window &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Window &w) {
  return out << "[" << w.first << ", " << w.end << ")";
}

Window RangeOf(const BitMask &mask) {
  Window w;
  mask.GetRange(w.first, w.end);
  return w;
}

std::vector<int32_t> SetBits(const BitMask &mask) {
  std::vector<int32_t> bits;
  for (int32_t i = mask.FirstSet(); i != None; i = mask.NextSet(i))
    bits.push_back(i);
  return bits;
}

BitMask MaskOf(std::initializer_list<int32_t> bits) {
  BitMask mask;
  for (int32_t bit : bits)
    mask.SetBit(bit);
  return mask;
}

// Word storage goes to a counting allocator of its own for each global pointer.
class BitMaskTest : public testing::Test {
protected:
  CountingAllocator _main{CountingAllocator::Install::MainOnly};
  CountingAllocator _safe{CountingAllocator::Install::SafeOnly};
};

TEST_F(BitMaskTest, NewMaskIsEmptyAndClearingTakesNoStorage) {
  BitMask mask;
  EXPECT_EQ(mask.CountSet(), 0);
  EXPECT_EQ(mask.FirstSet(), None);
  EXPECT_EQ(mask.LastSet(), None);
  for (int32_t i : {INT32_MIN, -1, 0, 5, None})
    EXPECT_EQ(mask.NextSet(i), None) << i;
  mask.ResetBit(5);
  mask.SetRange(-100, 1000, false);
  mask.ClearAll(true, 64);
  mask.Slide(true, 64);
  mask.Slide(false, 64);
  mask.Compact();
  mask.And(MaskOf({}));
  EXPECT_EQ(RangeOf(mask), (Window{0, 0}));
  EXPECT_FALSE(mask.Get(5));
  EXPECT_EQ(_main.Allocations(), 0);
}

TEST_F(BitMaskTest, WindowGrowsByWholeWordsAtEitherEnd) {
  struct Case {
    const char *name;
    std::vector<int32_t> setBits;
    Window window;
  };
  const Case cases[] = {
      {"negative index", {-5}, {-32, 0}},
      {"grows downwards", {100, 3}, {0, 128}},
      {"grows upwards", {3, 100}, {0, 128}},
      {"exact word edges", {-33, 32}, {-64, 64}},
      {"lowest index", {INT32_MIN}, {INT32_MIN, INT32_MIN + 32}},
      {"highest index", {BitMask::MaxIndex}, {BitMask::MaxIndex - 31, BitMask::MaxIndex + 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BitMask mask;
    for (int32_t bit : c.setBits)
      mask.SetBit(bit);
    EXPECT_EQ(RangeOf(mask), c.window);
    std::vector<int32_t> expected = c.setBits;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SetBits(mask), expected);
  }
  // Above MaxIndex nothing is set and the window stays.
  BitMask mask;
  mask.SetBit(None);
  mask.SetBit(BitMask::MaxIndex + 1);
  EXPECT_EQ(RangeOf(mask), (Window{0, 0}));
  EXPECT_EQ(_main.LiveBlocks(), 0);
}

TEST_F(BitMaskTest, SetRangeSetsExactlyTheRangeAndClearingStaysInside) {
  BitMask mask;
  mask.SetRange(10, 100, true);
  EXPECT_EQ(RangeOf(mask), (Window{0, 128}));
  EXPECT_EQ(mask.CountSet(), 100);
  EXPECT_EQ(mask.FirstSet(), 10);
  EXPECT_EQ(mask.LastSet(), 109);
  EXPECT_FALSE(mask.Get(9));
  EXPECT_FALSE(mask.Get(110));

  const int64_t allocations = _main.Allocations();
  mask.SetRange(-50, 70, false);  // partly below the window: clears 0-19
  mask.SetRange(100, 500, false); // partly above: clears 100-127
  mask.SetRange(200, 10, false);  // wholly outside
  mask.SetRange(50, 0, true);     // nothing
  mask.SetRange(50, -3, true);
  EXPECT_EQ(_main.Allocations(), allocations);
  EXPECT_EQ(RangeOf(mask), (Window{0, 128}));
  EXPECT_EQ(mask.FirstSet(), 20);
  EXPECT_EQ(mask.LastSet(), 99);
  EXPECT_EQ(mask.CountSet(), 80);

  // Setting up to the highest index stops there instead of overflowing the window.
  BitMask top;
  top.SetRange(BitMask::MaxIndex - 40, 100, true);
  EXPECT_EQ(top.LastSet(), BitMask::MaxIndex);
  EXPECT_EQ(top.CountSet(), 41);
}

TEST_F(BitMaskTest, CompactShrinksToTheWordsWithSetBits) {
  BitMask mask;
  mask.SetRange(0, 96, false);
  mask.SetBit(0);
  mask.SetBit(95);
  mask.ResetBit(0);
  mask.SetBit(70);
  mask.Compact();
  EXPECT_EQ(RangeOf(mask), (Window{64, 96}));
  EXPECT_EQ(SetBits(mask), (std::vector<int32_t>{70, 95}));
  const int64_t allocations = _main.Allocations();
  mask.Compact(); // already compact: no new storage
  EXPECT_EQ(_main.Allocations(), allocations);
  mask.ResetBit(70);
  mask.ResetBit(95);
  mask.Compact();
  EXPECT_EQ(RangeOf(mask), (Window{0, 0}));
  EXPECT_EQ(mask.GetWordCount(), 0);
  EXPECT_EQ(_main.LiveBlocks(), 0);
}

TEST_F(BitMaskTest, SlideDropsEmptyWordsAndKeepsEveryBit) {
  struct Case {
    const char *name;
    Window start;
    std::vector<int32_t> bits;
    bool up;
    int32_t bit;
    Window window;
  };
  const Case cases[] = {
      {"up, first set bit 70 above first", {0, 128}, {70, 127}, true, None, {64, 192}},
      {"up, less than a word free", {0, 128}, {31, 40}, true, None, {0, 128}},
      {"down, top bit 63", {0, 96}, {5, 63}, false, None, {-32, 64}},
      {"down, top bit 32", {0, 96}, {32}, false, None, {-32, 64}},
      {"down, top bit 64", {0, 96}, {64}, false, None, {0, 96}},
      {"up, no set bit, none", {0, 96}, {}, true, None, {0, 96}},
      {"up, no set bit, moves to the bit's word", {0, 96}, {}, true, 1000, {992, 1088}},
      {"down, no set bit, end rounded up", {0, 96}, {}, false, 1000, {928, 1024}},
      {"down at the lowest index",
       {INT32_MIN, INT32_MIN + 96},
       {INT32_MIN + 3},
       false,
       None,
       {INT32_MIN, INT32_MIN + 96}},
      {"up at the highest index",
       {BitMask::MaxIndex + 1 - 96, BitMask::MaxIndex + 1},
       {BitMask::MaxIndex},
       true,
       None,
       {BitMask::MaxIndex + 1 - 96, BitMask::MaxIndex + 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BitMask mask;
    mask.SetBit(c.start.first);
    mask.SetBit(c.start.end - 1);
    mask.ClearAll(true, c.start.first);
    ASSERT_EQ(RangeOf(mask), c.start);
    for (int32_t bit : c.bits)
      mask.SetBit(bit);
    const int64_t allocations = _main.Allocations();
    mask.Slide(c.up, c.bit);
    EXPECT_EQ(RangeOf(mask), c.window);
    EXPECT_EQ(SetBits(mask), c.bits);
    EXPECT_EQ(_main.Allocations(), allocations);
  }
}

TEST_F(BitMaskTest, ClearAllReanchorsTheWindow) {
  struct Case {
    const char *name;
    bool anchorLow;
    int32_t bit;
    Window window;
  };
  const Case cases[] = {
      {"low, none", true, None, {64, 160}},
      {"low, bit 1000", true, 1000, {992, 1088}},
      {"high, none", false, None, {-64, 32}},
      {"high, bit 1000", false, 1000, {928, 1024}},
      {"low near the top",
       true,
       BitMask::MaxIndex,
       {BitMask::MaxIndex + 1 - 96, BitMask::MaxIndex + 1}},
      {"high near the bottom", false, INT32_MIN, {INT32_MIN, INT32_MIN + 96}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BitMask mask;
    mask.SetBit(5);
    mask.SetBit(95);
    const int64_t allocations = _main.Allocations();
    mask.ClearAll(c.anchorLow, c.bit);
    EXPECT_EQ(RangeOf(mask), c.window);
    EXPECT_EQ(mask.CountSet(), 0);
    EXPECT_EQ(_main.Allocations(), allocations);
  }
  BitMask one;
  one.SetBit(40);
  one.ClearAll(true, 1000); // one word: only cleared
  EXPECT_EQ(RangeOf(one), (Window{32, 64}));
  EXPECT_EQ(one.CountSet(), 0);
}

TEST_F(BitMaskTest, CombinationsWithEmptyAndOverlappingMasks) {
  const BitMask empty;
  BitMask mask = MaskOf({3, 40, 100});
  mask.Or(empty);
  EXPECT_EQ(SetBits(mask), (std::vector<int32_t>{3, 40, 100}));
  EXPECT_EQ(RangeOf(mask), (Window{0, 128}));
  mask.Xor(empty);
  mask.AndNot(empty);
  EXPECT_EQ(SetBits(mask), (std::vector<int32_t>{3, 40, 100}));
  mask.And(empty);
  EXPECT_EQ(RangeOf(mask), (Window{0, 0}));

  mask = MaskOf({3, 40, 100});
  const BitMask other = MaskOf({-20, 40, 200});
  BitMask a = mask;
  a.Or(other);
  EXPECT_EQ(SetBits(a), (std::vector<int32_t>{-20, 3, 40, 100, 200}));
  a = mask;
  a.Xor(other);
  EXPECT_EQ(SetBits(a), (std::vector<int32_t>{-20, 3, 100, 200}));
  a = mask;
  a.AndNot(other);
  EXPECT_EQ(SetBits(a), (std::vector<int32_t>{3, 100}));
  a = mask;
  a.And(other);
  EXPECT_EQ(SetBits(a), (std::vector<int32_t>{40}));
  a = mask;
  a.Xor(a);
  EXPECT_EQ(a.CountSet(), 0);
}

TEST_F(BitMaskTest, SafeMaskTakesEveryWordFromTheSafeAllocator) {
  {
    Ref<BitMaskMTS> safe = new BitMaskMTS;
    EXPECT_EQ(_main.Allocations(), 1); // the object
    safe->SetBit(-5);
    safe->SetBit(300);
    safe->SetRange(1000, 50, true);
    safe->Compact();
    safe->Or(MaskOf({5000}));
    BitMaskMTS copy(*safe);
    BitMaskMTS fromPlain(MaskOf({7}));
    EXPECT_EQ(SetBits(fromPlain), std::vector<int32_t>{7});
    EXPECT_EQ(SetBits(copy), SetBits(*safe));
    EXPECT_GT(_safe.Allocations(), 5);
    EXPECT_EQ(_safe.ForeignFrees(), 0);
  }
  EXPECT_EQ(_safe.LiveBlocks(), 0);
  EXPECT_EQ(_main.LiveBlocks(), 0);

  {
    BitMask plain;
    plain.SetBit(7);
    BitMask copy(BitMaskMTS(MaskOf({9})));
    EXPECT_EQ(SetBits(copy), std::vector<int32_t>{9});
  }
  EXPECT_EQ(_main.LiveBlocks(), 0);
  EXPECT_EQ(_safe.LiveBlocks(), 0);
  EXPECT_EQ(_safe.Frees(), _safe.Allocations());
}

TEST(FlagBits32Test, IndexesOutsideTheWordReadAsClear) {
  const FlagBits32 all(0xFFFFFFFFu);
  EXPECT_EQ(all.Get(32), 0u);
  EXPECT_EQ(all.TestMask(40), 0u);
  EXPECT_EQ(all.Get(-1), 0u);
  EXPECT_EQ(all.TestMask(31), 0x80000000u);
  EXPECT_EQ(all.Get(31), 1u);
  const FlagBits32 some(0x12u);
  EXPECT_EQ(some.TestMask(4), 0x10u);
  EXPECT_EQ(some.Get(0), 0u);
  EXPECT_FALSE(some.IsEmpty());
  EXPECT_TRUE(FlagBits32().IsEmpty());
  EXPECT_EQ(some.GetWord(), 0x12u);
}

// Random operations against a std::set of the indexes, checking the queries after each step
// and the whole contents every so often.
template <class Mask> void RunModel(uint32_t seed, int steps) {
  std::mt19937 random(seed);
  auto index = [&] { return std::uniform_int_distribution<int32_t>(-500, 5000)(random); };
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  Mask mask;
  // The model's nodes come from a pool: the sanitizers' heap is slow for millions of them.
  std::pmr::unsynchronized_pool_resource pool;
  std::pmr::set<int32_t> model(&pool);
  std::vector<int32_t> otherModel;
  Mask wide;
  wide.SetRange(-512, 5536, false);
  wide.SetBit(-512);
  wide.SetBit(5023);
  // An index of the model when it has any (the first at or above a random one), else any index.
  auto modelIndex = [&] {
    const int32_t i = index();
    if (model.empty())
      return i;
    const auto at = model.lower_bound(i);
    return at == model.end() ? *model.begin() : *at;
  };

  for (int step = 0; step < steps; ++step) {
    const int operation = std::uniform_int_distribution<int>(0, 11)(random);
    switch (operation) {
    case 0:
    case 1: {
      const int32_t i = index();
      mask.SetBit(i);
      model.insert(i);
      break;
    }
    case 2: {
      // Mostly a set bit, so that clearing does something.
      const int32_t i = chance(70) ? modelIndex() : index();
      mask.ResetBit(i);
      model.erase(i);
      break;
    }
    case 3: {
      const int32_t start = index();
      const int32_t n = std::uniform_int_distribution<int32_t>(-5, 100)(random);
      const bool value = chance(50);
      mask.SetRange(start, n, value);
      for (int32_t i = start; i < start + n; ++i)
        value ? (void)model.insert(i) : (void)model.erase(i);
      break;
    }
    case 4:
      mask.Slide(chance(50), chance(50) ? None : index());
      break;
    case 5:
      mask.Compact();
      break;
    case 6:
      if (chance(10)) {
        mask.ClearAll(chance(50), chance(50) ? None : index());
        model.clear();
      }
      break;
    default: {
      // The second mask's indexes, sorted and unique.
      otherModel.clear();
      const int count = std::uniform_int_distribution<int>(0, 40)(random);
      for (int k = 0; k < count; ++k)
        otherModel.push_back(chance(50) ? modelIndex() : index());
      std::sort(otherModel.begin(), otherModel.end());
      otherModel.erase(std::unique(otherModel.begin(), otherModel.end()), otherModel.end());
      // Mostly the wide mask cleared for reuse (allocating is what costs under the sanitizers),
      // sometimes a new one whose window fits its bits.
      Mask fresh;
      const bool reuse = chance(75);
      Mask &other = reuse ? wide : fresh;
      if (reuse) {
        wide.ClearAll(true, -512);
      } else if (!otherModel.empty()) {
        fresh.SetRange(otherModel.front(), otherModel.back() - otherModel.front() + 1, true);
        fresh.SetRange(otherModel.front(), otherModel.back() - otherModel.front() + 1, false);
      }
      for (int32_t i : otherModel)
        other.SetBit(i);
      // The model changes only where the other mask has bits (And keeps only those).
      if (operation == 7) {
        mask.Or(other);
        model.insert(otherModel.begin(), otherModel.end());
      } else if (operation == 8) {
        mask.Xor(other);
        for (int32_t i : otherModel)
          model.erase(i) == 0 ? (void)model.insert(i) : (void)0;
      } else if (operation == 9) {
        mask.AndNot(other);
        for (int32_t i : otherModel)
          model.erase(i);
      } else {
        mask.And(other);
        std::pmr::set<int32_t> result(&pool);
        for (int32_t i : otherModel)
          if (model.count(i) != 0)
            result.insert(i);
        model.swap(result);
      }
      break;
    }
    }

    int32_t first, end;
    mask.GetRange(first, end);
    const auto where = [&] {
      return testing::Message() << "step " << step << ", operation " << operation << ", seed "
                                << seed;
    };
    ASSERT_EQ(first % 32, 0) << where();
    ASSERT_EQ(int64_t(end), int64_t(first) + 32 * int64_t(mask.GetWordCount())) << where();
    ASSERT_EQ(mask.CountSet(), int32_t(model.size())) << where();
    ASSERT_EQ(mask.FirstSet(), model.empty() ? None : *model.begin()) << where();
    ASSERT_EQ(mask.LastSet(), model.empty() ? None : *model.rbegin()) << where();
    if (!model.empty()) {
      ASSERT_GE(*model.begin(), first) << where();
      ASSERT_LT(*model.rbegin(), end) << where();
    }
    for (int probe = 0; probe < 4; ++probe) {
      const int32_t i = probe == 0 ? first - 1 : index();
      const auto next = model.upper_bound(i);
      ASSERT_EQ(mask.NextSet(i), next == model.end() ? None : *next)
          << "NextSet(" << i << "), " << where();
      ASSERT_EQ(mask.Get(i), model.count(i) == 1) << "Get(" << i << "), " << where();
    }
    if (step % 1000 == 999) {
      ASSERT_EQ(SetBits(mask), std::vector<int32_t>(model.begin(), model.end())) << where();
    }
  }
}

// Walks with a cursor, the mask changed between steps in every way it can change: each step
// answers as the plain search does. The plain search is checked against a model above.
TEST(BitMaskCursorTest, StepsAnswerAsThePlainSearchWhateverChangesMeanwhile) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    auto below = [&](int32_t n) {
      return std::uniform_int_distribution<int32_t>(0, n - 1)(random);
    };
    BitMask mask, other;
    for (int k = 0; k < 300; ++k)
      mask.SetBit(below(4000) - 500);
    for (int k = 0; k < 50; ++k)
      other.SetBit(below(600));
    BitMask::Cursor cursor;
    int32_t i = mask.FirstSet();
    for (int step = 0; step < 20000; ++step) {
      const int32_t near = (i == None ? 0 : i) + below(200) - 20;
      switch (below(40)) {
      case 0:
        mask.SetBit(near);
        break;
      case 1:
        mask.ResetBit(near);
        break;
      case 2:
        mask.SetRange(near, below(150), below(2) == 0);
        break;
      case 3:
        mask.Slide(below(2) == 0, None);
        break;
      case 4:
        mask.Compact();
        break;
      case 5:
        // A new block of words, far from the old window.
        mask.SetBit(below(2) == 0 ? -3000 - below(100) : 9000 + below(100));
        break;
      case 6:
        mask.ClearAll(below(2) == 0, near);
        for (int k = 0; k < 100; ++k)
          mask.SetBit(near + below(3000));
        break;
      case 7: {
        // Another mask's walk through the same cursor.
        const int32_t j = other.FirstSet();
        ASSERT_EQ(other.NextSet(j, cursor), other.NextSet(j));
        break;
      }
      case 8:
        mask.Or(other);
        break;
      case 9:
        // A step from anywhere.
        i = near;
        break;
      default:
        break;
      }
      const int32_t expected = mask.NextSet(i);
      ASSERT_EQ(mask.NextSet(i, cursor), expected)
          << "seed " << seed << ", step " << step << ", from " << i;
      i = expected == None ? mask.FirstSet() : expected;
    }
  }
}

TEST(BitMaskCursorTest, WalksReachEveryBitToTheWindowsEnd) {
  // Windows of an odd and an even word count; bits at the ends of words and pairs.
  const std::vector<std::vector<int32_t>> cases = {
      {-64, -33, -32, -1, 0, 31, 32, 63, 64, 95},
      {-96, 63, 127, 128, 191},
      {5},
      {},
  };
  for (const std::vector<int32_t> &bits : cases) {
    SCOPED_TRACE(testing::PrintToString(bits));
    BitMask mask;
    for (int32_t i : bits)
      mask.SetBit(i);
    BitMask::Cursor cursor;
    std::vector<int32_t> walked;
    for (int32_t i = mask.FirstSet(); i != None; i = mask.NextSet(i, cursor))
      walked.push_back(i);
    EXPECT_EQ(walked, bits);
    EXPECT_EQ(mask.NextSet(None, cursor), None);
  }
}

// 10^5 operations on the default allocator (counting every block would cost more than the
// operations), in two runs so that each stays short under the sanitizers.
TEST(BitMaskModelTest, RandomOperationsMatchASetOfIndexes) { RunModel<BitMask>(20240611, 50'000); }
TEST(BitMaskModelTest, RandomOperationsMatchASetOfIndexesSecondSeed) {
  RunModel<BitMask>(4711, 50'000);
}

TEST_F(BitMaskTest, RandomOperationsOnTheSafeMaskUseOnlyTheSafeAllocator) {
  RunModel<BitMaskMTS>(777, 10'000);
  EXPECT_GT(_safe.Allocations(), 0);
  EXPECT_EQ(_main.Allocations(), 0);
  EXPECT_EQ(_safe.LiveBlocks(), 0);
}

} // namespace
