#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/object_list.h"
#include "landscape/object_list_cache.h"
#include "landscape/object_list_test_support.h"
#include "testing/recording_log.h"

namespace {

using listtest::Cells;
using listtest::CountKind;
using listtest::MakeObject;
using listtest::StreamingLandscape;
using testkit::LogChannel;
using testkit::RecordingLog;

class ObjectListCacheTest : public ::testing::Test {
protected:
  ObjectListCacheTest() {
    land.SetAllRanges();
    land.CreateCaches();
    log.Clear();
  }
  ObjectListCache &Cache() { return *land.objectListCache; }
  // The cell's list loaded and given back: it waits in the cache.
  ObjectListFull *Cached(int32_t x, int32_t z) {
    land.UseObjectList(x, z).Release();
    return land.ListAt(x, z);
  }
  void ExpectTotals(const int32_t counts[3], const int64_t sizes[3]) {
    const auto &items = Cache().Items();
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(items.Count(j), counts[j]) << "generation " << j;
      EXPECT_EQ(items.Total(j), sizes[j]) << "generation " << j;
    }
  }

  listtest::FreeOnDemandIsolation isolation;
  RecordingLog log;
  StreamingLandscape land;
};

TEST_F(ObjectListCacheTest, BothCachesRegisterInTheHeapListOrderedByWeight) {
  ASSERT_EQ(FreeOnDemandMemberCount(false), 2);
  EXPECT_EQ(FreeOnDemandMemberCount(true), 0);
  IMemoryFreeOnDemand *first = FreeOnDemandMember(false, 0);
  IMemoryFreeOnDemand *second = FreeOnDemandMember(false, 1);
  EXPECT_EQ(first, static_cast<IMemoryFreeOnDemand *>(land.mapObjectListCache.GetRef()));
  EXPECT_EQ(second, static_cast<IMemoryFreeOnDemand *>(land.objectListCache.GetRef()));
  EXPECT_STREQ(first->Label(), "Map lists");
  EXPECT_EQ(first->Weight(), 0.1f);
  EXPECT_STREQ(second->Label(), "Object lists");
  EXPECT_EQ(second->Weight(), 0.25f);

  // Made anew: the old ones leave the list.
  land.ResetObjectListCaches();
  EXPECT_EQ(FreeOnDemandMemberCount(false), 2);
  EXPECT_EQ(FreeOnDemandMember(false, 1),
            static_cast<IMemoryFreeOnDemand *>(land.objectListCache.GetRef()));
  land.ReleaseCaches();
  EXPECT_EQ(FreeOnDemandMemberCount(false), 0);
  EXPECT_TRUE(land.objectListCache.IsNull());
  EXPECT_TRUE(land.mapObjectListCache.IsNull());
  EXPECT_TRUE(land.preloadState.NotNull());
}

TEST_F(ObjectListCacheTest, TheStampStartsAtTheMemoryFramesCounter) {
  const int32_t saved = FreeOnDemandFrameID;
  FreeOnDemandFrameID = 1234;
  land.ResetObjectListCaches();
  EXPECT_EQ(Cache().Items().Frame(), 1234);
  ObjectListFull *list = Cached(1, 1);
  EXPECT_EQ(list->FrameStoreFrame(), 1234);
  FreeOnDemandFrame();
  EXPECT_EQ(Cache().Items().Frame(), 1235);
  FreeOnDemandFrameID = saved;
}

TEST_F(ObjectListCacheTest, ARemovalSubtractsFromTheGenerationsOfTheItemsAge) {
  struct Case {
    int32_t steps;
    int first; // the first total the item left
  };
  for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}}) {
    SCOPED_TRACE(c.steps);
    land.ResetObjectListCaches();
    ObjectListFull *list = Cached(2, 3);
    const int32_t size = list->FrameStoreSize();
    EXPECT_EQ(size, ObjectListMemorySize(*list));
    for (int32_t i = 0; i < c.steps; ++i)
      Cache().OnFrame();
    int32_t counts[3] = {0, 0, 0};
    int64_t sizes[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j)
      if (j >= (c.steps < 2 ? c.steps : 2))
        counts[j] = 1, sizes[j] = size;
    ExpectTotals(counts, sizes);
    land.LockObjectList(2, 3);
    const int32_t none[3] = {0, 0, 0};
    const int64_t noBytes[3] = {0, 0, 0};
    ExpectTotals(none, noBytes);
    land.UnlockObjectList(2, 3);
  }
}

TEST_F(ObjectListCacheTest, AgingMovesTheGenerationsAndKeepsTheTotal) {
  ObjectListFull *a = Cached(0, 0);
  Cache().OnFrame();
  ObjectListFull *b = Cached(1, 0);
  ObjectListFull *c = Cached(2, 0);
  const int64_t sa = a->FrameStoreSize(), sb = b->FrameStoreSize(), sc = c->FrameStoreSize();
  {
    const int32_t counts[3] = {2, 3, 3};
    const int64_t sizes[3] = {sb + sc, sa + sb + sc, sa + sb + sc};
    ExpectTotals(counts, sizes);
  }
  Cache().OnFrame();
  {
    const int32_t counts[3] = {0, 2, 3};
    const int64_t sizes[3] = {0, sb + sc, sa + sb + sc};
    ExpectTotals(counts, sizes);
  }
  EXPECT_EQ(Cache().BytesHeld(), uint32_t(sa + sb + sc));
  EXPECT_EQ(Cache().BytesRecentlyUsed(), uint32_t(sb + sc));
  Cache().OnFrame();
  {
    const int32_t counts[3] = {0, 0, 3};
    const int64_t sizes[3] = {0, 0, sa + sb + sc};
    ExpectTotals(counts, sizes);
  }
  const listtest::Recount recount = listtest::RecountCache(Cache());
  EXPECT_EQ(recount.sizes[2], sa + sb + sc);
}

TEST_F(ObjectListCacheTest, FreeOneOnAnEmptyCacheAnswersZeroAndChangesNothing) {
  const int32_t frame = Cache().Items().Frame();
  EXPECT_EQ(Cache().ReleaseOne(), 0u);
  EXPECT_EQ(Cache().Release(1000), 0u);
  EXPECT_EQ(Cache().ReleaseAll(), 0u);
  EXPECT_EQ(Cache().Items().Frame(), frame);
  EXPECT_EQ(Cache().BytesHeld(), 0u);
  EXPECT_EQ(land.mapObjectListCache->ReleaseOne(), 0u);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ObjectListCacheTest, FreeingTakesTheOldestOfTheOldestGenerationFirst) {
  // Generation 2: a then b; generation 1: c; generation 0: d then e.
  ObjectListFull *a = Cached(0, 1);
  ObjectListFull *b = Cached(1, 1);
  Cache().OnFrame();
  ObjectListFull *c = Cached(2, 1);
  Cache().OnFrame();
  ObjectListFull *d = Cached(3, 1);
  ObjectListFull *e = Cached(4, 1);
  (void)a, (void)b, (void)c, (void)d, (void)e;
  const int32_t order[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(Cache().ReleaseOne(), 0u);
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(land.ListAt(order[k][0], order[k][1]) == nullptr, k <= i) << k;
  }
  EXPECT_EQ(Cache().ReleaseOne(), 0u);
  EXPECT_EQ(Cache().BytesHeld(), 0u);
}

TEST_F(ObjectListCacheTest, ReleasingMemoryThroughTheMemoryManagerFreesTheOldestList) {
  land.records[5 + 5 * Cells] = 4;
  ObjectListHandle handle = land.UseObjectList(5, 5);
  land.AddObjectToSquare(MakeObject(TypeVehicle, 5, 5, 9).GetRef(), 5, 5, true);
  handle.Release();
  ObjectListFull *oldest = land.ListAt(5, 5);
  Cache().OnFrame();
  ObjectListFull *younger = Cached(6, 5);
  ASSERT_EQ(oldest->Size(), 5);

  listtest::ReleaseThroughMemoryManager(1);
  // The oldest list lost its world-file objects and keeps the entity; the younger waits.
  ASSERT_EQ(land.ListAt(5, 5), oldest);
  EXPECT_EQ(oldest->Size(), 1);
  EXPECT_EQ(CountKind(*oldest, TypePrimary), 0);
  EXPECT_EQ(CountKind(*oldest, TypeVehicle), 1);
  EXPECT_FALSE(oldest->IsInFrameStore());
  EXPECT_TRUE(younger->IsInFrameStore());
  EXPECT_EQ(Cache().Items().Count(2), 1);

  // Far above the limit: everything goes; a list of world-file objects only is deleted.
  listtest::ReleaseThroughMemoryManager(int64_t(16) << 20);
  EXPECT_EQ(land.ListAt(6, 5), nullptr);
  EXPECT_EQ(Cache().BytesHeld(), 0u);
}

TEST_F(ObjectListCacheTest, ReleasingTheCachesUnloadsWhatTheyHold) {
  Cached(0, 2);
  Cached(1, 2);
  land.AddObjectToSquare(MakeObject(TypeVehicle, 1, 2, 5).GetRef(), 1, 2, true);
  land.ReleaseCaches();
  EXPECT_EQ(land.ListAt(0, 2), nullptr);
  ASSERT_NE(land.ListAt(1, 2), nullptr);
  EXPECT_EQ(land.ListAt(1, 2)->Size(), 1);
  EXPECT_EQ(land.ListAt(1, 2)->_lockCount, 0);
  // Without a cache the last hold unloads at once.
  ObjectListHandle handle = land.UseObjectList(3, 2);
  ObjectListFull *list = handle.GetList();
  ASSERT_NE(list, nullptr);
  handle.Release();
  EXPECT_EQ(land.ListAt(3, 2), nullptr);
}

TEST_F(ObjectListCacheTest, TheCachesGoWithTheLandscape) {
  {
    StreamingLandscape other;
    other.SetAllRanges();
    other.CreateCaches();
    EXPECT_EQ(FreeOnDemandMemberCount(false), 4);
    other.UseObjectList(1, 1).Release();
    EXPECT_EQ(other.objectListCache->Items().Count(2), 1);
  }
  EXPECT_EQ(FreeOnDemandMemberCount(false), 2);
}

// ---- Map-object lists --------------------------------------------------------------------------

TEST_F(ObjectListCacheTest, FreeingAMapListDestroysItsObjectsOnlyWhenNobodyHoldsIt) {
  MapObjectListCache &cache = *land.mapObjectListCache;
  MapObjectListFull held(1, 1), unheld(2, 2);
  held._lockCount = 1;
  for (MapObjectListFull *list : {&held, &unheld}) {
    list->objects.Add(Ref<MapObject>(new MapObject));
    list->objects.Add(Ref<MapObject>(new MapObject));
  }
  cache.Insert(unheld, 300);
  cache.OnFrame();
  cache.Insert(held, 200);
  EXPECT_EQ(held._lockCount, 2);
  EXPECT_EQ(unheld._lockCount, 1);
  EXPECT_EQ(cache.BytesHeld(), 500u);
  EXPECT_EQ(cache.BytesRecentlyUsed(), 500u);

  EXPECT_EQ(cache.ReleaseOne(), 300u);
  EXPECT_EQ(unheld._lockCount, 0);
  EXPECT_EQ(unheld.objects.Size(), 0);
  EXPECT_FALSE(unheld.IsInFrameStore());
  EXPECT_EQ(cache.ReleaseOne(), 200u);
  EXPECT_EQ(held._lockCount, 1);
  EXPECT_EQ(held.objects.Size(), 2);
  EXPECT_FALSE(held.IsInFrameStore());
  EXPECT_EQ(cache.ReleaseOne(), 0u);
  EXPECT_EQ(cache.BytesHeld(), 0u);

  // The cache's destruction frees what it holds the same way.
  cache.Insert(unheld, 100);
  unheld.objects.Add(Ref<MapObject>(new MapObject));
  land.ReleaseCaches();
  EXPECT_FALSE(unheld.IsInFrameStore());
  EXPECT_EQ(unheld.objects.Size(), 0);
}

TEST_F(ObjectListCacheTest, TheMemorySizeOfAList) {
  ObjectListFull *list = Cached(7, 7);
  const int32_t expected = 96 + 4 * list->_objects.Capacity() + list->_memoryExtra;
  EXPECT_EQ(ObjectListMemorySize(*list), expected);
  list->_memoryExtra = 1000;
  EXPECT_EQ(ObjectListMemorySize(*list), expected + 1000);
  list->_memoryExtra = 0;
}

} // namespace
