#include "engine/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/engine_dummy.h"
#include "engine/texture.h"
#include "engine/texture/pixel_access.h"
#include "engine/texture/texture_sampler.h"
#include "engine/texture/texture_test_support.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// The game configuration, the texture services and a working folder for surface files.
class SurfaceTest : public texturetest::TextureServicesTest {
protected:
  SurfaceTest() : TextureServicesTest(false) { InitConfigStatics(); }

  void SetUp() override {
    TextureServicesTest::SetUp();
    InitGlobalConfig();
  }
  void TearDown() override {
    ExitGlobalConfig();
    TextureServicesTest::TearDown();
  }

  // Replaces the game configuration with the text.
  static void SetConfig(const std::string &text) {
    GlobalConfig().Clear();
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  // The loaded surface "#name" of a bank that read "CfgSurfaces".
  static const SurfaceInfo *Find(const AbstractTextBank &bank, const char *name) {
    for (int32_t i = 0; i < bank.SurfaceCount(); ++i)
      if (strcmp(bank.GetSurface(i)->GetName().Data(), name) == 0)
        return bank.GetSurface(i);
    return nullptr;
  }

  testkit::ScopedWorkingDir _dir;
};

// A surface class with the required keys and what is given.
std::string Surface(const std::string &name, const std::string &keys,
                    const std::string &environ = "dirt", int isWater = 0) {
  return "class " + name + " { rough = 0.1; dust = 0.2; soundEnviron = \"" + environ +
         "\"; impact = \"hitGround\"; isWater = " + std::to_string(isWater) + "; " + keys + " };\n";
}

TEST(SurfacePatternTest, SimplePatterns) {
  struct Case {
    const char *text, *pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a*", true}, {"abc", "a?c", true}, {"ab", "ab?", false}, {"abc", "ABC", false},
      {"", "*", true},     {"abc", "abc", true}, {"abc", "ab", false}, {"ab", "abc", false},
      {"abc", "*", true},  {"", "", true},       {"abc", "?b*", true}, {"a", "??", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(MatchSimplePattern(c.text, c.pattern), c.match);
  }
}

TEST(SurfacePatternTest, FilesPatternsAllowSixTrailingQuestionMarks) {
  struct Case {
    const char *files;
    bool match;
  };
  const Case cases[] = {
      {"grass_co", true},       {"grass_*", true},         {"grass_co??????", true},
      {"grass_c??????", false}, {"grass_co?????x", false}, {"grass_co???????", false},
      {"Grass_co", false},      {"default", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.files);
    EXPECT_EQ(MatchFilesPattern("grass_co", c.files), c.match);
  }
  // A base name longer than 255 characters never takes the six-mark rule.
  const std::string longBase(256, 'a');
  EXPECT_FALSE(MatchFilesPattern(longBase.c_str(), (longBase + "??????").c_str()));
  EXPECT_TRUE(MatchFilesPattern(longBase.c_str(), "a*"));
}

TEST_F(SurfaceTest, TexturesFindTheirSurfaceByPatternThenFilesThenDefault) {
  SetConfig("class CfgSurfaces {\n" + Surface("Grass", "files = \"grass_*\";") +
            Surface("Road", "pattern = \"*\\grass_road*\"; files = \"grass_road\";") +
            Surface("Fallback", "files = \"default\";") + "  bad = 1;\n};\n");
  RecordingLog log;
  TextBankDummy bank;
  bank.LoadSurfaces();
  ASSERT_EQ(bank.SurfaceCount(), 3);
  const SurfaceInfo *grass = Find(bank, "#Grass");
  const SurfaceInfo *road = Find(bank, "#Road");
  const SurfaceInfo *fallback = Find(bank, "#Fallback");
  ASSERT_TRUE(grass && road && fallback);
  EXPECT_STREQ(road->GetClassName().Data(), "Road");
  // A pattern leaves the files value empty even when the class has one.
  EXPECT_STREQ(road->GetPattern().Data(), "*\\grass_road*");
  EXPECT_TRUE(road->GetFiles().IsNull());

  struct Case {
    const char *texture;
    const SurfaceInfo *surface;
  };
  const Case cases[] = {
      {"data\\grass_co.paa", grass},
      // The pattern is tried before the files value of the earlier class.
      {"data\\grass_road.paa", road},
      {"DATA\\GRASS_ROAD.PAA", road},
      {"data\\sand_co.paa", fallback},
      {"grass_x", grass},
      {"", fallback},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.texture);
    EXPECT_EQ(bank.FindSurface(c.texture), c.surface);
  }
  EXPECT_TRUE(log.Transcript().empty());

  // Without a "default" files value a texture that matches nothing keeps the empty surface.
  SetConfig("class CfgSurfaces {\n" + Surface("Grass", "files = \"grass_*\";") + "};\n");
  TextBankDummy plain;
  plain.LoadSurfaces();
  EXPECT_EQ(plain.FindSurface("data\\sand_co.paa"), EmptySurface());
  EXPECT_EQ(EmptySurface()->GetThickness(), -1.0f);
  EXPECT_EQ(EmptySurface()->GetHitSound(), 0);

  // A texture of the engine's bank gets its surface when it is named.
  EngineDummy engine;
  Engine *previous = GEngine;
  GEngine = &engine;
  engine.TextBank()->LoadSurfaces();
  Ref<Texture> texture = LoadTextureByName("data\\grass_co.paa");
  EXPECT_STREQ(texture->GetSurface()->GetName().Data(), "#Grass");
  texture.Release();
  GEngine = previous;
}

TEST_F(SurfaceTest, AnEmptyConfigurationLoadsNothingAndAMissingClassIsReported) {
  RecordingLog log;
  TextBankDummy bank;
  bank.LoadSurfaces();
  EXPECT_EQ(bank.SurfaceCount(), 0);
  EXPECT_TRUE(log.Transcript().empty());
  SetConfig("class Other {};");
  bank.LoadSurfaces();
  EXPECT_EQ(bank.SurfaceCount(), 0);
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            std::vector<std::string>{"No entry '.CfgSurfaces'."});
}

TEST_F(SurfaceTest, KeysGiveTheSurfaceItsValues) {
  SetConfig("class CfgSurfaces {\n" +
            Surface("Road",
                    "bulletPenetrability = 10; bulletPenetrabilityWithThickness = 50; "
                    "thickness = 30; soundHit = \"METAL_PLATE\"; files = \"road_*\";",
                    "Road") +
            Surface("Sea", "soundHit = \"squelch\";", "water", 1) +
            Surface("Plain", "bulletPenetrability = 200; terrainClutterFactor = 0.5;") + "};\n");
  RecordingLog log;
  Ref<SurfaceInfo> road = new SurfaceInfo("#Road");
  Ref<SurfaceInfo> sea = new SurfaceInfo("#Sea");
  Ref<SurfaceInfo> plain = new SurfaceInfo("#Plain");

  EXPECT_STREQ(road->GetName().Data(), "#Road");
  EXPECT_FLOAT_EQ(road->GetRough(), 0.1f);
  EXPECT_FLOAT_EQ(road->GetDust(), 0.2f);
  EXPECT_STREQ(road->GetImpact().Data(), "hitGround");
  for (int32_t type = -1; type <= GroundTypeCount; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(road->GetGroundWeight(type), type == GroundAsphalt ? 1.0f : 0.0f);
    EXPECT_EQ(sea->GetGroundWeight(type), 0.0f);
  }
  EXPECT_FLOAT_EQ(road->GetBulletPenetrability(), 20000.0f);
  EXPECT_FLOAT_EQ(plain->GetBulletPenetrability(), 5000.0f);
  EXPECT_FLOAT_EQ(sea->GetBulletPenetrability(), 0.0f);
  EXPECT_FLOAT_EQ(road->GetThickness(), 0.03f);
  EXPECT_EQ(sea->GetThickness(), -1.0f);
  EXPECT_EQ(road->GetHitSound(), 4);
  EXPECT_EQ(sea->GetHitSound(), 0);
  EXPECT_TRUE(sea->IsWater());
  EXPECT_FLOAT_EQ(sea->GetTerrainClutterFactor(), 1.0f);
  EXPECT_FLOAT_EQ(road->GetTerrainClutterFactor(), 0.0f);
  EXPECT_FLOAT_EQ(plain->GetTerrainClutterFactor(), 0.5f);
  // The file patterns are the bank's business.
  EXPECT_TRUE(road->GetFiles().IsNull());
  const std::string path =
      (GlobalConfig() >> "CfgSurfaces" >> "Sea")->GetContext("soundHit").Data();
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Unknown hit sound type in " + path});

  struct Case {
    const char *environ;
    int32_t ground;
  };
  const Case environs[] = {
      {"gravel", GroundGravel}, {"ROCK", GroundRock},   {"sand", GroundSand},
      {"hallway", GroundRock},  {"grass", GroundGrass}, {"drygrass", GroundGrass},
      {"forest", GroundGrass},  {"mud", GroundMud},     {"roads", -1}};
  for (const Case &c : environs) {
    SCOPED_TRACE(c.environ);
    SetConfig("class CfgSurfaces {\n" + Surface("S", "", c.environ) + "};\n");
    Ref<SurfaceInfo> surface = new SurfaceInfo("#S");
    for (int32_t type = 0; type < GroundTypeCount; ++type)
      EXPECT_EQ(surface->GetGroundWeight(type), type == c.ground ? 1.0f : 0.0f);
  }
}

TEST_F(SurfaceTest, ClutterComesFromTheSurfaceCharacter) {
  SetConfig(
      "class CfgSurfaceCharacters {\n"
      "  class Six { probability[] = {0.1, 0.2, 0.3, 0.1, 0.1, 0.1}; };\n"
      "  class Named { probability[] = {0.5, 0.25}; names[] = {\"GrassA\", \"B\", \"C\"}; };\n"
      "};\n"
      "class CfgSurfaces {\n" +
      Surface("Wild", "character = \"Six\";") + Surface("Field", "character = \"Named\";") +
      "};\n");
  RecordingLog log;
  Ref<SurfaceInfo> wild = new SurfaceInfo("#Wild");
  const std::string six = (GlobalConfig() >> "CfgSurfaceCharacters" >> "Six")->GetContext().Data();
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Too many clutter types in " + six + " (6>4)",
                                      "Default clutter names TypeX used for " + six}));
  ASSERT_EQ(wild->GetClutter().Size(), 4);
  const float sums[4] = {0.1f, 0.1f + 0.2f, 0.1f + 0.2f + 0.3f, 0.1f + 0.2f + 0.3f + 0.1f};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(wild->GetClutter()[i].probability, sums[i]);
    EXPECT_EQ(std::string(wild->GetClutter()[i].name.Data()), "type" + std::to_string(i + 1));
    EXPECT_EQ(wild->GetClutter()[i].index, -1);
  }

  log.Clear();
  Ref<SurfaceInfo> field = new SurfaceInfo("#Field");
  const std::string named =
      (GlobalConfig() >> "CfgSurfaceCharacters" >> "Named")->GetContext().Data();
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      std::vector<std::string>{"Clutter names value count different in " + named + " (3!=2)"});
  ASSERT_EQ(field->GetClutter().Size(), 2);
  EXPECT_STREQ(field->GetClutter()[0].name.Data(), "grassa");
  EXPECT_STREQ(field->GetClutter()[1].name.Data(), "b");
  EXPECT_FLOAT_EQ(field->GetClutter()[1].probability, 0.75f);
}

TEST_F(SurfaceTest, AHeightMapSamplesItsTexture) {
  const char *name = "#(ai,8,8,1)dither(0,255)";
  SetConfig("class CfgSurfaces {\n" +
            Surface("Hill", std::string("heightMap = \"") + name + "\";") +
            Surface("Hole", "heightMap = \"data\\Missing.paa\";") + "};\n");
  RecordingLog log;
  Ref<SurfaceInfo> hill = new SurfaceInfo("#Hill");
  TextureSampler *sampler = hill->GetHeightMap();
  ASSERT_NE(sampler, nullptr);
  // A dither source makes its whole chain of levels: 8, 4, 2, 1.
  ASSERT_EQ(sampler->LevelCount(), 4);

  // The oracle: the pixels of the same source read directly.
  MipmapLevelInfo levels[6];
  ITextureSource *source = SelectTextureSourceFactory(name)->Create(name, levels, 6);
  ASSERT_NE(source, nullptr);
  std::vector<uint8_t> data(size_t(ImageSize(source->GetFormat(), 8, 8)));
  levels[0].pitch = int16_t(data.size() / 8);
  levels[0].destFormat = uint8_t(source->GetFormat());
  ASSERT_TRUE(source->GetMipmapData(data.data(), levels[0], 0, 0));
  delete source;
  auto Expected = [&](int x, int y) {
    const uint32_t argb = GetPixel(levels[0], data.data(), x, y);
    return Color(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                 float(argb & 0xFF) / 255, float(argb >> 24) / 255);
  };
  bool columnsDiffer = false;
  for (int y = 0; y < 8; ++y) {
    // u = 1.25 on a width of 8: round(10 - 0.5) = 10, wrapped to column 2.
    const Color got = sampler->Sample(1.25f, (y + 0.5f) / 8, 0);
    const Color want = Expected(2, y);
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.a, want.a);
    columnsDiffer = columnsDiffer || Expected(1, y).a != want.a || Expected(3, y).a != want.a;
  }
  EXPECT_TRUE(columnsDiffer);

  Ref<SurfaceInfo> hole = new SurfaceInfo("#Hole");
  EXPECT_NE(hole->GetHeightMap(), nullptr);
  EXPECT_EQ(hole->GetHeightMap()->LevelCount(), 0);
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{"Unknown sampler texture type data\\missing.paa."});

  // Levels the source did not make answer transparent black.
  TextureSampler six("#(ai,64,64,6)perlinnoise(1,1,0,1)");
  ASSERT_EQ(six.LevelCount(), 6);
  EXPECT_EQ(six.GetLevel(5).width, 2);
  for (int32_t level : {-1, 6, 7}) {
    SCOPED_TRACE(level);
    const Color none = six.Sample(0.5f, 0.5f, level);
    EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0f);
  }
  EXPECT_GT(six.Sample(0.5f, 0.5f, 5).a, 0.0f);
}

TEST_F(SurfaceTest, SurfaceFilesAreFoundByNameAndLoadedOnce) {
  ASSERT_TRUE(_dir.Dir().Write("data/mud.bisurf", "rough = 0.3; dust = 0.4; soundEnviron = "
                                                  "\"mud\"; impact = \"hitMud\"; isWater = 0;\n"));
  ASSERT_TRUE(_dir.Dir().Write("data/empty.bisurf", "\n"));
  SetConfig("class CfgSurfaces {\n" + Surface("Grass", "files = \"grass_*\";") + "};\n");
  RecordingLog log;
  TextBankDummy bank;
  bank.LoadSurfaces();
  ASSERT_EQ(bank.SurfaceCount(), 1);

  SurfaceInfo *mud = bank.FindSurfaceByName("data\\mud.bisurf");
  ASSERT_NE(mud, nullptr);
  EXPECT_EQ(bank.SurfaceCount(), 2);
  EXPECT_FLOAT_EQ(mud->GetRough(), 0.3f);
  EXPECT_EQ(mud->GetGroundWeight(GroundMud), 1.0f);
  EXPECT_EQ(bank.FindSurfaceByName("DATA\\Mud.BISURF"), mud);
  EXPECT_EQ(bank.FindSurfaceByName("#grass"), bank.GetSurface(0));
  EXPECT_EQ(bank.SurfaceCount(), 2);
  EXPECT_TRUE(log.Transcript().empty());

  // An empty file, a missing one and one outside the data folders stay not loaded.
  for (const char *name : {"data\\empty.bisurf", "data\\none.bisurf", "..\\data\\mud.bisurf"}) {
    SCOPED_TRACE(name);
    log.Clear();
    SurfaceInfo *surface = bank.FindSurfaceByName(name);
    EXPECT_FLOAT_EQ(surface->GetRough(), 0.0f);
    EXPECT_EQ(surface->GetThickness(), -1.0f);
    EXPECT_EQ(log.Lines(LogChannel::Report),
              std::vector<std::string>{std::string("Cannot load surface info ") + name});
  }
  EXPECT_EQ(bank.SurfaceCount(), 5);
}

} // namespace
