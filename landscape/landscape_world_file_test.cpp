// Loading world files: the version 3 form with its objects in the file, the streamed form whose
// cells are read on demand, and the refusals of bad versions and damaged files. The small
// worlds here are built byte by byte from the format's description (blocks below 1024 bytes
// are stored raw); the generated fixture worlds are read by the table tests below.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/clock.h"
#include "engine/engine.h"
#include "engine/objects/entity_type.h"
#include "engine/shape/time_budget.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"
#include "landscape/object_list.h"
#include "landscape/object_rect_index.h"
#include "landscape/preload_state.h"
#include "landscape/vehicle_type_bank.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using landscapetest::LandscapeFixture;
using landscapetest::WorldClass;

// Little-endian file bytes.
class Bytes {
public:
  Bytes &Text(const char *text) {
    _data.append(text);
    return *this;
  }
  Bytes &Z(const char *text) {
    _data.append(text);
    _data.push_back('\0');
    return *this;
  }
  Bytes &I32(int32_t value) {
    for (int i = 0; i < 4; ++i)
      _data.push_back(char(uint32_t(value) >> (8 * i)));
    return *this;
  }
  Bytes &I16(int16_t value) {
    _data.push_back(char(uint16_t(value)));
    _data.push_back(char(uint16_t(value) >> 8));
    return *this;
  }
  Bytes &F32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return I32(int32_t(bits));
  }
  Bytes &U8(uint8_t value) {
    _data.push_back(char(value));
    return *this;
  }
  Bytes &Zeros(size_t n) {
    _data.append(n, '\0');
    return *this;
  }
  // A packed grid holding one value everywhere.
  Bytes &Uniform(uint32_t slot) {
    U8(0);
    return I32(int32_t(slot));
  }
  // The identity frame at the position.
  Bytes &Frame(float x, float y, float z) {
    F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
    return F32(x).F32(y).F32(z);
  }
  size_t Size() const { return _data.size(); }
  const std::string &Data() const { return _data; }

private:
  std::string _data;
};

// The tiny version 3 world: 8 x 8 squares, heights 10 + 0.5 i + 0.25 j, one texture, the
// objects given as (ID, model index, x, z).
std::string TinyV3(const std::vector<std::string> &models,
                   const std::vector<std::vector<float>> &objects, bool endMarker = true) {
  Bytes b;
  b.Text("OPRW").I32(3).I32(8).I32(8).I32(8).I32(8);
  b.Zeros(256); // square words
  b.Zeros(64);  // land layers
  b.I32(0);     // mounts
  b.Zeros(128); // square textures
  b.Zeros(256); // retired block
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i)
      b.F32(10.0f + 0.5f * float(i) + 0.25f * float(j));
  b.I32(1).Z("tiny\\ground.rvmat").U8(1);
  b.I32(int32_t(models.size()));
  for (const std::string &model : models)
    b.Z(model.c_str());
  for (const std::vector<float> &object : objects)
    b.I32(int32_t(object[0])).I32(int32_t(object[1])).Frame(object[2], 0, object[3]);
  if (endMarker)
    b.I32(-1);
  return b.Data();
}

class WorldFileTest : public LandscapeFixture {
protected:
  WorldFileTest() {
    SetWorlds(WorldClass("tiny", {}, "  LandGrid = 50;\n  centerPosition[] = {200, 200};"));
    // The tiny world's material, which the worlds here name for texture 0.
    std::ifstream in(testkit::FixturePath("f2/tiny/ground.rvmat"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(_folder.Dir().Write("tiny/ground.rvmat", bytes));
  }
  std::vector<std::string> Reports() const { return _log.Lines(testkit::LogChannel::Report); }
  // Writes the bytes as a world file of a new name in the working folder; its name.
  std::string Write(const std::string &bytes) {
    const std::string name = "world" + std::to_string(_files++) + ".wrp";
    EXPECT_TRUE(_folder.Dir().Write(name, bytes));
    return name;
  }
  static void ExpectEmptyWorld(const Landscape &landscape) {
    EXPECT_EQ(landscape.landRange, 32);
    EXPECT_EQ(landscape.terrainRange, 32);
    EXPECT_EQ(landscape.landGrid, 50.0f);
    EXPECT_EQ(landscape.worldName.GetLength(), 0);
    EXPECT_EQ(landscape.fileVersion, 0);
    EXPECT_TRUE(landscape.objectIndex.IsNull());
    for (int32_t z = 0; z < landscape.landRange; ++z)
      for (int32_t x = 0; x < landscape.landRange; ++x)
        EXPECT_EQ(landscape.objectGrid.Get(x, z), nullptr);
  }

  testkit::ScopedWorkingDir _folder;
  FileServerST _server;
  InstalledTestServer _installed{_server};
  int32_t _files = 0;
};

TEST_F(WorldFileTest, TinyVersion3WorldLoads) {
  Landscape landscape(GEngine, nullptr);
  const std::string path = Write(TinyV3({}, {}));
  ASSERT_EQ(path.size() > 0, true);
  _log.Clear();
  EXPECT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  EXPECT_EQ(landscape.landRange, 8);
  EXPECT_EQ(landscape.terrainRange, 8);
  EXPECT_EQ(landscape.landGrid, 50.0f);
  EXPECT_EQ(landscape.fileVersion, 3);
  for (int32_t j = 0; j < 8; ++j)
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_EQ(landscape.heights(i, j), 10.0f + 0.5f * float(i) + 0.25f * float(j));
  ASSERT_EQ(landscape.materials.Size(), 1);
  EXPECT_EQ(landscape.squareTextures.Get(3, 3), 0);
  EXPECT_TRUE(landscape.objectIndex.IsNull());
  EXPECT_EQ(landscape.lastObjectID, -1);
  EXPECT_EQ(landscape.initialObjectID, -1);
  EXPECT_STREQ(landscape.worldName.Data(), path.c_str());
}

TEST_F(WorldFileTest, Version3ObjectsWithDuplicateAndBadModelIndex) {
  Landscape landscape(GEngine, nullptr);
  // Two objects with ID 7, one with a model index beyond the table; the list ends at the end
  // of the file without its end marker.
  const std::string path =
      Write(TinyV3({"a.p3d", "b.p3d"},
                   {{7, 0, 30, 30}, {7, 1, 130, 30}, {9, 5, 60, 60}, {12, 1, 310, 380}}, false));
  _log.Clear();
  EXPECT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  const std::vector<std::string> reports = Reports();
  bool bad = false;
  for (const std::string &line : reports)
    bad = bad || line == "World file " + path + ": 1 object records with a bad model index skipped";
  EXPECT_TRUE(bad);
  EXPECT_EQ(landscape.initialObjectID, 12);
  ASSERT_NE(landscape.objectGrid.Get(0, 0), nullptr);
  ASSERT_NE(landscape.objectGrid.Get(2, 0), nullptr);
  ASSERT_NE(landscape.objectGrid.Get(6, 7), nullptr);
  EXPECT_EQ(landscape.objectGrid.Get(1, 1), nullptr);
}

TEST_F(WorldFileTest, RefusedAndDamagedFilesLeaveTheEmptyWorld) {
  struct Case {
    const char *what;
    std::string bytes;
    int32_t code;
    std::string line; // the first report line, "" for none expected besides the refusal
  };
  const std::string tiny = TinyV3({}, {});
  std::vector<Case> cases;
  cases.push_back({"magic", "XXXX" + tiny.substr(4), 12, ""});
  {
    std::string v14 = tiny;
    v14[4] = 14;
    cases.push_back({"version 14", v14, 3, "Bad version 14 in landscape {name}"});
    std::string v25 = tiny;
    v25[4] = 25;
    cases.push_back({"version 25", v25, 3, "Bad version 25 in landscape {name}"});
  }
  cases.push_back({"cut in the square words", tiny.substr(0, 100), 4,
                   "World file {name} damaged: blocks do not fit the file"});
  {
    std::string mounts = tiny;
    const size_t at = 24 + 256 + 64;
    const int32_t n = 0x7FFFFFFF;
    std::memcpy(&mounts[at], &n, 4);
    cases.push_back(
        {"mount count", mounts, 4, "World file {name} damaged: mount count 2147483647"});
  }
  {
    std::string textures = tiny;
    const size_t at = 24 + 256 + 64 + 4 + 128 + 256 + 256;
    const int32_t n = -1;
    std::memcpy(&textures[at], &n, 4);
    cases.push_back({"texture count", textures, 4, "World file {name} damaged: texture count -1"});
  }
  {
    std::string models = tiny;
    const size_t at = tiny.size() - 8;
    const int32_t n = 1000000000;
    std::memcpy(&models[at], &n, 4);
    cases.push_back(
        {"model count", models, 4, "World file {name} damaged: model count 1000000000"});
  }
  {
    Bytes b;
    b.Text("OPRW").I32(3).I32(8).I32(16).I32(8).I32(8);
    cases.push_back({"land 8 x 16", b.Data() + tiny.substr(24), 4, ""});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Landscape landscape(GEngine, nullptr);
    const std::string path = Write(c.bytes);
    _log.Clear();
    EXPECT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), c.code);
    const std::vector<std::string> reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "Cannot load world '" + path + "'");
    int32_t refusals = 0;
    for (const std::string &line : reports)
      refusals += line.rfind("Cannot load world", 0) == 0 ? 1 : 0;
    EXPECT_EQ(refusals, 1);
    if (!c.line.empty()) {
      std::string expected = c.line;
      expected.replace(expected.find("{name}"), 6, path);
      EXPECT_EQ(reports.front(), expected);
    }
    ExpectEmptyWorld(landscape);
  }
}

TEST_F(WorldFileTest, NotFiniteHeightsBecomeZeroWithOneLine) {
  Landscape landscape(GEngine, nullptr);
  std::string bytes = TinyV3({}, {});
  const size_t heightsAt = 24 + 256 + 64 + 4 + 128 + 256;
  const float nan = std::nanf("");
  std::memcpy(&bytes[heightsAt + 4 * 5], &nan, 4);
  std::memcpy(&bytes[heightsAt + 4 * 9], &nan, 4);
  const std::string path = Write(bytes);
  _log.Clear();
  EXPECT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "World file " + path + ": 2 heights not finite, set to 0");
  EXPECT_EQ(landscape.heights(5, 0), 0.0f);
  EXPECT_EQ(landscape.heights(1, 1), 0.0f);
  EXPECT_EQ(landscape.heights(2, 1), 10.0f + 1.0f + 0.25f);
}

// A version 24 world of 4 x 4 squares with uniform grids; the objects given as (cell index in
// tree order, ID, model, x, z). Blocks stay below 1024 bytes, so nothing is compressed.
struct StreamedObject {
  int32_t cellX, cellZ, id, model;
  float x, z;
};

std::string StreamedV24(const std::vector<std::string> &models,
                        const std::vector<StreamedObject> &objects, int32_t roadSize,
                        std::vector<int32_t> *cellOffsets = nullptr,
                        const std::vector<uint8_t> &cellFlags = {}) {
  // Cells of a 4 x 4 grid in tree order are row-major within the one 4 x 4 node.
  std::string block;
  std::vector<int32_t> offsets(16, 0);
  for (int32_t cell = 0; cell < 16; ++cell) {
    offsets[size_t(cell)] = int32_t(block.size());
    for (const StreamedObject &o : objects) {
      if (o.cellX + 4 * o.cellZ != cell)
        continue;
      Bytes r;
      r.I32(o.id).I32(o.model).Frame(o.x, 0, o.z).I32(2);
      block += r.Data();
    }
  }
  Bytes b;
  b.Text("OPRW").I32(24).I32(4).I32(4).I32(4).I32(4).F32(50);
  b.Uniform(0); // square words
  b.Uniform(0); // land layers
  b.I32(0);     // mounts
  b.Uniform(0); // square textures
  b.Zeros(16);  // vertex bytes
  b.Zeros(16);  // vertex layers
  for (int i = 0; i < 16; ++i)
    b.F32(1.0f);
  b.I32(1).Z("tiny\\ground.rvmat").U8(0);
  b.I32(int32_t(models.size()));
  for (const std::string &model : models)
    b.Z(model.c_str());
  b.I32(0); // placements
  // Object index: one node, a leaf slot per cell.
  b.U8(1).I16(0);
  for (int32_t cell = 0; cell < 16; ++cell)
    b.I32(offsets[size_t(cell)]);
  b.I32(int32_t(block.size()));
  b.Uniform(0).I32(0);                      // map-object index and block size
  for (int32_t cell = 0; cell < 16; ++cell) // cell flags, row by row
    b.U8(size_t(cell) < cellFlags.size() ? cellFlags[size_t(cell)] : 0);
  b.Zeros(16); // vertex block
  int32_t highest = -1;
  for (const StreamedObject &o : objects)
    highest = o.id > highest ? o.id : highest;
  b.I32(highest);
  b.I32(roadSize);
  b.Zeros(size_t(roadSize));
  if (cellOffsets != nullptr) {
    cellOffsets->clear();
    for (int32_t offset : offsets)
      cellOffsets->push_back(int32_t(b.Size()) + offset);
  }
  return b.Data() + block;
}

TEST_F(WorldFileTest, StreamedCellsAreReadOnDemand) {
  Landscape landscape(GEngine, nullptr);
  std::vector<int32_t> starts;
  const std::vector<StreamedObject> objects = {{1, 0, 3, 0, 60, 10},    {1, 0, 4, 1, 70, 20},
                                               {2, 1, 8, 0, 110, 60},   {2, 1, 9, 7, 120, 70},
                                               {3, 3, -5, 0, 160, 160}, {3, 3, 11, 0, 170, 170}};
  const std::string path = Write(StreamedV24({"a.p3d", "b.p3d"}, objects, 12, &starts));
  _log.Clear();
  ASSERT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  ASSERT_TRUE(landscape.objectIndex.NotNull());
  EXPECT_EQ(landscape.lastObjectID, 11);
  int32_t start = 0, end = 0;
  landscape.objectIndex->GetRange(1, 0, start, end);
  EXPECT_EQ(start, starts[1]);
  EXPECT_EQ(end, starts[2]);

  // An empty cell: nothing to read.
  EXPECT_EQ(landscape.RequestObjectList(5000, 0, 0), 1);
  {
    ObjectListHandle handle = landscape.UseObjectList(1, 0, 0);
    ASSERT_NE(handle.GetList(), nullptr);
    ASSERT_EQ(handle.GetList()->Size(), 2);
    // Each record's object with the static id of its cell and `ID`, found by that id.
    for (int32_t i = 0; i < 2; ++i) {
      const StreamedObject &expected = objects[size_t(i)];
      const ObjectId id = ObjectId::Static(1, 0, expected.id);
      Object *found = landscape.GetObject(id);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->GetTransform().Position().x, expected.x);
      EXPECT_EQ(found->GetTransform().Position().z, expected.z);
      landscape.UnlockObjectList(1, 0);
    }
    handle.Release();
  }
  {
    _log.Clear();
    ObjectListHandle handle = landscape.UseObjectList(2, 1, 0);
    ASSERT_NE(handle.GetList(), nullptr);
    EXPECT_EQ(handle.GetList()->Size(), 1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "World file " + path +
                                ": 1 object records with a bad model index skipped in cell 2,1");
    handle.Release();
  }
  {
    _log.Clear();
    ObjectListHandle handle = landscape.UseObjectList(3, 3, 0);
    ASSERT_NE(handle.GetList(), nullptr);
    EXPECT_EQ(handle.GetList()->Size(), 0);
    const std::vector<std::string> debug = _log.Lines(testkit::LogChannel::Debug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "Terminator (-5) reached on (3,3)");
    handle.Release();
  }
  // Held lists answer 1; a kept cell stays held.
  landscape.KeepObjectList(1, 0);
  EXPECT_EQ(landscape.RequestObjectList(5000, 1, 0), 1);
  EXPECT_TRUE(landscape.IsObjectListLocked(1, 0));
}

TEST_F(WorldFileTest, StreamedBlockSizesAndIndexAreChecked) {
  struct Case {
    const char *what;
    int32_t roadSize;
    std::string reason;
  };
  const std::vector<StreamedObject> objects = {{1, 0, 3, 0, 60, 10}};
  const std::vector<Case> cases = {
      {"negative road block", -4, "block sizes do not fit the file"},
      {"road block beyond the file", 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Landscape landscape(GEngine, nullptr);
    std::string bytes = StreamedV24({"a.p3d"}, objects, c.roadSize < 0 ? 0 : c.roadSize);
    std::string expected = c.reason;
    if (c.roadSize < 0) {
      // The road size field stands right before the (empty) road block and the records.
      const size_t at = bytes.size() - 60 - 4;
      std::memcpy(&bytes[at], &c.roadSize, 4);
    } else {
      bytes.resize(bytes.size() - 8);
      expected = "block sizes do not fit the file";
    }
    const std::string path = Write(bytes);
    _log.Clear();
    EXPECT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 4);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front(), "World file " + path + " damaged: " + expected);
    ExpectEmptyWorld(landscape);
  }
}

// A type bank that takes every model for a plain one (held by the shape bank, no class).
class PlainModels final : public VehicleTypeBank {
public:
  bool IsPlainModel(const char *modelName, uint32_t flags) override {
    return (void)modelName, (void)flags, true;
  }
};

// The world file tests with every model plain.
class StreamingTest : public WorldFileTest {
protected:
  StreamingTest() { _previous = SetVehicleTypeBank(&_bank); }
  ~StreamingTest() override { SetVehicleTypeBank(_previous); }

  PlainModels _bank;
  VehicleTypeBank *_previous = nullptr;
};

int32_t FakeNow = 1000;
int32_t FakeClock() { return FakeNow; }

// One object in every cell of the 4 x 4 world.
std::vector<StreamedObject> OneObjectPerCell() {
  std::vector<StreamedObject> objects;
  for (int32_t z = 0; z < 4; ++z)
    for (int32_t x = 0; x < 4; ++x)
      objects.push_back({x, z, x + 4 * z, 0, 50.0f * float(x) + 10, 50.0f * float(z) + 10});
  return objects;
}

TEST_F(WorldFileTest, BucketsOfSquaredDistances) {
  const std::vector<std::pair<float, int32_t>> cases = {
      {100.0f, 0}, {400.0f, 2}, {1e-21f, 0}, {1e12f, 19}, {0.0f, 0}, {141.0f, 0}, {142.0f, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(PreloadDataStateItem::BucketOf(c.first), c.second);
  }
}

TEST_F(StreamingTest, FillBucketsWorksOnceWhileTheItemIsFresh) {
  Landscape landscape(GEngine, nullptr);
  const std::string path = Write(StreamedV24({"a.p3d"}, OneObjectPerCell(), 0));
  ASSERT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  const PreloadSimulationClock previous = SetPreloadSimulationClock(&FakeClock);
  GlobalTimeBudget().Reset(100.0f);
  Ref<PreloadDataStateItem> item = new PreloadDataStateItem;
  const int64_t stamp = MonotonicMicroseconds();
  FakeNow = 1000;
  item->FillBuckets(landscape, Vector3(100, 0, 100), 150, stamp, 60.0f, false);
  // Every cell taken: due again in 5 s.
  EXPECT_EQ(item->refreshTime, 6000);
  EXPECT_EQ(item->position.x, 100.0f);
  // 3 m away within the 5 s: no work, the item keeps its position.
  FakeNow = 5999;
  item->FillBuckets(landscape, Vector3(103, 0, 100), 150, stamp, 60.0f, false);
  EXPECT_EQ(item->position.x, 100.0f);
  EXPECT_EQ(item->refreshTime, 6000);
  // Once due, the work is done again.
  FakeNow = 6000;
  item->FillBuckets(landscape, Vector3(103, 0, 100), 150, stamp, 60.0f, false);
  EXPECT_EQ(item->position.x, 103.0f);
  EXPECT_EQ(item->refreshTime, 11000);

  // The loading budget spent: no cell can be taken, more than 9 are left: again in 200 ms; a
  // second call 300 ms later works again.
  GlobalTimeBudget().Reset(0.0f);
  for (int32_t z = 0; z < 4; ++z)
    for (int32_t x = 0; x < 4; ++x)
      landscape.DeleteObjectList(x, z);
  Ref<PreloadDataStateItem> fresh = new PreloadDataStateItem;
  FakeNow = 20000;
  fresh->FillBuckets(landscape, Vector3(100, 0, 100), 150, stamp, 60.0f, false);
  EXPECT_EQ(fresh->refreshTime, 20200);
  FakeNow = 20300;
  fresh->FillBuckets(landscape, Vector3(101, 0, 100), 150, stamp, 60.0f, false);
  EXPECT_EQ(fresh->position.x, 101.0f);
  EXPECT_EQ(fresh->refreshTime, 20500);
  // Asked to refresh soon: due at once.
  fresh->FillBuckets(landscape, Vector3(140, 0, 100), 150, stamp, 60.0f, true);
  EXPECT_EQ(fresh->refreshTime, 20300);
  SetPreloadSimulationClock(previous);
}

TEST_F(StreamingTest, RequestAndPreloadCellFollowTheBudget) {
  Landscape landscape(GEngine, nullptr);
  const std::string path = Write(StreamedV24({"a.p3d"}, OneObjectPerCell(), 0));
  ASSERT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  // Nothing left in the loading category: not yet, without a request.
  GlobalTimeBudget().Reset(0.0f);
  EXPECT_EQ(landscape.RequestObjectList(5000, 1, 1), 0);
  EXPECT_EQ(landscape.objectGrid.Get(1, 1), nullptr);
  PreloadContext context;
  context.position = Vector3(100, 0, 100);
  context.radius = 1000;
  context.stamp = MonotonicMicroseconds();
  context.timeLimit = 60;
  // Outside the grid: true without a request.
  EXPECT_TRUE(landscape.PreloadCell(-1, 2, context, false));
  EXPECT_EQ(context.cellsWithWork, 0);
  // Ten not-ready cells use up the allowance.
  for (int32_t i = 0; i < 9; ++i)
    EXPECT_TRUE(landscape.PreloadCell(i % 4, i / 4, context, false)) << i;
  EXPECT_FALSE(landscape.PreloadCell(1, 2, context, false));
  EXPECT_FALSE(context.allReady);
  EXPECT_EQ(context.notReadyAllowance, 0);
  // With time in the budget the cell is read now (2), then it is in memory and held (1).
  GlobalTimeBudget().Reset(100.0f);
  EXPECT_EQ(landscape.RequestObjectList(5000, 1, 1), 2);
  ASSERT_NE(landscape.objectGrid.Get(1, 1), nullptr);
  landscape.LockObjectList(1, 1);
  EXPECT_EQ(landscape.RequestObjectList(5000, 1, 1), 1);
  landscape.UnlockObjectList(1, 1);
  PreloadContext ready;
  ready.position = Vector3(100, 0, 100);
  ready.radius = 1000;
  ready.stamp = MonotonicMicroseconds();
  ready.timeLimit = 60;
  EXPECT_TRUE(landscape.PreloadCell(2, 2, ready, false));
  EXPECT_TRUE(ready.allReady);
}

// "tank" models have a simulated entity type; every other model is plain.
class SimulatedType final : public EntityType {
public:
  bool IsSimulationRequired() const override { return true; }
};
class TankBank final : public VehicleTypeBank {
public:
  Ref<EntityType> FindByModel(const char *modelName, uint32_t flags) override {
    (void)flags;
    return std::string(modelName).rfind("tank", 0) == 0 ? new SimulatedType : nullptr;
  }
  bool IsPlainModel(const char *modelName, uint32_t flags) override {
    (void)flags;
    return std::string(modelName).rfind("tank", 0) != 0;
  }
};

TEST_F(WorldFileTest, FlaggedCellsWithSimulatedEntitiesStayLoaded) {
  // The tank model's class is configured, so its records are ready once their bytes are.
  SetWorlds(WorldClass("tiny", {}, "  LandGrid = 50;") +
            "};\nclass CfgVehicles { class Land_tank1 {}; };\nclass CfgNothing {\n");
  TankBank bank;
  VehicleTypeBank *previous = SetVehicleTypeBank(&bank);
  Landscape landscape(GEngine, nullptr);
  // Cell (1, 0) holds the tank, cell (2, 1) only a tree; both are flagged as holding objects of
  // other classes.
  std::vector<uint8_t> flags(16, 0);
  flags[1] = 3;
  flags[2 + 4 * 1] = 3;
  const std::string path = Write(StreamedV24(
      {"tank1.p3d", "tree.p3d"}, {{1, 0, 3, 0, 60, 10}, {2, 1, 8, 1, 110, 60}}, 0, nullptr, flags));
  _log.Clear();
  ASSERT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  ASSERT_NE(landscape.objectGrid.Get(1, 0), nullptr);
  EXPECT_EQ(landscape.objectGrid.Get(1, 0)->_lockCount, 1);
  EXPECT_EQ(landscape.objectGrid.Get(2, 1), nullptr);
  // The hold survives a full release of the cache.
  landscape.ResetObjectListCaches();
  ASSERT_NE(landscape.objectGrid.Get(1, 0), nullptr);
  EXPECT_EQ(landscape.objectGrid.Get(1, 0)->Size(), 1);
  SetVehicleTypeBank(previous);
}

// The second data set's tiny world with its material, laid into the working folder.
TEST_F(WorldFileTest, TheTinyWorldOfTheSecondDataSet) {
  auto copy = [&](const std::string &from, const std::string &to) {
    std::ifstream in(testkit::FixturePath(from), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << from;
    ASSERT_TRUE(_folder.Dir().Write(to, bytes));
  };
  copy("f2/worlds/tiny.wrp", "worlds/tiny.wrp");
  Landscape landscape(GEngine, nullptr);
  _log.Clear();
  EXPECT_EQ(landscape.LoadWorld("worlds\\tiny.wrp", *World("tiny")), 0);
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  EXPECT_EQ(landscape.landRange, 8);
  EXPECT_EQ(landscape.terrainRange, 8);
  EXPECT_EQ(landscape.landGrid, 50.0f);
  for (int32_t j = 0; j < 8; ++j)
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_EQ(landscape.heights(i, j), 10.0f + 0.5f * float(i) + 0.25f * float(j));
  ASSERT_EQ(landscape.materials.Size(), 1);
  ASSERT_TRUE(landscape.materials[0].NotNull());
  EXPECT_EQ(landscape.GetSquareMaterial(0, 0), landscape.materials[0].GetRef());
  for (int32_t z = 0; z < 8; ++z)
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(landscape.squareTextures.Get(x, z), 0);
      EXPECT_EQ(landscape.objectGrid.Get(x, z), nullptr);
    }
  EXPECT_TRUE(landscape.objectIndex.IsNull());
  EXPECT_EQ(landscape.lastObjectID, -1);
}

TEST_F(StreamingTest, CellBytesComeThroughTheFileServer) {
  Landscape landscape(GEngine, nullptr);
  const std::string path = Write(StreamedV24({"a.p3d"}, OneObjectPerCell(), 0));
  ASSERT_EQ(landscape.LoadWorld(path.c_str(), *World("tiny")), 0);
  GlobalTimeBudget().Reset(100.0f);
  // The server forgets what the load read: the cell's bytes are not in memory.
  _server.Clear();
  EXPECT_EQ(landscape.RequestObjectList(5000, 2, 2), 0);
  EXPECT_EQ(landscape.objectGrid.Get(2, 2), nullptr);
  EXPECT_EQ(landscape.RequestObjectList(5000, 2, 2), 0);
  // The worker reads them; then the list is read now, and held it answers 1.
  _server.StartWorker();
  int32_t answer = 0;
  for (int32_t i = 0; i < 2000 && answer == 0; ++i) {
    answer = landscape.RequestObjectList(5000, 2, 2);
    if (answer == 0)
      SleepMs(1);
  }
  EXPECT_EQ(answer, 2);
  ASSERT_NE(landscape.objectGrid.Get(2, 2), nullptr);
  EXPECT_EQ(landscape.objectGrid.Get(2, 2)->Size(), 1);
  landscape.LockObjectList(2, 2);
  EXPECT_EQ(landscape.RequestObjectList(5000, 2, 2), 1);
  landscape.UnlockObjectList(2, 2);
  landscape.LoadWorld("", *World("tiny"));
}

} // namespace
