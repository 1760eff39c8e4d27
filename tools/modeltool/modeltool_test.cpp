// modeltool against the binarized fixtures: every version of the triangle prints the same,
// compressed arrays read like their twins, and every fixture survives our writer unchanged.
#include "tools/modeltool/modeltool_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/skeleton.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

std::string FixtureBytes(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A dump without its "components" line. A binarized model gives up the "component"
// selections of its levels once it has built the components from them, so the same model
// written again has no components left to build.
std::vector<std::string> WithoutComponents(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string &line) { return line.rfind("components ", 0) == 0; });
  return lines;
}

class ModelToolTest : public ::testing::Test {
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

  testkit::ToolRun Run(std::initializer_list<const char *> args) {
    return testkit::RunTool(RunModelTool, "modeltool", args);
  }
  // The dump of a file without its first line (which names the file).
  std::vector<std::string> Dump(const std::string &path, bool summary = false) {
    testkit::ToolRun run =
        summary ? Run({"dump", path.c_str(), "--summary"}) : Run({"dump", path.c_str()});
    EXPECT_EQ(run.result, 0) << run.errors;
    std::vector<std::string> lines = testkit::SplitLines(run.output);
    if (!lines.empty())
      lines.erase(lines.begin());
    return lines;
  }

  testkit::RecordingLog log;
};

TEST_F(ModelToolTest, EveryVersionOfTheTrianglePrintsTheSame) {
  const std::vector<std::string> reference = Dump(testkit::FixturePath("models/odol52_tri.p3d"));
  ASSERT_GE(reference.size(), 7u);
  EXPECT_EQ(reference[1], "components geometry 0 fire 0 view 0 bones 0 aiming 0 0 0");
  EXPECT_EQ(reference[2], "level 0 1 1 vertices 3 faces 1 sections 1 selections 0 proxies 0 "
                          "special 0x0");
  EXPECT_EQ(reference[3], "vertex 0 -1 0 -1 normal 0 1 0 uv 0 0 clip 0x3f");
  EXPECT_EQ(reference[6], "face 0 1 0 2");
  for (int version :
       {28, 29, 30, 31, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 51}) {
    SCOPED_TRACE(version);
    const std::string name = "models/odol" + std::to_string(version) + "_tri.p3d";
    EXPECT_EQ(Dump(testkit::FixturePath(name)), reference);
  }
}

TEST_F(ModelToolTest, EditableTrianglesPrintLikeTheBinarizedOne) {
  // Vertex, face and section lines only, the sections without their area ratios: the binarized
  // file stores ratios as written, the editable reader measures them.
  const auto geometry = [](const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &line : lines)
      if (line.rfind("vertex ", 0) == 0 || line.rfind("face ", 0) == 0)
        out.push_back(line);
      else if (line.rfind("section ", 0) == 0)
        out.push_back(line.substr(0, line.find(" ratios ")));
    return out;
  };
  const std::vector<std::string> reference =
      geometry(Dump(testkit::FixturePath("models/odol52_tri.p3d")));
  ASSERT_EQ(reference.size(), 5u);
  for (const char *file : {"mlod_tri.p3d", "nlod_tri.p3d", "sp3d_tri.p3d"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(geometry(Dump(testkit::FixturePath(std::string("models/") + file))), reference);
  }
}

TEST_F(ModelToolTest, RefusesVersionsOutsideTheRange) {
  for (int version : {27, 53}) {
    SCOPED_TRACE(version);
    const std::string path =
        testkit::FixturePath("models/odol" + std::to_string(version) + "_tri.p3d");
    log.Clear();
    testkit::ToolRun run = Run({"dump", path.c_str(), "--summary"});
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.output.find(" levels 0 "), std::string::npos);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Warning),
              std::vector<std::string>{"Bad version " + std::to_string(version) + " in p3d file '" +
                                       path + "'"});
  }
}

TEST_F(ModelToolTest, CompressedPositionsReadLikeTheirTwin) {
  const std::vector<std::string> reference = Dump(testkit::FixturePath("models/odol42_fan.p3d"));
  ASSERT_GT(reference.size(), 100u);
  EXPECT_EQ(Dump(testkit::FixturePath("models/odol43_fan.p3d")), reference);
  EXPECT_EQ(Dump(testkit::FixturePath("models/odol44_fan.p3d")), reference);
}

TEST_F(ModelToolTest, EveryFixtureSurvivesOurWriter) {
  testkit::TempDir dir;
  const char *files[] = {"odol52_tri.p3d",   "odol28_tri.p3d",   "odol45_tri.p3d",
                         "odol49_tri.p3d",   "odol50_tri.p3d",   "odol42_fan.p3d",
                         "odol44_fan.p3d",   "odol52_lods.p3d",  "odol50_lods.p3d",
                         "odol35_parts.p3d", "odol39_parts.p3d", "odol44_parts.p3d",
                         "odol45_parts.p3d", "odol52_parts.p3d"};
  for (const char *file : files) {
    SCOPED_TRACE(file);
    const std::string in = testkit::FixturePath(std::string("models/") + file);
    const std::string out = dir.File(file);
    testkit::ToolRun run = Run({"odol", in.c_str(), out.c_str()});
    ASSERT_EQ(run.result, 0) << run.errors;
    EXPECT_EQ(WithoutComponents(Dump(out)), WithoutComponents(Dump(in)));
  }
  EXPECT_EQ(dir.Read("odol52_tri.p3d"), FixtureBytes("odol52_tri.p3d"));
}

TEST_F(ModelToolTest, UsageErrors) {
  EXPECT_EQ(Run({"dump"}).result, 2);
  EXPECT_EQ(Run({"odol", "a"}).result, 2);
  EXPECT_EQ(Run({"print", "a", "b"}).result, 2);
  EXPECT_EQ(Run({"dump", "/nonexistent/model.p3d"}).result, 1);
}

} // namespace
