// Binarized model files: the reader against the independent generator's fixtures (every
// version, compression, streamed levels, damaged fields, prefixes) and the writer's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "core/math/vector3.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/shape_ref_loadable.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape_bank.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Field offsets and sizes of the fixtures, from the generator's manifest.
struct Field {
  int32_t offset = -1;
  int32_t size = 0;
};

const std::map<std::string, Field> &Manifest() {
  static const std::map<std::string, Field> fields = [] {
    std::map<std::string, Field> out;
    std::istringstream in(ReadFixture("odol_fields.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      std::istringstream words(line);
      std::string file, name;
      Field field;
      words >> file >> name >> field.offset >> field.size;
      out[file + " " + name] = field;
    }
    return out;
  }();
  return fields;
}

Field FieldOf(const std::string &file, const std::string &name) {
  auto it = Manifest().find(file + " " + name);
  return it == Manifest().end() ? Field{} : it->second;
}

Ref<LODShapeWithShadow> LoadBytes(const std::string &bytes, const char *name = "test.p3d") {
  QIStrStream in(bytes.data(), int(bytes.size()));
  return new LODShapeWithShadow(in, name, false, GetShapeLoadLimits(), nullptr);
}

std::string Save(LODShape &model) {
  QOStrStream out;
  EXPECT_TRUE(model.SaveBinarized(out));
  return std::string(out.GetData() ? out.GetData() : "", out.GetLength());
}

class LODShapeBinarizedTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallParamClassDbHook();
    InitFileServer();
    InitGlobalConfig();
    InitEngine();
    InitMaterials();
    InitSkeletonBanks();
  }
  void TearDown() override {
    ExitSkeletonBanks();
    ExitMaterials();
    DoneEngine();
    ExitGlobalConfig();
    ExitFileServer();
  }
  testkit::RecordingLog log;
};

std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST_F(LODShapeBinarizedTest, ReadsTheGoldenTriangle) {
  const std::string bytes = ReadFixture("odol52_tri.p3d");
  ASSERT_EQ(bytes.size(), 563u);
  QIStrStream in(bytes.data(), int(bytes.size()));
  Ref<LODShapeWithShadow> model =
      new LODShapeWithShadow(in, "tri.p3d", false, GetShapeLoadLimits(), nullptr);
  EXPECT_EQ(in.TellG(), 563);
  ASSERT_EQ(model->NLevels(), 1);
  EXPECT_FLOAT_EQ(model->Resolution(0), 1.0f);
  EXPECT_FLOAT_EQ(model->viewDensity, -100.0f);
  EXPECT_NEAR(model->shadowOffset, 0.0235032f, 1e-6f);
  EXPECT_NEAR(model->LogArmor(), std::log(200.0f), 1e-6f);
  EXPECT_EQ(model->mapType, 22);
  ShapeRef *ref = model->LevelRef(0);
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(ref->IsLoaded());
  Shape *level = ref->GetShape();
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->NVertex(), 3);
  EXPECT_EQ(level->NFaces(), 1);
  ASSERT_EQ(level->NSections(), 1);
  EXPECT_EQ(level->GetSection(0).flags, 0x2000u);
  EXPECT_EQ(level->GetSection(0).GetTexture(), nullptr);
  EXPECT_EQ(level->GetSection(0).GetMaterial(), nullptr);
  EXPECT_EQ(level->Pos(1).x, 1.0f);
  EXPECT_EQ(level->Pos(2).z, 1.0f);
  EXPECT_NEAR(level->Normal(0).y, 1.0f, 1e-3f);
  EXPECT_NEAR(level->GetData()->uv.GetU(1), 1.0f, 1e-4f);
  EXPECT_NEAR(level->GetData()->uv.GetV(2), 1.0f, 1e-4f);
  const Poly face = level->FaceAt(0);
  ASSERT_EQ(face.N(), 3);
  EXPECT_EQ(face.Vertex(0), 1);
  EXPECT_EQ(face.Vertex(1), 0);
  EXPECT_EQ(face.Vertex(2), 2);
  EXPECT_FLOAT_EQ(level->TotalArea(), 2.0f);
}

TEST_F(LODShapeBinarizedTest, OlderVersionsFillWhatTheirFilesLack) {
  // Version 50 has no area in the body: the at-once load computes it.
  Ref<LODShapeWithShadow> v50 = LoadBytes(ReadFixture("odol50_tri.p3d"));
  ASSERT_EQ(v50->NLevels(), 1);
  EXPECT_FLOAT_EQ(v50->LevelShape(0)->TotalArea(), 2.0f);
  // Version 51 has no visual box: the box is copied, then the levels give it.
  Ref<LODShapeWithShadow> v51 = LoadBytes(ReadFixture("odol51_tri.p3d"));
  EXPECT_EQ(v51->VisualMin(), Vector3(-1, 0, -1));
  EXPECT_EQ(v51->VisualMax(), Vector3(1, 0, 1));
  // Version 49 takes its vertex count from the clip flags of the body.
  Ref<LODShapeWithShadow> v49 = LoadBytes(ReadFixture("odol49_tri.p3d"));
  EXPECT_EQ(v49->LevelShape(0)->NVertex(), 3);
  // Version 45 stores its normals the wrong way round.
  Ref<LODShapeWithShadow> v45 = LoadBytes(ReadFixture("odol45_parts.p3d"));
  EXPECT_NEAR(v45->LevelShape(0)->Normal(1).x, 1.0f, 1e-3f);
}

TEST_F(LODShapeBinarizedTest, WritesTheGoldenTriangleBackByteForByte) {
  const std::string bytes = ReadFixture("odol52_tri.p3d");
  Ref<LODShapeWithShadow> model = LoadBytes(bytes);
  ASSERT_EQ(model->NLevels(), 1);
  EXPECT_EQ(Hex(Save(*model)), Hex(bytes));
}

// One field of a fixture patched: set to a value, or moved by a delta.
struct Damage {
  const char *file;
  const char *field;
  int64_t value;
  bool delta;
};

std::string Patch(const Damage &d) {
  std::string bytes = ReadFixture(d.file);
  const Field field = FieldOf(d.file, d.field);
  EXPECT_GE(field.offset, 0) << d.field;
  if (field.offset < 0)
    return bytes;
  int64_t value = d.value;
  if (d.delta) {
    int64_t old = 0;
    for (int32_t i = field.size - 1; i >= 0; i--)
      old = (old << 8) | uint8_t(bytes[size_t(field.offset + i)]);
    value += old;
  }
  for (int32_t i = 0; i < field.size; i++)
    bytes[size_t(field.offset + i)] = char(uint8_t(uint64_t(value) >> (8 * i)));
  return bytes;
}

TEST_F(LODShapeBinarizedTest, RefusesEveryDamagedFieldWhole) {
  const Damage cases[] = {
      {"odol52_tri.p3d", "level_count", 0, false},
      {"odol52_tri.p3d", "level_count", 33, false},
      {"odol52_tri.p3d", "level_count", -1, false},
      {"odol52_tri.p3d", "level_end.0", 0x116, false},
      {"odol52_tri.p3d", "level_end.0", 564, false},
      {"odol52_tri.p3d", "level.0.face_data_size", 2, true},
      {"odol52_tri.p3d", "level.0.face_data_size", -2, true},
      {"odol52_tri.p3d", "level.0.face.0.index.0", 3, false},
      {"odol52_parts.p3d", "level.0.section.0.end", 6, false},
      {"odol52_parts.p3d", "level.0.section.1.begin", 16, false},
      {"odol52_tri.p3d", "level.0.section.0.texture", 0, false},
      {"odol52_parts.p3d", "level.0.selection.0.vertex.0", 4, false},
      {"odol52_parts.p3d", "level.0.selection.0.vertex_weight_count", 1, false},
      {"odol52_parts.p3d", "level.0.phase.0.position_count", 3, false},
      {"odol52_tri.p3d", "level.0.position_count", 0x7FFFFFFF, false},
      {"odol44_fan.p3d", "level.0.position_block_end_marker", 0xFFFFFF, false},
      {"odol52_tri.p3d", "level.0.vertex_block_size", 1, true},
      {"odol52_tri.p3d", "level.0.vertex_block_size", -1, true},
      {"odol52_tri.p3d", "level.0.uv_set_count", 0, false},
      {"odol52_tri.p3d", "level.0.uv_set_count", 9, false},
      {"odol52_parts.p3d", "level.0.bone_ref.0.bone.0", 2, false},
      {"odol52_parts.p3d", "level.0.proxy.0.section", 2, false},
      {"odol52_tri.p3d", "animation_flag", 1, false},
      {"odol52_parts.p3d", "level.0.material.0.version", 11, false},
  };
  for (const Damage &d : cases) {
    SCOPED_TRACE(std::string(d.file) + " " + d.field + " " + std::to_string(d.value));
    const std::string bytes = Patch(d);
    log.Clear();
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
    Ref<LODShapeWithShadow> model = LoadBytes(bytes, "damaged.p3d");
    EXPECT_EQ(model->NLevels(), 0);
    EXPECT_EQ(log.Lines(LogChannel::Warning),
              std::vector<std::string>{"Bad file format in p3d file 'damaged.p3d'."});
    EXPECT_LE(counting.PeakBytesInUse(), int64_t(1) << 20);
  }
  // The undamaged files load.
  for (const char *file : {"odol52_tri.p3d", "odol52_parts.p3d", "odol44_fan.p3d"}) {
    SCOPED_TRACE(file);
    log.Clear();
    Ref<LODShapeWithShadow> model = LoadBytes(ReadFixture(file));
    EXPECT_EQ(model->NLevels(), 1);
    EXPECT_EQ(log.Count(LogChannel::Warning), 0u);
  }
}

// The shape bank's release list as the level references use it.
class RecordingBank : public ShapeBank {
public:
  RecordingBank() { _previous = SetShapeBank(this); }
  ~RecordingBank() override { SetShapeBank(_previous); }
  void UseLevel(ShapeRefManaged *ref) override { used.push_back(ref); }
  void AddLevel(ShapeRefManaged *ref) override { listed.push_back(ref); }
  std::vector<ShapeRefManaged *> used;
  std::vector<ShapeRefManaged *> listed;

private:
  ShapeBank *_previous;
};

class RecordingHandler : public LODShapeLoadHandler {
public:
  explicit RecordingHandler(bool proxiesReady = true) : _ready(proxiesReady) {}
  void ShapeLoaded(LODShape *) override { events.push_back("shape"); }
  void ShapeUnloaded(LODShape *) override { events.push_back("shape gone"); }
  void LevelLoaded(LODShape *, int32_t level) override {
    events.push_back("level " + std::to_string(level));
  }
  void LevelUnloaded(LODShape *, int32_t level) override {
    events.push_back("level gone " + std::to_string(level));
  }
  bool ProxiesReady(LODShape *, int32_t level, const Ref<ProxyObject> *, int32_t count,
                    bool) override {
    events.push_back("proxies " + std::to_string(level) + " " + std::to_string(count));
    return _ready;
  }
  std::vector<std::string> events;

private:
  bool _ready;
};

TEST_F(LODShapeBinarizedTest, StreamedLevelAnswersFromItsHeaderAndLoadsOnFirstLock) {
  RecordingBank bank;
  const std::string bytes = ReadFixture("odol52_lods.p3d");
  QIStrStream in(bytes.data(), int(bytes.size()));
  Ref<LODShapeWithShadow> model =
      new LODShapeWithShadow(in, "lods.p3d", false, GetShapeLoadLimits(), nullptr);
  EXPECT_EQ(in.TellG(), int(bytes.size()));
  ASSERT_EQ(model->NLevels(), 4);
  EXPECT_EQ(model->MemoryLevel(), 3);
  EXPECT_EQ(model->GeometryLevel(), 2);
  EXPECT_EQ(model->GeometryComponents()->Size(), 1);
  EXPECT_EQ(model->AimingCenter(), Vector3(1, 0.5f, 1));
  ShapeRef *ref = model->LevelRef(0);
  ASSERT_NE(ref->GetManaged(), nullptr);
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(ref->GetFaceCount(), 2);
  EXPECT_EQ(ref->GetColor(), 0xFF806040u);
  EXPECT_EQ(ref->GetSpecialFlags(), 0u);
  EXPECT_EQ(ref->GetOrHints(), 0x100);
  EXPECT_TRUE(ref->AreCountsExact());
  EXPECT_EQ(ref->GetVertexCount(), 4);
  EXPECT_FLOAT_EQ(ref->GetArea(), 4.0f);
  EXPECT_TRUE(model->LevelRef(1)->IsLoaded());

  ref->Lock();
  ref->Lock();
  ASSERT_TRUE(ref->IsLoaded());
  EXPECT_EQ(bank.used.size(), 1u);
  Shape *level = ref->GetShape();
  EXPECT_FALSE(level->IsGeometryLoaded());
  EXPECT_TRUE(level->RequestGeometry());
  level->LoadGeometry(ref);
  ASSERT_TRUE(level->IsGeometryLoaded());
  EXPECT_EQ(level->NVertex(), 4);
  EXPECT_EQ(level->NFaces(), 2);
  EXPECT_EQ(level->Pos(3), Vector3(2, 0, 2));
  ref->Unlock();
  EXPECT_TRUE(bank.listed.empty());
  ref->Unlock();
  EXPECT_EQ(bank.listed.size(), 1u);

  // Asking again for the geometry it has.
  log.Clear();
  EXPECT_TRUE(level->RequestGeometry());
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Geometry already loaded"});
  // The bank takes the level back; the reference answers from its header again.
  ref->GetManaged()->Unload();
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(ref->GetFaceCount(), 2);
}

TEST_F(LODShapeBinarizedTest, DamagedStreamedLevelsArriveEmpty) {
  for (const char *field : {"level.0.face_data_size", "level.0.position_count"}) {
    SCOPED_TRACE(field);
    log.Clear();
    Ref<LODShapeWithShadow> model =
        LoadBytes(Patch({"odol52_lods.p3d", field, 2, true}), "lods.p3d");
    ASSERT_EQ(model->NLevels(), 4);
    EXPECT_EQ(log.Count(LogChannel::Warning), 0u);
    ShapeRef *ref = model->LevelRef(0);
    for (int round = 0; round < 2; round++) {
      ref->Lock();
      Shape *level = ref->GetShape();
      ASSERT_NE(level, nullptr);
      level->LoadGeometry(ref);
      EXPECT_EQ(level->NFaces(), 0);
      EXPECT_EQ(level->NVertex(), 0);
      EXPECT_EQ(level->NSections(), 0);
      ref->Unlock();
      ref->GetManaged()->Unload();
    }
    EXPECT_EQ(log.Lines(LogChannel::Warning),
              std::vector<std::string>{"Bad file format in p3d file 'lods.p3d'."});
  }
}

TEST_F(LODShapeBinarizedTest, OldStreamedLevelEstimatesItsCountsUntilItsGeometryLoads) {
  Ref<LODShapeWithShadow> model = LoadBytes(ReadFixture("odol50_lods.p3d"));
  ASSERT_EQ(model->NLevels(), 4);
  ShapeRef *ref = model->LevelRef(0);
  EXPECT_FALSE(ref->AreCountsExact());
  EXPECT_EQ(ref->GetVertexCount(), 4);
  EXPECT_FLOAT_EQ(ref->GetArea(), 1.0f);
  ref->Lock();
  ref->GetShape()->LoadGeometry(ref);
  EXPECT_TRUE(ref->AreCountsExact());
  EXPECT_EQ(ref->GetVertexCount(), 4);
  EXPECT_FLOAT_EQ(ref->GetArea(), 4.0f);
  ref->Unlock();
  // The at-once level of version 50 has its area computed.
  EXPECT_FLOAT_EQ(model->LevelShape(1)->TotalArea(), 2.0f);
}

TEST_F(LODShapeBinarizedTest, LateLevelsFollowReversalAndRecentring) {
  const std::string bytes = ReadFixture("odol52_lods.p3d");
  {
    QIStrStream in(bytes.data(), int(bytes.size()));
    Ref<LODShapeWithShadow> model =
        new LODShapeWithShadow(in, "lods.p3d", true, GetShapeLoadLimits(), nullptr);
    EXPECT_EQ(model->modelFlags & 1, 1u);
    EXPECT_EQ(model->LevelShape(1)->Pos(1), Vector3(-2, 0, -0.0f));
    ShapeRef *ref = model->LevelRef(0);
    ref->Lock();
    ref->GetShape()->LoadGeometry(ref);
    EXPECT_EQ(ref->GetShape()->Pos(3), Vector3(-2, 0, -2));
    EXPECT_EQ(ref->GetShape()->Max().x, 0.0f);
    ref->Unlock();
  }
  {
    Ref<LODShapeWithShadow> model = LoadBytes(bytes);
    model->SetBoundingCenter(model->BoundingCenter() + Vector3(1, 0, 0));
    ShapeRef *ref = model->LevelRef(0);
    ref->Lock();
    ref->GetShape()->LoadGeometry(ref);
    EXPECT_EQ(ref->GetShape()->Pos(3), Vector3(1, 0, 2));
    ref->Unlock();
  }
}

TEST_F(LODShapeBinarizedTest, RequestAsksEveryHandlerAndLoadsOnlyWhenAsked) {
  RecordingBank bank;
  Ref<LODShapeWithShadow> model = LoadBytes(ReadFixture("odol52_lods.p3d"));
  ShapeRef *ref = model->LevelRef(0);
  EXPECT_TRUE(ref->Request(false));
  EXPECT_FALSE(ref->IsLoaded());
  RecordingHandler ready, notReady(false);
  model->AddLoadHandler(&ready);
  model->AddLoadHandler(&ready);
  EXPECT_EQ(ready.events, (std::vector<std::string>{"shape", "level 1", "level 2", "level 3"}));
  model->AddLoadHandler(&notReady);
  EXPECT_FALSE(ref->Request(true));
  EXPECT_EQ(ready.events.back(), "proxies 0 0");
  EXPECT_EQ(notReady.events.back(), "proxies 0 0");
  EXPECT_FALSE(ref->IsLoaded());
  model->RemoveLoadHandler(&notReady);
  EXPECT_TRUE(ref->Request(true));
  EXPECT_TRUE(ref->IsLoaded());
  EXPECT_EQ(bank.listed.size(), 1u);
  EXPECT_EQ(ready.events.back(), "level 0");
  log.Clear();
  model->RemoveLoadHandler(&notReady);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Handler not present"});
  model->RemoveLoadHandler(&ready);
}

TEST_F(LODShapeBinarizedTest, ReportsTheGeometryAndPreloadFailures) {
  Ref<LODShapeWithShadow> model = LoadBytes(ReadFixture("odol52_tri.p3d"));
  log.Clear();
  EXPECT_TRUE(model->LevelShape(0)->RequestGeometry());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Cannot request geometry - no source (3 vertices, 3 loaded)",
                                      "Cannot request geometry"}));
  EXPECT_STREQ(model->LevelShape(0)->GetGeometrySourceName().Data(), "???");
  log.Clear();
  EXPECT_TRUE(LODShape::Preload(5, "missing\\model.p3d"));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"LODShape::Preload: shape 'missing\\model.p3d' not found"});
}

TEST_F(LODShapeBinarizedTest, ConstructorsFromFileNames) {
  testkit::ScopedWorkingDir cwd;
  ASSERT_TRUE(cwd.Dir().Write("tri.p3d", ReadFixture("odol52_tri.p3d")));
  {
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow("TRI.P3D", false);
    EXPECT_STREQ(model->GetName().Data(), "tri.p3d");
    EXPECT_EQ(model->NLevels(), 1);
    EXPECT_TRUE(LODShape::Preload(5, "tri.p3d"));
  }
  const std::string longest(1023, 'a'), tooLong(1024, 'a');
  const struct {
    std::string name;
    LogChannel channel;
    std::string line;
  } refused[] = {
      {longest, LogChannel::WarningLevel, "Cannot open object " + longest},
      {tooLong, LogChannel::Warning, "Name '" + tooLong + "' too long."},
      {"..\\tri.p3d", LogChannel::WarningLevel, "Cannot open object ..\\tri.p3d"},
      {"C:tri.p3d", LogChannel::WarningLevel, "Cannot open object c:tri.p3d"},
      {"missing.p3d", LogChannel::WarningLevel, "Cannot open object missing.p3d"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name.substr(0, 20));
    log.Clear();
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow(c.name.c_str(), false);
    EXPECT_EQ(model->NLevels(), 0);
    EXPECT_EQ(log.Lines(c.channel), std::vector<std::string>{c.line});
  }
}

TEST_F(LODShapeBinarizedTest, DispatchesBetweenTheReaders) {
  // A reversed binarized model is turned after loading.
  Ref<LODShapeWithShadow> model;
  {
    const std::string bytes = ReadFixture("odol52_tri.p3d");
    QIStrStream in(bytes.data(), int(bytes.size()));
    model = new LODShapeWithShadow(in, "tri.p3d", true, GetShapeLoadLimits(), nullptr);
    EXPECT_EQ(model->modelFlags & 1, 1u);
    EXPECT_EQ(model->LevelShape(0)->Pos(1), Vector3(-1, 0, 1));
  }
  // Another magic goes back to the first byte for the editable reader.
  // (Here a level count of 33, which the editable reader refuses.)
  const std::string editable =
      std::string("MLOD") + std::string("\x01\x01\0\0\x21\0\0\0", 8) + std::string(8, '\0');
  QIStrStream in(editable.data(), int(editable.size()));
  log.Clear();
  model = new LODShapeWithShadow(in, "box.p3d", false, GetShapeLoadLimits(), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{"Error loading box.p3d (nLods)"});
  ASSERT_EQ(model->NLevels(), 1);
  EXPECT_EQ(model->Resolution(0), 0.0f);
}

TEST_F(LODShapeBinarizedTest, EveryPrefixLoadsToAnEmptyModel) {
  for (const char *file : {"odol52_tri.p3d", "odol52_lods.p3d"}) {
    const std::string bytes = ReadFixture(file);
    for (size_t size = 0; size < bytes.size(); size++) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(size));
      const std::string prefix = bytes.substr(0, size);
      Ref<LODShapeWithShadow> model = LoadBytes(prefix);
      if (size < 4) {
        ASSERT_EQ(model->NLevels(), 1);
        EXPECT_EQ(model->LevelShape(0)->NVertex(), 0);
      } else {
        ASSERT_EQ(model->NLevels(), 0);
      }
    }
  }
}

TEST_F(LODShapeBinarizedTest, LargeModelsRoundTripWithRealCompression) {
  ModelBuilder builder("big.p3d");
  builder.Level(1.0f);
  const int32_t n = 5000;
  for (int32_t i = 0; i < n; i++) {
    builder.Point(Vector3(float(i % 100), float(i % 7) * 0.5f, float(i / 100)), 0, Vector3(0, 1, 0),
                  float(i % 11) / 10.0f, float(i % 13) / 12.0f);
  }
  for (int32_t i = 0; i + 2 < n; i += 2)
    builder.Face({i, i + 1, i + 2}, "", "", 0x2000);
  Ref<LODShapeWithShadow> original = builder.Build();
  const std::string bytes = Save(*original);
  Ref<LODShapeWithShadow> copy = LoadBytes(bytes);
  ASSERT_EQ(copy->NLevels(), 1);
  const Shape *a = original->LevelShape(0);
  ShapeRef *ref = copy->LevelRef(0);
  ref->Lock();
  Shape *b = ref->GetShape();
  if (b != nullptr)
    b->LoadGeometry(ref);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->NVertex(), a->NVertex());
  EXPECT_EQ(b->NFaces(), a->NFaces());
  EXPECT_EQ(b->Faces().ByteSize(), a->Faces().ByteSize());
  EXPECT_EQ(std::memcmp(b->Faces().Bytes(), a->Faces().Bytes(), size_t(a->Faces().ByteSize())), 0);
  for (int32_t i = 0; i < a->NVertex(); i++) {
    ASSERT_EQ(b->Pos(i), a->Pos(i)) << i;
    ASSERT_EQ(b->GetData()->uv.Pairs()[i], a->GetData()->uv.Pairs()[i]) << i;
  }
  ref->Unlock();
  // A second round gives the same bytes (the first may choose another shadow level).
  const std::string again = Save(*copy);
  EXPECT_TRUE(again == Save(*LoadBytes(again)));
  // The positions were coded: the file is smaller than their plain bytes would need.
  EXPECT_LT(bytes.size(), size_t(n) * 12);
}

TEST_F(LODShapeBinarizedTest, ShadowPropertyCountsOnceTheGeometryLevelIsIn) {
  // The F3 car: shadow-volume level 10000 and a geometry level; "shadow" = "hybrid" on the
  // geometry level makes its shadow volumes unusable, in the binarized file as in the editable
  // one. The special indices are known before any level is read; the property is asked for
  // only when the geometry level is in.
  std::ifstream in(testkit::FixturePath("f3/car/car.p3d"), std::ios::binary);
  const std::string editable((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  Ref<LODShapeWithShadow> car = LoadBytes(editable, "car.p3d");
  ASSERT_GE(car->GeometryLevel(), 0);
  ASSERT_EQ(car->ShadowVolumeCount(), 1);
  EXPECT_FALSE(car->ShadowVolumeUnusable());
  const std::string plain = Save(*car);
  car->LevelShape(car->GeometryLevel())->Properties().AddProperty("shadow", "hybrid");
  const std::string hybrid = Save(*car);
  log.Clear();
  EXPECT_FALSE(LoadBytes(plain, "car.p3d")->ShadowVolumeUnusable());
  EXPECT_TRUE(LoadBytes(hybrid, "car.p3d")->ShadowVolumeUnusable());
  EXPECT_EQ(log.Transcript(), std::vector<std::string>{});
}

} // namespace
