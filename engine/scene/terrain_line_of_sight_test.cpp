#include "engine/scene/terrain_line_of_sight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 4 x 4 height grid with 50 m steps, one square per grid point (shift 0): cells 0 .. 2 on each
// axis are whole. Corner (1, 1) of cell (1, 1) is the lowest (`base`); its other corners are
// 4 m higher. With `highEast`, the grid points from x index 2 on stand at 500 m, so cell 2 lies
// deep above any line at the base height.
struct TestGrid {
  float heights[16] = {};
  uint32_t flags[16] = {};

  TestGrid(float base, bool highEast, uint32_t cellFlags) {
    for (int32_t z = 0; z < 4; ++z)
      for (int32_t x = 0; x < 4; ++x)
        heights[x + 4 * z] = highEast && x >= 2 ? 500.0f : base + 4.0f;
    heights[1 + 4 * 1] = base;
    flags[1 + 4 * 1] = cellFlags;
  }

  TerrainGridView View() const {
    TerrainGridView view;
    view.heights = heights;
    view.rowLength = 4;
    view.gridStep = 50.0f;
    view.invGridStep = 1.0f / 50.0f;
    view.indexMask = 3;
    view.heightGridShift = 0;
    view.squareFlags = flags;
    view.squareRowLength = 4;
    return view;
  }
};

TEST(TerrainLineOfSight, LinesOverHandMadeGrid) {
  struct Case {
    const char *name;
    float base;
    bool highEast;
    uint32_t cellFlags;
    Vector3 from, to;
    float want;
  };
  const uint32_t bit2 = 4;
  auto field = [](uint32_t value) { return value << 7; };
  const Case cases[] = {
      {"20 m apart: nothing tested", 10, false, 0, {75, -100, 75}, {95, -100, 75}, 1},
      {"26 m apart: the start is tested", 10, false, 0, {75, -100, 75}, {101, -100, 75}, 0},
      {"end deep under the terrain is not tested", 10, true, 0, {1, 10, 75}, {101, 10, 75}, 1},
      {"the same line further in is blocked", 10, true, 0, {1, 10, 75}, {151, 10, 75}, 0},
      {"3.1 m below the lowest corner", 10, false, 0, {75, 6.9f, 75}, {101, 6.9f, 75}, 0},
      {"2.9 m below the lowest corner", 10, false, 0, {75, 7.1f, 75}, {101, 7.1f, 75}, 1},
      {"exactly at the threshold", 10, false, 0, {75, 7, 75}, {101, 7, 75}, 1},
      {"corners below 0: threshold -3, clear", -20, false, 0, {75, -2.9f, 75}, {101, -2.9f, 75}, 1},
      {"corners below 0: threshold -3, blocked",
       -20,
       false,
       0,
       {75, -3.1f, 75},
       {101, -3.1f, 75},
       0},
      {"corners at 0: threshold -3", 0, false, 0, {75, -3, 75}, {101, -3, 75}, 1},
      {"bit 2: under 12 m above the corner", 10, false, bit2, {75, 21.9f, 75}, {101, 21.9f, 75}, 0},
      {"bit 2: 12 m above the corner", 10, false, bit2, {75, 22, 75}, {101, 22, 75}, 1},
      {"bit 2 with field 1: nothing more",
       10,
       false,
       bit2 | field(1),
       {75, 22, 75},
       {101, 22, 75},
       1},
      {"field 2 adds 2 m: blocked", 10, false, field(2), {75, 8.9f, 75}, {101, 8.9f, 75}, 0},
      {"field 2 adds 2 m: clear", 10, false, field(2), {75, 9, 75}, {101, 9, 75}, 1},
      {"field 3 adds 5 m: blocked", 10, false, field(3), {75, 11.9f, 75}, {101, 11.9f, 75}, 0},
      {"field 3 adds 5 m: clear", 10, false, field(3), {75, 12, 75}, {101, 12, 75}, 1},
      {"field 1 adds nothing", 10, false, field(1), {75, 7, 75}, {101, 7, 75}, 1},
      {"field 1 adds nothing: blocked below",
       10,
       false,
       field(1),
       {75, 6.9f, 75},
       {101, 6.9f, 75},
       0},
      {"other flag bits are ignored", 10, false, ~(bit2 | field(3)), {75, 7, 75}, {101, 7, 75}, 1},
      {"wholly outside the grid", 10, false, 0, {1000, -100, 1000}, {1300, -100, 1000}, 1},
      {"outside at negative indices", 10, false, 0, {-500, -100, -500}, {-300, -100, -500}, 1},
      {"over the last grid row: no whole cell", 10, false, 0, {175, -100, 75}, {175, -100, 175}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TestGrid grid(c.base, c.highEast, c.cellFlags);
    EXPECT_EQ(TerrainLineOfSight(grid.View(), c.from, c.to), c.want);
  }
}

TEST(TerrainLineOfSight, DegenerateInputIsClear) {
  const TestGrid grid(10, false, 0);
  const float nan = std::nanf("");
  EXPECT_EQ(TerrainLineOfSight(grid.View(), {75, -100, 75}, {75, -100, 75}), 1.0f);
  EXPECT_EQ(TerrainLineOfSight(grid.View(), {nan, 0, 0}, {75, -100, 75}), 1.0f);
  TerrainGridView empty;
  EXPECT_EQ(TerrainLineOfSight(empty, {0, 0, 0}, {100, 0, 0}), 1.0f);
}

} // namespace
