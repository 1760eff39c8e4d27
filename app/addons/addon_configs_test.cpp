#include "app/addons/addon_configs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/addons/addon_test_fixture.h"
#include "app/addons/bank_helpers.h"
#include "config/param_bin.h"
#include "config/param_save.h"
#include "core/log/console.h"
#include "core/log/frame_functions_testing.h"
#include "testing/fixtures.h"
#include "tools/cfgtool_commands.h"

namespace addontest {
namespace {

using testkit::LogChannel;

// "class CfgPatches { class A { requiredAddons[] = {"B", "C"}; }; };" from a compact form.
std::string Patches(const std::string &classes) { return "class CfgPatches {" + classes + "};\n"; }
std::string Patch(const std::string &name, const std::string &required = "",
                  const std::string &extra = "") {
  return " class " + name + " { requiredAddons[] = {" + required + "}; " + extra + "};";
}

class AddonConfigsTest : public AddonTest {
protected:
  AddonConfigsTest() { SetGlobalConfig("class CfgAddons { class PreloadAddons {}; };"); }

  // Writes folder/config.cpp; the folder is given with "\" and ends with it.
  void Addon(const std::string &folder, const std::string &text) {
    std::string path = folder;
    for (char &c : path)
      if (c == '\\')
        c = '/';
    ASSERT_TRUE(Write(path + "config.cpp", text));
    folders.Add(RefString(folder.c_str()));
  }

  // Forgets the previous case's addons: merged configurations, patches, folders and files.
  void ClearAddons() {
    ClearAddonConfigs();
    ClearPatchRegister();
    folders.Clear();
    server.Clear();
  }

  // The folders of the addon configuration list in merge order.
  std::vector<std::string> Order() {
    AutoArray<AddonRecord> work;
    BuildAddonRecords(work);
    AutoArray<ParamFile *> order;
    EXPECT_TRUE(OrderAddonRecords(work, order));
    std::vector<std::string> names;
    for (int32_t i = 0; i < order.Size(); ++i) {
      std::string name = order[i]->GetName().Data();
      names.push_back(name.substr(0, name.rfind('\\') + 1));
    }
    return names;
  }

  AutoArray<RefString> folders;
};

TEST_F(AddonConfigsTest, RequiredAddonsMergeFirst) {
  struct Case {
    const char *label;
    std::string preload; // the PreloadAddons list
    std::vector<std::pair<std::string, std::string>> addons;
    std::vector<std::string> order;
  } cases[] = {
      {"chain",
       "",
       {{"a\\", Patch("A", "\"B\"")}, {"b\\", Patch("B", "\"C\"")}, {"c\\", Patch("C")}},
       {"c\\", "b\\", "a\\"}},
      {"preloaded go first",
       "\"b\", \"C\"",
       {{"a\\", Patch("A", "\"B\"")}, {"b\\", Patch("B")}, {"c\\", Patch("C")}},
       {"b\\", "c\\", "a\\"}},
      {"independent by folder",
       "",
       {{"x\\weapons\\", Patch("W")}, {"x\\air\\", Patch("Air")}},
       {"x\\air\\", "x\\weapons\\"}},
      {"names without case",
       "",
       {{"a\\", Patch("A", "\"abc\"")}, {"z\\", Patch("ABC")}},
       {"z\\", "a\\"}},
      // The folder order alone puts "a" first: only a preloaded "b" comes before it.
      {"several patch classes, the last one preloaded",
       "\"Q\"",
       {{"a\\", Patch("R") + Patch("S")}, {"b\\", Patch("P") + Patch("Q")}},
       {"b\\", "a\\"}},
      {"several patch classes, only an earlier one preloaded",
       "\"Q\"",
       {{"a\\", Patch("R") + Patch("S")}, {"b\\", Patch("Q") + Patch("P")}},
       {"a\\", "b\\"}},
      {"waits for each required configuration",
       "",
       {{"a\\", Patch("A", "\"B\", \"C\", \"b\"")},
        {"b\\", Patch("B", "\"C\"")},
        {"c\\", Patch("C")}},
       {"c\\", "b\\", "a\\"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ClearAddons();
    GlobalConfig().Clear();
    SetGlobalConfig("class CfgAddons { class PreloadAddons { class List1 { list[] = {" + c.preload +
                    "}; }; }; };");
    for (const auto &[folder, classes] : c.addons)
      Addon(folder, Patches(classes));
    LoadAddonConfigs(folders);
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(log.Transcript(), std::vector<std::string>());
  }
}

TEST_F(AddonConfigsTest, EqualFoldersKeepTheirLoadingOrder) {
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    ClearAddonConfigs();
    for (int i = 0; i < 6; ++i) {
      auto *config = new ParamFile();
      // Folder parts compare without case: all six are equal.
      config->SetName(i % 2 == 0 ? "Same\\config.cpp" : "same\\config.bin");
      config->AddClass("CfgPatches")->AddClass(("P" + std::to_string(i)).c_str());
      AddAddonConfig(config);
    }
    AutoArray<AddonRecord> work;
    BuildAddonRecords(work);
    AutoArray<ParamFile *> order;
    ASSERT_TRUE(OrderAddonRecords(work, order));
    ASSERT_EQ(order.Size(), 6);
    for (int i = 0; i < 6; ++i)
      EXPECT_STREQ(GetFirstPatchName(*order[i]).Data(), ("P" + std::to_string(i)).c_str());
  }
}

TEST_F(AddonConfigsTest, MissingRequirementWarnsAndIsIgnored) {
  Addon("a\\", Patches(Patch("A", "\"Z\", \"B\"")));
  Addon("b\\", Patches(Patch("B")));
  LoadAddonConfigs(folders);
  EXPECT_EQ(Order(), (std::vector<std::string>{"b\\", "a\\"}));
  EXPECT_EQ(log.Transcript(), (std::vector<std::string>{"Warning: Addon 'A' requires addon 'Z'"}));
}

TEST_F(AddonConfigsTest, MissingPreloadListWarnsOncePerPatchClass) {
  GlobalConfig().Clear();
  GlobalConfig().SetName("bin\\config.cpp");
  Addon("a\\", Patches(Patch("A") + " value = 1;" + Patch("A2")));
  LoadAddonConfigs(folders);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a\\"}));
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (std::vector<std::string>{"No entry 'bin\\config.cpp.CfgAddons'.",
                                      "No entry 'bin\\config.cpp.CfgAddons'."}));
}

TEST_F(AddonConfigsTest, PatchChecksDropAndReport) {
  Addon("f1\\", Patches(Patch("P")));
  Addon("f2\\", Patches(Patch("P") + Patch("Q")));
  Addon("new\\", Patches(Patch("N1") + Patch("New", "", "requiredVersion = \"1.60\";")));
  Addon("same\\", Patches(Patch("Same", "", "requiredVersion = \"1.59\";")));
  Addon("old\\", Patches(Patch("Old", "", "requiredVersion = 1.5;")));
  Addon("none\\", "class CfgVehicles {};");
  Addon("empty\\", "class CfgPatches {};");
  Addon("nofile\\", "");
  ASSERT_EQ(remove("nofile/config.cpp"), 0);
  LoadAddonConfigs(folders);

  std::vector<std::string> loaded;
  for (int32_t i = 0; i < GetAddonConfigCount(); ++i)
    loaded.push_back(GetAddonConfig(i)->GetName().Data());
  EXPECT_EQ(loaded, (std::vector<std::string>{"f1\\config.cpp", "f2\\config.cpp",
                                              "same\\config.cpp", "old\\config.cpp"}));
  EXPECT_EQ(
      log.Transcript(),
      (std::vector<std::string>{
          "Report: Conflicting addon P in 'f2\\', previous definition in 'f1\\'", "Warning: New"}));
  EXPECT_STREQ(FindPatchFolder("P").Data(), "f1\\");
  EXPECT_STREQ(FindPatchFolder("Q").Data(), "f2\\");
  EXPECT_STREQ(FindPatchFolder("p").Data(), "");
  // The owner of each kept configuration is named after its first patch entry, lower-cased.
  EXPECT_STREQ(GetAddonConfig(2)->GetSource()->GetName().Data(), "same");
}

// What leaves an addon out, or a part of it unused, says so in one line naming the addon.
TEST_F(AddonConfigsTest, MalformedAddonsAreReported) {
  struct Case {
    const char *label;
    std::string config;
    bool binary;
    std::vector<std::string> transcript;
  };
  const Case cases[] = {
      {"damaged binary configuration",
       std::string("\0raP\x01\x02", 6),
       true,
       {"Report: Addon bin\\ left out: bin\\config.bin cannot be read (4)"}},
      {"requiredAddons not an array",
       Patches(" class R { requiredAddons = \"B\"; };"),
       false,
       {"Report: Addon 'R': requiredAddons is not an array; ignored"}},
      {"patch entry not a class",
       Patches(" class C {}; stray = 1;"),
       false,
       {"Report: Addon cls\\: CfgPatches entry 'stray' is not a class"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ClearAddons();
    log.Clear();
    const std::string folder =
        c.binary ? "bin" : (c.config.find("stray") != std::string::npos ? "cls" : "req");
    if (c.binary) {
      ASSERT_TRUE(Write(folder + "/config.bin", c.config));
      folders.Add(RefString((folder + "\\").c_str()));
    } else {
      Addon(folder + "\\", c.config);
    }
    LoadAddonConfigs(folders);
    AutoArray<AddonRecord> work;
    BuildAddonRecords(work);
    EXPECT_EQ(log.Transcript(), c.transcript);
  }
}

TEST_F(AddonConfigsTest, NewerVersionWarningPrintsThePatchNameLiterally) {
  ParamFile config;
  ParamClass *patch = config.AddClass("CfgPatches")->AddClass("Odd%s%n");
  patch->Add("requiredVersion", 1.6f);
  EXPECT_FALSE(CheckAddonPatches("fmt\\", config));
  EXPECT_EQ(log.Transcript(), (std::vector<std::string>{"Warning: Odd%s%n"}));
  EXPECT_EQ(GetPatchCount(), 0);
}

TEST_F(AddonConfigsTest, PatchRegisterGrowsPastSixteenPerBucket) {
  std::string classes;
  for (int i = 0; i < 300; ++i)
    classes += " class P" + std::to_string(i) + " {};";
  Addon("many\\", Patches(classes));
  LoadAddonConfigs(folders);
  EXPECT_EQ(GetPatchCount(), 300);
  for (int i = 0; i < 300; i += 37)
    EXPECT_STREQ(FindPatchFolder(("P" + std::to_string(i)).c_str()).Data(), "many\\");
}

// A golden file of the tests' own folder.
std::string Golden(const char *name) {
  std::ifstream in(testkit::FixturePath(std::string("addons/") + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ShutdownHook() { fputs("shutdown hook\n", stderr); }

TEST_F(AddonConfigsTest, CircularDependencyEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *label;
    std::vector<std::pair<std::string, std::string>> addons;
  } cases[] = {
      {"cycle", {{"a\\", Patch("A", "\"B\"")}, {"b\\", Patch("B", "\"A\"")}, {"c\\", Patch("C")}}},
      {"self", {{"a\\", Patch("A", "\"a\"")}, {"b\\", Patch("B")}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ClearAddons();
    for (const auto &[folder, classes] : c.addons)
      Addon(folder, Patches(classes));
    LoadAddonConfigs(folders);
    EXPECT_EXIT(
        {
          SetFrameFunctionsForTesting(nullptr);
          SetShutdownApplicationHook(ShutdownHook);
          MergeAddonConfigs();
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(
            ::testing::ContainsRegex("shutdown hook\nCircular addon dependency in 'A'\n?$"),
            ::testing::Not(::testing::HasSubstr("shutdown hook\nshutdown hook"))));
  }
}

TEST_F(AddonConfigsTest, MergeGolden) {
  GlobalConfig().Clear();
  SetGlobalConfig("class CfgAddons { class PreloadAddons {}; };\n"
                  "class Protected { access = 2; value = 1; };\n"
                  "class CfgVehicles { class Car { speed = 10; }; };\n");
  Addon("air\\", Patches(Patch("Air", "\"Base\"")) +
                     "class CfgVehicles { class Car; class Plane: Car { speed = 300; }; };\n");
  Addon("zed\\", Patches(Patch("Zed")) + "class Protected { value = 2; extra = 3; };\n"
                                         "class CfgVehicles { class Car { speed = 30; }; };\n");
  // The third addon is binary: written from text by the binary writer.
  ASSERT_TRUE(Write("base.cpp", Patches(Patch("Base")) +
                                    "class CfgVehicles { class Car { speed = 20; seats = 4; };"
                                    " class Truck: Car { seats = 2; }; };\n"));
  {
    ParamFile text;
    ASSERT_EQ(ParamFileParse(text, "base.cpp", ParamParseOptions()), 0);
    ASSERT_TRUE(Write("base/x.txt", ""));
    ASSERT_TRUE(ParamFileSaveBin(text, "base\\config.bin"));
  }
  folders.Add(RefString("base\\"));
  LoadAddonConfigs(folders);
  ASSERT_EQ(GetAddonConfigCount(), 3);
  MergeAddonConfigs();
  ClearAddonConfigs();

  ASSERT_EQ(ParamFileSave(GlobalConfig(), "merged.cpp"), 0);
  testkit::ToolRun run = testkit::RunTool(RunCfgTool, "cfgtool", {"print", "merged.cpp"});
  ASSERT_EQ(run.result, 0) << run.errors;
  // Base (binary) and Zed merge in the first round, Air after Base; Protected is not changed.
  EXPECT_EQ(run.output, Golden("merge_golden.cpp"));
  EXPECT_EQ(log.Transcript(), std::vector<std::string>());
}

} // namespace
} // namespace addontest
