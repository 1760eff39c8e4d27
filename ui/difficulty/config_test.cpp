#include "ui/difficulty/config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/threads/job_manager.h"
#include "network/manager/network_manager.h"
#include "settings/settings_test_support.h"
#include "world/world.h"

namespace {

using testkit::LogChannel;

// Two levels (the second the default), a class without a display name between them, and the
// skill tables.
const char *const Difficulties = R"(
class CfgDifficulties {
  default = "Veteran";
  class Recruit {
    displayName = "Recruit";
    description = "Easy";
    showCadetHints = 1; showCadetWP = 1; maxPilotHeight = 1000;
    skillFriendly = 0.5; skillEnemy = 0.25;
    myArmorCoef = 3; groupArmorCoef = 1.5;
    autoAimDistance = 2; autoAimSizeFactor = 3; autoAimAngle = 180;
    peripheralVisionAid = 0.25; visionAid = 0.5;
    scoreImage = "s.paa"; scoreChar = "s"; badScoreImage = "b.paa"; badScoreChar = "b";
    class Flags {
      Armor[] = {1, 0}; FriendlyTag[] = {1, 1}; EnemyTag[] = {0, 1}; HUD[] = {1, 1};
      HUDPerm[] = {1, 1}; HUDWp[] = {1, 1}; HUDWpPerm[] = {1, 1}; HUDGroupInfo[] = {1, 1};
      AutoSpot[] = {1, 1}; Map[] = {1, 1}; WeaponCursor[] = {1, 1}; AutoGuideAT[] = {1, 1};
      ClockIndicator[] = {1, 1}; 3rdPersonView[] = {1, 1}; UltraAI[] = {0, 1};
      AutoAim[] = {1, 1}; CameraShake[] = {1, 1}; UnlimitedSaves[] = {1, 1};
      DeathMessages[] = {1, 1}; NetStats[] = {1, 1}; VonID[] = {1, 1};
    };
  };
  class Helper { note = 1; };
  class Veteran: Recruit {
    displayName = "Veteran";
    skillFriendly = 0.75; skillEnemy = 0.8; autoAimAngle = 0;
    class Flags: Flags { Armor[] = {0, 1}; 3rdPersonView[] = {0, 0}; };
  };
};
class CfgAISkill {
  Courage[] = {0, 0, 1, 0.5, 1.5};
  General[] = {0, 0.2, 1, 1};
};
)";

class MissionHeaderManager final : public NetworkManager {
public:
  const MissionHeader *GetMissionHeader() const override { return &header; }
  MissionHeader header;
};

class ConfigTest : public apptest::AppTest {
protected:
  ConfigTest() { InitConfig(); }
  ~ConfigTest() override {
    ExitConfig();
    SetNetworkManager(nullptr);
    GWorld = nullptr;
    SetCpuCount(0);
  }

  void Parse(ParamFile &file, const char *name, const std::string &text) {
    ASSERT_TRUE(Write(name, text));
    ASSERT_EQ(ParamFileParse(file, name, ParamParseOptions()), ParamParseOk);
  }
  void Load() {
    Parse(config, "config.cpp", Difficulties);
    log.Clear();
    GConfig->LoadDifficulties(config);
  }

  ParamFile config;
};

TEST_F(ConfigTest, WithoutLevelsEverythingIsOff) {
  Config &c = *GConfig;
  for (int32_t option = -1; option <= DifficultyOptionCount; ++option)
    EXPECT_FALSE(c.IsDifficultyEnabled(option)) << option;
  EXPECT_EQ(c.GetCurrentDifficulty(), nullptr);
  EXPECT_EQ(c.GetMyArmorCoef(), 1.0f);
  EXPECT_EQ(c.GetGroupArmorCoef(), 1.0f);
  EXPECT_EQ(c.GetSkill(0), 0.0f);
  EXPECT_EQ(c.GetPrecision(1), 0.0f);
  EXPECT_EQ(c.GetAutoAimAngle(), 0.0f);
  EXPECT_EQ(c.GetVisionAid(), 0.0f);
  EXPECT_FALSE(c.ShowCadetHints());
  EXPECT_FALSE(c.ShowCadetWaypoints());
  EXPECT_TRUE(c.GetScoreImage().IsNull());
  EXPECT_TRUE(c.GetBadScoreChar().IsNull());
  // Loading an empty configuration changes nothing of that.
  c.LoadDifficulties(config);
  EXPECT_EQ(c.GetDifficultyCount(), 0);
  EXPECT_EQ(c.GetCurrentDifficulty(), nullptr);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ConfigTest, LevelsFromTheConfiguration) {
  Load();
  Config &c = *GConfig;
  EXPECT_TRUE(log.Entries().empty()) << log.Transcript()[0];
  ASSERT_EQ(c.GetDifficultyCount(), 2);
  EXPECT_STREQ(c.GetDifficultyName(0), "Recruit");
  EXPECT_STREQ(c.GetDifficultyName(1), "Veteran");
  EXPECT_EQ(c.defaultDifficulty, 1);
  EXPECT_EQ(c.FindDifficultyNoCase("VETERAN"), 1);
  EXPECT_EQ(c.FindDifficultyNoCase("Helper"), -1);

  const DifficultySettings &recruit = *c.GetDifficulty(0);
  EXPECT_STREQ(recruit.description, "Easy");
  EXPECT_FLOAT_EQ(recruit.autoAimAngle, 3.1415927f);
  EXPECT_EQ(recruit.precisionFriendly, 0.5f);
  EXPECT_EQ(recruit.precisionEnemy, 0.25f);
  EXPECT_TRUE(recruit.enabled[DTArmor]);
  EXPECT_FALSE(recruit.editable[DTArmor]);
  EXPECT_FALSE(recruit.enabled[DTEnemyTag]);
  EXPECT_TRUE(recruit.editable[DTVonID]);
  const DifficultySettings &veteran = *c.GetDifficulty(1);
  EXPECT_FALSE(veteran.enabled[DTArmor]);
  EXPECT_TRUE(veteran.enabled[DTMap]);
  EXPECT_EQ(veteran.autoAimAngle, 0.0f);
  EXPECT_EQ(veteran.precisionEnemy, 0.8f);

  c.difficulty = 0;
  EXPECT_TRUE(c.IsDifficultyEnabled(DTArmor));
  EXPECT_EQ(c.GetMyArmorCoef(), 3.0f);
  EXPECT_EQ(c.GetSkill(1), 0.25f);
  EXPECT_STREQ(c.GetScoreImage(), "s.paa");
  EXPECT_TRUE(c.ShowCadetHints());
  c.difficulty = 1;
  EXPECT_FALSE(c.IsDifficultyEnabled(DTArmor));
  c.difficulty = 2;
  EXPECT_EQ(c.GetCurrentDifficulty(), nullptr);
}

TEST_F(ConfigTest, MissionHeaderWinsOverTheLevel) {
  Load();
  Config &c = *GConfig;
  c.difficulty = 0;
  ASSERT_TRUE(c.IsDifficultyEnabled(DT3rdPersonView));
  MissionHeaderManager manager;
  manager.header.difficultyFlags[DTEnemyTag] = 1;
  SetNetworkManager(&manager);
  EXPECT_FALSE(c.IsDifficultyEnabled(DT3rdPersonView));
  EXPECT_TRUE(c.IsDifficultyEnabled(DTEnemyTag));
  EXPECT_FALSE(c.IsDifficultyEnabled(21));
  EXPECT_FALSE(c.IsDifficultyEnabled(-1));
}

TEST_F(ConfigTest, FrontEndMissionUsesTheDefaultLevel) {
  Load();
  Config &c = *GConfig;
  c.difficulty = 0;
  World world;
  GWorld = &world;
  EXPECT_EQ(c.GetCurrentDifficulty(), c.GetDifficulty(0));
  world.missionType = 2;
  EXPECT_EQ(c.GetCurrentDifficulty(), c.GetDifficulty(1));
}

TEST_F(ConfigTest, DefaultNamingNoLevelIsTheFirst) {
  std::string text = Difficulties;
  text.replace(text.find("\"Veteran\";"), 10, "\"Nobody\";");
  Parse(config, "config.cpp", text);
  GConfig->LoadDifficulties(config);
  EXPECT_EQ(GConfig->defaultDifficulty, 0);
}

TEST_F(ConfigTest, SkillTablesReadAsPairs) {
  Load();
  Config &c = *GConfig;
  const AutoArray<float> &skills = c.GetSkillValues(AISkillCourage);
  const AutoArray<float> &mapped = c.GetMappedValues(AISkillCourage);
  ASSERT_EQ(skills.Size(), 2);
  ASSERT_EQ(mapped.Size(), 2);
  EXPECT_EQ(skills[0], 0.0f);
  EXPECT_EQ(mapped[0], 0.0f);
  EXPECT_EQ(skills[1], 1.0f);
  EXPECT_EQ(mapped[1], 0.5f);
  EXPECT_EQ(c.GetSkillValues(AISkillAimingSpeed).Size(), 0);
  // A second load leaves the same tables, and the reset flags as they were after one.
  c.showTitles = false;
  ShowRadio = false;
  c.presentationFactor = 2.0f;
  c.LoadDifficulties(config);
  EXPECT_EQ(c.GetSkillValues(AISkillCourage).Size(), 2);
  EXPECT_EQ(c.GetMappedValues(AISkillGeneral).Size(), 2);
  EXPECT_EQ(c.GetMappedValues(AISkillGeneral)[0], 0.2f);
  EXPECT_EQ(c.GetDifficultyCount(), 2);
  EXPECT_TRUE(c.showTitles);
  EXPECT_TRUE(ShowRadio);
  EXPECT_EQ(c.presentationFactor, 0.85f);
  EXPECT_STREQ(GetEnumName(AISkillTypeNames, AISkillGeneral), "General");
  EXPECT_EQ(GetEnumValue(FormationBehaviourNames, "combatformationsoft"), 1);
}

TEST_F(ConfigTest, ProfileOverridesEditableOptionsAndSkills) {
  Load();
  ParamFile profile;
  Parse(profile, "profile.cfg", R"(
showTitles = 0;
class Difficulties {
  class Recruit {
    class Flags { Armor = 0; EnemyTag = 1; UltraAI = 1; };
    skillFriendly = 0.9; precisionEnemy = 0.1;
  };
  class Veteran { skillFriendly = 0.2; skillEnemy = 0.3; precisionFriendly = 0.4;
                  precisionEnemy = 0.6; };
  class Unknown { skillFriendly = 1; };
};
)");
  log.Clear();
  ReadDifficultySettings(*GConfig, config, profile);
  EXPECT_TRUE(log.Entries().empty());
  const DifficultySettings &recruit = *GConfig->GetDifficulty(0);
  EXPECT_TRUE(recruit.enabled[DTArmor]); // not editable: the profile is ignored
  EXPECT_TRUE(recruit.enabled[DTEnemyTag]);
  EXPECT_TRUE(recruit.enabled[DTUltraAI]);
  EXPECT_EQ(recruit.skillFriendly, 0.9f);
  EXPECT_EQ(recruit.skillEnemy, 0.25f);
  EXPECT_EQ(recruit.precisionEnemy, 0.1f);
  const DifficultySettings &veteran = *GConfig->GetDifficulty(1);
  EXPECT_EQ(veteran.skillFriendly, 0.2f);
  EXPECT_EQ(veteran.skillEnemy, 0.3f);
  EXPECT_EQ(veteran.precisionFriendly, 0.4f);
  EXPECT_EQ(veteran.precisionEnemy, 0.6f);
  EXPECT_FALSE(GConfig->showTitles);
}

TEST_F(ConfigTest, ProfileWithoutDifficultiesChangesOnlyShowTitles) {
  Load();
  ParamFile profile;
  Parse(profile, "profile.cfg", "showTitles = 0; skillFriendly = 0.1;");
  ReadDifficultySettings(*GConfig, config, profile);
  EXPECT_FALSE(GConfig->showTitles);
  EXPECT_EQ(GConfig->GetDifficulty(0)->skillFriendly, 0.5f);
  EXPECT_TRUE(GConfig->GetDifficulty(0)->enabled[DTArmor]);
  ParamFile empty;
  ReadDifficultySettings(*GConfig, config, empty);
  EXPECT_TRUE(GConfig->showTitles);
}

TEST_F(ConfigTest, ProcessingAndViewDistance) {
  Config &c = *GConfig;
  SetCpuCount(1);
  c.InitProcessing();
  EXPECT_TRUE(c.secondDrawingFlag);
  EXPECT_TRUE(c.drawingFlag);
  EXPECT_EQ(c.processingCount, 1);
  c.ForceDrawingFlag(false);
  SetCpuCount(4);
  c.UpdateProcessing();
  EXPECT_FALSE(c.drawingFlag);
  EXPECT_EQ(c.processingCount, 2);
  c.InitProcessing();
  EXPECT_TRUE(c.drawingFlag);

  const struct {
    float configured, view, capped;
  } cases[] = {{0, 100, 0}, {50, 100, 50}, {100, 100, 70}, {1500, 1500, 70}};
  for (const auto &row : cases) {
    SCOPED_TRACE(row.configured);
    c.viewDistance = row.configured;
    EXPECT_EQ(c.GetViewDistance(), row.view);
    EXPECT_EQ(c.GetCappedViewDistance(), row.capped);
  }
}

} // namespace
