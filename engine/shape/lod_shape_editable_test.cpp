// Editable model files: the containers, the level loop and the model-wide settings against the
// independent generator's fixtures, and damaged containers, which fail to one empty level.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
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

void PutInt32(std::string &bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; i++)
    bytes[offset + size_t(i)] = char(uint32_t(value) >> (8 * i));
}

bool Contains(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &l : lines)
    if (l == line)
      return true;
  return false;
}

class LODShapeEditableTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitConfigStatics();
    InstallParamClassDbHook();
    InitFileServer();
    if (GetBankList() == nullptr) {
      InitBanks();
      _banks = true;
    }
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
    if (_banks)
      ExitBanks();
    ExitFileServer();
  }

  // Loads bytes as the model "name"; ok receives LoadEditable's answer.
  Ref<LODShapeWithShadow> Load(const std::string &bytes, const char *name, bool *ok = nullptr,
                               bool reversed = false) {
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow;
    QIStrStream in(bytes.data(), int(bytes.size()));
    const bool result = model->LoadEditable(in, name, reversed, GetShapeLoadLimits(), nullptr);
    if (ok != nullptr)
      *ok = result;
    return model;
  }
  Ref<LODShapeWithShadow> LoadFixture(const std::string &file, bool *ok = nullptr) {
    return Load(ReadFixture(file), file.c_str(), ok);
  }

  static void ExpectFailedModel(LODShape &model) {
    ASSERT_EQ(model.NLevels(), 1);
    EXPECT_EQ(model.Resolution(0), 0.0f);
    ASSERT_NE(model.LevelShape(0), nullptr);
    EXPECT_EQ(model.LevelShape(0)->NFaces(), 0);
  }

  testkit::RecordingLog log;
  bool _banks = false;
};

TEST_F(LODShapeEditableTest, TheThreeContainersLoadTheTriangle) {
  for (const char *file : {"mlod_tri.p3d", "nlod_tri.p3d", "sp3d_tri.p3d"}) {
    SCOPED_TRACE(file);
    log.Clear();
    bool ok = false;
    Ref<LODShapeWithShadow> model = LoadFixture(file, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(model->NLevels(), 1);
    EXPECT_EQ(model->Resolution(0), 1.0f);
    Shape *level = model->LevelShape(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->NFaces(), 1);
    EXPECT_EQ(level->NSections(), 1);
    EXPECT_TRUE(level->IsValid());
    const bool old = std::strcmp(file, "sp3d_tri.p3d") == 0;
    EXPECT_EQ(Contains(log.Lines(LogChannel::Warning),
                       std::string("Warning: preNLOD format in object ") + file),
              old);
    EXPECT_EQ(Contains(log.Lines(LogChannel::Debug), "Very old object loaded."), old);
    EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  }
}

TEST_F(LODShapeEditableTest, ContainerVersionsAndLevelCounts) {
  bool ok = false;
  Ref<LODShapeWithShadow> three = LoadFixture("mlod_three_levels.p3d", &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(three->NLevels(), 3);
  for (int32_t i = 0; i < 3; i++) {
    EXPECT_EQ(three->Resolution(i), float(i + 1));
  }

  log.Clear();
  Ref<LODShapeWithShadow> v200 = LoadFixture("mlod_v200.p3d", &ok);
  EXPECT_FALSE(ok);
  ExpectFailedModel(*v200);
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{"mlod_v200.p3d: Unsupported version 2.00"});
}

// Damaged containers on the golden "MLOD" file: each fails whole with its line, or is mended.
TEST_F(LODShapeEditableTest, DamagedContainersFailToOneEmptyLevel) {
  const std::string golden = ReadFixture("mlod_tri.p3d");
  ASSERT_EQ(golden.size(), 199u);
  struct Case {
    const char *what;
    size_t offset;
    int32_t value;
    bool loads;
    const char *line; // on the warning channel when given
  };
  const Case cases[] = {
      {"level count 33", 8, 33, false, "Error loading m.p3d (nLods)"},
      {"level count -1", 8, -1, false, "Error loading m.p3d (nLods)"},
      {"version 0x200", 4, 0x200, false, "m.p3d: Unsupported version 2.00"},
      {"header size 4", 16, 4, false, nullptr},
      {"nFaces 0x7FFFFFFF", 32, 0x7FFFFFFF, false, nullptr},
      {"face vertex count 7", 100, 7, true, nullptr},
      {"point index = nPoints", 104, 3, true, nullptr},
      {"tag length -5", 191, -5, true, nullptr},
      {"tag length 0x7FFFFFF0", 191, 0x7FFFFFF0, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = golden;
    PutInt32(bytes, c.offset, c.value);
    log.Clear();
    testkit::CountingAllocator counter(testkit::CountingAllocator::Install::ThisThread);
    bool ok = false;
    Ref<LODShapeWithShadow> model = Load(bytes, "m.p3d", &ok);
    EXPECT_LT(counter.BytesAllocated(), int64_t(1) << 20);
    if (c.line != nullptr) {
      EXPECT_TRUE(Contains(log.Lines(LogChannel::Warning), c.line));
    }
    EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
    if (!c.loads) {
      EXPECT_FALSE(ok);
      ExpectFailedModel(*model);
      continue;
    }
    EXPECT_TRUE(ok);
    ASSERT_GE(model->NLevels(), 1);
    for (int32_t i = 0; i < model->NLevels(); i++)
      if (Shape *level = model->LevelShape(i)) {
        EXPECT_TRUE(level->IsValid());
      }
  }
}

// A normal count whose byte size passes 32 bits is refused before anything is reserved.
TEST_F(LODShapeEditableTest, HugeNormalCountFailsTheModel) {
  std::string bytes = ReadFixture("nlod_tri.p3d");
  ASSERT_EQ(bytes.size(), 225u);
  PutInt32(bytes, 24, 0x40000001);
  testkit::CountingAllocator counter(testkit::CountingAllocator::Install::ThisThread);
  bool ok = true;
  Ref<LODShapeWithShadow> model = Load(bytes, "n.p3d", &ok);
  EXPECT_LT(counter.BytesAllocated(), int64_t(1) << 20);
  EXPECT_FALSE(ok);
  ExpectFailedModel(*model);
}

TEST_F(LODShapeEditableTest, AFileThatIsNoLevelBlockFailsAfterTheOldFormWarning) {
  bool ok = true;
  Ref<LODShapeWithShadow> model = LoadFixture("bare_abcd.p3d", &ok);
  EXPECT_FALSE(ok);
  ExpectFailedModel(*model);
  EXPECT_TRUE(
      Contains(log.Lines(LogChannel::Warning), "Warning: preNLOD format in object bare_abcd.p3d"));
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);

  log.Clear();
  model = Load(std::string("ML"), "short.p3d", &ok);
  EXPECT_FALSE(ok);
  ExpectFailedModel(*model);
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{"Error loading short.p3d (Magic)"});
}

TEST_F(LODShapeEditableTest, EveryPrefixOfTheGoldenFilesLoadsOrFailsCleanly) {
  for (const char *file : {"mlod_tri.p3d", "nlod_tri.p3d", "sp3d_tri.p3d"}) {
    SCOPED_TRACE(file);
    const std::string golden = ReadFixture(file);
    for (size_t size = 0; size < golden.size(); size++) {
      SCOPED_TRACE(size);
      bool ok = false;
      Ref<LODShapeWithShadow> model = Load(golden.substr(0, size), "cut.p3d", &ok);
      ASSERT_GE(model->NLevels(), 1);
      if (!ok)
        ExpectFailedModel(*model);
      for (int32_t i = 0; i < model->NLevels(); i++)
        if (Shape *level = model->LevelShape(i)) {
          EXPECT_TRUE(level->IsValid());
        }
    }
  }
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
}

TEST_F(LODShapeEditableTest, SpecialLevelsAreReadAgainWithTheirClass) {
  Ref<LODShapeWithShadow> model = LoadFixture("mlod_geometry.p3d");
  ASSERT_EQ(model->NLevels(), 2);
  const int32_t geometry = model->GeometryLevel();
  ASSERT_GE(geometry, 0);
  Shape *level = model->LevelShape(geometry);
  ASSERT_NE(level, nullptr);
  ASSERT_GT(level->NVertex(), 0);
  for (int32_t v = 0; v < level->NVertex(); v++) {
    SCOPED_TRACE(v);
    const Vector3 normal = level->Normal(v);
    EXPECT_NEAR(normal.x, 0.0f, 1e-3f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-3f);
  }
}

TEST_F(LODShapeEditableTest, PointMassesOnlyFromNewerFiles) {
  Ref<LODShapeWithShadow> mlod = LoadFixture("mlod_tag_mass.p3d");
  ASSERT_EQ(mlod->PointMasses().Size(), 3);
  EXPECT_FLOAT_EQ(mlod->PointMasses()[2], 3.0f);
  Ref<LODShapeWithShadow> nlod = LoadFixture("nlod_tag_mass.p3d");
  EXPECT_EQ(nlod->PointMasses().Size(), 0);
}

TEST_F(LODShapeEditableTest, ModelSettingsFromHintsAndProperties) {
  struct Case {
    const char *file;
    int32_t animationKind;
    int32_t mapType; // -1: not checked
    int32_t sbSource;
    const char *report; // expected on the report channel when given
  };
  const Case cases[] = {
      {"mlod_keep_height_all.p3d", 0, -1, -1, nullptr},
      {"mlod_keep_height_one.p3d", 1, -1, -1,
       "SW animation used for mlod_keep_height_one.p3d - Not all levels have Keep Height set"},
      {"mlod_map_house.p3d", -1, 4, -1, nullptr},
      {"mlod_map_castle.p3d", -1, 22, -1, "mlod_map_castle.p3d: Unknown map type castle"},
      {"mlod_sbsource_explicit.p3d", -1, -1, 3,
       "Error: mlod_sbsource_explicit.p3d: Explicit shadow buffer levels are required (in "
       "sbsource property), but no one is present - forcing 'none'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    log.Clear();
    bool ok = false;
    Ref<LODShapeWithShadow> model = LoadFixture(c.file, &ok);
    EXPECT_TRUE(ok);
    if (c.animationKind >= 0) {
      EXPECT_EQ(model->AnimationKind(), c.animationKind);
    }
    if (c.mapType >= 0) {
      EXPECT_EQ(model->mapType, c.mapType);
    }
    if (c.sbSource >= 0) {
      EXPECT_EQ(model->ShadowBufferSource(), c.sbSource);
    }
    if (c.report != nullptr) {
      EXPECT_TRUE(Contains(log.Lines(LogChannel::Report), c.report));
    }
  }
}

TEST_F(LODShapeEditableTest, ShadowVolumeLevelsGiveShadowBufferLevels) {
  Ref<LODShapeWithShadow> model = LoadFixture("mlod_shadow_volumes.p3d");
  ASSERT_EQ(model->NLevels(), 5);
  EXPECT_EQ(model->Resolution(3), 11000.0f);
  EXPECT_EQ(model->Resolution(4), 11010.0f);
  EXPECT_EQ(model->ShadowBufferSource(), 1);
}

TEST_F(LODShapeEditableTest, OcclusionFromSizeFaceCountAndProperties) {
  struct Case {
    const char *file;
    bool canBeOccluded;
  };
  const Case cases[] = {
      {"mlod_occlude_big.p3d", true},         // radius above 5
      {"mlod_occlude_small.p3d", true},       // six faces in level 0
      {"mlod_occlude_small_many.p3d", false}, // five faces, radius below 5
      {"mlod_occlude_refused.p3d", false},    // "canbeoccluded" 0 wins over the size
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Ref<LODShapeWithShadow> model = LoadFixture(c.file);
    EXPECT_EQ(model->canBeOccluded, c.canBeOccluded);
    // These boxes have no component selections, so their view geometry has no edges that hide:
    // the component step takes can-occlude back whatever the size or "canocclude" said.
    EXPECT_FALSE(model->canOcclude);
  }
}

TEST_F(LODShapeEditableTest, ModelConfigurationGivesFloatsAndSkeleton) {
  testkit::ScopedWorkingDir work;
  // The folder's model.cfg names the model's class (the file name up to its first ".").
  ASSERT_TRUE(work.Dir().Write(
      "cfg/model.cfg", "class CfgSkeletons { class Skel { isDiscrete = 1; skeletonInherit = \"\"; "
                       "skeletonBones[] = {\"bone1\", \"\"}; }; };\n"
                       "class CfgModels { class Default {}; class mlod_cfg : Default { htMin = 60; "
                       "tBody = 2.5; skeletonName = \"Skel\"; }; };\n"));
  bool ok = false;
  Ref<LODShapeWithShadow> model = Load(ReadFixture("mlod_cfg.p3d"), "cfg\\mlod_cfg.p3d", &ok);
  EXPECT_TRUE(ok);
  EXPECT_FLOAT_EQ(model->fileFloats[0], 60.0f);
  EXPECT_FLOAT_EQ(model->fileFloats[5], 2.5f);
  EXPECT_FLOAT_EQ(model->fileFloats[1], 0.0f);
  EXPECT_EQ(model->AnimationKind(), 2);
  EXPECT_STREQ(model->SkeletonName().Data(), "Skel");
}

} // namespace
