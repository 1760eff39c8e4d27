#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/containers/object_id.h"
#include "landscape/landscape.h"
#include "landscape/landscape_world.h"
#include "landscape/outside/outside_terrain.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A World that answers fixed view settings.
class FixedWorld final : public ILandscapeWorld {
public:
  void GetViewDistanceAndTerrainGrid(float &distance, float &grid) const override {
    distance = viewDistance, grid = terrainGrid;
  }
  float viewDistance = 1600;
  float terrainGrid = 12.5f;
};

// The bias the drawing asks for, computed the plain way.
float ExpectedBias(float viewDistance, float preferredGrid, float terrainGrid) {
  const float detail = std::min(preferredGrid, viewDistance / 60.0f);
  return std::log2(0.8f * detail / terrainGrid);
}

TEST(LandscapeGridTest, SquareFlagsBeyondTheEdgeKeepOnlyTheWaterClasses) {
  Landscape landscape;
  ASSERT_EQ(landscape.landRange, 32);
  landscape.squareFlags.Set(0, 5, 0xFFFF);
  landscape.squareFlags.Set(31, 31, 0xABCD);
  landscape.squareFlags.Set(31, 0, 0x1234);
  struct Case {
    int32_t x, z;
    uint32_t flags;
  };
  const Case cases[] = {
      {0, 5, 0xFFFF},
      {-1, 5, 0x63},
      {-1000, 5, 0x63},
      {1, 5, 0},
      {32, 32, (0xABCD & 3) | (0xABCD & 0x60)},
      {31, 31, 0xABCD},
      {40, -3, (0x1234 & 3) | (0x1234 & 0x60)},
      {INT32_MIN, INT32_MAX, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.z << ")");
    EXPECT_EQ(landscape.GetSquareFlags(c.x, c.z), c.flags);
  }
}

TEST(LandscapeDimensionsTest, AcceptedSizesSetSpacingsMasksAndEmptyGrids) {
  struct Case {
    int32_t land, terrain;
    float grid;
    float terrainGrid, invTerrainGrid;
    int32_t landLog, terrainLog;
  };
  const Case cases[] = {
      {256, 1024, 50, 12.5f, 0.08f, 8, 10},
      {512, 512, 40, 40, 1 / 40.0f, 9, 9},
      {1, 1, 50, 50, 0.02f, 0, 0},
      {1024, 2048, 25, 12.5f, 0.08f, 10, 11},
      {16, 64, 7.5f, 1.875f, 1 / 1.875f, 4, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.land << " / " << c.terrain << " / " << c.grid);
    RecordingLog log;
    Landscape landscape;
    landscape.squareFlags.Set(3 % c.land, 0, 7);
    landscape.heights(1, 1) = 99;
    ASSERT_TRUE(landscape.SetDimensions(c.land, c.land, c.terrain, c.terrain, c.grid));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(landscape.landRange, c.land);
    EXPECT_EQ(landscape.landRangeMask, c.land - 1);
    EXPECT_EQ(landscape.landRangeLog, c.landLog);
    EXPECT_EQ(landscape.invLandRange, 1.0f / float(c.land));
    EXPECT_EQ(landscape.terrainRange, c.terrain);
    EXPECT_EQ(landscape.terrainRangeMask, c.terrain - 1);
    EXPECT_EQ(landscape.terrainRangeLog, c.terrainLog);
    EXPECT_EQ(landscape.baseTerrainRangeLog, c.terrainLog);
    EXPECT_EQ(landscape.landGrid, c.grid);
    EXPECT_EQ(landscape.invLandGrid, 1.0f / c.grid);
    EXPECT_EQ(landscape.terrainGrid, c.terrainGrid);
    EXPECT_EQ(landscape.invTerrainGrid, c.invTerrainGrid);
    EXPECT_EQ(landscape.squareFlags.SizeX(), c.land);
    EXPECT_EQ(landscape.squareFlags.Get(3 % c.land, 0), 0);
    EXPECT_EQ(landscape.squareTextures.SizeX(), c.land);
    EXPECT_EQ(landscape.landLayers.SizeX(), c.land);
    EXPECT_EQ(landscape.objectGrid.SizeX(), c.land);
    EXPECT_EQ(landscape.mapObjectGrid.SizeZ(), c.land);
    EXPECT_EQ(landscape.heights.GetXRange(), c.terrain);
    EXPECT_EQ(landscape.heights.GetYRange(), c.terrain);
    EXPECT_EQ(landscape.heights(c.terrain - 1, c.terrain - 1), 0.0f);
    EXPECT_EQ(landscape.vertexBytes.Size(), 0);
    EXPECT_EQ(landscape.maxHeight, 0.0f);
  }
}

TEST(LandscapeDimensionsTest, RefusedSizesAreReportedAndChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t lx, lz, tx, tz;
    float grid;
    const char *line;
  };
  const Case cases[] = {
      {256, 128, 256, 256, 50, "Landscape dimensions 256x128 not rectangular"},
      {300, 300, 300, 300, 50, "Landscape dimensions 300x300 not power of 2"},
      {0, 0, 64, 64, 50, "Landscape dimensions 0x0 not power of 2"},
      {-4, -4, 64, 64, 50, "Landscape dimensions -4x-4 not power of 2"},
      {64, 64, 64, 32, 50, "Terrain dimensions 64x32 not rectangular"},
      {64, 64, 96, 96, 50, "Terrain dimensions 96x96 not power of 2"},
      {2048, 2048, 2048, 2048, 50, "Landscape dimensions 2048x2048 too large"},
      {1024, 1024, 16384, 16384, 50, "Terrain dimensions 16384x16384 too large"},
      {16, 16, 8, 8, 50, "Terrain dimensions 8x8 below landscape dimensions 16x16"},
      {64, 64, 64, 64, 0, "Landscape grid 0 not valid"},
      {64, 64, 64, 64, -50, "Landscape grid -50 not valid"},
      {64, 64, 64, 64, nan, "Landscape grid nan not valid"},
      {64, 64, 64, 64, std::numeric_limits<float>::infinity(), "Landscape grid inf not valid"},
      // The first broken rule is the one reported.
      {100, 50, 3, 5, nan, "Landscape dimensions 100x50 not rectangular"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Landscape landscape;
    landscape.squareFlags.Set(2, 3, 0x55);
    landscape.heights(4, 5) = 12;
    RecordingLog log;
    EXPECT_FALSE(landscape.SetDimensions(c.lx, c.lz, c.tx, c.tz, c.grid));
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(landscape.landRange, 32);
    EXPECT_EQ(landscape.terrainRange, 32);
    EXPECT_EQ(landscape.landGrid, 50.0f);
    EXPECT_EQ(landscape.terrainGrid, 50.0f);
    EXPECT_EQ(landscape.squareFlags.SizeX(), 32);
    EXPECT_EQ(landscape.squareFlags.Get(2, 3), 0x55);
    EXPECT_EQ(landscape.heights.GetXRange(), 32);
    EXPECT_EQ(landscape.heights(4, 5), 12.0f);
  }
}

TEST(LandscapeDimensionsTest, TerrainLodBiasFollowsTheWorldsViewSettings) {
  Landscape landscape;
  // Without a World nothing is asked and nothing changes.
  EXPECT_FALSE(landscape.UpdateTerrainLodBias());
  EXPECT_FALSE(landscape.SetLandGrid(25));
  EXPECT_EQ(landscape.terrainLodBias, 0.0f);
  EXPECT_EQ(landscape.terrainGrid, 25.0f);

  FixedWorld world;
  landscape.world = &world;
  struct Case {
    float viewDistance, preferredGrid, landGrid;
  };
  // The preferred grid and a sixtieth of the view distance, whichever is smaller.
  const Case cases[] = {{1600, 12.5f, 50},
                        {1600, 12.5f, 25},
                        {600, 12.5f, 25},
                        {15000, 3.125f, 100},
                        {200, 50, 6.25f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.viewDistance << " " << c.preferredGrid << " " << c.landGrid);
    world.viewDistance = c.viewDistance;
    world.terrainGrid = c.preferredGrid;
    EXPECT_TRUE(landscape.SetLandGrid(c.landGrid));
    EXPECT_NEAR(landscape.terrainLodBias,
                ExpectedBias(c.viewDistance, c.preferredGrid, landscape.terrainGrid), 1e-5);
    EXPECT_FALSE(landscape.UpdateTerrainLodBias());
    EXPECT_FALSE(landscape.SetLandGrid(c.landGrid));
  }
}

TEST(LandscapeDimensionsTest, ReleaseContentsReportsAndDetachesEveryLinkLeft) {
  ObjectIdTrackerNode &list = ObjectIdTrackerList();
  ASSERT_EQ(list.next, &list);
  auto *staticLink = new ObjectIdAutoDestroy(ObjectId::Static(3, 7, 5));
  auto *createdLink = new ObjectIdAutoDestroy(ObjectId(42));
  ObjectIdAutoDestroy none(ObjectId(0));
  Landscape landscape;
  {
    RecordingLog log;
    landscape.ReleaseContents();
    EXPECT_EQ(log.Lines(LogChannel::Report),
              (std::vector<std::string>{"Link to 80e01805 (Obj-3,7:5) not released",
                                        "Link to 2a (Veh-41) not released"}));
  }
  EXPECT_EQ(list.next, &list);
  EXPECT_EQ(list.prev, &list);
  EXPECT_FALSE(staticLink->IsHooked());
  EXPECT_FALSE(createdLink->IsHooked());
  delete staticLink;
  delete createdLink;
  {
    RecordingLog log;
    landscape.ReleaseContents();
    EXPECT_EQ(log.Entries().size(), 0u);
  }
}

TEST(LandscapeDimensionsTest, OutsideTerrainIsBuiltOnlyWhenAskedForAndTheGridIsLargeEnough) {
  struct Case {
    int32_t range;
    bool synth;
    bool built;
    const char *line;
  };
  const Case cases[] = {
      {64, true, true, nullptr},
      {64, false, false, nullptr},
      {16, true, false, "Outside terrain needs at least 41 vertices per side (16x16)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.synth);
    Landscape landscape;
    ASSERT_TRUE(landscape.SetDimensions(c.range, c.range, c.range, c.range, 50));
    landscape.enableTerrainSynth = c.synth;
    RecordingLog log;
    landscape.RebuildOutsideTerrain();
    EXPECT_EQ(landscape.outsideTerrain != nullptr, c.built);
    EXPECT_EQ(log.Lines(LogChannel::Report),
              c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    if (c.built) {
      // A new size drops the outside terrain, which borrowed the old heights.
      ASSERT_TRUE(landscape.SetDimensions(c.range, c.range, 2 * c.range, 2 * c.range, 50));
      EXPECT_EQ(landscape.outsideTerrain, nullptr);
      landscape.RebuildOutsideTerrain();
      EXPECT_NE(landscape.outsideTerrain, nullptr);
    }
  }
}

// A per-world cache made by a factory; counts the ones alive.
class CountedCache final : public RefCount {
public:
  CountedCache() { ++Alive; }
  ~CountedCache() override { --Alive; }
  static inline int32_t Alive = 0;
};

Ref<RefCount> MakeCountedCache(Landscape &landscape) {
  (void)landscape;
  return Ref<RefCount>(new CountedCache);
}

TEST(LandscapeDimensionsTest, PerWorldCachesAreMadeAfterAWorldIsReadAndReleasedWithIt) {
  Landscape landscape;
  // Without factories no cache is made.
  landscape.ResetDerivedCaches();
  EXPECT_EQ(landscape.operCache.GetRef(), nullptr);
  EXPECT_EQ(landscape.lockCache.GetRef(), nullptr);
  EXPECT_EQ(landscape.suppressCache.GetRef(), nullptr);

  EXPECT_EQ(SetOperCacheFactory(&MakeCountedCache), nullptr);
  EXPECT_EQ(SetLockCacheFactory(&MakeCountedCache), nullptr);
  EXPECT_EQ(SetSuppressCacheFactory(&MakeCountedCache), nullptr);
  landscape.ResetDerivedCaches();
  EXPECT_NE(landscape.operCache.GetRef(), nullptr);
  EXPECT_NE(landscape.lockCache.GetRef(), nullptr);
  EXPECT_NE(landscape.suppressCache.GetRef(), nullptr);
  EXPECT_EQ(CountedCache::Alive, 3);
  // A second world replaces them.
  landscape.ResetDerivedCaches();
  EXPECT_EQ(CountedCache::Alive, 3);
  landscape.ReleaseDerivedCaches();
  EXPECT_EQ(CountedCache::Alive, 0);
  landscape.ResetDerivedCaches();
  EXPECT_EQ(CountedCache::Alive, 3);
  // New sizes drop what the old world made.
  ASSERT_TRUE(landscape.SetDimensions(64, 64, 128, 128, 50));
  EXPECT_EQ(CountedCache::Alive, 0);

  EXPECT_EQ(SetOperCacheFactory(nullptr), &MakeCountedCache);
  EXPECT_EQ(SetLockCacheFactory(nullptr), &MakeCountedCache);
  EXPECT_EQ(SetSuppressCacheFactory(nullptr), &MakeCountedCache);
}

} // namespace
