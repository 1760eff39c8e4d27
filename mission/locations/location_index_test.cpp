#include "mission/locations/location_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_type.h"
#include "mission/locations/locations_test_fixture.h"

namespace {

using testkit::LogChannel;

class LocationIndexTest : public locationstest::LocationsFixture {
protected:
  LocationIndexTest() : _hill(Bank().FindOrCreate("Hill")), _mount(Bank().FindOrCreate("Mount")) {}

  Ref<Location> Make(float x, float z, LocationType *type = nullptr, const char *text = "") {
    Ref<Location> location(new Location(type ? type : _hill.GetRef(), Vector3(x, 0, z), 0, 0));
    location->text = text;
    return location;
  }
  // Makes the location and adds it; the index holds it.
  Location *Put(float x, float z, LocationType *type = nullptr) {
    Ref<Location> location = Make(x, z, type);
    EXPECT_TRUE(_index.Add(location));
    return location;
  }

  Ref<LocationType> _hill;
  Ref<LocationType> _mount;
  LocationIndex _index;
};

TEST_F(LocationIndexTest, CellsRoundHalvesUpAndIdsFollowTheOrderOfAddition) {
  Location *low = Put(10.4f, 0);
  Location *high = Put(10.6f, 0);
  EXPECT_EQ(low->id, 0);
  EXPECT_EQ(high->id, 0);
  EXPECT_EQ(_index.Find(10, 0, 0), low);
  EXPECT_EQ(_index.Find(11, 0, 0), high);
  EXPECT_EQ(_index.Find(10.5f, 0, 0), high);
  EXPECT_EQ(_index.Find(9.5f, -0.4f, 0), low);

  Location *same = Put(11.4f, 0);
  EXPECT_EQ(same->id, 1);
  EXPECT_EQ(_index.Find(11, 0, 1), same);
  EXPECT_EQ(_index.Find(11, 0, 2), nullptr);
  EXPECT_EQ(_index.Find(11, 0, -1), nullptr);
  // Each leaf's list carries no spare capacity.
  for (int32_t i = 1; i < _index.LeafCount(); ++i)
    EXPECT_EQ(_index.Leaf(i)->locations.Capacity(), _index.Leaf(i)->locations.Size());

  // Adding a location again keeps its place and id.
  EXPECT_TRUE(_index.Add(high));
  EXPECT_EQ(high->id, 0);
  EXPECT_EQ(_index.Find(11, 0, 2), nullptr);
}

TEST_F(LocationIndexTest, TheTreeGrowsAndSplits) {
  // The first location at (5, 3): three doublings, the root slot on a node.
  Location *first = Put(5, 3);
  EXPECT_EQ(_index.SizeExponent(), 3);
  EXPECT_GE(_index.RootSlot(), 0);
  EXPECT_EQ(_index.Find(5, 3, 0), first);

  // A first location at (0, 0) stands in the root slot itself.
  LocationIndex index;
  Ref<Location> origin = Make(0, 0);
  ASSERT_TRUE(index.Add(origin));
  EXPECT_EQ(index.SizeExponent(), 0);
  EXPECT_LE(index.RootSlot(), -2);
  EXPECT_EQ(index.Find(0, 0, 0), origin.GetRef());
  EXPECT_EQ(index.FindNearest(Vector3(0.3f, 0, 0.2f), nullptr, 1.0f), origin.GetRef());
  EXPECT_EQ(index.FindNearestWithSpeech(Vector3(), 1.0f), nullptr);
  int32_t visited = 0;
  index.ForEach([](int32_t, int32_t, int32_t) { return false; }, [&](Location *) { ++visited; });
  EXPECT_EQ(visited, 1);

  // A second at (1, 0) moves it into slot 0 of a new root node.
  Ref<Location> east = Make(1, 0);
  ASSERT_TRUE(index.Add(east));
  EXPECT_EQ(index.SizeExponent(), 1);
  const int32_t root = index.RootSlot();
  ASSERT_GE(root, 1);
  EXPECT_LE(index.Slot(root + 0), -2);
  EXPECT_EQ(index.Leaf(~index.Slot(root + 0)), index.Leaf(1));
  EXPECT_EQ(index.Slot(root + 1), -1);
  EXPECT_LE(index.Slot(root + 2), -2);
  EXPECT_EQ(index.Slot(root + 3), -1);
  EXPECT_EQ(index.Find(0, 0, 0), origin.GetRef());
  EXPECT_EQ(index.Find(1, 0, 0), east.GetRef());
  EXPECT_EQ(index.Find(2, 0, 0), nullptr);

  // Two cells deep in one quarter split down to where they part.
  Location *near = Put(6, 3);
  EXPECT_EQ(_index.Find(6, 3, 0), near);
  EXPECT_EQ(_index.Find(5, 3, 0), first);
  EXPECT_EQ(_index.Find(7, 3, 0), nullptr);

  index.Clear();
  EXPECT_EQ(index.SlotCount(), 1);
  EXPECT_EQ(index.RootSlot(), -1);
  EXPECT_EQ(index.LeafCount(), 1);
  EXPECT_EQ(index.Find(0, 0, 0), nullptr);
}

TEST_F(LocationIndexTest, RemovalRenumbersTheCell) {
  Location *first = Put(20.2f, 30);
  Ref<Location> second = Make(19.8f, 30.1f);
  ASSERT_TRUE(_index.Add(second));
  EXPECT_EQ(second->id, 1);
  EXPECT_EQ(_index.Find(20, 30, 1), second.GetRef());

  EXPECT_TRUE(_index.Remove(first));
  EXPECT_EQ(second->id, 0);
  EXPECT_EQ(_index.Find(20, 30, 0), second.GetRef());
  EXPECT_EQ(_index.Find(20, 30, 1), nullptr);
  // Not there any more: the cell is found, nothing changes.
  Ref<Location> stranger = Make(20, 30);
  EXPECT_TRUE(_index.Remove(stranger));
  EXPECT_EQ(second->id, 0);
  // No leaf for that cell.
  Ref<Location> elsewhere = Make(40, 30);
  EXPECT_FALSE(_index.Remove(elsewhere));

  // The emptied leaf stays and gives nothing.
  EXPECT_TRUE(_index.Remove(second));
  EXPECT_EQ(_index.LeafCount(), 2);
  EXPECT_EQ(_index.FindNearest(Vector3(20, 0, 30), nullptr, 100), nullptr);
  const LocationType *types[] = {_hill};
  EXPECT_EQ(_index.FindInRange(Vector3(20, 0, 30), types, 1, 100).Size(), 0);
}

TEST_F(LocationIndexTest, NearestSearchRules) {
  // The limit is strict: 9.9 is found, 10 is not.
  Location *inside = Put(109.9f, 100);
  EXPECT_EQ(_index.FindNearest(Vector3(100, 0, 100), nullptr, 100), inside);
  ASSERT_TRUE(_index.Remove(inside));
  Put(110, 100);
  EXPECT_EQ(_index.FindNearest(Vector3(100, 0, 100), nullptr, 100), nullptr);
  EXPECT_NE(_index.FindNearest(Vector3(100, 0, 100), nullptr, 100.5f), nullptr);

  // Of equal distances the first in walking order: lower x quarter first, then lower z.
  Location *west = Put(490, 500, _mount);
  Put(510, 500, _mount);
  EXPECT_EQ(_index.FindNearest(Vector3(500, 0, 500), _mount, 1000), west);
  Location *south = Put(700, 690, _mount);
  Put(700, 710, _mount);
  EXPECT_EQ(_index.FindNearest(Vector3(700, 0, 700), _mount, 1000), south);

  // Also when the point lies in the higher quarter, whose side the search looks at first.
  Location *low = Put(1000, 20, _mount);
  Put(1024, 20, _mount);
  EXPECT_EQ(_index.FindNearest(Vector3(1012, 0, 20), _mount, 1000), low);
  Location *lowZ = Put(1500, 1000, _mount);
  Put(1500, 1024, _mount);
  EXPECT_EQ(_index.FindNearest(Vector3(1500, 0, 1012), _mount, 1000), lowZ);
  // Two of one cell at equal distance: the first of the list.
  Location *firstOfCell = Put(2000.25f, 2000, _mount);
  Put(1999.75f, 2000, _mount);
  EXPECT_EQ(_index.FindNearest(Vector3(2000, 0, 2000), _mount, 1000), firstOfCell);

  // The type filter compares the type record.
  Location *hill = Put(501, 501);
  EXPECT_EQ(_index.FindNearest(Vector3(500, 0, 500), nullptr, 1000), hill);
  EXPECT_EQ(_index.FindNearest(Vector3(500, 0, 500), _mount, 1000), west);

  // Locations without speech words are passed over.
  Location *spoken = Put(530, 500);
  spoken->speech.Add(RefString("Hilltown"));
  EXPECT_EQ(_index.FindNearestWithSpeech(Vector3(500, 0, 500), 10000), spoken);
  EXPECT_EQ(_index.FindNearestWithSpeech(Vector3(500, 0, 500), 899), nullptr);
}

TEST_F(LocationIndexTest, RangeSearchTakesTheFirstOfEachCell) {
  Location *first = Put(300, 300, _mount);
  Location *second = Put(300.2f, 299.8f, _mount);
  EXPECT_EQ(second->id, 1);
  Location *hill = Put(305, 300);
  Location *far = Put(400, 300, _mount);
  (void)far;
  const LocationType *mounts[] = {nullptr, _mount};
  AutoArray<Ref<Location>> found = _index.FindInRange(Vector3(300, 0, 300), mounts, 2, 50 * 50);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].GetRef(), first);

  const LocationType *both[] = {_hill, _mount};
  found = _index.FindInRange(Vector3(300, 0, 300), both, 2, 50 * 50);
  ASSERT_EQ(found.Size(), 2);
  EXPECT_EQ(found[0].GetRef(), first);
  EXPECT_EQ(found[1].GetRef(), hill);
  EXPECT_EQ(_index.FindInRange(Vector3(300, 0, 300), both, 0, 50 * 50).Size(), 0);
}

TEST_F(LocationIndexTest, AnEmptyIndexAnswersNothing) {
  const LocationType *types[] = {_hill};
  EXPECT_EQ(_index.Find(0, 0, 0), nullptr);
  EXPECT_EQ(_index.FindNearest(Vector3(), nullptr, 1e30f), nullptr);
  EXPECT_EQ(_index.FindNearestWithSpeech(Vector3(), 1e30f), nullptr);
  EXPECT_EQ(_index.FindInRange(Vector3(), types, 1, 1e30f).Size(), 0);
  int32_t calls = 0;
  _index.ForEach(
      [&](int32_t, int32_t, int32_t) {
        ++calls;
        return true;
      },
      [&](Location *) { ++calls; });
  EXPECT_EQ(calls, 0);
  Ref<Location> location = Make(3, 3);
  EXPECT_FALSE(_index.Remove(location));
}

TEST_F(LocationIndexTest, ForEachDescendsOnlyWhereTheTestSaysSo) {
  Location *a = Put(1, 1);
  Location *b = Put(2, 60);
  Put(100, 5);
  Put(120, 120);
  std::vector<std::vector<int32_t>> tests;
  std::vector<Location *> visited;
  _index.ForEach(
      [&](int32_t x, int32_t z, int32_t side) {
        tests.push_back({x, z, side});
        return x < 64;
      },
      [&](Location *location) { visited.push_back(location); });
  EXPECT_EQ(visited, (std::vector<Location *>{a, b}));
  // The root's children are tested, the root itself is not.
  ASSERT_FALSE(tests.empty());
  EXPECT_EQ(tests[0], (std::vector<int32_t>{0, 0, 64}));
  for (const std::vector<int32_t> &test : tests)
    EXPECT_LT(test[2], 128);
}

TEST_F(LocationIndexTest, CellsOutsideTheTreeAreRefused) {
  Put(7, 9);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, z;
    const char *line;
  };
  const Case cases[] = {
      {-3, 2, "Location Far at -3.0,2.0 lies outside the location index"},
      {5, 1073741824.0f, "Location Far at 5.0,1073741824.0 lies outside the location index"},
      {nan, 4, "Location Far at nan,4.0 lies outside the location index"},
      {4, -inf, "Location Far at 4.0,-inf lies outside the location index"},
      {-0.6f, 0, "Location Far at -0.6,0.0 lies outside the location index"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    _log.Clear();
    const int32_t slots = _index.SlotCount();
    const int32_t leaves = _index.LeafCount();
    const int32_t exponent = _index.SizeExponent();
    const int32_t root = _index.RootSlot();
    Ref<Location> location = Make(c.x, c.z, nullptr, "Far");
    EXPECT_FALSE(_index.Add(location));
    EXPECT_EQ(_log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
    EXPECT_EQ(location->id, -1);
    EXPECT_EQ(_index.SlotCount(), slots);
    EXPECT_EQ(_index.LeafCount(), leaves);
    EXPECT_EQ(_index.SizeExponent(), exponent);
    EXPECT_EQ(_index.RootSlot(), root);
    EXPECT_FALSE(_index.Remove(location));
    EXPECT_EQ(_index.Find(c.x, c.z, 0), nullptr);
  }
  // The last cell inside the bound is taken.
  Location *edge = Put(1073741823.0f - 64.0f, 0.4f);
  EXPECT_EQ(_index.SizeExponent(), 30);
  EXPECT_EQ(_index.Find(1073741823.0f - 64.0f, 0, 0), edge);
  // -0.4 still rounds to cell 0.
  Location *zero = Put(-0.4f, -0.4f);
  EXPECT_EQ(_index.Find(0, 0, 0), zero);
}

// The oracle: the same questions answered by scanning every location with the same rules.
class LocationIndexOracleTest : public LocationIndexTest {
protected:
  struct Entry {
    Ref<Location> location;
    std::pair<int32_t, int32_t> cell;
  };

  static std::pair<int32_t, int32_t> CellOf(const Location &location) {
    return {int32_t(std::floor(location.position.x + 0.5f)),
            int32_t(std::floor(location.position.z + 0.5f))};
  }
  static float Distance2(const Location &location, const Vector3 &point) {
    const float dx = location.position.x - point.x;
    const float dz = location.position.z - point.z;
    return dx * dx + dz * dz;
  }

  Location *LinearNearest(const Vector3 &point, const LocationType *type, bool speech,
                          float limit2) const {
    Location *best = nullptr;
    float bestDistance = limit2;
    for (const Entry &entry : _entries) {
      const Location &location = *entry.location;
      if (speech ? location.speech.Size() == 0 : (type && location.type.GetRef() != type))
        continue;
      const float distance = Distance2(location, point);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = entry.location;
      }
    }
    return best;
  }

  std::vector<Location *> LinearRange(const Vector3 &point,
                                      const std::vector<const LocationType *> &types,
                                      float limit2) const {
    std::vector<Location *> found;
    for (Location *location : _firsts) {
      const bool listed =
          std::find(types.begin(), types.end(), location->type.GetRef()) != types.end();
      if (listed && location->type.NotNull() && Distance2(*location, point) < limit2)
        found.push_back(location);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  void Compare(std::mt19937 &random, const std::vector<Ref<LocationType>> &types) {
    // The first location of each cell's list: the earliest added of those left.
    std::map<std::pair<int32_t, int32_t>, Location *> firsts;
    for (const Entry &entry : _entries)
      firsts.emplace(entry.cell, entry.location.GetRef());
    _firsts.clear();
    for (const auto &[cell, location] : firsts)
      _firsts.push_back(location);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 21000.0f);
    std::uniform_real_distribution<float> radius(0.0f, 3000.0f);
    std::uniform_int_distribution<int32_t> pick(0, int32_t(types.size()) - 1);
    for (int32_t q = 0; q < 2000; ++q) {
      SCOPED_TRACE(q);
      const Vector3 point(coordinate(random), 0, coordinate(random));
      const float r = radius(random);
      const float limit2 = r * r;
      const LocationType *type = types[size_t(pick(random))];

      const Location *any = _index.FindNearest(point, nullptr, limit2);
      const Location *anyLinear = LinearNearest(point, nullptr, false, limit2);
      ASSERT_EQ(any == nullptr, anyLinear == nullptr);
      if (any) {
        ASSERT_EQ(Distance2(*any, point), Distance2(*anyLinear, point));
      }

      const Location *typed = _index.FindNearest(point, type, limit2);
      const Location *typedLinear = LinearNearest(point, type, false, limit2);
      ASSERT_EQ(typed == nullptr, typedLinear == nullptr);
      if (typed) {
        ASSERT_EQ(typed->type.GetRef(), type);
        ASSERT_EQ(Distance2(*typed, point), Distance2(*typedLinear, point));
      }

      const Location *spoken = _index.FindNearestWithSpeech(point, limit2);
      const Location *spokenLinear = LinearNearest(point, nullptr, true, limit2);
      ASSERT_EQ(spoken == nullptr, spokenLinear == nullptr);
      if (spoken) {
        ASSERT_GT(spoken->speech.Size(), 0);
        ASSERT_EQ(Distance2(*spoken, point), Distance2(*spokenLinear, point));
      }

      std::vector<const LocationType *> asked = {types[size_t(pick(random))], nullptr,
                                                 types[size_t(pick(random))]};
      AutoArray<Ref<Location>> range = _index.FindInRange(point, asked.data(), 3, limit2);
      std::vector<Location *> found;
      for (const Ref<Location> &location : range)
        found.push_back(location.GetRef());
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found, LinearRange(point, asked, limit2));
    }
  }

  std::vector<Entry> _entries;
  std::vector<Location *> _firsts;
};

TEST_F(LocationIndexOracleTest, AgreesWithALinearScan) {
  const uint32_t seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<Ref<LocationType>> types;
  for (const char *name : {"Name", "Mount", "Hill", "Zone", "Odd"})
    types.push_back(Bank().FindOrCreate(name));
  types.push_back(Ref<LocationType>(new LocationType("Mount")));
  std::uniform_real_distribution<float> coordinate(0.0f, 20000.0f);
  std::uniform_real_distribution<float> nudge(-0.45f, 0.45f);
  std::uniform_int_distribution<int32_t> pick(0, int32_t(types.size()) - 1);
  for (int32_t i = 0; i < 5000; ++i) {
    Vector3 position(coordinate(random), 0, coordinate(random));
    // Every tenth shares the cell of an earlier one.
    if (i % 10 == 9) {
      const Vector3 &other = _entries[size_t(i / 2)].location->position;
      position = Vector3(std::floor(other.x + 0.5f) + nudge(random), 0,
                         std::floor(other.z + 0.5f) + nudge(random));
    }
    Ref<Location> location(new Location(types[size_t(pick(random))], position, 0, 0));
    if (i % 3 == 0)
      location->speech.Add(RefString("word"));
    ASSERT_TRUE(_index.Add(location));
    _entries.push_back({location, CellOf(*location)});
  }
  Compare(random, types);
  if (HasFatalFailure())
    return;

  std::vector<Entry> kept;
  for (size_t i = 0; i < _entries.size(); ++i) {
    if (i % 5 == 0)
      ASSERT_TRUE(_index.Remove(_entries[i].location));
    else
      kept.push_back(_entries[i]);
  }
  _entries = kept;
  // Ids are the indexes in the cells' lists again.
  for (const Entry &entry : _entries)
    ASSERT_EQ(
        _index.Find(entry.location->position.x, entry.location->position.z, entry.location->id),
        entry.location.GetRef());
  Compare(random, types);
}

} // namespace
