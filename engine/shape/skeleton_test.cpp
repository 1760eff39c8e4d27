#include "engine/shape/skeleton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

void Parse(ParamFile &file, const std::string &text) {
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(0, ParamFileParseStream(file, in, ParamParseOptions()));
}

// The binary definition: version, then the block as the model file holds it.
std::string Binary(int32_t version, int discrete, const std::vector<const char *> &names,
                   const char *reserved = nullptr) {
  std::string bytes(reinterpret_cast<const char *>(&version), 4);
  if (discrete >= 0)
    bytes.push_back(char(discrete));
  const int32_t count = int32_t(names.size() / 2);
  bytes.append(reinterpret_cast<const char *>(&count), 4);
  for (const char *name : names)
    bytes.append(name, strlen(name) + 1);
  if (reserved)
    bytes.append(reserved, strlen(reserved) + 1);
  return bytes;
}

class SkeletonTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitGlobalConfig();
    InitSkeletonBanks();
  }
  void TearDown() override {
    ExitSkeletonBanks();
    ExitGlobalConfig();
  }
  std::vector<std::string> Bones(const SkeletonSource &source) const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < source.NBones(); ++i)
      names.push_back(source.GetBone(i).bone.Data());
    return names;
  }
  std::vector<int32_t> Parents(const SkeletonSource &source) const {
    std::vector<int32_t> parents;
    for (int32_t i = 0; i < source.NBones(); ++i)
      parents.push_back(source.GetParent(i));
    return parents;
  }
  std::vector<int32_t> Code(const SkeletonSource &source) const {
    std::vector<int32_t> code;
    for (int32_t i = 0; i < source.GetHierarchy().Size(); ++i)
      code.push_back(source.GetHierarchy()[i]);
    return code;
  }
  Ref<SkeletonSource> ReadBinary(const std::string &bytes, int32_t *error = nullptr) {
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    f.TransferMagic(0, 1000);
    Ref<SkeletonSource> source = new SkeletonSource("bin", f);
    if (error)
      *error = f.GetError();
    return source;
  }
  RecordingLog log;
};

const char *const ModelConfig = R"(
class CfgSkeletons {
  class Man { isDiscrete = 1; skeletonBones[] = {"Pelvis", "", "Spine", "pelvis", "Head", "spine"}; };
  class Two { skeletonBones[] = {"a", "", "b", "", "c", "a", "d", "a"}; };
  class Bad { skeletonBones[] = {"r", "", "x", "x", "y", "z"}; };
  class Cycle { skeletonBones[] = {"r", "", "p", "q", "q", "p"}; };
  class Base { skeletonBones[] = {"base", ""}; };
  class Derived { skeletonInherit = "Base"; skeletonBones[] = {"child", "base", "base", "", "odd"}; };
  class LoopA { skeletonInherit = "LoopB"; skeletonBones[] = {"a1", ""}; };
  class LoopB { skeletonInherit = "LoopA"; skeletonBones[] = {"b1", ""}; };
  class Self { skeletonInherit = "self"; skeletonBones[] = {"s1", ""}; };
};
)";

TEST_F(SkeletonTest, ConfigurationFormOrdersAndChecksTheBones) {
  ParamFile config;
  Parse(config, ModelConfig);
  ParamEntryRef skeletons = config.FindEntry("CfgSkeletons");
  struct Case {
    const char *name;
    std::vector<std::string> bones;
    std::vector<int32_t> parents;
    std::vector<int32_t> code;
    std::vector<std::string> lines;
  } cases[] = {
      {"Man", {"pelvis", "spine", "head"}, {-1, 0, 1}, {1, 1, 1, 0}, {}},
      {"Two", {"a", "c", "d", "b"}, {-1, 0, 0, -1}, {2, 2, 0, 0, 0}, {}},
      {"Bad",
       {"r", "y"},
       {-1, -1},
       {2, 0, 0},
       {"Error: bone x is parent of itself", "Bad: Invalid parent bone 'z' for 'y'"}},
      {"Cycle",
       {"r"},
       {-1},
       {1, 0},
       {"Skeleton Cycle contains bones unaccessible by hierarchy chain (cycles?)"}},
      {"Derived",
       {"base", "child"},
       {-1, 0},
       {1, 1, 0},
       {"Error: Bad entry count in /CfgSkeletons/Derived/ skeleton",
        "Warning: bone base already listed in /CfgSkeletons/Derived/ skeleton"}},
      {"LoopA",
       {"a1"},
       {-1},
       {1, 0},
       {"Error: Infinite inheritance recursion in /CfgSkeletons/LoopB/"}},
      {"Self", {}, {}, {0}, {"Error: Infinite inheritance recursion in /CfgSkeletons/Self/"}},
      {"$dynamic", {}, {}, {0}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    SkeletonSource source(skeletons.GetEntry(), c.name);
    EXPECT_EQ(c.bones, Bones(source));
    EXPECT_EQ(c.parents, Parents(source));
    EXPECT_EQ(c.code, Code(source));
    EXPECT_EQ(c.lines, log.Lines(LogChannel::Report));
  }
  EXPECT_TRUE(SkeletonSource(skeletons.GetEntry(), "Man").IsDiscrete());
  EXPECT_FALSE(SkeletonSource(skeletons.GetEntry(), "Two").IsDiscrete());
}

TEST_F(SkeletonTest, LongInheritanceChainsStop) {
  std::string text = "class CfgSkeletons {\n";
  for (int i = 0; i < 70; ++i)
    text += "class C" + std::to_string(i) + " { skeletonInherit = \"C" + std::to_string(i + 1) +
            "\"; skeletonBones[] = {\"b" + std::to_string(i) + "\", \"\"}; };\n";
  text += "};\n";
  ParamFile config;
  Parse(config, text);
  SkeletonSource source(config.FindEntry("CfgSkeletons").GetEntry(), "C0");
  // The 64th class of the chain may not inherit further: it is dropped with the message.
  EXPECT_EQ(SkeletonSource::MaxInheritanceDepth - 1, source.NBones());
  const std::vector<std::string> lines = log.Lines(LogChannel::Report);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("Error: Infinite inheritance recursion in /CfgSkeletons/C63/", lines[0]);
}

TEST_F(SkeletonTest, GlobalDefinitionsAreObsoleteButUsed) {
  Parse(GlobalConfig(), R"(
class CfgSkeletons { class Old { skeletonBones[] = {"root", ""}; }; };
class CfgSkeletonParameters { class Old { pivotsModel = "data\Pivots"; }; };
)");
  SkeletonSource source(nullptr, "Old");
  EXPECT_EQ(std::vector<std::string>{"root"}, Bones(source));
  EXPECT_STREQ("data\\Pivots", source.GetPivotsModel());
  EXPECT_EQ(std::vector<std::string>{"Obsolete CfgSkeletons for Old, move to model.cfg"},
            log.Lines(LogChannel::Report));
}

TEST_F(SkeletonTest, BinaryFormKeepsTheStoredOrderAndMendsParents) {
  int32_t error = -1;
  Ref<SkeletonSource> old = ReadBinary(Binary(22, -1, {"Pelvis", "", "spine", "Pelvis"}), &error);
  EXPECT_EQ(LSOK, error);
  EXPECT_TRUE(old->IsDiscrete());
  EXPECT_EQ((std::vector<int32_t>{-1, 0}), Parents(*old));

  Ref<SkeletonSource> recent = ReadBinary(Binary(41, 0, {"a", "", "b", "a"}, "reserved"), &error);
  EXPECT_EQ(LSOK, error);
  EXPECT_FALSE(recent->IsDiscrete());
  EXPECT_STREQ("reserved", recent->GetReservedName());
  EXPECT_EQ(1, recent->FindBonePair("b"));
  EXPECT_EQ(-1, recent->FindBonePair("B"));

  // A child listed before its parent, and a bone naming itself: both become roots.
  Ref<SkeletonSource> unordered =
      ReadBinary(Binary(40, 1, {"child", "root", "root", "", "self", "self"}), &error);
  EXPECT_EQ(LSOK, error);
  EXPECT_EQ((std::vector<std::string>{"child", "root", "self"}), Bones(*unordered));
  EXPECT_EQ((std::vector<int32_t>{-1, -1, -1}), Parents(*unordered));
  EXPECT_EQ((std::vector<int32_t>{3, 0, 0, 0}), Code(*unordered));
  EXPECT_EQ((std::vector<std::string>{"bin: Invalid parent bone 'root' for 'child'",
                                      "bin: Invalid parent bone 'self' for 'self'"}),
            log.Lines(LogChannel::Report));
}

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Definitions written by the fixture generator: each file is the model version, then the block.
TEST_F(SkeletonTest, ReadsTheGeneratedDefinitions) {
  struct Case {
    const char *file;
    bool discrete;
    std::vector<std::string> bones;
    std::vector<int32_t> parents;
    std::vector<int32_t> code;
    std::vector<int32_t> order;
    const char *reserved;
    bool writesBack;
    std::vector<std::string> lines;
  } cases[] = {
      {"skeleton_v22.bin", true, {"Pelvis", "Spine"}, {-1, 0}, {1, 1, 0}, {0, 1}, "", false, {}},
      {"skeleton_v40.bin",
       false,
       {"Pelvis", "Spine", "Head", "LeftHand", "Weapon"},
       {-1, 0, 1, 1, -1},
       {2, 1, 2, 0, 0, 0},
       {0, 1, 2, 3, 4},
       "",
       false,
       {}},
      {"skeleton_v41.bin",
       true,
       {"Pelvis", "Spine", "Head", "LeftHand", "Weapon"},
       {-1, 0, 1, 1, -1},
       {2, 1, 2, 0, 0, 0},
       {0, 1, 2, 3, 4},
       "ManReserved",
       true,
       {}},
      {"skeleton_unordered.bin",
       false,
       {"hand", "arm"},
       {-1, -1},
       {2, 0, 0},
       {0, 1},
       "",
       false,
       {"bin: Invalid parent bone 'arm' for 'hand'"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    log.Clear();
    const std::string bytes = ReadFixture(c.file);
    ASSERT_GT(bytes.size(), 8u);
    int32_t error = -1;
    Ref<SkeletonSource> source = ReadBinary(bytes, &error);
    EXPECT_EQ(LSOK, error);
    EXPECT_EQ(c.discrete, source->IsDiscrete());
    EXPECT_EQ(c.bones, Bones(*source));
    EXPECT_EQ(c.parents, Parents(*source));
    EXPECT_EQ(c.code, Code(*source));
    std::vector<int32_t> order;
    for (int32_t i = 0; i < source->GetHierarchyOrder().Size(); ++i)
      order.push_back(source->GetHierarchyOrder()[i]);
    EXPECT_EQ(c.order, order);
    EXPECT_STREQ(c.reserved, source->GetReservedName().Data() ? source->GetReservedName() : "");
    EXPECT_EQ(c.lines, log.Lines(LogChannel::Report));
    if (c.writesBack) {
      int32_t version = 0;
      memcpy(&version, bytes.data(), 4);
      QOStrStream out;
      SerializeBinStream f(&out);
      f.TransferMagic(version, version);
      source->SerializeBin(f);
      EXPECT_EQ(bytes, std::string(out.GetData(), size_t(out.GetLength())));
    }
  }
}

TEST_F(SkeletonTest, DamagedBinaryDefinitionsAreRefused) {
  std::string beyond = Binary(40, 1, {"a", ""});
  beyond[5] = 100; // 100 pairs in 3 bytes
  std::string negative = Binary(40, 1, {});
  negative.replace(5, 4, "\xff\xff\xff\xff", 4);
  std::string truncated = Binary(40, 1, {"abc", "", "def", "abc"});
  truncated.resize(truncated.size() - 3);
  for (const std::string &bytes : {beyond, negative, truncated}) {
    int32_t error = LSOK;
    Ref<SkeletonSource> source = ReadBinary(bytes, &error);
    EXPECT_EQ(LSUnsupportedFormat, error);
    EXPECT_EQ(0, source->NBones());
  }
}

TEST_F(SkeletonTest, BinaryFormWritesWhatItRead) {
  const std::string bytes = Binary(41, 1, {"a", "", "b", "a", "c", ""}, "x");
  Ref<SkeletonSource> source = ReadBinary(bytes);
  QOStrStream out;
  SerializeBinStream f(&out);
  f.TransferMagic(41, 41);
  source->SerializeBin(f);
  EXPECT_EQ(bytes, std::string(out.GetData(), size_t(out.GetLength())));
}

TEST_F(SkeletonTest, AnonymousSkeletonReportsEveryName) {
  Ref<Skeleton> skeleton = new Skeleton(SharedString(""));
  EXPECT_EQ(0, skeleton->NBones());
  EXPECT_TRUE(skeleton->IsDiscrete());
  EXPECT_EQ(-1, skeleton->FindBone("pelvis"));
  EXPECT_EQ(std::vector<std::string>{"Error: Bone pelvis doesn't exist in some skeleton "},
            log.Lines(LogChannel::Report));
}

TEST_F(SkeletonTest, BanksShareSourcesAndSkeletons) {
  ParamFile config;
  Parse(config, ModelConfig);
  SkeletonSourceBank *sources = GetSkeletonSourceBank();
  SkeletonSource *man = sources->FindOrCreate(config.FindEntry("CfgSkeletons").GetEntry(), "Man");
  EXPECT_EQ(man, sources->Find("Man"));
  EXPECT_EQ(nullptr, sources->Find("man"));

  // A later binary copy is read past and dropped.
  const std::string bytes = Binary(40, 0, {"other", ""}) + "tail";
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.TransferMagic(0, 100);
  EXPECT_EQ(man, sources->FindOrCreateBinary("Man", f));
  EXPECT_EQ(int32_t(bytes.size()) - 4, f.GetPos());
  EXPECT_EQ(1, sources->Size());

  // The skeleton finds the source a model made, by its name.
  Skeleton *skeleton = GetSkeletonBank()->FindOrCreate(SharedString("Man"));
  ASSERT_NE(nullptr, skeleton);
  EXPECT_EQ(skeleton, GetSkeletonBank()->FindOrCreate(SharedString("Man")));
  EXPECT_EQ(man, skeleton->GetSource());
  EXPECT_TRUE(skeleton->IsDiscrete());
  EXPECT_EQ(2, skeleton->FindBone("HEAD"));
  EXPECT_EQ(2, skeleton->FindBoneShared(SharedString("head")));
  EXPECT_EQ(-1, skeleton->FindBoneShared(SharedString("Head")));
  EXPECT_EQ(1, skeleton->GetParent(2));
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(SkeletonTest, CollisionPatternsAreReadOnce) {
  ParamFile config;
  Parse(config, R"(
class Moves { collisionVertexPattern[] = {"a", "b"}; collisionGeomCompPattern[] = {1, 3}; };
class Later { collisionVertexPattern[] = {"c"}; collisionGeomCompPattern[] = {5}; };
class NoVertices { collisionGeomCompPattern[] = {7}; };
)");
  Skeleton skeleton;
  skeleton.LoadCollisionPatterns(*config.FindEntry("NoVertices"));
  EXPECT_EQ(0, skeleton.GetCollisionGeomCompPattern().Size());
  skeleton.LoadCollisionPatterns(*config.FindEntry("Moves"));
  skeleton.LoadCollisionPatterns(*config.FindEntry("Later"));
  ASSERT_EQ(2, skeleton.GetCollisionVertexPattern().Size());
  EXPECT_STREQ("b", skeleton.GetCollisionVertexPattern()[1]);
  ASSERT_EQ(2, skeleton.GetCollisionGeomCompPattern().Size());
  EXPECT_EQ(3, skeleton.GetCollisionGeomCompPattern()[1]);
}

// Gives out one model built in code under its name.
class OneModelBank final : public ShapeBank {
public:
  OneModelBank() : _previous(SetShapeBank(this)) {}
  ~OneModelBank() override { SetShapeBank(_previous); }
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    (void)flags;
    if (model.IsNull() || std::string(name) != "pivots.p3d")
      return nullptr;
    return model;
  }
  Ref<LODShapeWithShadow> model;

private:
  ShapeBank *_previous;
};

TEST_F(SkeletonTest, PivotsComeFromTheMemoryLevel) {
  Parse(GlobalConfig(), R"(
class CfgSkeletonParameters { class Man { pivotsModel = "pivots.p3d"; }; };
)");
  ParamFile config;
  Parse(config, ModelConfig);
  SkeletonSource *source =
      GetSkeletonSourceBank()->FindOrCreate(config.FindEntry("CfgSkeletons").GetEntry(), "Man");
  OneModelBank bank;
  Skeleton withoutModel;
  withoutModel.SetSource(source);
  EXPECT_EQ(0, withoutModel.GetPivots().Size());

  ModelBuilder builder("pivots.p3d");
  builder.Level(ResolutionMemory)
      .Point(Vector3(0, 1, 0))
      .Point(Vector3(0, 2, 0))
      .Point(Vector3(0, 3, 0))
      .Selection("PELVIS", {1})
      .Selection("head", {2, 0});
  bank.model = builder.Build();
  Skeleton skeleton;
  skeleton.SetSource(source);
  ASSERT_EQ(3, skeleton.GetPivots().Size());
  EXPECT_EQ(Vector3(0, 2, 0), skeleton.GetPivots()[0]);
  EXPECT_EQ(Vector3(0, 2, 0), skeleton.GetPivots()[1]); // spine: its parent's
  EXPECT_EQ(Vector3(0, 3, 0), skeleton.GetPivots()[2]);

  ModelBuilder noMemory("pivots.p3d");
  noMemory.Level(1).Point(Vector3(0, 0, 0));
  bank.model = noMemory.Build();
  log.Clear();
  Skeleton missing;
  missing.SetSource(source);
  EXPECT_EQ(0, missing.GetPivots().Size());
  EXPECT_EQ(std::vector<std::string>{"Missing Memory level in skeleton pivots file pivots.p3d."},
            log.Lines(LogChannel::Report));
}

} // namespace
