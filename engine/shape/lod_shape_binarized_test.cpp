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
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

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
  }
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
    testkit::RecordingLog log;
    testkit::CountingAllocator counting;
    Ref<LODShapeWithShadow> model = LoadBytes(bytes, "damaged.p3d");
    EXPECT_EQ(model->NLevels(), 0);
    EXPECT_EQ(log.Lines(LogChannel::Warning),
              std::vector<std::string>{"Bad file format in p3d file 'damaged.p3d'."});
    EXPECT_LE(counting.PeakBytesInUse(), int64_t(1) << 20);
  }
  // The undamaged files load.
  for (const char *file : {"odol52_tri.p3d", "odol52_parts.p3d", "odol44_fan.p3d"}) {
    SCOPED_TRACE(file);
    testkit::RecordingLog log;
    Ref<LODShapeWithShadow> model = LoadBytes(ReadFixture(file));
    EXPECT_EQ(model->NLevels(), 1);
    EXPECT_EQ(log.Count(LogChannel::Warning), 0u);
  }
}

} // namespace
