#include "landscape/grid/quad_tree_grid.h"

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory/mem_functions.h"
#include "landscape/grid/internal/grid_test_support.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

using testkit::CountingAllocator;
using testkit::LogChannel;
using testkit::RecordingLog;

TEST(QuadTreeGrid, DimensionsFollowThePacking) {
  struct Case {
    QuadPacking packing;
    int32_t sizeX, sizeZ;
    int32_t levels, rangeX, rangeZ;
  };
  const Case cases[] = {
      {QuadPacking::Single, 1024, 1024, 5, 1024, 1024},
      {QuadPacking::Single, 512, 512, 5, 1024, 1024},
      {QuadPacking::Pair, 1024, 1024, 5, 2048, 1024},
      {QuadPacking::Quad, 1024, 1024, 5, 2048, 2048},
      {QuadPacking::Single, 8, 8, 2, 16, 16},
      {QuadPacking::Pair, 8, 8, 2, 32, 16},
      {QuadPacking::Quad, 8, 8, 1, 8, 8},
      {QuadPacking::Single, 1, 1, 0, 1, 1},
      {QuadPacking::Pair, 1, 1, 0, 2, 1},
      {QuadPacking::Quad, 1, 1, 0, 2, 2},
      {QuadPacking::Single, 0, 0, 0, 1, 1},
      {QuadPacking::Pair, -5, 0, 0, 2, 1},
      {QuadPacking::Single, 5, 3, 2, 16, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.packing) << " " << c.sizeX << "x" << c.sizeZ);
    QuadTreeCore core(c.packing, nullptr);
    core.Dim(c.sizeX, c.sizeZ);
    EXPECT_EQ(core.Levels(), c.levels);
    EXPECT_EQ(core.RangeX(), c.rangeX);
    EXPECT_EQ(core.RangeZ(), c.rangeZ);
    EXPECT_EQ(core.SizeX(), std::max(c.sizeX, 1));
  }
}

// Random Sets against a flat copy. Most values follow their 4 x 4 block's own value, so blocks
// fill up and fold; the rest come from a small set. The whole range is compared every `every`
// steps (every step on the small grids), the neighbourhood of the changed cell every step.
template <class Type, QuadPacking Packing> void RunOracle(int32_t size, uint32_t seed) {
  SCOPED_TRACE(testing::Message() << "packing " << int(Packing) << " size " << size << " seed "
                                  << seed);
  CountingAllocator counting(CountingAllocator::Install::MainOnly);
  {
    QuadTreeGrid<Type, Packing> grid(size, size, Type(0));
    const int32_t rangeX = grid.RangeX(), rangeZ = grid.RangeZ();
    std::vector<Type> flat(size_t(rangeX) * rangeZ, Type(0));
    std::mt19937 rng(seed);
    std::vector<Type> blockValue(size_t(rangeX / 4 + 1) * (rangeZ / 4 + 1));
    for (Type &v : blockValue)
      v = Type(rng() % 3);
    const int every = size <= 8 ? 1 : size <= 64 ? 50 : 1000;
    for (int step = 0; step < 20000; step++) {
      const int32_t x = int32_t(rng() % uint32_t(rangeX));
      const int32_t z = int32_t(rng() % uint32_t(rangeZ));
      Type value = Type(rng() % 3);
      if (rng() % 10 < 7)
        value = blockValue[size_t(x / 4) + size_t(z / 4) * (rangeX / 4 + 1)];
      grid.Set(x, z, value);
      flat[size_t(x) + size_t(z) * rangeX] = value;
      for (int32_t nz = std::max(z - 4, 0); nz < std::min(z + 5, rangeZ); nz++)
        for (int32_t nx = std::max(x - 4, 0); nx < std::min(x + 5, rangeX); nx++)
          ASSERT_EQ(grid.Get(nx, nz), flat[size_t(nx) + size_t(nz) * rangeX])
              << "step " << step << " cell " << nx << "," << nz;
      if (step % every != 0 && step != 19999)
        continue;
      bool uniform = true;
      for (int32_t cz = 0; cz < rangeZ; cz++)
        for (int32_t cx = 0; cx < rangeX; cx++) {
          const Type expected = flat[size_t(cx) + size_t(cz) * rangeX];
          ASSERT_EQ(grid.Get(cx, cz), expected) << "step " << step << " cell " << cx << "," << cz;
          uniform = uniform && expected == flat[0];
        }
      ASSERT_EQ(gridtest::CheckTree(grid.Core()), "") << "step " << step;
      ASSERT_EQ(grid.IsTree(), !uniform) << "step " << step;
    }
    EXPECT_GT(counting.LiveBlocks(), 0);
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(QuadTreeGrid, RandomSetsAgreeWithAFlatArray) {
  for (int32_t size : {8, 64, 256}) {
    RunOracle<int32_t, QuadPacking::Single>(size, 1000u + uint32_t(size));
    RunOracle<uint16_t, QuadPacking::Pair>(size, 2000u + uint32_t(size));
    RunOracle<uint8_t, QuadPacking::Quad>(size, 3000u + uint32_t(size));
  }
}

TEST(QuadTreeGrid, ReadsOutsideTheRangeGiveTheDefault) {
  QuadTreeGrid<int32_t> grid(8, 8, 3);
  grid.SetAll(5);
  ASSERT_EQ(grid.RangeX(), 16);
  struct Case {
    int32_t x, z, expected;
  } const cases[] = {{-1, 0, 3}, {16, 0, 3}, {0, 16, 3}, {0, -1, 3}, {8, 0, 5}, {15, 15, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    EXPECT_EQ(grid.Get(c.x, c.z), c.expected);
  }
  grid.Set(8, 0, 7);
  EXPECT_EQ(grid.Get(8, 0), 7);
  EXPECT_EQ(grid.Get(-1, 0), 3);
}

TEST(QuadTreeGrid, SetsOutsideTheRangeAreReportedAndIgnored) {
  struct Case {
    int32_t x, z;
    const char *line;
  } const cases[] = {
      {16, 0, "x (16) out of range <0, 16)"},
      {0, -1, "y (-1) out of range <0, 16)"},
      {-3, 99, "x (-3) out of range <0, 16)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    RecordingLog log;
    QuadTreeGrid<int32_t> grid(16, 16, 0);
    grid.Set(c.x, c.z, 1);
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
    EXPECT_FALSE(grid.IsTree());
    EXPECT_EQ(grid.Get(c.x, c.z), 0);
  }
}

TEST(QuadTreeGrid, OneCellSplitsAndFoldsBack) {
  CountingAllocator counting(CountingAllocator::Install::MainOnly);
  QuadTreeGrid<int32_t> grid(16, 16, 0);
  grid.Set(5, 7, 0);
  EXPECT_EQ(counting.Allocations(), 0);
  grid.Set(5, 7, 1);
  EXPECT_EQ(grid.Core().NodeCount(), 2);
  EXPECT_EQ(counting.LiveBlocks(), 2);
  EXPECT_EQ(grid.Get(5, 7), 1);
  EXPECT_EQ(grid.Get(4, 7), 0);
  grid.Set(5, 7, 1);
  EXPECT_EQ(counting.Allocations(), 2);
  grid.Set(5, 7, 0);
  EXPECT_FALSE(grid.IsTree());
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(QuadTreeGrid, AFullDeepestBlockBecomesOneLeaf) {
  QuadTreeGrid<int32_t> grid(16, 16, 0);
  for (int32_t z = 8; z < 12; z++)
    for (int32_t x = 4; x < 8; x++)
      grid.Set(x, z, 9);
  ASSERT_TRUE(grid.IsTree());
  const QuadTreeNode *root = grid.Core().Root();
  EXPECT_EQ(grid.Core().NodeCount(), 1);
  EXPECT_FALSE(root->IsNode(1 + 4 * 2));
  EXPECT_EQ(root->slots[1 + 4 * 2], 9u);
  EXPECT_EQ(gridtest::CheckTree(grid.Core()), "");
}

TEST(QuadTreeGrid, SmallElementsShareASlot) {
  QuadTreeGrid<uint16_t, QuadPacking::Pair> pair(16, 16, 0);
  pair.Set(2, 0, 7);
  pair.Set(3, 0, 9);
  EXPECT_EQ(pair.Core().LeafSlot(2, 0), 0x00090007u);
  EXPECT_EQ(pair.Core().LeafSlot(3, 0), 0x00090007u);

  QuadTreeGrid<uint8_t, QuadPacking::Quad> quad(16, 16, 0);
  quad.Set(4, 6, 1);
  quad.Set(5, 6, 2);
  quad.Set(4, 7, 3);
  quad.Set(5, 7, 4);
  EXPECT_EQ(quad.Core().LeafSlot(4, 6), 0x04030201u);
  EXPECT_EQ(quad.Get(5, 7), 4);
  EXPECT_EQ(quad.Get(6, 7), 0);
}

TEST(QuadTreeGrid, OffsetValuesMovesOnlyNonNegativeValues) {
  QuadTreeGrid<int32_t> tree(16, 16, -1);
  tree.Set(1, 0, 0);
  tree.Set(2, 0, 5);
  tree.OffsetValues(10);
  EXPECT_EQ(tree.Get(0, 0), -1);
  EXPECT_EQ(tree.Get(1, 0), 10);
  EXPECT_EQ(tree.Get(2, 0), 15);
  EXPECT_EQ(gridtest::CheckTree(tree.Core()), "");

  QuadTreeGrid<int32_t> single(16, 16, 5);
  single.OffsetValues(10);
  EXPECT_EQ(single.Get(3, 3), 15);
  EXPECT_FALSE(single.IsTree());
}

TEST(QuadTreeGrid, NextCellFollowsTheTreeOrder) {
  QuadTreeGrid<int32_t> grid(16, 16, 0);
  struct Case {
    int32_t x, z, nextX, nextZ;
  } const cases[] = {{3, 0, 0, 1}, {3, 3, 4, 0},  {15, 15, 16, 16}, {0, 0, 1, 0},
                     {7, 3, 8, 0}, {15, 3, 0, 4}, {3, 7, 4, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    int32_t x = c.x, z = c.z;
    grid.NextCell(x, z);
    EXPECT_EQ(x, c.nextX);
    EXPECT_EQ(z, c.nextZ);
  }
  // The order visits every cell once.
  std::set<std::pair<int32_t, int32_t>> seen;
  int32_t x = 0, z = 0;
  for (int i = 0; i < 1000 && x < 16; i++) {
    seen.insert({x, z});
    grid.NextCell(x, z);
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST(QuadTreeGrid, GetWithNextAgreesWithTheTreeOrder) {
  for (int32_t size : {8, 16, 32}) {
    for (uint32_t seed = 1; seed <= 20; seed++) {
      SCOPED_TRACE(testing::Message() << "size " << size << " seed " << seed);
      std::mt19937 rng(seed * 7919u + uint32_t(size));
      QuadTreeGrid<int32_t> grid(size, size, -1);
      const int32_t range = grid.RangeX();
      std::vector<int32_t> flat(size_t(range) * range, -1);
      // Uniform 4 x 4 blocks and single cells.
      for (int i = 0; i < size; i++) {
        const int32_t bx = int32_t(rng() % uint32_t(range / 4)) * 4;
        const int32_t bz = int32_t(rng() % uint32_t(range / 4)) * 4;
        const int32_t value = int32_t(rng() % 50);
        for (int32_t z = bz; z < bz + 4; z++)
          for (int32_t x = bx; x < bx + 4; x++) {
            grid.Set(x, z, value);
            flat[size_t(x) + size_t(z) * range] = value;
          }
        const int32_t x = int32_t(rng() % uint32_t(range)), z = int32_t(rng() % uint32_t(range));
        grid.Set(x, z, int32_t(i));
        flat[size_t(x) + size_t(z) * range] = i;
      }
      for (int32_t z = 0; z < size; z++)
        for (int32_t x = 0; x < size; x++) {
          int32_t cx = x, cz = z;
          do
            grid.NextCell(cx, cz);
          while ((cx < size) != (cz < size));
          const bool more = cx < size;
          int32_t value = 0, next = 12345;
          ASSERT_EQ(grid.GetWithNext(x, z, value, next), more) << x << "," << z;
          ASSERT_EQ(value, flat[size_t(x) + size_t(z) * range]) << x << "," << z;
          if (more) {
            ASSERT_EQ(next, flat[size_t(cx) + size_t(cz) * range]) << x << "," << z;
          }
        }
      int32_t value = 0, next = 0;
      EXPECT_FALSE(grid.GetWithNext(size - 1, size - 1, value, next));
    }
  }
  // A single-valued grid answers from its value.
  QuadTreeGrid<int32_t> uniform(8, 8, 4);
  int32_t value = 0, next = 0;
  EXPECT_TRUE(uniform.GetWithNext(3, 3, value, next));
  EXPECT_EQ(value, 4);
  EXPECT_EQ(next, 4);
  EXPECT_FALSE(uniform.GetWithNext(7, 7, value, next));
}

// An element that counts its living instances and the ids destroyed.
struct CountedItem {
  explicit CountedItem(int i) : id(i) { live++; }
  ~CountedItem() {
    live--;
    destroyed.push_back(id);
  }
  static void *operator new(size_t size) {
    return AllocateChecked(MainAllocator, static_cast<int32_t>(size));
  }
  static void operator delete(void *block) { MainAllocator->Free(block); }

  int id;
  static int live;
  static std::vector<int> destroyed;
};
int CountedItem::live = 0;
std::vector<int> CountedItem::destroyed;

TEST(QuadTreeGrid, OwnedElementsMoveInAndAreDestroyedOnce) {
  CountedItem::destroyed.clear();
  CountingAllocator counting(CountingAllocator::Install::MainOnly);
  {
    QuadTreeGrid<Owned<CountedItem>> grid;
    CountedItem *fallback = new CountedItem(100);
    grid.Init(16, 16, fallback);
    EXPECT_EQ(fallback, nullptr);
    EXPECT_EQ(grid.Get(-1, 0)->id, 100);
    EXPECT_EQ(grid.Get(0, 0), nullptr);

    CountedItem *first = new CountedItem(1);
    CountedItem *kept = first;
    grid.Set(5, 7, first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(grid.Get(5, 7), kept);

    CountedItem *same = kept;
    grid.Set(5, 7, same);
    EXPECT_EQ(same, kept);
    EXPECT_TRUE(CountedItem::destroyed.empty());

    CountedItem *second = new CountedItem(2);
    grid.Set(5, 7, second);
    EXPECT_EQ(CountedItem::destroyed, std::vector<int>{1});

    CountedItem *none = nullptr;
    grid.Set(5, 7, none);
    EXPECT_EQ(CountedItem::destroyed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(grid.IsTree());

    for (int i = 0; i < 10; i++) {
      CountedItem *item = new CountedItem(10 + i);
      grid.Set(i, 15 - i, item);
    }
    EXPECT_EQ(CountedItem::live, 11);
    CountedItem *nextDefault = new CountedItem(200);
    grid.Reset(nextDefault);
    EXPECT_EQ(CountedItem::live, 1);
    EXPECT_EQ(grid.Get(99, 0)->id, 200);
    CountedItem *again = new CountedItem(30);
    grid.Set(3, 3, again);
  }
  EXPECT_EQ(CountedItem::live, 0);
  std::multiset<int> ids(CountedItem::destroyed.begin(), CountedItem::destroyed.end());
  for (int id : {1, 2, 100, 200, 30, 10, 19})
    EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(QuadTreeGrid, PlainPointersAreNotOwned) {
  int cells[3] = {};
  QuadTreeGrid<int *> grid(16, 16, nullptr);
  grid.Set(1, 1, &cells[0]);
  grid.Set(2, 1, &cells[1]);
  EXPECT_EQ(grid.Get(1, 1), &cells[0]);
  grid.Set(1, 1, nullptr);
  grid.Set(2, 1, nullptr);
  EXPECT_FALSE(grid.IsTree());
}

} // namespace
