#include "settings/user_profile.h"
#include "ui/profile/profile_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "network/manager/network_manager.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/settings_test_support.h"
#include "ui/difficulty/config.h"
#include "ui/input/input.h"

namespace {

using testkit::LogChannel;

class RecordingManager final : public NetworkManager {
public:
  void SetVoiceMask(const RefString &mask) override { masks.push_back(mask.Data()); }
  std::vector<std::string> masks;
};

class UserProfileTest : public apptest::AppTest {
protected:
  UserProfileTest() {
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitConfig();
    InitInput();
    SetPlayerName(RefString("Player"));
    SetNetworkManager(&network);
  }
  ~UserProfileTest() override {
    SetNetworkManager(nullptr);
    ExitInput();
    ExitUserActions();
    ExitConfig();
    ExitGlobalConfig();
    SetLanguage("English");
  }

  void ParseGlobal(const std::string &text) {
    ASSERT_TRUE(Write("global.cpp", text));
    ASSERT_EQ(ParamFileParse(GlobalConfig(), "global.cpp", ParamParseOptions()), ParamParseOk);
  }

  RecordingManager network;
};

TEST_F(UserProfileTest, ProfilePaths) {
  const struct {
    const char *name;
    const char *path;
  } cases[] = {
      {"Player", "Player\\Player.cfg"},
      {"A.B C", "A.B C\\A%2eB%20C.cfg"},
      {"50%", "50%\\50%%.cfg"},
      {"", ""},
      {"..", ""},
      {"..\\up", ""},
      {"/root", ""},
      {"c:x", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(GetUserProfilePath(c.name).Data(), c.path);
    EXPECT_STREQ(GetUserProfileFileName(c.name, true).Data(), c.path);
  }
  EXPECT_STREQ(GetCurrentUserProfileFileName(false).Data(), "Player\\Player.cfg");
}

TEST_F(UserProfileTest, ParseOfNamedAndMissingProfiles) {
  ParamFile none;
  EXPECT_FALSE(ParseUserProfileOf(none, "", nullptr));
  EXPECT_STREQ(none.GetName().Data(), "");
  ParamFile missing;
  EXPECT_FALSE(ParseUserProfileOf(missing, "Nobody", nullptr));
  EXPECT_STREQ(missing.GetName().Data(), "Nobody\\Nobody.cfg");

  ASSERT_TRUE(Write("a.b c/a%2eb%20c.cfg", "blood = 2;\r\n"));
  ParamFile found;
  EXPECT_TRUE(ParseUserProfileOf(found, "A.B C", nullptr));
  EXPECT_EQ(found.FindEntry("blood")->GetInt(), 2);
  EXPECT_STREQ(found.GetName().Data(), "A.B C\\A%2eB%20C.cfg");

  ASSERT_TRUE(Write("player/player.cfg", "class Broken {"));
  ParamFile broken;
  EXPECT_FALSE(ParseUserProfile(broken, nullptr));
}

TEST_F(UserProfileTest, ArchiveViewKeepsOtherKeys) {
  ASSERT_TRUE(Write("player/player.cfg", "difficulty = \"Veteran\";\r\nclass Identity\r\n{\r\n"
                                         "\tface = \"Face7\";\r\n};\r\n"));
  ParamArchiveSave save(2);
  ASSERT_TRUE(OpenUserProfileForUpdate(save, nullptr));
  RefString campaign("Resistance");
  EXPECT_EQ(save.Serialize("currentCampaign", campaign, 1), 0);
  SaveUserProfileArchive(save);
  EXPECT_TRUE(save.IsSaved());

  ParamFile written;
  ASSERT_TRUE(ParseUserProfile(written, nullptr));
  EXPECT_STREQ(written.FindEntry("difficulty")->GetValue(), "Veteran");
  EXPECT_STREQ((written >> "Identity" >> "face")->GetValue(), "Face7");
  EXPECT_STREQ(written.FindEntry("currentCampaign")->GetValue(), "Resistance");
  EXPECT_EQ(written.FindEntry("version")->GetInt(), 2);

  ParamArchiveLoad load;
  ASSERT_TRUE(LoadUserProfileArchive(load, nullptr));
  RefString read;
  EXPECT_EQ(load.Serialize("currentCampaign", read, 1), 0);
  EXPECT_STREQ(read, "Resistance");
}

TEST_F(UserProfileTest, ArchiveViewWithoutProfileWritesNothing) {
  ParamArchiveSave save(2);
  EXPECT_FALSE(OpenUserProfileForUpdate(save, nullptr));
  ParamArchiveLoad load;
  EXPECT_FALSE(LoadUserProfileArchive(load, nullptr));
  SetPlayerName(RefString());
  EXPECT_FALSE(OpenUserProfileForUpdate(save, nullptr));
  SaveUserProfileArchive(save);
  EXPECT_FALSE(save.IsSaved());
  EXPECT_EQ(Read("player/player.cfg"), "");
}

TEST_F(UserProfileTest, SensitivityNames) {
  const struct {
    const char *text;
    int32_t value;
    const char *written;
  } cases[] = {
      {"HIGH", 2, "High"}, {"low", 0, "Low"}, {"Medium", 1, "Medium"}, {"Extreme", INT32_MIN, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(Write("player/player.cfg", std::string("sensitivity = \"") + c.text + "\";"));
    ProfileSettings settings;
    settings.name = "Player";
    LoadProfileSettings(settings);
    EXPECT_EQ(settings.controller.sensitivity, c.value);
    ASSERT_TRUE(SaveProfileSettings(settings, "Player"));
    ParamFile written;
    ASSERT_TRUE(ParseUserProfile(written, nullptr));
    EXPECT_STREQ(written.FindEntry("sensitivity")->GetValue(), c.written);
  }
}

TEST_F(UserProfileTest, SettingsRoundTripAndForeignKeysSurvive) {
  ASSERT_TRUE(Write("player/player.cfg", R"(difficulty = "Veteran";
activeKeys[] = {"k1", "k2"};
class Identity { face = "Face3"; glasses = "Round"; speaker = "Dan"; pitch = 1.1; mask = "Radio";
                 nick = "kept"; };
controller = "Custom";
vibrations = 0;
class ControllerSchemes { Tank[] = {"", 1}; Car[] = {"", 0}; Air[] = {"x", 7}; };
volumeCD = 0.5; brightness = 1.25; showRadio = 0;
)"));
  ProfileSettings settings;
  settings.name = "Player";
  LoadProfileSettings(settings);
  EXPECT_STREQ(settings.face, "Face3");
  EXPECT_STREQ(settings.glasses, "Round");
  EXPECT_STREQ(settings.speaker, "Dan");
  EXPECT_FLOAT_EQ(settings.pitch, 1.1f);
  EXPECT_STREQ(settings.mask, "Radio");
  EXPECT_STREQ(settings.controller.scheme, "Custom");
  EXPECT_FALSE(settings.controller.vibrations);
  EXPECT_EQ(settings.controller.sensitivity, 1);
  ASSERT_EQ(settings.controller.vehicleKinds.Size(), 3);
  const char *names[] = {"Tank", "Car", "Air"};
  const bool reversed[] = {true, false, true};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(settings.controller.vehicleKinds[i].name, names[i]);
    EXPECT_EQ(settings.controller.vehicleKinds[i].axisYReversed, reversed[i]);
  }
  EXPECT_EQ(settings.volumeCD, 0.5f);
  EXPECT_EQ(settings.volumeFX, 1.0f);
  EXPECT_EQ(settings.brightness, 1.25f);
  EXPECT_FALSE(settings.showRadio);
  EXPECT_TRUE(settings.showTitles);

  ASSERT_TRUE(SaveProfileSettings(settings, "Player"));
  ParamFile written;
  ASSERT_TRUE(ParseUserProfile(written, nullptr));
  EXPECT_STREQ(written.FindEntry("difficulty")->GetValue(), "Veteran");
  EXPECT_EQ(written.FindEntry("activeKeys")->GetSize(), 2);
  EXPECT_STREQ((written >> "Identity" >> "nick")->GetValue(), "kept");
  EXPECT_EQ(written.FindEntry("version")->GetInt(), 2);
  ParamEntryRef schemes = written.FindEntry("ControllerSchemes");
  ASSERT_EQ(schemes->GetEntryCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    ParamEntryRef array = schemes->GetEntry(i);
    EXPECT_STREQ(array->GetName().Data(), names[i]);
    ASSERT_EQ(array->GetSize(), 2);
    EXPECT_STREQ((*array)[0].GetValue(), "");
    EXPECT_EQ((*array)[1].GetInt(), reversed[i] ? 1 : 0);
  }

  ProfileSettings again;
  again.name = "Player";
  LoadProfileSettings(again);
  EXPECT_STREQ(again.face, "Face3");
  EXPECT_EQ(again.controller.vehicleKinds.Size(), 3);
  EXPECT_EQ(again.volumeCD, 0.5f);
  EXPECT_FALSE(again.showRadio);

  // A profile without the class empties the list.
  ASSERT_TRUE(Write("player/player.cfg", "controller = \"Other\";"));
  LoadProfileSettings(again);
  EXPECT_EQ(again.controller.vehicleKinds.Size(), 0);
  EXPECT_STREQ(again.controller.scheme, "Other");
}

TEST_F(UserProfileTest, UnparsableProfileIsNeverOverwritten) {
  const std::string broken = "class Identity { face = \"Face1\";\r\n";
  ASSERT_TRUE(Write("player/player.cfg", broken));
  ProfileSettings settings;
  settings.name = "Player";
  log.Clear();
  EXPECT_FALSE(SaveProfileSettings(settings, "Player"));
  EXPECT_EQ(Read("player/player.cfg"), broken);
  const std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "User profile Player\\Player.cfg does not parse; settings not saved");
}

TEST_F(UserProfileTest, SavingUnderANewName) {
  ProfileSettings settings;
  settings.name = "Old";
  ASSERT_TRUE(SaveProfileSettings(settings, "New One"));
  EXPECT_STREQ(settings.name, "New One");
  EXPECT_NE(Read("new one/new%20one.cfg"), "");
  // The player was someone else.
  EXPECT_STREQ(GetPlayerName(), "Player");

  // The player's own folder is renamed along with the name.
  ASSERT_TRUE(Write("player/player.cfg", "lastSPMission = \"m1\";"));
  settings.name = "Player";
  SetPlayerNameGiven(false);
  ASSERT_TRUE(SaveProfileSettings(settings, "Hero"));
  EXPECT_STREQ(GetPlayerName(), "Hero");
  EXPECT_TRUE(IsPlayerNameGiven());
  EXPECT_EQ(Read("hero/player.cfg"), "lastSPMission = \"m1\";");
  EXPECT_NE(Read("hero/hero.cfg"), "");
  EXPECT_EQ(Read("player/player.cfg"), "");
  EXPECT_FALSE(SaveProfileSettings(settings, ".."));
}

TEST_F(UserProfileTest, ApplyWithoutProfile) {
  ParseGlobal(R"(
class CfgDifficulties {
  default = "Regular";
  class Cadet { displayName = "Cadet"; };
  class Regular { displayName = "Regular"; };
};
class CfgVoiceMask { class Radio {}; class Robot {}; };
)");
  GConfig->difficulty = 0;
  GConfig->LoadDifficulties(GlobalConfig());
  log.Clear();
  ApplyUserProfile();
  EXPECT_EQ(GConfig->blood, 1);
  EXPECT_EQ(GConfig->headBob, 1.0f);
  EXPECT_EQ(GConfig->difficulty, 1);
  EXPECT_STREQ(GConfig->voiceMask, "Radio");
  EXPECT_EQ(network.masks, (std::vector<std::string>{"Radio"}));

  SetLanguage("Korean");
  ASSERT_EQ(GetLangID(), 18);
  ApplyUserProfile();
  EXPECT_EQ(GConfig->blood, 0);
}

TEST_F(UserProfileTest, ApplyReadsTheProfile) {
  ParseGlobal(R"(
class CfgDifficulties {
  class Cadet { displayName = "Cadet"; };
  class Veteran { displayName = "Veteran"; };
};
class CfgVoiceMask { class Radio {}; };
)");
  GConfig->LoadDifficulties(GlobalConfig());
  ASSERT_TRUE(Write("player/player.cfg", R"(blood = 2; headBob = 0.25; difficulty = "VETERAN";
class Identity { mask = "Whisper"; };
)"));
  SetLanguage("Korean");
  ApplyUserProfile();
  EXPECT_EQ(GConfig->blood, 2);
  EXPECT_EQ(GConfig->headBob, 0.25f);
  EXPECT_EQ(GConfig->difficulty, 1);
  EXPECT_STREQ(GConfig->voiceMask, "Whisper");
  EXPECT_EQ(network.masks, (std::vector<std::string>{"Whisper"}));

  ASSERT_TRUE(Write("player/player.cfg", "difficulty = \"Impossible\";"));
  ApplyUserProfile();
  EXPECT_EQ(GConfig->difficulty, 0);
  EXPECT_STREQ(GConfig->voiceMask, "Radio");
}

} // namespace
