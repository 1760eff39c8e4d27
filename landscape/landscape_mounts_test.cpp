#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/vector3.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/location_isolation.h"
#include "mission/locations/location.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "mission/locations/locations_test_fixture.h"

namespace {

// A bare landscape of 16 x 16 terrain squares of 25 m over the fixture's location types.
class MountsTest : public locationstest::LocationsFixture {
protected:
  MountsTest() {
    EXPECT_TRUE(land.SetDimensions(16, 16, 16, 16, 25));
    Plain(0.0f);
  }

  void Plain(float height) {
    for (int32_t j = 0; j < 16; ++j)
      for (int32_t i = 0; i < 16; ++i)
        land.heights(i, j) = height;
  }

  std::vector<Location *> All() const {
    std::vector<Location *> all;
    land.locations.ForEach([](int32_t, int32_t, int32_t) { return true; },
                           [&](Location *location) { all.push_back(location); });
    return all;
  }

  Landscape land;
};

TEST_F(MountsTest, OneRaisedVertexIsOneMount) {
  land.heights(5, 7) = 5.0f;
  land.CreateMounts();
  const std::vector<Location *> all = All();
  ASSERT_EQ(all.size(), 1u);
  Location *mount = all[0];
  ASSERT_TRUE(mount->type.NotNull());
  EXPECT_STREQ(mount->type->name.Data(), "Mount");
  EXPECT_EQ(mount->position, Vector3(5 * 25.0f, 5.0f, 7 * 25.0f));
  EXPECT_EQ(mount->importance, 5.0f);
  EXPECT_EQ(mount->a, 0.0f);
  EXPECT_EQ(mount->b, 0.0f);
  EXPECT_EQ(mount->separation, FirstLocationSeparation);
  EXPECT_EQ(land.locations.Find(125, 175, 0), mount);
}

TEST_F(MountsTest, PeakRules) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::pair<int32_t, int32_t>, float>> raised;
    float plain;
    std::vector<std::pair<int32_t, int32_t>> mounts;
  };
  const Case cases[] = {
      {"two equal tops in a row: the lower column", {{{5, 7}, 5}, {{6, 7}, 5}}, 0, {{5, 7}}},
      {"two equal tops in a column: the lower row", {{{5, 7}, 5}, {{5, 8}, 5}}, 0, {{5, 7}}},
      {"two equal tops on a diagonal", {{{5, 7}, 5}, {{6, 8}, 5}}, 0, {{5, 7}}},
      {"two equal tops on the other diagonal", {{{6, 7}, 5}, {{5, 8}, 5}}, 0, {{6, 7}}},
      {"a flat top of four", {{{5, 7}, 3}, {{6, 7}, 3}, {{5, 8}, 3}, {{6, 8}, 3}}, 0, {{5, 7}}},
      {"the higher of two neighbours", {{{5, 7}, 5}, {{6, 7}, 6}}, 0, {{6, 7}}},
      {"two separate peaks", {{{3, 3}, 2}, {{10, 12}, 9}}, 0, {{3, 3}, {10, 12}}},
      {"a peak at 0 m", {{{5, 7}, 0}}, -10, {}},
      {"a peak below 0 m", {{{5, 7}, -1}}, -10, {}},
      {"the plain itself at 0 m", {}, 0, {}},
      {"a high plain has no peak", {}, 50, {}},
      {"outermost rows and columns never count",
       {{{0, 5}, 9}, {{15, 3}, 9}, {{4, 0}, 9}, {{7, 15}, 9}, {{0, 0}, 9}, {{15, 15}, 9}},
       0,
       {}},
      {"next to the edge counts", {{{1, 14}, 4}}, 0, {{1, 14}}},
      {"a NaN height is no peak", {{{5, 7}, std::numeric_limits<float>::quiet_NaN()}}, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    land.locations.Clear();
    Plain(c.plain);
    for (const auto &[vertex, height] : c.raised)
      land.heights(vertex.first, vertex.second) = height;
    land.CreateMounts();
    std::vector<std::pair<int32_t, int32_t>> found;
    for (Location *location : All())
      found.emplace_back(int32_t(location->position.x / 25), int32_t(location->position.z / 25));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.mounts);
  }
}

TEST_F(MountsTest, MountsGetTheirIsolation) {
  land.heights(3, 3) = 9.0f;
  land.heights(7, 6) = 4.0f;   // 100 m east, 75 m north of the first
  land.heights(12, 12) = 4.0f; // equal height, farther away
  land.CreateMounts();
  Location *first = land.locations.Find(75, 75, 0);
  Location *second = land.locations.Find(175, 150, 0);
  Location *third = land.locations.Find(300, 300, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->separation, FirstLocationSeparation);
  // Of the two equal ones the one with the higher random value of its position ranks first.
  const float random2 = Landscape::Random3(175, 150, 0);
  const float random3 = Landscape::Random3(300, 300, 0);
  ASSERT_NE(random2, random3);
  // The nearer of the two is nearest the first whichever ranks first; the farther one is
  // nearest the nearer one only when that ranks before it.
  EXPECT_EQ(second->separation, 125.0f);
  EXPECT_EQ(third->separation,
            random2 > random3 ? std::sqrt(125.0f * 125 + 150 * 150) : std::sqrt(225.0f * 225 * 2));
}

TEST_F(MountsTest, RemoveMountsKeepsTheOtherLocations) {
  land.heights(3, 3) = 9.0f;
  land.heights(10, 10) = 12.0f;
  Ref<Location> town(new Location("Name", Vector3(80, 0, 80), 0, 0));
  town->importance = 1;
  ASSERT_TRUE(land.locations.Add(town));
  Ref<Location> hill(new Location("Hill", Vector3(500, 0, 500), 0, 0));
  ASSERT_TRUE(land.locations.Add(hill));
  land.CreateMounts();
  ASSERT_EQ(All().size(), 4u);
  town->separation = 3;
  land.roadNet = new RoadNet;
  land.RemoveMounts();
  const std::vector<Location *> all = All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE((all[0] == town.GetRef() && all[1] == hill.GetRef()) ||
              (all[1] == town.GetRef() && all[0] == hill.GetRef()));
  EXPECT_EQ(town->separation, FirstLocationSeparation);
  EXPECT_EQ(hill->separation, FirstLocationSeparation);
  EXPECT_EQ(land.roadNet, nullptr);
  EXPECT_EQ(land.locations.Find(80, 80, 0), town.GetRef());
  // Without any mount nothing changes but the isolation.
  land.RemoveMounts();
  EXPECT_EQ(All().size(), 2u);
}

} // namespace
