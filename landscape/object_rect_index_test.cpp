#include "landscape/object_rect_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/objects/entity_type.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape_bank.h"
#include "files/banks/bank_pointer.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/landscape_test_support.h"
#include "landscape/object_list.h"
#include "landscape/vehicle_type_bank.h"
#include "testing/fake_clock.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;

// A file of testing/fixtures/world_cells (written by make_world_cells.py).
std::string Fixture(const char *name) {
  std::ifstream in(testkit::FixturePath(std::string("world_cells/") + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cells of a grid in its storage order.
std::vector<std::pair<int32_t, int32_t>> StorageOrder(const ObjectRectIndex &index) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  int32_t x = 0, z = 0;
  while (x < index.offsets.RangeX() && z < index.offsets.RangeZ()) {
    if (x < index.offsets.SizeX() && z < index.offsets.SizeZ())
      cells.emplace_back(x, z);
    index.offsets.NextCell(x, z);
  }
  return cells;
}

TEST(ObjectRectIndexTest, AFreshIndexHasOnlyEmptyRanges) {
  ObjectRectIndex index;
  index.Resize(8, 8);
  for (int32_t z = 0; z < 8; ++z) {
    for (int32_t x = 0; x < 8; ++x) {
      int32_t start = 0, end = 0;
      index.GetRange(x, z, start, end);
      EXPECT_GE(start, end);
      EXPECT_TRUE(index.IsRangeEmpty(x, z));
    }
  }
  EXPECT_EQ(index.end, -1);
}

TEST(ObjectRectIndexTest, EachCellEndsWhereTheNextInStorageOrderStarts) {
  ObjectRectIndex index;
  index.Resize(8, 8);
  const auto cells = StorageOrder(index);
  ASSERT_EQ(cells.size(), 64u);
  int32_t offset = 100;
  for (const auto &cell : cells) {
    index.offsets.Set(cell.first, cell.second, offset);
    offset += 10 + cell.first;
  }
  index.end = offset;
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    int32_t start = 0, end = 0;
    index.GetRange(cells[i].first, cells[i].second, start, end);
    EXPECT_EQ(start, index.offsets.Get(cells[i].first, cells[i].second));
    if (i + 1 < cells.size())
      EXPECT_EQ(end, index.offsets.Get(cells[i + 1].first, cells[i + 1].second));
    else
      EXPECT_EQ(end, index.end);
  }
}

std::vector<std::string> Names(const ObjectRectIndex &index) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < index.modelNames.Size(); ++i)
    names.emplace_back(index.modelNames[i].Data());
  return names;
}

std::string Save(ObjectRectIndex &index) {
  QOStrStream out;
  SerializeBinStream stream(&out);
  index.TransferModelNames(stream);
  return std::string(out.GetData(), size_t(out.GetLength()));
}

TEST(ObjectRectIndexTest, TheModelTableIsSavedAndLoadedAsCountAndZeroTerminatedNames) {
  testkit::FakeClock clock;
  clock.SetLocalTime(2026, 6, 1, 12, 0, 0);
  const std::string bytes = Fixture("models_three.bin");
  ASSERT_EQ(bytes.size(), 34u);
  ObjectRectIndex loaded;
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream stream(&in);
  loaded.TransferModelNames(stream);
  EXPECT_EQ(stream.GetError(), 0);
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"data3d\\house.p3d", "", "ca\\tree.p3d"}));
  // Saved again: the same bytes.
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(ObjectRectIndexTest, TheSeasonalModelIsExchangedOnlyOnItsDays) {
  struct Case {
    int month, day;
    bool exchanged;
  };
  const Case cases[] = {
      {12, 23, false}, {12, 24, true}, {12, 25, true}, {12, 26, false}, {11, 25, false}};
  const std::string bytes = Fixture("models_season.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    testkit::FakeClock clock;
    clock.SetLocalTime(2026, c.month, c.day, 23, 59, 0);
    ObjectRectIndex index;
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream stream(&in);
    index.TransferModelNames(stream);
    EXPECT_EQ(Names(index),
              (std::vector<std::string>{
                  c.exchanged ? "data3d\\pa_sx.p3d" : "DATA3D\\STR_SMRCICICEK.P3D", "a.p3d"}));
    // Writing applies the same rule.
    ObjectRectIndex saved;
    saved.modelNames.Add(RefString("data3d\\Str_SmrCicicek.p3d"));
    Save(saved);
    EXPECT_STREQ(saved.modelNames[0].Data(),
                 c.exchanged ? "data3d\\pa_sx.p3d" : "data3d\\Str_SmrCicicek.p3d");
  }
}

TEST(ObjectRectIndexTest, ACountTheStreamCannotHoldIsRefusedWithoutAllocating) {
  for (const char *name :
       {"models_count_million.bin", "models_count_negative.bin", "models_count_17.bin"}) {
    SCOPED_TRACE(name);
    const std::string bytes = Fixture(name);
    ASSERT_EQ(bytes.size(), 20u);
    ObjectRectIndex index;
    index.modelNames.Add(RefString("kept.p3d"));
    const int32_t capacity = index.modelNames.Capacity();
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream stream(&in);
    index.TransferModelNames(stream);
    EXPECT_EQ(stream.GetError(), 4);
    ASSERT_EQ(index.modelNames.Size(), 1);
    EXPECT_STREQ(index.modelNames[0].Data(), "kept.p3d");
    EXPECT_EQ(index.modelNames.Capacity(), capacity);
  }
  // Exactly one byte per name fits.
  const std::string fits = Fixture("models_count_16.bin");
  ObjectRectIndex index;
  QIStrStream in(fits.data(), int(fits.size()));
  SerializeBinStream stream(&in);
  index.TransferModelNames(stream);
  EXPECT_EQ(stream.GetError(), 0);
  EXPECT_EQ(index.modelNames.Size(), 16);
}

// ---- The entity scan of a square ------------------------------------------------------------

class SimulatedType : public EntityType {
public:
  explicit SimulatedType(bool simulated) : _simulated(simulated) {}
  bool IsSimulationRequired() const override { return _simulated; }

private:
  bool _simulated;
};

// Models named "tree..." are plain; "tank..." have a simulated type, "house..." a type that is
// not simulated; every question is recorded.
class FakeTypeBank : public VehicleTypeBank {
public:
  Ref<EntityType> FindByModel(const char *modelName, uint32_t flags) override {
    asked.push_back(std::string(modelName) + "/" + std::to_string(flags));
    const std::string name(modelName);
    if (name.rfind("tank", 0) == 0)
      return new SimulatedType(true);
    if (name.rfind("house", 0) == 0)
      return new SimulatedType(false);
    return nullptr;
  }
  bool IsPlainModel(const char *modelName, uint32_t flags) override {
    (void)flags;
    return std::string(modelName).rfind("tree", 0) == 0;
  }
  std::vector<std::string> asked;
};

class CellScanTest : public landscapetest::LandscapeFixture {
protected:
  CellScanTest() {
    landscape.InitObjectRectIndex();
    previous = SetVehicleTypeBank(&bank);
    landscape.fileVersion = 24;
    ObjectRectIndex &index = *landscape.objectIndex;
    index.modelNames.Add(RefString("tree1.p3d"));
    index.modelNames.Add(RefString("house1.p3d"));
    index.modelNames.Add(RefString("tank1.p3d"));
    // cells_v24.bin: the first square holds plain and not-simulated models; the second a
    // record with a bad model index, then the simulated one; the third a terminating negative
    // id before the simulated one.
    const std::string file = Fixture("cells_v24.bin");
    const int32_t end = int32_t(file.size());
    EXPECT_EQ(end, 380);
    offsets = {16, 136, 316, end};
    // Every cell from the fourth in storage order on starts at `end`.
    int32_t n = 0;
    for (const auto &cell : StorageOrder(index)) {
      index.offsets.Set(cell.first, cell.second, n < 3 ? offsets[size_t(n)] : end);
      order.push_back(cell);
      ++n;
    }
    index.end = end;
    EXPECT_TRUE(cwd.Dir().Write("world.wrp", file));
    landscape.worldFile->Open("world.wrp");
    EXPECT_EQ(landscape.worldFile->GetDataSize(), end);
    Current = this;
    previousHook = SetLandscapeWaitHook(&Wait);
  }
  ~CellScanTest() override {
    SetLandscapeWaitHook(previousHook);
    Current = nullptr;
    SetVehicleTypeBank(previous);
  }

  // The application's wait: 100 ms on the fake clock; the file server's queued reads run
  // when the test lets them.
  static void Wait(int32_t ms) {
    Current->waits.push_back(ms);
    Current->clock.AdvanceMs(ms);
    if (Current->serve) {
      while (Current->server.GetWorker().CurrentRequest().NotNull())
        Current->server.WaitForCurrent(0);
    }
  }
  static CellScanTest *Current;

  bool Scan(int32_t n) {
    return landscape.CellHasEntityObject(order[size_t(n)].first, order[size_t(n)].second);
  }

  testkit::FakeClock clock;
  testkit::ScopedWorkingDir cwd;
  FileServerST server;
  InstalledTestServer installed{server};
  LandscapeWaitHook previousHook = nullptr;
  bool serve = true;
  std::vector<int32_t> waits;
  FakeTypeBank bank;
  VehicleTypeBank *previous = nullptr;
  Landscape landscape;
  std::vector<int32_t> offsets;
  std::vector<std::pair<int32_t, int32_t>> order;
};

CellScanTest *CellScanTest::Current = nullptr;

TEST_F(CellScanTest, PlainModelsAndTypesWithoutSimulationGiveNoEntity) {
  EXPECT_FALSE(Scan(0));
  EXPECT_EQ(bank.asked, std::vector<std::string>{"house1.p3d/2"});
}

TEST_F(CellScanTest, ARecordNamingASimulatedTypeGivesAnEntityAndBadModelIndexesAreSkipped) {
  EXPECT_TRUE(Scan(1));
  EXPECT_EQ(bank.asked, std::vector<std::string>{"tank1.p3d/6"});
}

TEST_F(CellScanTest, ANegativeIdEndsTheRecordsAndEmptyRangesAreNotRead) {
  EXPECT_FALSE(Scan(2));
  EXPECT_FALSE(Scan(3));
  EXPECT_TRUE(bank.asked.empty());
  // Without an index nothing is read.
  landscape.objectIndex = nullptr;
  EXPECT_FALSE(landscape.CellHasEntityObject(0, 0));
}

TEST_F(CellScanTest, OlderFilesHaveNoShapeFlags) {
  // Version 13: records of 56 bytes, read with flags 2.
  landscape.fileVersion = 13;
  const std::string file = Fixture("cells_v13.bin");
  ASSERT_EQ(file.size(), 72u);
  ASSERT_TRUE(cwd.Dir().Write("old.wrp", file));
  landscape.worldFile->Open("old.wrp");
  landscape.objectIndex->offsets.Set(order[0].first, order[0].second, 16);
  landscape.objectIndex->offsets.Set(order[1].first, order[1].second, int32_t(file.size()));
  EXPECT_TRUE(Scan(0));
  EXPECT_EQ(bank.asked, std::vector<std::string>{"tank1.p3d/2"});
}

TEST_F(CellScanTest, TheWaitForTheBytesEndsAfterThirtySeconds) {
  // The file server never serves: after 30 s of waits the scan reads through the stream.
  serve = false;
  EXPECT_TRUE(Scan(1));
  EXPECT_EQ(waits.size(), 300u);
  EXPECT_EQ(waits.front(), 100);
  // Served at once: no wait at all the next time (the bytes are in memory).
  waits.clear();
  serve = true;
  EXPECT_TRUE(Scan(1));
  EXPECT_LE(waits.size(), 1u);
}

// ---- The type bank's plain-model test --------------------------------------------------------

class FindingShapeBank : public ShapeBank {
public:
  LODShapeWithShadow *FindLoaded(const char *name, uint32_t flags) override {
    asked.push_back(std::string(name) + "/" + std::to_string(flags));
    return model;
  }
  Ref<LODShapeWithShadow> model;
  std::vector<std::string> asked;
};

TEST(VehicleTypeBankTest, PlainModelsAreHeldModelsWithoutClassOrWithAVegetationClass) {
  FindingShapeBank shapes;
  ShapeBank *previous = SetShapeBank(&shapes);
  VehicleTypeBank bank;
  const struct {
    const char *cls;
    bool held;
    bool plain;
  } cases[] = {{"", true, true},           {"TreeHard", true, true}, {"treesoft", true, true},
               {"bushhard", true, true},   {"BUSHSOFT", true, true}, {"house", true, false},
               {"treehard2", true, false}, {"", false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cls);
    shapes.asked.clear();
    shapes.model = nullptr;
    if (c.held) {
      shapes.model = new LODShapeWithShadow();
      shapes.model->className = c.cls;
    }
    EXPECT_EQ(bank.IsPlainModel("CA\\Tree.P3D", 2), c.plain);
    EXPECT_EQ(shapes.asked, std::vector<std::string>{"ca\\tree.p3d/2"});
  }
  EXPECT_EQ(bank.FindByModel("tank.p3d", 2), nullptr);
  EXPECT_EQ(bank.FindOrCreate("Tank"), nullptr);
  SetShapeBank(previous);
}

TEST(VehicleTypeBankTest, ClassNamesFromModels) {
  EXPECT_STREQ(ClassNameFromModel("ca\\buildings\\house big.v2.p3d").Data(), "Land_house_big");
  EXPECT_STREQ(ClassNameFromModel("tree").Data(), "Land_tree");
  EXPECT_STREQ(ClassNameFromModel("").Data(), "Land_");
}

TEST(VehicleTypeBankTest, AnInstalledBankIsAnsweredUntilRemoved) {
  VehicleTypeBank &base = GetVehicleTypeBank();
  FakeTypeBank fake;
  EXPECT_EQ(SetVehicleTypeBank(&fake), nullptr);
  EXPECT_EQ(&GetVehicleTypeBank(), &fake);
  EXPECT_EQ(SetVehicleTypeBank(nullptr), &fake);
  EXPECT_EQ(&GetVehicleTypeBank(), &base);
}

// ---- The map's rectangle check ---------------------------------------------------------------

class MapRectTest : public landscapetest::LandscapeFixture {
protected:
  MapRectTest() = default;
  MapObjectListFull *Put(int32_t x, int32_t z, int32_t locks) {
    MapObjectListFull *list = new MapObjectListFull(x, z);
    list->_lockCount = locks;
    MapObjectListFull *stored = list;
    landscape.mapObjectGrid.Set(x, z, stored);
    return list;
  }
  Landscape landscape;
};

TEST_F(MapRectTest, EverySquareMustHoldItsListWithMoreThanTheGivenLocks) {
  MapObjectRect rect{&landscape, 2, 3, 4, 5};
  for (int32_t x = 2; x < 4; ++x)
    for (int32_t z = 3; z < 5; ++z)
      Put(x, z, 2);
  EXPECT_TRUE(rect.CheckLocked(1));
  EXPECT_TRUE(_log.Entries().empty());
  EXPECT_FALSE(rect.CheckLocked(2));
  // x outer, z inner: the first square checked fails first.
  EXPECT_EQ(_log.Lines(LogChannel::Report), std::vector<std::string>{"2,3: ref count below 3"});
  _log.Clear();

  // A square without list passes while it is empty.
  MapObjectRect wider{&landscape, 2, 3, 5, 5};
  EXPECT_TRUE(wider.CheckLocked(1));
  EXPECT_TRUE(_log.Entries().empty());
}

TEST_F(MapRectTest, ASquareWithoutListMustBeEmpty) {
  // Without a map-object index: a square without list, or with an empty list, is empty.
  EXPECT_TRUE(landscape.IsMapCellEmpty(0, 0));
  MapObjectListFull *list = Put(0, 0, 0);
  EXPECT_TRUE(landscape.IsMapCellEmpty(0, 0));
  list->objects.Add(new MapObject());
  EXPECT_FALSE(landscape.IsMapCellEmpty(0, 0));
  MapObjectRect rect{&landscape, 0, 0, 1, 1};
  EXPECT_FALSE(rect.CheckLocked(0));
  EXPECT_EQ(_log.Lines(LogChannel::Report), std::vector<std::string>{"0,0: ref count below 1"});
  _log.Clear();

  // With one: a square is empty when its byte range is; a square with records but no list
  // was not loaded.
  landscape.mapObjectIndex = new MapObjectRectIndex();
  landscape.mapObjectIndex->Resize(32, 32);
  int32_t x = 0, z = 0;
  landscape.mapObjectIndex->offsets.Set(0, 0, 100);
  landscape.mapObjectIndex->offsets.NextCell(x, z);
  landscape.mapObjectIndex->offsets.Set(x, z, 140);
  landscape.mapObjectIndex->end = 140;
  EXPECT_FALSE(landscape.IsMapCellEmpty(0, 0));
  EXPECT_TRUE(landscape.IsMapCellEmpty(x, z));
  MapObjectListFull *noList = nullptr;
  landscape.mapObjectGrid.Set(0, 0, noList);
  MapObjectRect first{&landscape, 0, 0, 1, 2};
  EXPECT_FALSE(first.CheckLocked(0));
  EXPECT_EQ(_log.Lines(LogChannel::Report), std::vector<std::string>{"0,0: list was not loaded"});
}

} // namespace
