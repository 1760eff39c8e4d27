#include "app/preload/preload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/addons/addon_test_fixture.h"
#include "config/config_test_fixture.h"
#include "config/param_class.h"
#include "engine/engine_dummy.h"

namespace addontest {
namespace {

using testkit::LogChannel;

// Textures exist by name in the recording engine's bank.
using PreloadTest = AddonTest;

TEST_F(PreloadTest, TextureWalkLoadsByFlag) {
  SetGlobalConfig(
      "class CfgTex {\n"
      "  pic = \"Data\\Pic\"; tex = \"Data\\Tex.PAA\"; raw = \"#(argb)x\";\n"
      "  model = \"\\Data\\Tank\"; model2 = \"data\\Raw.p3d\";\n"
      "  bad1 = \"x\"; bad2 = \"y\"; value = \"v\";\n"
      "  class Sub { a = \"Inner\"; };\n"
      "};\n"
      "class PreloadTextures {\n"
      "  class CfgTex {\n"
      "    pic = \"*\"; tex = \"\\*\"; raw = \"*\"; model = \"@*\"; model2 = \"\\@*\";\n"
      "    bad1 = \"\"; bad2 = \"\\* \"; missing = \"*\";\n"
      "    class Sub { a = \"*\"; };\n"
      "    class value { x = \"*\"; };\n"
      "  };\n"
      "};\n");
  PreloadTextureTree(*(GlobalConfig() >> "PreloadTextures"), GlobalConfig());
  EXPECT_EQ(textures.calls,
            (std::vector<std::string>{"preload data\\pic.paa", "preload data\\tex.paa",
                                      "preload #(argb)x", "preload inner.paa"}));
  EXPECT_EQ(shapes.calls,
            (std::vector<std::string>{"new data\\tank.p3d 2", "new data\\Raw.p3d 2"}));
  const std::string context = (GlobalConfig() >> "CfgTex")->GetContext().Data();
  EXPECT_EQ(log.Transcript(), (std::vector<std::string>{
                                  "Report: Unknown preload flag  in bad1",
                                  "Report: Unknown preload flag \\*  in bad2",
                                  "Report: Preloaded texture missing not found in " + context}));
}

TEST_F(PreloadTest, TextureWithoutEngineIsSkipped) {
  GEngine = nullptr;
  PreloadTexture("Data\\Pic.paa");
  GEngine = &engine;
  EXPECT_EQ(textures.calls, std::vector<std::string>());
}

TEST_F(PreloadTest, ConfigWalkMakesClassesResident) {
  const Ref<IParamClassSource> source = new configtest::StubSource("stub", true);
  ParamParseOptions options;
  options.source = source;
  ASSERT_TRUE(Write("target.cpp", "class Target {\n"
                                  "  class A { class A1 {}; };\n"
                                  "  class B { class B1 { class B2 {}; }; };\n"
                                  "  class C { class C1 {}; };\n"
                                  "  class D { x = 1; };\n"
                                  "  class E { class E1 {}; };\n"
                                  "};\n"
                                  "class PreloadConfig {\n"
                                  "  class Target {\n"
                                  "    A = \".\"; B = \"*\"; C = \"bogus\"; D = \"FASTFIND\";\n"
                                  "    missing = \"*\";\n"
                                  "    class E { E1 = \".\"; };\n"
                                  "  };\n"
                                  "};\n"));
  ASSERT_EQ(ParamFileParse(GlobalConfig(), "target.cpp", options), 0);
  ParamEntryRef target = GlobalConfig() >> "Target";
  auto Source = [&](const char *path) {
    return target->FindEntryPath(path)->GetClassInterface()->SourceLink() != nullptr;
  };
  ASSERT_TRUE(Source("A") && Source("A/A1") && Source("E/E1"));

  PreloadConfigTree(*(GlobalConfig() >> "PreloadConfig"), GlobalConfig());
  struct Case {
    const char *path;
    bool source;
  } cases[] = {{"A", false}, {"A/A1", true},  {"B", false}, {"B/B1", false}, {"B/B1/B2", false},
               {"C", false}, {"C/C1", false}, {"E", true},  {"E/E1", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Source(c.path), c.source);
  }
  EXPECT_TRUE(target->FindEntryPath("D")->GetClassInterface()->HasIndex());
  EXPECT_FALSE(target->FindEntryPath("E")->GetClassInterface()->HasIndex());
  EXPECT_EQ(log.Transcript(),
            (std::vector<std::string>{"Report: Unknown preload flag bogus in C",
                                      "Report: Preloaded entry missing not found in " +
                                          std::string(target->GetContext().Data())}));
}

TEST_F(PreloadTest, MissingPreloadClassesWarnAndWalkNothing) {
  PreloadTextureTree(*(GlobalConfig() >> "PreloadTextures"), GlobalConfig());
  PreloadConfigTree(*(GlobalConfig() >> "PreloadConfig"), GlobalConfig());
  EXPECT_EQ(log.Count(LogChannel::WarningLevel), 2u);
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
  EXPECT_EQ(textures.calls, std::vector<std::string>());
}

} // namespace
} // namespace addontest
