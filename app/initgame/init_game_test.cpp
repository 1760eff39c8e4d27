#include "app/initgame/init_game.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/texture/texture_headers.h"
#include "settings/command_line.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/product.h"
#include "settings/settings_test_support.h"
#include "ui/difficulty/config.h"
#include "ui/input/input.h"

namespace {

using testkit::LogChannel;

// The classes start-up reads, as the program's own configuration holds them.
const char *const GameConfiguration = R"(
scriptsPath = "scripts\custom\";
class CfgWorlds {
  initWorld = "Intro";
  class Intro {};
  class Desert: Intro {};
};
class CfgDifficulties {
  default = "Regular";
  class Cadet { displayName = "Cadet"; class Flags { Armor[] = {1, 1}; }; skillFriendly = 1; };
  class Regular { displayName = "Regular"; class Flags { Armor[] = {0, 1}; };
                  skillFriendly = 0.5; };
};
class CfgDefaultSettings {
  class UserInfo {
    blood = 1;
    difficulty = "Regular";
    class Identity { face = "Default"; speaker = "Male01"; };
  };
};
class CfgVoiceTypes { noVoice = 0; class Male01 {}; class Male02 {}; };
class CfgVoiceMask { class Radio {}; class Robot {}; };
class CfgDefaultKeysMapping { Fire[] = {57}; };
)";

class InitGameTest : public apptest::AppTest {
protected:
  InitGameTest() {
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitConfig();
    InitInput();
    SetPlayerName(RefString("Player"));
    // A probe header: loading the headers at start-up begins with an empty table.
    TextureHeader probe;
    probe.state.name = RefString("probe.paa");
    GetTextureHeaderManager().Insert(probe);
    Parse(GameConfiguration);
  }
  ~InitGameTest() override {
    DoneTextureHeaders();
    ExitInput();
    ExitUserActions();
    ExitConfig();
    ExitGlobalConfig();
    SetLanguage("English");
  }

  void Parse(const std::string &text) {
    ASSERT_TRUE(Write("bin/config.cpp", text));
    ASSERT_EQ(ParamFileParse(GlobalConfig(), "bin\\config.cpp", ParamParseOptions()), ParamParseOk);
  }
  // Runs option pass 3 (which reads "world=") over a fresh set of options.
  static void CommandLine(const std::vector<const char *> &args) {
    InitStartupOptions();
    SetPlayerName(RefString("Player"));
    std::string line;
    for (const char *arg : args)
      line += std::string(arg) + " ";
    ForEachArgument(line.c_str(), ParseOptionsPass3);
  }

  static bool HeadersLoaded() { return GetTextureHeaderManager().Find("probe.paa").IsEmpty(); }
};

TEST_F(InitGameTest, FirstStartWritesTheDefaultProfile) {
  ASSERT_TRUE(Write("clipboard.txt", "left over"));
  log.Clear();
  InitGameSettings();
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>());
  EXPECT_EQ(Read("player/player.cfg"), "blood=1;\r\n"
                                       "difficulty=\"Regular\";\r\n"
                                       "class Identity\r\n"
                                       "{\r\n"
                                       "\tface=\"Default\";\r\n"
                                       "\tspeaker=\"Male01\";\r\n"
                                       "};\r\n");
  EXPECT_EQ(Read("clipboard.txt"), "");
  const Config &config = *GConfig;
  EXPECT_STREQ(config.worldName, "Intro");
  EXPECT_STREQ(config.missionName, "");
  EXPECT_STREQ(GetScriptsPath(), "scripts\\custom\\");
  EXPECT_STREQ(config.face, "Default");
  EXPECT_STREQ(config.glasses, "None");
  EXPECT_STREQ(config.speaker, "Male01");
  EXPECT_EQ(config.voicePitch, 1.0f);
  EXPECT_STREQ(config.voiceMask, "Radio");
  EXPECT_EQ(config.blood, 1);
  EXPECT_EQ(config.GetDifficultyCount(), 2);
  EXPECT_FALSE(HeadersLoaded());
  // The key tables are loaded and the bindings are their defaults.
  ASSERT_EQ(GInput->GetBinding(UAFire).keys.Size(), 1);
  EXPECT_EQ(GInput->GetBinding(UAFire).keys[0], 57u);
}

TEST_F(InitGameTest, ExistingProfileIsRead) {
  const std::string profile = "blood=2;\r\nheadBob=0.5;\r\nclass Identity\r\n{\r\n"
                              "\tface=\"Face5\";\r\n\tpitch=0.9;\r\n\tmask=\"Robot\";\r\n};\r\n"
                              "class Difficulties\r\n{\r\n\tclass Regular\r\n\t{\r\n"
                              "\t\tskillFriendly=0.25;\r\n\t};\r\n};\r\n";
  ASSERT_TRUE(Write("player/player.cfg", profile));
  SetLanguage("Korean");
  InitGameSettings();
  const Config &config = *GConfig;
  EXPECT_STREQ(config.face, "Face5");
  EXPECT_STREQ(config.glasses, "None");
  EXPECT_STREQ(config.speaker, "Male01");
  EXPECT_FLOAT_EQ(config.voicePitch, 0.9f);
  EXPECT_STREQ(config.voiceMask, "Robot");
  EXPECT_EQ(config.blood, 2);
  EXPECT_EQ(config.headBob, 0.5f);
  EXPECT_EQ(GConfig->GetDifficulty(1)->skillFriendly, 0.25f);
  EXPECT_TRUE(HeadersLoaded());
  // Reading never writes.
  EXPECT_EQ(Read("player/player.cfg"), profile);
}

TEST_F(InitGameTest, BloodByLanguage) {
  const struct {
    const char *language;
    const char *profile;
    int32_t blood;
    float headBob;
  } cases[] = {
      {"Korean", nullptr, 0, 1.0f},    {"Korean", "headBob=0.75;", 0, 0.75f},
      {"Korean", "blood=2;", 2, 1.0f}, {"English", "blood=0;", 0, 1.0f},
      {"English", nullptr, 1, 1.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + (c.profile ? c.profile : "(none)"));
    std::remove(cwd.Dir().File("player/player.cfg").c_str());
    if (c.profile != nullptr) {
      ASSERT_TRUE(Write("player/player.cfg", c.profile));
    }
    server.Clear();
    SetLanguage(c.language);
    GConfig->headBob = 1.0f;
    InitGameSettings();
    EXPECT_EQ(GConfig->blood, c.blood);
    EXPECT_EQ(GConfig->headBob, c.headBob);
  }
}

TEST_F(InitGameTest, UnparsableProfileIsKept) {
  const std::string broken = "class Identity { face = \"Face5\";\r\n";
  ASSERT_TRUE(Write("player/player.cfg", broken));
  InitGameSettings();
  EXPECT_EQ(Read("player/player.cfg"), broken);
  const std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "User profile Player\\Player.cfg does not parse; defaults used");
  EXPECT_STREQ(GConfig->face, "Default");
  EXPECT_EQ(GConfig->GetDifficultyCount(), 2);
  EXPECT_FALSE(HeadersLoaded());
}

TEST_F(InitGameTest, StartupWorld) {
  const std::string longName(80, 'w');
  const struct {
    std::vector<const char *> args;
    const char *world;
    std::vector<std::string> reports;
  } cases[] = {
      {{}, "Intro", {}},
      {{"-world=Desert"}, "Desert", {}},
      {{"-world=desert"}, "desert", {}},
      {{"-world=Moon"}, "", {"World Moon not found in CfgWorlds"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.world);
    CommandLine(c.args);
    log.Clear();
    InitGameSettings();
    EXPECT_STREQ(GConfig->worldName, c.world);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.reports);
  }

  // A name the 80-byte field cannot hold is refused rather than cut.
  Parse("class CfgWorlds { initWorld = \"" + longName + "\"; };");
  CommandLine({});
  log.Clear();
  InitGameSettings();
  EXPECT_STREQ(GConfig->worldName, "");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"World name " + longName + " is longer than 79 characters"});
}

TEST_F(InitGameTest, MissingClassesWarnAndLeaveEmpty) {
  GlobalConfig().Clear();
  SetScriptsPath(RefString("scripts\\"));
  log.Clear();
  InitGameSettings();
  EXPECT_STREQ(GConfig->worldName, "");
  EXPECT_STREQ(GetScriptsPath(), "");
  EXPECT_STREQ(GConfig->speaker, "");
  EXPECT_GT(log.Count(LogChannel::WarningLevel) + log.Count(LogChannel::Warning), 0u);
  EXPECT_EQ(GConfig->GetDifficultyCount(), 0);
}

} // namespace
