#include "landscape/location_isolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "mission/locations/locations_test_fixture.h"
#include "script/base/random_generator.h"

namespace {

// The fixture's types: "Hill" draws as an icon (0), "Zone" as an area (1), "Mount" as a mount
// (2), "Name" as a name (3); "Odd" has a style the table lacks.
constexpr const char *StyleTypes[4] = {"Hill", "Zone", "Mount", "Name"};

// Whole metres as the rank reads them: nearest, ties to even; not finite 0; clamped to a
// billion metres.
int32_t Rounded(float value) {
  if (!std::isfinite(value))
    return 0;
  return int32_t(std::nearbyint(std::clamp(value, -1.0e9f, 1.0e9f)));
}

// The pass written pairwise, as the rank order and the distances are defined: each list of a
// draw style in walking order, sorted by importance, then the random value of the position
// rounded to whole metres (both descending), then the rounded position (x, z ascending), equal
// ones keeping the walking order; each location gets the square root of the smallest squared
// horizontal distance to a location before it, starting from the largest float.
std::vector<std::pair<Location *, float>> QuadraticSeparations(const LocationIndex &index) {
  struct Item {
    Location *location;
    int32_t x, z;
    float random;
  };
  std::vector<Item> lists[4];
  index.ForEach([](int32_t, int32_t, int32_t) { return true; },
                [&](Location *location) {
                  if (location->type.IsNull())
                    return;
                  const int32_t style = location->type->drawStyle;
                  if (style < 0 || style > 3)
                    return;
                  const int32_t x = Rounded(location->position.x);
                  const int32_t z = Rounded(location->position.z);
                  const float random =
                      RandomGenerator::RandomValueSeed(RandomGenerator::Mix(x, z, 0));
                  lists[style].push_back({location, x, z, random});
                });
  std::vector<std::pair<Location *, float>> result;
  for (std::vector<Item> &list : lists) {
    std::stable_sort(list.begin(), list.end(), [](const Item &a, const Item &b) {
      if (a.location->importance != b.location->importance)
        return a.location->importance > b.location->importance;
      if (a.random != b.random)
        return a.random > b.random;
      if (a.x != b.x)
        return a.x < b.x;
      return a.z < b.z;
    });
    for (size_t i = 0; i < list.size(); ++i) {
      float best = FLT_MAX;
      for (size_t j = 0; j < i; ++j) {
        const float dx = list[i].location->position.x - list[j].location->position.x;
        const float dz = list[i].location->position.z - list[j].location->position.z;
        const float d2 = dx * dx + dz * dz;
        if (d2 < best)
          best = d2;
      }
      result.emplace_back(list[i].location, std::sqrt(best));
    }
  }
  return result;
}

class LocationIsolationTest : public locationstest::LocationsFixture {
protected:
  Location *Make(int32_t style, const Vector3 &position, float importance) {
    Ref<Location> location(
        new Location(Bank().FindOrCreate(StyleTypes[style]).GetRef(), position, 0, 0));
    location->importance = importance;
    location->separation = -1;
    EXPECT_TRUE(_index.Add(location));
    _locations.push_back(location);
    return location.GetRef();
  }

  // Runs the pass and compares every location of the four styles with the pairwise pass.
  void ExpectOracle() {
    UpdateLocationSeparations(_index);
    const std::vector<std::pair<Location *, float>> expected = QuadraticSeparations(_index);
    int32_t mismatches = 0;
    for (const auto &[location, separation] : expected) {
      if (location->separation != separation && ++mismatches <= 5)
        ADD_FAILURE() << "location at " << location->position.x << ", " << location->position.z
                      << ": " << location->separation << " instead of " << separation;
    }
    EXPECT_EQ(mismatches, 0);
  }

  LocationIndex _index;
  std::vector<Ref<Location>> _locations;
};

TEST_F(LocationIsolationTest, RandomLocationsEqualThePairwisePass) {
  enum class Layout { Uniform, Clustered, Line, CoarseGrid };
  struct Case {
    const char *name;
    Layout layout;
    uint32_t seed;
  };
  const Case cases[] = {
      {"uniform over 10 km", Layout::Uniform, 93},
      {"uniform, other seed", Layout::Uniform, 2024},
      {"dense clusters with far outliers", Layout::Clustered, 7},
      {"all along one line", Layout::Line, 11},
      {"on a coarse lattice (equal distances and shared cells)", Layout::CoarseGrid, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", seed " << c.seed);
    _index.Clear();
    _locations.clear();
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> style(0, 3);
    std::uniform_int_distribution<int32_t> level(0, 6);
    for (int32_t i = 0; i < 2000; ++i) {
      Vector3 position;
      switch (c.layout) {
      case Layout::Uniform:
        position = Vector3(unit(random) * 10000, unit(random) * 300, unit(random) * 10000);
        break;
      case Layout::Clustered:
        if (i % 50 == 0)
          position = Vector3(unit(random) * 20000, 0, unit(random) * 20000);
        else
          position = Vector3(5000 + unit(random) * 3, 0, 7000 + unit(random) * 3);
        break;
      case Layout::Line:
        position = Vector3(100 + unit(random) * 8000, 0, 4000);
        break;
      case Layout::CoarseGrid:
        position = Vector3(float(int32_t(unit(random) * 20) * 25), 0,
                           float(int32_t(unit(random) * 20) * 25));
        break;
      }
      // Few importance levels, so that many ranks are decided by the position.
      const float importance = i % 3 == 0 ? unit(random) * 10 : float(level(random));
      Make(style(random), position, importance);
    }
    ExpectOracle();
  }
}

TEST_F(LocationIsolationTest, FirstOfEachStyleGetsTheRootOfTheLargestFloat) {
  EXPECT_EQ(FirstLocationSeparation, std::sqrt(FLT_MAX));
  EXPECT_FLOAT_EQ(FirstLocationSeparation, 1.8446744e19f);
  Location *hill = Make(0, Vector3(100, 0, 100), 5);
  Location *lowerHill = Make(0, Vector3(130, 0, 140), 1);
  Location *zone = Make(1, Vector3(101, 0, 101), 0);
  Location *name = Make(3, Vector3(500, 0, 500), 2);
  UpdateLocationSeparations(_index);
  EXPECT_EQ(hill->separation, FirstLocationSeparation);
  EXPECT_EQ(lowerHill->separation, 50.0f);
  EXPECT_EQ(zone->separation, FirstLocationSeparation);
  EXPECT_EQ(name->separation, FirstLocationSeparation);
}

TEST_F(LocationIsolationTest, DistancesIgnoreHeight) {
  Location *high = Make(2, Vector3(1000, 900, 1000), 900);
  Location *low = Make(2, Vector3(1003, 0, 1004), 10);
  UpdateLocationSeparations(_index);
  EXPECT_EQ(high->separation, FirstLocationSeparation);
  EXPECT_EQ(low->separation, 5.0f);
}

TEST_F(LocationIsolationTest, EqualImportancesKeepOneOrderWhateverTheInsertion) {
  // Two equal summits: the one whose rounded position has the higher random value ranks first
  // and keeps the first separation, in whichever order they were added.
  const Vector3 a(1200.2f, 40, 800.7f);
  const Vector3 b(1500.9f, 40, 600.1f);
  const float randomA = RandomGenerator::RandomValueSeed(RandomGenerator::Mix(1200, 801, 0));
  const float randomB = RandomGenerator::RandomValueSeed(RandomGenerator::Mix(1501, 600, 0));
  ASSERT_NE(randomA, randomB);
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "a added first" : "b added first");
    _index.Clear();
    _locations.clear();
    Location *first = Make(2, aFirst ? a : b, 40);
    Location *second = Make(2, aFirst ? b : a, 40);
    Location *atA = aFirst ? first : second;
    Location *atB = aFirst ? second : first;
    UpdateLocationSeparations(_index);
    const float distance = std::sqrt(SquaredSeparation(a.x, a.z, b.x, b.z));
    EXPECT_EQ(atA->separation, randomA > randomB ? FirstLocationSeparation : distance);
    EXPECT_EQ(atB->separation, randomA > randomB ? distance : FirstLocationSeparation);
    EXPECT_EQ(CompareLocationsByImportance(atA, atB) < 0, randomA > randomB);
    EXPECT_EQ(CompareLocationsByImportance(atA, atA), 0);
  }
}

TEST_F(LocationIsolationTest, TheComparatorRanksByImportanceThenRandom) {
  Location *low = Make(0, Vector3(10, 0, 10), 1);
  Location *high = Make(0, Vector3(20, 0, 20), 2);
  EXPECT_LT(CompareLocationsByImportance(high, low), 0);
  EXPECT_GT(CompareLocationsByImportance(low, high), 0);
  // A NaN importance ranks last and never upsets the sort.
  Location *odd = Make(0, Vector3(30, 0, 30), std::nanf(""));
  EXPECT_GT(CompareLocationsByImportance(odd, low), 0);
  EXPECT_LT(CompareLocationsByImportance(low, odd), 0);
  UpdateLocationSeparations(_index);
  EXPECT_EQ(high->separation, FirstLocationSeparation);
  EXPECT_EQ(low->separation, std::sqrt(200.0f));
  EXPECT_EQ(odd->separation, std::sqrt(200.0f));
}

TEST_F(LocationIsolationTest, LocationsOutsideTheFourStylesKeepTheirSeparation) {
  Ref<Location> odd(new Location(Bank().FindOrCreate("Odd").GetRef(), Vector3(50, 0, 50), 0, 0));
  ASSERT_EQ(odd->type->drawStyle, INT32_MIN);
  odd->separation = 123.0f;
  ASSERT_TRUE(_index.Add(odd));
  Ref<Location> untyped(
      new Location(static_cast<LocationType *>(nullptr), Vector3(60, 0, 60), 0, 0));
  untyped->separation = 7.0f;
  ASSERT_TRUE(_index.Add(untyped));
  Location *hill = Make(0, Vector3(55, 0, 55), 0);
  UpdateLocationSeparations(_index);
  EXPECT_EQ(odd->separation, 123.0f);
  EXPECT_EQ(untyped->separation, 7.0f);
  EXPECT_EQ(hill->separation, FirstLocationSeparation);
}

TEST_F(LocationIsolationTest, PositionsMovedAfterIndexingStayDefined) {
  // A script may move a static location after it was indexed; positions that are not finite
  // or very far away never count as nearest and give the pairwise pass's answer.
  Location *a = Make(0, Vector3(10, 0, 10), 9);
  Location *b = Make(0, Vector3(20, 0, 10), 8);
  Location *c = Make(0, Vector3(30, 0, 10), 7);
  Location *d = Make(0, Vector3(40, 0, 10), 6);
  Location *e = Make(0, Vector3(50, 0, 10), 5);
  b->position = Vector3(std::nanf(""), 0, 10);
  c->position = Vector3(INFINITY, 0, 10);
  d->position = Vector3(-3.0e38f, 0, 3.0e38f);
  UpdateLocationSeparations(_index);
  EXPECT_EQ(a->separation, FirstLocationSeparation);
  EXPECT_EQ(b->separation, FirstLocationSeparation);
  EXPECT_EQ(c->separation, FirstLocationSeparation);
  EXPECT_EQ(d->separation, FirstLocationSeparation);
  EXPECT_EQ(e->separation, 40.0f);
  ExpectOracle();
}

TEST_F(LocationIsolationTest, EmptyAndSingleLists) {
  UpdateLocationSeparations(_index);
  Location *only = Make(3, Vector3(0, 0, 0), 0);
  Location *twin = Make(3, Vector3(0, 0, 0), 0);
  UpdateLocationSeparations(_index);
  // Two at one point: one ranks first, the other is 0 away from it.
  EXPECT_EQ(std::min(only->separation, twin->separation), 0.0f);
  EXPECT_EQ(std::max(only->separation, twin->separation), FirstLocationSeparation);
}

} // namespace
