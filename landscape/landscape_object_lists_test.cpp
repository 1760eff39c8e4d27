#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "landscape/landscape.h"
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

class ObjectListsTest : public ::testing::Test {
protected:
  ObjectListsTest() {
    land.CreateCaches();
    log.Clear();
  }
  ObjectListCache &Cache() { return *land.objectListCache; }

  listtest::FreeOnDemandIsolation isolation;
  RecordingLog log;
  StreamingLandscape land;
};

// ---- Without a file index ----------------------------------------------------------------------

TEST_F(ObjectListsTest, WithoutAnIndexHandlesAreUnlockedAndLocksDoNothing) {
  land.objectIndex = nullptr;
  land.AddObjectToSquare(MakeObject(TypeVehicle, 3, 4, 0).GetRef(), 3, 4, false);
  ObjectListFull *list = land.ListAt(3, 4);
  ASSERT_NE(list, nullptr);
  for (int32_t mode : {0, 1, 2, 7}) {
    SCOPED_TRACE(mode);
    ObjectListHandle handle = land.UseObjectList(3, 4, mode);
    EXPECT_EQ(handle.GetList(), list);
    EXPECT_FALSE(handle.IsLocked());
    EXPECT_EQ(list->_lockCount, 0);
  }
  land.LockObjectList(3, 4);
  land.LockObjectList(*list);
  EXPECT_EQ(list->_lockCount, 0);
  land.UnlockObjectList(3, 4);
  land.UnlockStaticObjectList(3, 4);
  EXPECT_EQ(list->_lockCount, 0);
  EXPECT_TRUE(land.IsObjectListLocked(3, 4));
  EXPECT_TRUE(land.IsObjectListLocked(9, 9));
  EXPECT_EQ(land.loads, 0);
  EXPECT_EQ(Cache().BytesHeld(), 0u);

  // An unlocked handle of the landscape deletes the cell's list when it finds it empty and
  // unheld; a mode-2 handle never does.
  list->RemoveAt(0);
  land.UseObjectList(3, 4, 2).Release();
  EXPECT_EQ(land.ListAt(3, 4), list);
  land.UseObjectList(3, 4, 0).Release();
  EXPECT_EQ(land.ListAt(3, 4), nullptr);
}

// ---- Modes -------------------------------------------------------------------------------------

TEST_F(ObjectListsTest, ModeTwoNeverLoadsLocksOrDeletes) {
  land.SetAllRanges();
  {
    ObjectListHandle handle = land.UseObjectList(2, 2, 2);
    EXPECT_EQ(handle.GetList(), nullptr);
    EXPECT_FALSE(handle.IsLocked());
    EXPECT_EQ(handle.GetLandscape(), nullptr);
  }
  EXPECT_EQ(land.loads, 0);
  EXPECT_EQ(land.ListAt(2, 2), nullptr);

  // An empty list without holds stays where a mode-2 handle finds it.
  land.records[5 + 5 * Cells] = 0;
  land.UseObjectList(5, 5).Release();
  ObjectListFull *list = land.ListAt(5, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->_lockCount, 1); // the cache's
  {
    ObjectListHandle handle = land.UseObjectList(5, 5, 2);
    EXPECT_EQ(handle.GetList(), list);
    EXPECT_FALSE(handle.IsLocked());
  }
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(land.loads, 1);
}

TEST_F(ObjectListsTest, ModeOneLoadsOnlyCellsWhoseRecordsAreReady) {
  land.SetAllRanges();
  land.ready[1 + 1 * Cells] = false;
  ObjectListHandle waiting = land.UseObjectList(1, 1, 1);
  EXPECT_FALSE(waiting.IsLocked());
  EXPECT_EQ(waiting.GetList(), nullptr);
  EXPECT_EQ(land.loads, 0);
  // Any mode other than 0 and 2 acts as mode 1.
  EXPECT_FALSE(land.UseObjectList(1, 1, 5).IsLocked());
  // Mode 0 does not wait.
  ObjectListHandle now = land.UseObjectList(1, 1, 0);
  EXPECT_TRUE(now.IsLocked());
  EXPECT_EQ(now->Size(), 2);
  EXPECT_EQ(now->_lockCount, 1);
  land.ready[1 + 1 * Cells] = true;
  ObjectListHandle ready = land.UseObjectList(6, 1, 1);
  EXPECT_TRUE(ready.IsLocked());
  EXPECT_EQ(land.loads, 2);
}

TEST_F(ObjectListsTest, ACellWithoutDataGivesAnUnlockedHandle) {
  land.SetRanges({{4, 4}});
  ObjectListHandle handle = land.UseObjectList(7, 7);
  EXPECT_FALSE(handle.IsLocked());
  EXPECT_EQ(handle.GetList(), nullptr);
  EXPECT_EQ(land.ListAt(7, 7), nullptr);
  EXPECT_FALSE(land.IsObjectListLocked(7, 7));
  EXPECT_EQ(land.loads, 0);
}

TEST_F(ObjectListsTest, ACellBeyondTheGridIsReportedAndNothingIsLoaded) {
  land.SetAllRanges();
  // Beyond the grid the index answers its default offset, a range that is not empty.
  ObjectListHandle handle = land.UseObjectList(20, 3);
  EXPECT_FALSE(handle.IsLocked());
  EXPECT_EQ(handle.GetList(), nullptr);
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      (std::vector<std::string>{"Accessing static object outside landscape (20,3 out of 16,16)"}));
  EXPECT_EQ(land.loads, 0);
}

// ---- Holds and the cache -----------------------------------------------------------------------

TEST_F(ObjectListsTest, TwoHandlesKeepTheCellOutOfTheCacheUntilBothAreGivenBack) {
  land.SetAllRanges();
  ObjectListHandle first = land.UseObjectList(3, 3);
  ObjectListHandle second = land.UseObjectList(3, 3);
  ObjectListFull *list = first.GetList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(second.GetList(), list);
  EXPECT_EQ(land.loads, 1);
  EXPECT_EQ(list->_lockCount, 2);
  EXPECT_TRUE(land.IsObjectListLocked(3, 3));

  first.Release();
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_FALSE(list->IsInFrameStore());
  EXPECT_EQ(Cache().Items().Count(2), 0);
  first.Release(); // a second release of the same handle gives nothing back
  EXPECT_EQ(list->_lockCount, 1);

  second.Release();
  EXPECT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(list->_lockCount, 1); // the cache's hold
  EXPECT_EQ(Cache().Items().Count(0), 1);
  EXPECT_EQ(Cache().BytesHeld(), uint32_t(ObjectListMemorySize(*list)));
  EXPECT_EQ(list->FrameStoreSize(), ObjectListMemorySize(*list));
  EXPECT_EQ(land.ListAt(3, 3), list);
  EXPECT_EQ(list->Size(), 2);
  // Still "locked" for readiness checks: the cache holds it.
  EXPECT_TRUE(land.IsObjectListLocked(3, 3));

  // Used again: out of the cache without loading.
  ObjectListHandle again = land.UseObjectList(3, 3);
  EXPECT_EQ(again.GetList(), list);
  EXPECT_FALSE(list->IsInFrameStore());
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_EQ(Cache().Items().Count(2), 0);
  EXPECT_EQ(land.loads, 1);
}

TEST_F(ObjectListsTest, HandlesAreValuesThatGiveEachHoldBackOnce) {
  land.SetAllRanges();
  ObjectListHandle handle = land.UseObjectList(8, 2);
  ObjectListFull *list = handle.GetList();
  ASSERT_NE(list, nullptr);
  {
    ObjectListHandle copy(handle);
    EXPECT_TRUE(copy.IsLocked());
    EXPECT_EQ(list->_lockCount, 2);
    ObjectListHandle moved(std::move(copy));
    EXPECT_EQ(list->_lockCount, 2);
    EXPECT_EQ(copy.GetList(), nullptr);
    EXPECT_FALSE(copy.IsLocked());
    ObjectListHandle assigned;
    assigned = moved;
    EXPECT_EQ(list->_lockCount, 3);
    assigned = std::move(moved);
    EXPECT_EQ(list->_lockCount, 2);
    const ObjectListHandle &alias = assigned;
    assigned = alias;
    EXPECT_EQ(list->_lockCount, 2);
  }
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_FALSE(list->IsInFrameStore());
  // Assigning over a locked handle gives its hold back.
  handle = ObjectListHandle();
  EXPECT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(list->_lockCount, 1);
}

TEST_F(ObjectListsTest, TheLastHoldOfACellWithoutDataKeepsOnlyAListWithRunTimeObjects) {
  land.SetRanges({{0, 0}});
  struct Case {
    const char *name;
    uint8_t runTimeKind; // 0: none
    bool kept;
  };
  const Case cases[] = {
      {"file objects only", 0, false},
      {"with an entity", TypeVehicle, true},
      {"with a temporary object", TypeTemporary, true},
      {"with an effect", TypeTempVehicle, true},
  };
  int32_t x = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    land.AddObjectToSquare(MakeObject(TypePrimary, x, 9, 0).GetRef(), x, 9, true);
    land.AddObjectToSquare(MakeObject(TypeRoadPart, x, 9, 1).GetRef(), x, 9, true);
    if (c.runTimeKind != 0)
      land.AddObjectToSquare(MakeObject(c.runTimeKind, x, 9, 2).GetRef(), x, 9, true);
    ObjectListFull *list = land.ListAt(x, 9);
    land.LockObjectList(x, 9);
    ObjectListHandle handle = land.UseObjectList(x, 9);
    EXPECT_TRUE(handle.IsLocked());
    EXPECT_EQ(list->_lockCount, 2);
    handle.Release();
    EXPECT_EQ(list->_lockCount, 1);
    land.UnlockObjectList(x, 9);
    if (c.kept) {
      ASSERT_EQ(land.ListAt(x, 9), list);
      EXPECT_EQ(list->Size(), 1);
      EXPECT_EQ(list->_lockCount, 0);
      EXPECT_FALSE(list->IsInFrameStore());
    } else {
      EXPECT_EQ(land.ListAt(x, 9), nullptr);
    }
    EXPECT_EQ(Cache().Items().Count(2), 0);
    ++x;
  }
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ObjectListsTest, ALockWhileCachedTakesTheSizeFromTheGenerationsItCountedIn) {
  land.SetAllRanges();
  // One list per case entered, then aged `steps` times; a second list stays in the cache.
  for (int32_t steps = 0; steps < 4; ++steps) {
    SCOPED_TRACE(steps);
    land.UseObjectList(steps, 0).Release();
    ObjectListFull *list = land.ListAt(steps, 0);
    ASSERT_TRUE(list->IsInFrameStore());
    for (int32_t i = 0; i < steps; ++i)
      Cache().OnFrame();
    land.UseObjectList(steps, 1).Release();
    const int32_t size = list->FrameStoreSize();
    const auto &items = Cache().Items();
    int32_t countsBefore[3], sizesBefore[3];
    for (int j = 0; j < 3; ++j) {
      countsBefore[j] = items.Count(j);
      sizesBefore[j] = int32_t(items.Total(j));
    }
    land.LockObjectList(steps, 0);
    EXPECT_FALSE(list->IsInFrameStore());
    EXPECT_EQ(list->FrameStoreSize(), 0);
    EXPECT_EQ(list->FrameStoreFrame(), INT32_MIN);
    EXPECT_EQ(list->_lockCount, 1);
    const int from = steps < 2 ? steps : 2;
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(items.Count(j), countsBefore[j] - (j >= from ? 1 : 0)) << j;
      EXPECT_EQ(items.Total(j), sizesBefore[j] - (j >= from ? size : 0)) << j;
    }
    const listtest::Recount recount = listtest::RecountCache(Cache());
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(items.Count(j), recount.counts[j]);
      EXPECT_EQ(items.Total(j), recount.sizes[j]);
    }
    land.UnlockObjectList(steps, 0);
    EXPECT_TRUE(list->IsInFrameStore());
  }
}

TEST_F(ObjectListsTest, TheLastHoldRemovesTheWorldFileObjectsAndKeepsTheOthers) {
  land.SetAllRanges();
  land.records[4 + 4 * Cells] = 3;
  ObjectListHandle handle = land.UseObjectList(4, 4);
  land.AddObjectToSquare(MakeObject(TypeRoadPart, 4, 4, 7).GetRef(), 4, 4, true);
  land.AddObjectToSquare(MakeObject(TypeVehicle, 4, 4, 8).GetRef(), 4, 4, true);
  land.AddObjectToSquare(MakeObject(TypeTemporary, 4, 4, 9).GetRef(), 4, 4, true);
  ObjectListFull *list = handle.GetList();
  handle.Release();
  ASSERT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(list->Size(), 6);
  const uint32_t size = uint32_t(list->FrameStoreSize());
  EXPECT_EQ(size, uint32_t(ObjectListMemorySize(*list)));
  EXPECT_EQ(Cache().ReleaseOne(), size);
  ASSERT_EQ(land.ListAt(4, 4), list);
  EXPECT_EQ(list->Size(), 2);
  EXPECT_EQ(CountKind(*list, TypePrimary), 0);
  EXPECT_EQ(CountKind(*list, TypeRoadPart), 0);
  EXPECT_EQ(CountKind(*list, TypeVehicle), 1);
  EXPECT_EQ(CountKind(*list, TypeTemporary), 1);
  EXPECT_EQ(list->_lockCount, 0);
  EXPECT_FALSE(land.IsObjectListLocked(4, 4));
  // Used again, the cell is read again.
  ObjectListHandle again = land.UseObjectList(4, 4);
  EXPECT_EQ(again.GetList(), list);
  EXPECT_EQ(list->Size(), 5);
  EXPECT_EQ(land.loads, 2);
}

// An object that takes a lock on its cell's list when it goes, as a careless destructor could.
class RelockingObject final : public ObjectPlain {
public:
  RelockingObject(Landscape &landscape, int32_t x, int32_t z)
      : ObjectPlain(nullptr, ObjectIds{0, ObjectId::Static(x, z, 0)}), _landscape(landscape), _x(x),
        _z(z) {
    SetObjectType(TypePrimary);
    SetStaticObject(true);
  }
  ~RelockingObject() override { _landscape.LockObjectList(_x, _z); }

private:
  Landscape &_landscape;
  int32_t _x, _z;
};

TEST_F(ObjectListsTest, AHoldTakenWhileUnloadingIsReportedAndTheListStays) {
  land.SetAllRanges();
  land.records[6 + 2 * Cells] = 0;
  ObjectListHandle handle = land.UseObjectList(6, 2);
  ObjectListFull *list = handle.GetList();
  land.AddObjectToSquare(new RelockingObject(land, 6, 2), 6, 2, true);
  handle.Release();
  Cache().ReleaseOne();
  EXPECT_EQ(log.Lines(LogChannel::Report), (std::vector<std::string>{"RefCount 1 for 6, 2"}));
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Release expected to be done"}));
  ASSERT_EQ(land.ListAt(6, 2), list);
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_EQ(list->Size(), 0);
}

TEST_F(ObjectListsTest, AnEmptiedListLeavesItsOwnCellNotTheCellItsObjectsIdsName) {
  land.SetRanges({{10, 10}});
  land.records[10 + 10 * Cells] = 0;
  land.AddObjectToSquare(MakeObject(TypeVehicle, 3, 4, 0).GetRef(), 3, 4, true);
  ObjectListFull *named = land.ListAt(3, 4);
  ObjectListHandle handle = land.UseObjectList(10, 10);
  // A world-file object whose id names (3, 4) stands in (10, 10).
  land.AddObjectToSquare(MakeObject(TypePrimary, 3, 4, 5).GetRef(), 10, 10, true);
  handle.Release();
  EXPECT_NE(Cache().ReleaseOne(), 0u);
  EXPECT_EQ(land.ListAt(10, 10), nullptr);
  ASSERT_EQ(land.ListAt(3, 4), named);
  EXPECT_EQ(named->Size(), 1);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ObjectListsTest, UnlockStaticObjectListActsOnlyOnCellsHoldingAStaticObject) {
  land.SetAllRanges();
  land.records[1 + 5 * Cells] = 0;
  ObjectListHandle plain = land.UseObjectList(1, 5);
  land.AddObjectToSquare(MakeObject(TypeVehicle, 1, 5, 0).GetRef(), 1, 5, true);
  land.LockObjectList(1, 5);
  land.UnlockStaticObjectList(1, 5);
  EXPECT_EQ(plain->_lockCount, 2);

  ObjectListHandle withStatic = land.UseObjectList(2, 5);
  land.LockObjectList(2, 5);
  EXPECT_EQ(withStatic->_lockCount, 2);
  land.UnlockStaticObjectList(2, 5);
  EXPECT_EQ(withStatic->_lockCount, 1);
  ObjectListFull *list = withStatic.GetList();
  land.LockObjectList(2, 5);
  withStatic.Release();
  // The last hold through it puts the list into the cache.
  land.UnlockStaticObjectList(2, 5);
  EXPECT_TRUE(list->IsInFrameStore());
  // The cache's own hold is nobody's to unlock.
  land.UnlockStaticObjectList(2, 5);
  land.UnlockObjectList(2, 5);
  EXPECT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(list->_lockCount, 1);
}

TEST_F(ObjectListsTest, ObjectLocksHoldTheCellTheirIdNames) {
  land.SetAllRanges();
  ObjectListHandle handle = land.UseObjectList(9, 3);
  ObjectListFull *list = handle.GetList();
  Object *object = list->Get(0);
  SetObjectLandscape(&land);
  object->Lock();
  EXPECT_EQ(list->_lockCount, 2);
  handle.Release();
  EXPECT_FALSE(list->IsInFrameStore());
  object->Unlock();
  EXPECT_TRUE(list->IsInFrameStore());
  SetObjectLandscape(nullptr);
}

TEST_F(ObjectListsTest, ReleaseObjectListOfAListStillHeldOnlyDropsOneHold) {
  land.SetAllRanges();
  ObjectListHandle handle = land.UseObjectList(7, 8);
  ObjectListFull *list = handle.GetList();
  land.LockObjectList(7, 8);
  land.ReleaseObjectList(7, 8, *list);
  EXPECT_EQ(list->_lockCount, 1);
  EXPECT_FALSE(list->IsInFrameStore());
  handle.Release();
  EXPECT_TRUE(list->IsInFrameStore());
  EXPECT_EQ(list->_lockCount, 1);
}

TEST_F(ObjectListsTest, DeleteObjectListTakesACachedListOutOfTheCache) {
  land.SetAllRanges();
  land.UseObjectList(5, 6).Release();
  land.UseObjectList(6, 6).Release();
  EXPECT_EQ(Cache().Items().Count(2), 2);
  land.DeleteObjectList(5, 6);
  EXPECT_EQ(land.ListAt(5, 6), nullptr);
  EXPECT_EQ(Cache().Items().Count(2), 1);
  EXPECT_EQ(Cache().BytesHeld(), uint32_t(ObjectListMemorySize(*land.ListAt(6, 6))));
  land.DeleteObjectList(5, 6); // nothing there any more
  land.DeleteObjectList(-1, 40);
}

// ---- Model check -------------------------------------------------------------------------------

// Random operations over 16 cells against a model of the holds: every cell's list carries the
// model's holds plus one while cached, the cache's totals equal a recount, and a held list is
// never freed, unloaded or deleted.
TEST_F(ObjectListsTest, RandomOperationsAgreeWithAModelOfHoldsAndCacheMembership) {
  const uint32_t seed = 20261218u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random{seed};
  constexpr int32_t ModelCells = 16;
  auto cellX = [](int32_t c) { return c % 4; };
  auto cellZ = [](int32_t c) { return c / 4; };
  // Cells 0-11 have file data (three records each), 12-15 none.
  std::vector<std::pair<int32_t, int32_t>> withData;
  for (int32_t c = 0; c < 12; ++c)
    withData.emplace_back(cellX(c), cellZ(c));
  land.SetRanges(withData);
  for (int32_t c = 0; c < ModelCells; ++c)
    land.records[cellX(c) + cellZ(c) * Cells] = 3;
  // Cells 12-15 hold a run-time object each (no file data: never cached).
  for (int32_t c = 12; c < ModelCells; ++c)
    land.AddObjectToSquare(MakeObject(TypeVehicle, cellX(c), cellZ(c), 0).GetRef(), cellX(c),
                           cellZ(c), true);

  struct Held {
    ObjectListHandle handle;
    int32_t cell;
  };
  std::vector<Held> handles;
  int32_t locks[ModelCells] = {}; // explicit locks of the model
  int32_t handleHolds[ModelCells] = {};

  auto check = [&](int32_t step, const char *op) {
    const listtest::Recount recount = listtest::RecountCache(Cache());
    const auto &items = Cache().Items();
    for (int j = 0; j < 3; ++j) {
      ASSERT_EQ(items.Count(j), recount.counts[j]) << "step " << step << " " << op;
      ASSERT_EQ(items.Total(j), recount.sizes[j]) << "step " << step << " " << op;
    }
    for (int32_t c = 0; c < ModelCells; ++c) {
      const ObjectListFull *list = land.ListAt(cellX(c), cellZ(c));
      const int32_t holds = locks[c] + handleHolds[c];
      if (holds > 0) {
        ASSERT_NE(list, nullptr) << "step " << step << " " << op << " cell " << c;
        ASSERT_FALSE(list->IsInFrameStore()) << "step " << step << " cell " << c;
        ASSERT_EQ(list->_lockCount, holds) << "step " << step << " " << op << " cell " << c;
        // Loaded and whole: its world-file objects are all there.
        if (c < 12) {
          ASSERT_EQ(CountKind(*list, TypePrimary), 3) << "step " << step << " cell " << c;
        }
      } else if (list != nullptr) {
        ASSERT_EQ(list->_lockCount, list->IsInFrameStore() ? 1 : 0)
            << "step " << step << " " << op << " cell " << c;
        if (!list->IsInFrameStore()) {
          ASSERT_EQ(CountKind(*list, TypePrimary), 0) << "step " << step << " cell " << c;
        }
      }
      if (c >= 12) {
        ASSERT_NE(list, nullptr) << "cell " << c;
        ASSERT_FALSE(list->IsInFrameStore()) << "cell " << c;
        ASSERT_EQ(CountKind(*list, TypeVehicle), 1);
      }
    }
  };

  // How often the paths that matter were taken, so that the check cannot pass idly.
  int32_t reusedFromCache = 0, freedOne = 0, freedByManager = 0, loadsWaited = 0;
  static const char *const Ops[] = {"use0",   "use1", "use2",    "release", "lock",
                                    "unlock", "age",  "freeOne", "memory"};
  for (int32_t step = 0; step < 100000; ++step) {
    // Weighted so that holds come and go: uses 22 %, releases 35 %, locks 8 %, unlocks 12 %,
    // aging 10 %, free one 5 %, the memory manager 8 %.
    static const int Thresholds[] = {8, 16, 22, 57, 65, 77, 87, 92, 100};
    const int pick = int(random() % 100);
    int op = 0;
    while (pick >= Thresholds[op])
      ++op;
    if (op < 3 && handles.size() > 24)
      op = 3;
    const int32_t c = int32_t(random() % ModelCells);
    const int32_t x = cellX(c), z = cellZ(c);
    switch (op) {
    case 0:
    case 1:
    case 2: {
      land.ready[x + z * Cells] = (random() & 1) != 0;
      const bool present = land.ListAt(x, z) != nullptr;
      const bool wasHeld = present && land.ListAt(x, z)->_lockCount > 0;
      reusedFromCache += present && op != 2 && land.ListAt(x, z)->IsInFrameStore() ? 1 : 0;
      loadsWaited += op == 1 && !wasHeld && c < 12 && !land.ready[x + z * Cells] ? 1 : 0;
      ObjectListHandle handle = land.UseObjectList(x, z, op);
      bool expectLocked = false;
      if (op != 2 && c < 12)
        expectLocked = wasHeld || op == 0 || land.ready[x + z * Cells];
      if (op != 2 && c >= 12)
        expectLocked = locks[c] + handleHolds[c] > 0;
      ASSERT_EQ(handle.IsLocked(), expectLocked) << "step " << step << " cell " << c;
      if (handle.IsLocked())
        ++handleHolds[c];
      handles.push_back(Held{std::move(handle), c});
      break;
    }
    case 3:
      if (!handles.empty()) {
        const size_t i = random() % handles.size();
        if (handles[i].handle.IsLocked())
          --handleHolds[handles[i].cell];
        handles[i].handle.Release();
        handles.erase(handles.begin() + std::ptrdiff_t(i));
      }
      break;
    case 4:
      // An object lock only holds a list that is present.
      if (land.ListAt(x, z) != nullptr) {
        land.LockObjectList(x, z);
        ++locks[c];
      }
      break;
    case 5:
      if (locks[c] > 0) {
        land.UnlockObjectList(x, z);
        --locks[c];
      }
      break;
    case 6:
      FreeOnDemandFrame();
      break;
    case 7:
      freedOne += Cache().ReleaseOne() != 0 ? 1 : 0;
      break;
    case 8: {
      const uint32_t before = Cache().BytesHeld();
      listtest::ReleaseThroughMemoryManager(int64_t(random() % 400));
      freedByManager += Cache().BytesHeld() < before ? 1 : 0;
      break;
    }
    }
    check(step, Ops[op]);
    if (::testing::Test::HasFatalFailure()) {
      std::printf("model check failed at step %" PRId32 " with seed %u\n", step, seed);
      return;
    }
  }
  EXPECT_GT(reusedFromCache, 500);
  EXPECT_GT(freedOne, 500);
  EXPECT_GT(freedByManager, 500);
  EXPECT_GT(loadsWaited, 500);
  handles.clear();
  for (int32_t c = 0; c < ModelCells; ++c)
    while (locks[c]-- > 0)
      land.UnlockObjectList(cellX(c), cellZ(c));
  for (int32_t c = 0; c < ModelCells; ++c)
    locks[c] = 0, handleHolds[c] = 0;
  check(100000, "end");
  while (Cache().ReleaseOne() != 0) {
  }
  for (int32_t c = 0; c < 12; ++c)
    EXPECT_EQ(land.ListAt(cellX(c), cellZ(c)), nullptr) << c;
}

} // namespace
