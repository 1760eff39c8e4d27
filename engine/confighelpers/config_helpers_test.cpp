#include "engine/confighelpers/config_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "config/sum_calculator.h"
#include "core/containers/enum_names.h"
#include "core/math/vector3.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/mod_files.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

class ConfigHelpers : public ::testing::Test {
protected:
  ConfigHelpers() {
    InitConfigStatics();
    InitGlobalConfig();
  }
  ~ConfigHelpers() override {
    ExitGlobalConfig();
    SetLanguage("English");
  }

  void Parse(ParamFile &file, const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
  }

  RecordingLog _log;
};

TEST_F(ConfigHelpers, ColoursFromArrays) {
  ParamFile file;
  Parse(file, "a[]={0.5,1,0}; b[]={2,-1,0.5,0}; c[]={1,1}; d[]={1,1,1,1,1}; e[]={0.25,0.5,2};");
  struct Case {
    const char *name;
    PackedColor packed;
    bool ok;
    Color color;
  };
  const Case cases[] = {
      {"a", 0xFF80FF00, true, Color(0.5f, 1, 0, 1)},
      {"b", 0x00FF0080, true, Color(2, -1, 0.5f, 0)},
      {"c", 0xFFFFFFFF, false, WhiteColor},
      {"d", 0xFFFFFFFF, false, WhiteColor},
      {"e", 0xFF4080FF, true, Color(0.25f, 0.5f, 2, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ParamEntry &entry = *file.FindEntry(c.name);
    EXPECT_EQ(GetPackedColor(entry), c.packed);
    PackedColor packed = 0;
    EXPECT_EQ(ReadPackedColor(packed, entry), c.ok);
    EXPECT_EQ(packed, c.packed);
    Color color;
    EXPECT_EQ(ReadColor(color, entry), c.ok);
    EXPECT_FLOAT_EQ(color.r, c.color.r);
    EXPECT_FLOAT_EQ(color.g, c.color.g);
    EXPECT_FLOAT_EQ(color.b, c.color.b);
    EXPECT_FLOAT_EQ(color.a, c.color.a);
    EXPECT_FLOAT_EQ(GetColor(entry).a, c.color.a);
  }
  Vector3 v(9, 9, 9);
  EXPECT_FALSE(ReadVector3(v, *file.FindEntry("b")));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_TRUE(ReadVector3(v, *file.FindEntry("a")));
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 1.0f);
  EXPECT_TRUE(_log.Transcript().empty());
}

TEST_F(ConfigHelpers, NestedColourItems) {
  ParamFile file;
  Parse(file, "list[]={{1,0,0},{1,1}};");
  const ParamEntry &list = *file.FindEntry("list");
  Color color;
  EXPECT_TRUE(ReadColor(color, list[0]));
  EXPECT_FLOAT_EQ(color.r, 1.0f);
  EXPECT_FLOAT_EQ(color.a, 1.0f);
  EXPECT_FALSE(ReadColor(color, list[1]));
  EXPECT_FLOAT_EQ(color.g, 1.0f);
}

TEST_F(ConfigHelpers, SoundParameters) {
  ParamFile file;
  Parse(file, "shot[]={\"Sounds\\Shot\",0.3,1}; far[]={\"Sounds\\Shot\",0.3,1,50};"
              "hash[]={\"#Noise\",1,1}; short[]={\"x\",1}; nested[]={{\"\\A\\b.ogg\",2,1}};");
  struct Case {
    const char *name;
    bool ok;
    const char *file;
    float vol, freq, distance, volRnd;
  };
  const Case cases[] = {
      {"shot", true, "sounds\\shot.wss", 0.3f, 1, 300, 0.05f},
      {"far", true, "sounds\\shot.wss", 0.05f, 1, 50, 0.05f},
      {"hash", true, "#Noise", 1, 1, 1000, 0.05f},
      {"short", false, "", 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SoundPars pars;
    pars.name = "old";
    pars.vol = 7;
    EXPECT_EQ(ReadSoundPars(pars, *file.FindEntry(c.name)), c.ok);
    EXPECT_STREQ(pars.name, c.file);
    EXPECT_FLOAT_EQ(pars.vol, c.vol);
    EXPECT_FLOAT_EQ(pars.freq, c.freq);
    EXPECT_FLOAT_EQ(pars.distance, c.distance);
    EXPECT_FLOAT_EQ(pars.volRnd, c.volRnd);
    EXPECT_FLOAT_EQ(pars.freqRnd, 0);
  }
  SoundPars nested;
  EXPECT_TRUE(ReadSoundPars(nested, (*file.FindEntry("nested"))[0]));
  EXPECT_STREQ(nested.name, "a\\b.ogg");
  EXPECT_FLOAT_EQ(nested.distance, 2000);
  EXPECT_TRUE(_log.Transcript().empty());
}

TEST_F(ConfigHelpers, FontIdsFollowTheLanguage) {
  Parse(GlobalConfig(), "class CfgFonts { class English { Mono=\"MonoEn\"; };"
                        " class Korean { Mono=\"MonoKo\"; }; };");
  struct Case {
    const char *language;
    const char *font;
    const char *name;
    int32_t langID;
  };
  const Case cases[] = {
      {"English", "Mono", "MonoEn", 9},
      {"Korean", "Mono", "MonoKo", 18},
      {"Korean", "Serif", "Serif", 9},
      {"German", "Mono", "Mono", 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.font);
    SetLanguage(c.language);
    RefString name(c.font);
    FontID id = GetFontID(name);
    EXPECT_STREQ(id.name, c.name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(id.langID, c.langID);
  }
  EXPECT_TRUE(_log.Transcript().empty());
}

TEST_F(ConfigHelpers, WorldNamesFallBackToTheInitialWorld) {
  // The world file is searched in the mod folders through the file server.
  FileServerST server;
  InstalledTestServer installed(server);
  Parse(GlobalConfig(), "class CfgWorlds { initWorld=\"Isle\";"
                        " class Isle { worldName=\"\\Worlds\\Isle\"; }; };");
  RefString world("Isle");
  EXPECT_STREQ(GetWorldName(world), FindModFile("\\Worlds\\Isle", ".wrp"));
  world = "Desert";
  EXPECT_STREQ(GetWorldName(world), FindModFile("\\Worlds\\Isle", ".wrp"));
  EXPECT_STREQ(world, "Isle");
  EXPECT_TRUE(_log.Transcript().empty());

  ParamFile &config = GlobalConfig();
  config.Clear();
  Parse(config, "class CfgWorlds { initWorld=\"Gone\"; };");
  world = "Desert";
  EXPECT_TRUE(GetWorldName(world).IsNull());
  EXPECT_EQ(_log.Transcript(), (std::vector<std::string>{"Debug: No world found"}));
}

TEST_F(ConfigHelpers, EntriesByPathAndCheckValues) {
  Parse(GlobalConfig(), "class CfgWorlds { class Isle { worldName=\"isle\"; }; };"
                        "class CfgOther { a=1; };");
  EXPECT_TRUE(FindConfigEntryByPath("CFG/CfgWorlds").NotNull());
  EXPECT_STREQ(FindConfigEntryByPath("cfg/CfgWorlds/Isle")->GetName(), "Isle");
  const char *none[] = {"", "x/y", "CfgWorlds", "/cfg/CfgWorlds", "cfgx/CfgWorlds"};
  auto sumOf = [](const ParamEntry &entry) {
    CRCSumCalculator calculator;
    calculator.Reset();
    entry.CalculateSum(calculator);
    return uint32_t(calculator.GetResult());
  };
  uint32_t whole = sumOf(GlobalConfig());
  for (const char *path : none) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(FindConfigEntryByPath(path).IsNull());
    EXPECT_EQ(ConfigCheckSum(path), whole);
  }
  EXPECT_EQ(ConfigCheckSum("cfg/CfgWorlds"), sumOf(*FindConfigEntryByPath("cfg/CfgWorlds")));
}

TEST_F(ConfigHelpers, CameraViewNames) {
  const EnumName *names = GetCameraTypeNames();
  EXPECT_EQ(GetEnumValue(names, "gunner"), 1);
  EXPECT_EQ(GetEnumValue(names, "CARGO"), 0);
  EXPECT_STREQ(GetEnumName(names, 3), "GROUP");
  EXPECT_STREQ(GetEnumName(names, 0), "INTERNAL");
}

} // namespace
