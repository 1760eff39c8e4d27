#include "mission/missiondirs/mission_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/stringtable/stringtable.h"
#include "core/platform/init_functions.h"
#include "files/banks/bank_test_support.h"
#include "landscape/landscape.h"
#include "mission/missiondirs/namespace_list.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "settings/options.h"
#include "world/world.h"

namespace {

using testkit::LogChannel;

std::vector<std::string> Calls;

class RecordingWorld final : public World {
public:
  void ResetState() override { Calls.push_back("ResetState"); }
  void ClearMission() override { Calls.push_back("ClearMission"); }
  GameDataNamespace *MissionNamespace() override { return ns; }
  GameDataNamespace *ns = nullptr;
};

class RecordingLandscape final : public Landscape {
public:
  void ResetState() override { Calls.push_back("Landscape::ResetState"); }
};

class MissionDirsTest : public banktest::BankTest {
protected:
  MissionDirsTest() {
    InitConfigStatics();
    InitScriptCore();
    InstallCPreprocessorFunctions();
    InitStringtables();
    InitStartupOptions();
    InitMissionDirs();
    Calls.clear();
  }
  ~MissionDirsTest() override {
    GWorld = nullptr;
    GLandscape = nullptr;
    SetMission("", "", RefString(), false);
    SetBaseDirectory(false, RefString(), false);
    ExitMissionDirs();
    ExitStringtables();
    InstallDefaultConfigHooks();
  }
  static std::string Text(const RefString &text) { return text.Data(); }
};

TEST_F(MissionDirsTest, MissionDirectoryTable) {
  struct Case {
    const char *base;
    bool userMission;
    const char *subdirectory;
    const char *campaign;
    const char *world;
    const char *mission;
    const char *expected;
  };
  const Case cases[] = {
      {"", false, "mpmissions\\", nullptr, "Isle", "Hold", "mpmissions\\Hold.Isle\\"},
      {"", false, "mpmissions\\", "Red", "Isle", "__cur_mp", "mpmissions\\__cur_mp.Isle\\"},
      {"", false, "missions\\", "Red", "Isle", "__CUR_SP", "missions\\__CUR_SP.Isle\\"},
      {"Campaigns\\Red\\", false, "missions\\", "Red", "Isle", "M01",
       "Campaigns\\Red\\missions\\M01\\"},
      {"Missions\\Set\\", true, "", nullptr, "Isle", "Solo", "Alpha\\Missions\\Set\\Solo.Isle\\"},
      {"", false, "missions\\", nullptr, "Isle", "", ""},
  };
  SetPlayerName(RefString("Alpha"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    SetBaseDirectory(c.userMission, RefString(c.base), false);
    ASSERT_TRUE(SetMissionAndCampaign(c.world, c.mission, RefString(c.subdirectory),
                                      RefString(c.campaign), RefString(), false));
    EXPECT_EQ(Text(GetMissionDirectory()), c.expected);
  }
  SetBaseDirectory(true, RefString("Missions\\Set\\"), false);
  EXPECT_EQ(Text(GetBaseDirectory()), "Alpha\\Missions\\Set\\");
  EXPECT_EQ(Text(GetStoredBaseDirectory()), "Missions\\Set\\");
  EXPECT_TRUE(IsUserMission());
  EXPECT_EQ(Text(GetCampaignMissionDirectory("Red", "M01")), "Red\\missions\\M01\\");
  EXPECT_EQ(Text(GetProfileDirectoryOf("Bravo")), "Bravo\\");
  EXPECT_TRUE(GetProfileDirectoryOf("").IsNull());
}

TEST_F(MissionDirsTest, SaveDirectoryTableMakesTheFolder) {
  struct Case {
    const char *base;
    bool userMission;
    const char *subdirectory;
    const char *battle;
    const char *mission;
    const char *expected;
  };
  const Case cases[] = {
      {"", false, "mpmissions\\", "", "Hold", "Alpha\\Saved\\mpmissions\\Hold.Isle\\"},
      {"Campaigns\\Red\\", false, "missions\\", "B1", "M01", "Alpha\\Saved\\Campaigns\\Red\\"},
      {"Campaigns\\Red\\", false, "missions\\", "", "M01",
       "Alpha\\Saved\\Campaigns\\Red\\missions\\M01.Isle\\"},
      {"Missions\\Set\\", true, "missions\\", "", "Solo",
       "Alpha\\UserSaved\\missions\\Solo.Isle\\"},
      {"Missions\\Set\\", true, "missions\\", "", "", nullptr},
  };
  SetPlayerName(RefString("Alpha"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mission);
    SetBaseDirectory(c.userMission, RefString(c.base), false);
    ASSERT_TRUE(SetMissionAndCampaign("Isle", c.mission, RefString(c.subdirectory),
                                      RefString(c.battle[0] ? "Red" : ""), RefString(c.battle),
                                      false));
    const RefString folder = GetSaveDirectory();
    if (c.expected == nullptr) {
      EXPECT_TRUE(folder.IsNull());
      continue;
    }
    EXPECT_EQ(Text(folder), c.expected);
    // Made on disk (the file layer's names are lower case).
    std::string onDisk = c.expected;
    for (char &ch : onDisk)
      ch = ch == '\\' ? '/' : char(tolower(static_cast<unsigned char>(ch)));
    struct stat info {};
    EXPECT_EQ(stat(onDisk.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
  }
}

TEST_F(MissionDirsTest, MissionFromEntry) {
  ParamFile entry;
  entry.Add("directory", "missions\\Test.Isle");
  EXPECT_TRUE(SetMissionFromEntry(entry));
  EXPECT_EQ(Text(GetBaseSubdirectory()), "missions\\");
  EXPECT_STREQ(GetMissionName(), "Test");
  EXPECT_STREQ(GetWorldName(), "Isle");

  const char *refused[] = {"Test.Isle", "missions\\Test", "a.b\\Test"};
  for (const char *text : refused) {
    SCOPED_TRACE(text);
    ParamFile other;
    other.Add("directory", text);
    EXPECT_FALSE(SetMissionFromEntry(other));
    EXPECT_STREQ(GetMissionName(), "Test");
    EXPECT_EQ(Text(GetBaseSubdirectory()), "missions\\");
  }
  ParamFile none;
  EXPECT_FALSE(SetMissionFromEntry(none));
}

TEST_F(MissionDirsTest, NamesThatLeaveTheFolderAreRefused) {
  ASSERT_TRUE(SetMission("Isle", "Good", RefString("missions\\"), false));
  const struct {
    const char *world, *mission, *reported;
  } cases[] = {
      {"Isle", "..\\x", "..\\x"}, {"Isle", "a\\b", "a\\b"}, {"Isle", "a/b", "a/b"},
      {"..", "M", ".."},          {"Isle", "~x", "~x"},     {"c:", "M", "c:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mission);
    log.Clear();
    EXPECT_FALSE(SetMission(c.world, c.mission, RefString("other\\"), false));
    EXPECT_EQ(log.Lines(LogChannel::Report),
              (std::vector<std::string>{std::string("Invalid mission name ") + c.reported}));
    EXPECT_STREQ(GetMissionName(), "Good");
    EXPECT_STREQ(GetWorldName(), "Isle");
    EXPECT_EQ(Text(GetBaseSubdirectory()), "missions\\");
  }
}

TEST_F(MissionDirsTest, LongNamesAreCut) {
  std::string name(100, 'm');
  ASSERT_TRUE(SetMission("Isle", name.c_str(), RefString("missions\\"), false));
  EXPECT_EQ(std::string(GetMissionName()), std::string(79, 'm'));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Mission name " + name + " cut to 79 characters"}));
}

TEST_F(MissionDirsTest, StringTablesAndDescriptions) {
  ASSERT_TRUE(Write("campaigns/red/stringtable.csv", "LANGUAGE,English\nSTR_C,Campaign text\n"));
  ASSERT_TRUE(Write("campaigns/red/description.ext", "title=\"Red\";\n"));
  ASSERT_TRUE(Write("campaigns/red/missions/m01/stringtable.csv",
                    "LANGUAGE,English\nSTR_M,Mission text\n"));
  ASSERT_TRUE(Write("campaigns/red/missions/m01/description.ext", "onLoad=\"x\";\n"));
  server.Clear();

  SetCampaign(RefString("Campaigns\\Red"));
  EXPECT_EQ(Text(GetCampaignFolder()), "Campaigns\\Red");
  EXPECT_EQ(Text(GetStoredBaseDirectory()), "Campaigns\\Red\\");
  StringtableContext *campaign = FindStringtableContext("Campaign");
  ASSERT_NE(campaign, nullptr);
  EXPECT_EQ(campaign->priority, 1.0f);
  EXPECT_STREQ(FindString("STR_C").Data(), "Campaign text");
  EXPECT_STREQ((GetBaseDescription() >> "title")->GetValue().Data(), "Red");

  ASSERT_TRUE(SetMissionAndCampaign("Isle", "M01", RefString("missions\\"), RefString("Red"),
                                    RefString("B1"), false));
  StringtableContext *mission = FindStringtableContext("Mission");
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->priority, 2.0f);
  EXPECT_STREQ(FindString("STR_M").Data(), "Mission text");
  EXPECT_STREQ((GetMissionDescription() >> "onLoad")->GetValue().Data(), "x");
  EXPECT_EQ(Text(GetCurrentBattle()), "B1");
  EXPECT_STREQ(GetMissionDescription().GetName().Data(),
               "Campaigns\\Red\\missions\\M01\\description.ext");
}

TEST_F(MissionDirsTest, BrokenDescriptionLeavesItEmpty) {
  ASSERT_TRUE(Write("missions/bad.isle/description.ext", "title \"x\";\n"));
  server.Clear();
  ASSERT_TRUE(SetMissionInMissionsFolder("Isle", "Bad", false));
  EXPECT_EQ(GetMissionDescription().GetEntryCount(), 0);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  EXPECT_FALSE(log.Lines(LogChannel::Report).empty());
}

TEST_F(MissionDirsTest, ResetsReachTheWorldAndTheLandscape) {
  // Nothing exists: nothing to reset.
  SetBaseDirectory(false, RefString("base\\"), true);
  ASSERT_TRUE(SetMission("Isle", "M", RefString("missions\\"), true));
  EXPECT_TRUE(Calls.empty());

  RecordingWorld world;
  RecordingLandscape landscape;
  GameDataNamespace *ns = new GameDataNamespace(nullptr, RefString("mission"), false, true);
  ns->VarSet("value", GameValue(1.0f), false);
  world.ns = ns;
  GWorld = &world;
  GLandscape = &landscape;
  SetBaseDirectory(false, RefString("base\\"), true);
  EXPECT_EQ(Calls, (std::vector<std::string>{"ResetState", "Landscape::ResetState"}));
  GameValue value;
  EXPECT_FALSE(ns->VarGet("value", value));

  Calls.clear();
  ASSERT_TRUE(SetMission("Isle", "M", RefString("missions\\"), true));
  EXPECT_EQ(Calls,
            (std::vector<std::string>{"ClearMission", "ResetState", "Landscape::ResetState"}));
  Calls.clear();
  ASSERT_TRUE(SetMission("Isle", "M", RefString("missions\\"), false));
  EXPECT_EQ(Calls, (std::vector<std::string>{"ClearMission"}));
  GWorld = nullptr;
  GLandscape = nullptr;
  ns->Release();
}

TEST_F(MissionDirsTest, ParsingNamespaceJoinsTheListAtInit) {
  EXPECT_EQ(Text(GetMissionsSubdirName()), "missions\\");
  EXPECT_EQ(Text(GetMPMissionsSubdirName()), "mpmissions\\");
  EXPECT_EQ(Text(GetAnimsSubdirName()), "anims\\");
  ASSERT_NE(GetParsingNamespace(), nullptr);
  EXPECT_STREQ(GetParsingNamespace()->GetName().Data(), "parsing");
  RunInitFunctions();
  AutoArray<GameDataNamespace *> &list = NamespaceList();
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list[0], GetParsingNamespace());
}

} // namespace
