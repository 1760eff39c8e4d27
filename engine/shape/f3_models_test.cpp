// The F3 models (a soldier and a car made by the independent generator, with their model
// configurations and proxy models) read the way the server reads them: by name through the
// bank layer, which falls back to the plain fixture folder. Each must load without a single log
// line and print the summary the generator counted; their binarized twins must print the same
// and stream their finest level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/proxy_object.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"
#include "tools/modeltool/modeltool_commands.h"

namespace {

// The working folder for one test: model names are relative to it, as the server's are to its
// own folder.
class InFolder {
public:
  explicit InFolder(const std::string &folder) {
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr)
      _previous = previous;
    _entered = chdir(folder.c_str()) == 0;
  }
  ~InFolder() {
    if (!_previous.empty() && chdir(_previous.c_str()) != 0)
      std::perror("chdir");
  }
  bool Entered() const { return _entered; }

private:
  std::string _previous;
  bool _entered = false;
};

struct ModelCase {
  const char *name;    // the model's name below the fixture folder
  const char *summary; // the generator's summary, below the fixture folder
};

const ModelCase Models[] = {
    {"f3\\soldier\\soldier.p3d", "f3/soldier/soldier_summary.txt"},
    {"f3\\car\\car.p3d", "f3/car/car_summary.txt"},
};

std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

// A full dump as a streamed (binarized) model prints it: such a model gives up the
// "component" selections of a level once it has built the level's convex components.
std::string WithoutComponentSelections(const std::string &dump) {
  std::vector<std::string> kept;
  size_t level = 0;
  int32_t dropped = 0;
  // The level line counts the selections that stay.
  const auto settle = [&]() {
    if (dropped == 0)
      return;
    std::string &line = kept[level];
    const size_t at = line.find(" selections ") + std::strlen(" selections ");
    const size_t end = line.find(' ', at);
    line.replace(at, end - at, std::to_string(std::stoi(line.substr(at, end - at)) - dropped));
  };
  for (const std::string &line : testkit::SplitLines(dump)) {
    if (line.rfind("level ", 0) == 0) {
      settle();
      level = kept.size();
      dropped = 0;
    } else if (line.rfind("selection component", 0) == 0) {
      dropped++;
      continue;
    }
    kept.push_back(line);
  }
  settle();
  return Joined(kept);
}

class F3ModelsTest : public ::testing::Test {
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
    // What setting up the engine without a game configuration reports is not the models'.
    log.Clear();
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

  testkit::ToolRun Run(std::initializer_list<const char *> args) {
    return testkit::RunTool(RunModelTool, "modeltool", args);
  }
  // Every log line since the last check, which must be none: a line names a fault of the
  // fixture or of the loader.
  void ExpectQuietLog(const char *what) {
    EXPECT_EQ(Joined(log.Transcript()), "") << what;
    log.Clear();
  }

  testkit::RecordingLog log;
  bool _banks = false;
};

TEST_F(F3ModelsTest, RegeneratedFilesEqualTheCommittedOnes) {
  testkit::ExpectGeneratorReproduces(
      F3_GENERATOR, "f3",
      {"soldier/soldier.p3d", "soldier/model.cfg", "soldier/soldier_summary.txt", "car/car.p3d",
       "car/model.cfg", "car/car_summary.txt", "proxies/weapon.p3d", "proxies/launcher.p3d",
       "proxies/handgun.p3d", "proxies/driver.p3d", "proxies/cargo.p3d"});
}

TEST_F(F3ModelsTest, SummariesEqualTheGeneratorsCount) {
  InFolder fixtures(testkit::FixturePath(""));
  ASSERT_TRUE(fixtures.Entered());
  for (const ModelCase &c : Models) {
    SCOPED_TRACE(c.name);
    std::ifstream in(testkit::FixturePath(c.summary), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    testkit::ToolRun run = Run({"dump", c.name, "--summary"});
    EXPECT_EQ(run.result, 0) << run.errors;
    EXPECT_EQ(run.output, expected);
    ExpectQuietLog(c.name);
  }
}

TEST_F(F3ModelsTest, SoldierLoadsByNameWithItsConfiguration) {
  InFolder fixtures(testkit::FixturePath(""));
  ASSERT_TRUE(fixtures.Entered());
  Ref<LODShapeWithShadow> soldier = new LODShapeWithShadow("f3\\soldier\\soldier.p3d", false);
  ExpectQuietLog("soldier");
  ASSERT_EQ(soldier->NLevels(), 8);
  const float resolutions[] = {1, 4, 1e13f, 1e15f, 2e15f, 5e15f, 6e15f, 7e15f};
  for (int32_t i = 0; i < 8; i++)
    EXPECT_EQ(soldier->Resolution(i), resolutions[i]) << i;
  EXPECT_EQ(soldier->GeometryLevel(), 2);
  EXPECT_EQ(soldier->MemoryLevel(), 3);
  EXPECT_EQ(soldier->LandContactLevel(), 4);
  EXPECT_EQ(soldier->HitPointsLevel(), 5);
  EXPECT_EQ(soldier->ViewGeometryLevel(), 6);
  EXPECT_EQ(soldier->FireGeometryLevel(), 7);
  EXPECT_EQ(soldier->ShadowLevel(), 0);
  EXPECT_EQ(soldier->AnimationKind(), 2);
  EXPECT_FLOAT_EQ(soldier->Mass(), 80.0f);
  ASSERT_NE(soldier->BinarizedSkeleton(), nullptr);
  EXPECT_EQ(soldier->BinarizedSkeleton()->NBones(), 7);
  ASSERT_NE(soldier->GeometryComponents(), nullptr);
  EXPECT_EQ(soldier->GeometryComponents()->Size(), 1);
  ASSERT_NE(soldier->FireComponents(), nullptr);
  EXPECT_EQ(soldier->FireComponents()->Size(), 3);
  ASSERT_NE(soldier->ViewComponents(), nullptr);
  EXPECT_EQ(soldier->ViewComponents()->Size(), 1);
  EXPECT_EQ(soldier->MemoryPoint("pilot"), Vector3(0, 1.7f, 0.1f));
  EXPECT_EQ(soldier->AimingCenter(), Vector3(0, 1.2f, 0));

  // The "head" selection has its own section in the visual level ("sections" of model.cfg).
  Shape *visual = soldier->LevelShape(0);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->NSections(), 2);

  // Three proxies in the memory level, straight up and facing forward.
  Shape *memory = soldier->LevelShape(soldier->MemoryLevel());
  ASSERT_NE(memory, nullptr);
  ASSERT_EQ(memory->NProxies(), 3);
  const char *names[] = {"\\f3\\proxies\\weapon", "\\f3\\proxies\\launcher",
                         "\\f3\\proxies\\handgun"};
  const Vector3 places[] = {Vector3(0.3f, 1.2f, 0.1f), Vector3(0, 1.3f, -0.15f),
                            Vector3(0.25f, 0.9f, 0)};
  for (int32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(names[i]);
    const ProxyObject &proxy = *memory->GetProxy(i);
    EXPECT_STREQ(proxy.name.Data(), names[i]);
    EXPECT_EQ(proxy.id, 1);
    EXPECT_EQ(proxy.transform.Position(), places[i]);
    EXPECT_LT((proxy.transform.Orientation().Direction() - Vector3(0, 0, 1)).Size(), 1e-6f);
    EXPECT_LT((proxy.transform.Orientation().Up() - Vector3(0, 1, 0)).Size(), 1e-6f);
  }
}

// The bone of each vertex of a level, by name ("" for none).
std::vector<std::string> VertexBones(LODShape &model, const Shape &level) {
  std::vector<std::string> bones;
  Skeleton *skeleton = model.GetSkeleton();
  for (int32_t v = 0; v < level.NVertex(); v++) {
    const VertexBoneRef &ref = level.GetBoneRef(v);
    std::string name;
    if (skeleton != nullptr && ref.count > 0 && ref.bones[0][0] < level.UsedBones().Size())
      name = skeleton->GetBoneName(level.UsedBones()[ref.bones[0][0]]).Data();
    bones.push_back(name);
  }
  model.ReleaseSkeleton();
  return bones;
}

// The name of the one-point selection that holds a vertex ("" for none).
std::string SelectionOf(const Shape &level, int32_t vertex) {
  for (int32_t i = 0; i < level.NNamedSel(); i++)
    if (level.NamedSel(i).Vertices().Contains(vertex))
      return level.NamedSel(i).Name().Data();
  return "";
}

TEST_F(F3ModelsTest, CarLoadsByNameWithItsShadowLevelsAndWheelBones) {
  InFolder fixtures(testkit::FixturePath(""));
  ASSERT_TRUE(fixtures.Entered());
  Ref<LODShapeWithShadow> car = new LODShapeWithShadow("f3\\car\\car.p3d", false);
  ExpectQuietLog("car");
  ASSERT_EQ(car->NLevels(), 10);
  const float resolutions[] = {1, 4, 10000, 1e13f, 1e15f, 2e15f, 5e15f, 6e15f, 7e15f, 11000};
  for (int32_t i = 0; i < 10; i++)
    EXPECT_EQ(car->Resolution(i), resolutions[i]) << i;
  EXPECT_EQ(car->FirstShadowVolumeLevel(), 2);
  EXPECT_EQ(car->ShadowVolumeCount(), 1);
  EXPECT_EQ(car->FirstShadowBufferLevel(), 9);
  EXPECT_EQ(car->ShadowBufferCount(), 1);
  EXPECT_EQ(car->AnimationKind(), 2);
  EXPECT_FLOAT_EQ(car->Mass(), 1000.0f);
  ASSERT_NE(car->BinarizedSkeleton(), nullptr);
  EXPECT_EQ(car->BinarizedSkeleton()->NBones(), 4);

  Shape *visual = car->LevelShape(0);
  ASSERT_NE(visual, nullptr);
  ASSERT_EQ(visual->NProxies(), 2);
  EXPECT_STREQ(visual->GetProxy(0)->name.Data(), "\\f3\\proxies\\driver");
  EXPECT_EQ(visual->GetProxy(0)->transform.Position(), Vector3(-0.4f, 0.6f, 0.3f));
  EXPECT_STREQ(visual->GetProxy(1)->name.Data(), "\\f3\\proxies\\cargo");
  EXPECT_EQ(visual->GetProxy(1)->transform.Position(), Vector3(0.4f, 0.6f, -0.5f));

  // Each wheel bottom follows the bone of its wheel.
  Shape *contact = car->LevelShape(car->LandContactLevel());
  ASSERT_NE(contact, nullptr);
  ASSERT_EQ(contact->NVertex(), 4);
  const std::vector<std::string> bones = VertexBones(*car, *contact);
  for (int32_t v = 0; v < 4; v++) {
    SCOPED_TRACE(v);
    EXPECT_NE(bones[size_t(v)], "");
    EXPECT_EQ(bones[size_t(v)], SelectionOf(*contact, v));
  }
}

TEST_F(F3ModelsTest, ProxyModelsLoadByTheirProxyNames) {
  InFolder fixtures(testkit::FixturePath(""));
  ASSERT_TRUE(fixtures.Entered());
  std::vector<std::string> found;
  for (const ModelCase &c : Models) {
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow(c.name, false);
    for (int32_t level = 0; level < model->NLevels(); level++) {
      Shape *shape = model->LevelShape(level);
      for (int32_t i = 0; shape != nullptr && i < shape->NProxies(); i++)
        found.push_back(shape->GetProxy(i)->name.Data());
    }
  }
  EXPECT_EQ(found, (std::vector<std::string>{"\\f3\\proxies\\weapon", "\\f3\\proxies\\launcher",
                                             "\\f3\\proxies\\handgun", "\\f3\\proxies\\driver",
                                             "\\f3\\proxies\\cargo"}));
  log.Clear();
  for (const std::string &name : found) {
    SCOPED_TRACE(name);
    // Content names are relative to the game's folder: the leading backslash goes.
    const std::string file = name.substr(1) + ".p3d";
    Ref<LODShapeWithShadow> proxy = new LODShapeWithShadow(file.c_str(), false);
    ASSERT_EQ(proxy->NLevels(), 1);
    ASSERT_NE(proxy->LevelShape(0), nullptr);
    EXPECT_EQ(proxy->LevelShape(0)->NFaces(), 1);
    ExpectQuietLog(file.c_str());
  }
}

TEST_F(F3ModelsTest, BinarizedTwinsPrintTheSameAndStreamTheirFinestLevel) {
  testkit::TempDir twins;
  std::vector<std::string> dumps;
  {
    InFolder fixtures(testkit::FixturePath(""));
    ASSERT_TRUE(fixtures.Entered());
    for (const ModelCase &c : Models) {
      SCOPED_TRACE(c.name);
      std::string relative = c.name;
      for (char &ch : relative)
        if (ch == '\\')
          ch = '/';
      ASSERT_TRUE(twins.Write(relative, "")); // makes the folders
      const std::string out = twins.File(relative);
      testkit::ToolRun run = Run({"odol", c.name, out.c_str()});
      ASSERT_EQ(run.result, 0) << run.errors;
      testkit::ToolRun dump = Run({"dump", c.name});
      ASSERT_EQ(dump.result, 0) << dump.errors;
      dumps.push_back(dump.output);
    }
    ExpectQuietLog("writing the twins");
  }
  InFolder folder(twins.Path());
  ASSERT_TRUE(folder.Entered());
  // The twins have the models' names: what the file server keeps of the editable files goes.
  GFileServer->Clear();
  for (size_t i = 0; i < std::size(Models); i++) {
    const ModelCase &c = Models[i];
    SCOPED_TRACE(c.name);
    testkit::ToolRun dump = Run({"dump", c.name});
    ASSERT_EQ(dump.result, 0) << dump.errors;
    EXPECT_EQ(dump.output, WithoutComponentSelections(dumps[i]));

    Ref<LODShapeWithShadow> twin = new LODShapeWithShadow(c.name, false);
    ASSERT_GE(twin->NLevels(), 2);
    ShapeRef *finest = twin->LevelRef(0);
    ShapeRef *coarse = twin->LevelRef(1);
    ASSERT_NE(finest, nullptr);
    ASSERT_NE(coarse, nullptr);
    EXPECT_EQ(twin->Resolution(1), 4.0f);
    EXPECT_TRUE(twin->IsStreamed());
    EXPECT_FALSE(finest->IsLoaded());
    EXPECT_TRUE(coarse->IsLoaded());
    const int32_t faces = finest->GetFaceCount(); // from the level's header
    EXPECT_GT(faces, 0);
    finest->Lock();
    EXPECT_TRUE(finest->IsLoaded());
    ASSERT_NE(finest->GetShape(), nullptr);
    finest->GetShape()->LoadGeometry(finest);
    EXPECT_EQ(finest->GetShape()->NFaces(), faces);
    finest->Unlock();
    ExpectQuietLog("loading the twin");
  }
}

} // namespace
