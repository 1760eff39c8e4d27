#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/input_stream.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/grid/internal/grid_test_support.h"
#include "landscape/grid/quad_tree_grid.h"
#include "testing/counting_allocator.h"
#include "testing/temp_dir.h"

namespace {

using testkit::CountingAllocator;

using FlagGrid = QuadTreeGrid<uint16_t, QuadPacking::Pair>;
using LevelGrid = QuadTreeGrid<uint8_t, QuadPacking::Quad>;
using OffsetGrid = QuadTreeGrid<int32_t, QuadPacking::Single>;

template <class Grid> std::string Save(Grid &grid) {
  QOStrStream out;
  SerializeBinStream save(&out);
  grid.SerializeBin(save);
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

// Loads the bytes; gives the stream's error.
template <class Grid> int32_t Load(Grid &grid, const std::string &bytes) {
  QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
  SerializeBinStream load(&in);
  grid.SerializeBin(load);
  return load.GetError();
}

std::string ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

TEST(QuadTreeGridStream, GoldenBytes) {
  OffsetGrid uniform(16, 16, 0);
  uniform.Reset(0x12345678);
  EXPECT_EQ(Hex(Save(uniform)), "0078563412");

  OffsetGrid one(16, 16, 0);
  one.Set(5, 7, 1);
  std::string expected = "01"
                         "2000" +
                         std::string(5 * 8, '0');
  expected += "0000" + std::string(13 * 8, '0') + "01000000" + std::string(2 * 8, '0');
  expected += std::string(10 * 8, '0');
  const std::string bytes = Save(one);
  EXPECT_EQ(bytes.size(), 129u);
  EXPECT_EQ(Hex(bytes), expected);

  FlagGrid pair(16, 16, 0);
  pair.Set(2, 0, 7);
  pair.Set(3, 0, 9);
  EXPECT_NE(Hex(Save(pair)).find("07000900"), std::string::npos);
}

// The fixtures' contents, painted the way their generator describes them.
struct Rect {
  int32_t x0, z0, x1, z1, value;
};
struct Fixture {
  const char *name;
  QuadPacking packing;
  int32_t size, fallback;
  std::vector<Rect> rects;
};

const std::vector<Fixture> &Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"single_uniform.bin", QuadPacking::Single, 16, 0, {{0, 0, 16, 16, 0x12345678}}},
      {"single_one_cell.bin", QuadPacking::Single, 16, 0, {{5, 7, 6, 8, 1}}},
      {"single_offsets.bin",
       QuadPacking::Single,
       64,
       -1,
       {{0, 0, 16, 16, 0}, {16, 0, 20, 4, 7}, {33, 40, 34, 41, -5}, {60, 60, 64, 64, 1000000}}},
      {"pair_flags.bin",
       QuadPacking::Pair,
       32,
       0,
       {{0, 0, 8, 4, 0x0041},
        {3, 2, 4, 3, 0x1234},
        {64, 0, 128, 64, 0x0001},
        {10, 10, 11, 11, 0xFFFF}}},
      {"quad_levels.bin",
       QuadPacking::Quad,
       32,
       0,
       {{0, 0, 2, 2, 0x55}, {5, 5, 6, 6, 3}, {8, 8, 16, 16, 0xAA}, {17, 0, 18, 1, 1}}},
  };
  return fixtures;
}

template <class Grid> void Paint(Grid &grid, const Fixture &fixture) {
  for (const Rect &r : fixture.rects)
    for (int32_t z = r.z0; z < r.z1; z++)
      for (int32_t x = r.x0; x < r.x1; x++)
        grid.Set(x, z, static_cast<typename Grid::Value>(r.value));
}

// Saving the painted grid gives the fixture; loading the fixture gives the painted cells and
// saves back to the same bytes.
template <class Grid> void CheckFixture(const Fixture &fixture, const std::string &bytes) {
  using Value = typename Grid::Value;
  Grid painted(fixture.size, fixture.size, static_cast<Value>(fixture.fallback));
  Paint(painted, fixture);
  EXPECT_EQ(Hex(Save(painted)), Hex(bytes));

  Grid loaded(fixture.size, fixture.size, static_cast<Value>(fixture.fallback));
  loaded.Set(1, 1, static_cast<Value>(99));
  ASSERT_EQ(Load(loaded, bytes), LSOK);
  for (int32_t z = -1; z <= loaded.RangeZ(); z++)
    for (int32_t x = -1; x <= loaded.RangeX(); x++)
      ASSERT_EQ(loaded.Get(x, z), painted.Get(x, z)) << x << "," << z;
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(QuadTreeGridStream, FixturesComeFromTheirGenerator) {
  testkit::TempDir dir;
  const std::string command =
      std::string("python3 '") + GRID_FIXTURE_DIR + "/make_grid_streams.py' '" + dir.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> names = {"single_unfolded.bin"};
  for (const Fixture &f : Fixtures())
    names.push_back(f.name);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string committed = ReadFile(std::string(GRID_FIXTURE_DIR) + "/" + name);
    EXPECT_FALSE(committed.empty());
    EXPECT_EQ(dir.Read(name), committed);
  }
}

TEST(QuadTreeGridStream, FixturesLoadAndSaveBack) {
  for (const Fixture &fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string bytes = ReadFile(std::string(GRID_FIXTURE_DIR) + "/" + fixture.name);
    ASSERT_FALSE(bytes.empty());
    switch (fixture.packing) {
    case QuadPacking::Single:
      CheckFixture<OffsetGrid>(fixture, bytes);
      break;
    case QuadPacking::Pair:
      CheckFixture<FlagGrid>(fixture, bytes);
      break;
    case QuadPacking::Quad:
      CheckFixture<LevelGrid>(fixture, bytes);
      break;
    }
  }
}

TEST(QuadTreeGridStream, AStoredNodeOfEqualLeavesStaysANode) {
  const std::string bytes = ReadFile(std::string(GRID_FIXTURE_DIR) + "/single_unfolded.bin");
  OffsetGrid grid(16, 16, 0);
  ASSERT_EQ(Load(grid, bytes), LSOK);
  EXPECT_EQ(grid.Core().NodeCount(), 2);
  EXPECT_EQ(grid.Get(5, 2), 7);
  EXPECT_EQ(grid.Get(8, 2), 0);
  EXPECT_EQ(Save(grid), bytes);
  // The next change below it folds it as any other node.
  grid.Set(5, 2, 8);
  grid.Set(5, 2, 7);
  EXPECT_EQ(grid.Core().NodeCount(), 1);
}

template <class Grid> void RoundTrips(uint32_t seed) {
  using Value = typename Grid::Value;
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
    const int32_t size = 1 << (rng() % 7);
    Grid grid(size, size, static_cast<Value>(rng() % 4));
    const int cells = int(rng() % 64);
    for (int i = 0; i < cells; i++) {
      const int32_t x = int32_t(rng() % uint32_t(grid.RangeX()));
      const int32_t z = int32_t(rng() % uint32_t(grid.RangeZ()));
      const int32_t w = 1 + int32_t(rng() % 8);
      const auto value = static_cast<Value>(rng() % 5 == 0 ? rng() : rng() % 4);
      for (int32_t dz = 0; dz < w && z + dz < grid.RangeZ(); dz++)
        for (int32_t dx = 0; dx < w && x + dx < grid.RangeX(); dx++)
          grid.Set(x + dx, z + dz, value);
    }
    const std::string bytes = Save(grid);
    Grid loaded(size, size, static_cast<Value>(0));
    ASSERT_EQ(Load(loaded, bytes), LSOK);
    ASSERT_EQ(Save(loaded), bytes);
    ASSERT_EQ(loaded.Core().NodeCount(), grid.Core().NodeCount());
    ASSERT_EQ(gridtest::CheckTree(loaded.Core()), "");
    for (int32_t z = 0; z < grid.RangeZ(); z++)
      for (int32_t x = 0; x < grid.RangeX(); x++)
        ASSERT_EQ(loaded.Get(x, z), grid.Get(x, z)) << x << "," << z;
  }
}

TEST(QuadTreeGridStream, RandomGridsRoundTrip) {
  RoundTrips<OffsetGrid>(11);
  RoundTrips<FlagGrid>(12);
  RoundTrips<LevelGrid>(13);
}

TEST(QuadTreeGridStream, DamagedStreamsLeaveTheDefault) {
  // A single 64 x 64 grid has three levels: nodes at depth 2 hold single slots.
  const std::string slot(4, '\0');
  const std::string maskOne("\x01\x00", 2);
  const std::string tooDeep = "\x01" + maskOne + maskOne + maskOne + slot;
  struct Case {
    const char *name;
    std::string bytes;
    int64_t nodesAtMost;
  };
  std::string validRoot = std::string("\x01\x00\x00", 3);
  for (int i = 0; i < 16; i++)
    validRoot += slot;
  const Case cases[] = {
      {"empty", "", 0},
      {"tree flag then end", "\x01", 1},
      {"root mask then 3 bytes", std::string("\x01\x00\x00\x00\x00\x00", 6), 1},
      {"mask bit at the deepest level", tooDeep, 3},
      {"flag then a short slot", std::string("\x00\x01\x02", 3), 0},
      {"0xFF tail", "\x01" + std::string(300, '\xff'), 3},
      {"valid root cut short", validRoot.substr(0, validRoot.size() - 1), 1},
  };
  // What the input stream itself allocates.
  int64_t streamAllocations = 0;
  {
    CountingAllocator counting(CountingAllocator::Install::MainOnly);
    OffsetGrid grid(64, 64, 5);
    EXPECT_EQ(Load(grid, std::string(5, '\0')), LSOK);
    streamAllocations = counting.Allocations();
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CountingAllocator counting(CountingAllocator::Install::MainOnly);
    {
      OffsetGrid grid(64, 64, 5);
      grid.Set(3, 3, 6);
      counting.Reset();
      EXPECT_EQ(Load(grid, c.bytes), LSUnsupportedFormat);
      EXPECT_LE(counting.Allocations() - streamAllocations, c.nodesAtMost);
      EXPECT_FALSE(grid.IsTree());
      for (int32_t z = -1; z <= 64; z += 5)
        for (int32_t x = -1; x <= 64; x += 3)
          ASSERT_EQ(grid.Get(x, z), 5);
    }
    EXPECT_EQ(counting.LiveBlocks(), 0);
  }
  OffsetGrid grid(64, 64, 5);
  EXPECT_EQ(Load(grid, validRoot), LSOK);
  EXPECT_EQ(grid.Get(0, 0), 0);
}

TEST(QuadTreeGridStream, SquareFlagsUpgrade) {
  struct Case {
    uint16_t before, after;
  } const cases[] = {{0x0001, 0x0020}, {0x0002, 0x0041}, {0x0003, 0x0063}, {0x0060, 0x0000},
                     {0xFF9C, 0xFF9C}, {0xFF9F, 0xFFFF}, {0x0000, 0x0000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before);
    FlagGrid single(16, 16, c.before);
    UpgradeSquareFlags(single);
    EXPECT_FALSE(single.IsTree());
    EXPECT_EQ(single.Get(7, 7), c.after);

    FlagGrid tree(16, 16, 0x0004);
    tree.Set(3, 5, c.before);
    tree.Set(20, 9, 0x0001);
    UpgradeSquareFlags(tree);
    EXPECT_EQ(tree.Get(3, 5), c.after);
    EXPECT_EQ(tree.Get(2, 5), 0x0004);
    EXPECT_EQ(tree.Get(20, 9), 0x0020);
  }
}

} // namespace
