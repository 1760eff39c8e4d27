// The client's services of the game: a mission header's difficulty chosen from the table.
#include "app/initgame/client_services.h"

#include <gtest/gtest.h>

#include <string>

#include "config/param_bin_test_util.h"
#include "config/param_file.h"
#include "settings/settings_test_support.h"
#include "ui/chat/chat_list.h"
#include "ui/difficulty/config.h"

namespace {

const char *const Difficulties = R"(
class CfgDifficulties {
  default = "Regular";
  class Recruit { displayName = "Recruit"; };
  class Regular: Recruit { displayName = "Regular"; };
  class Veteran: Recruit { displayName = "Veteran"; };
};
)";

class GameClientServicesTest : public apptest::AppTest {
protected:
  GameClientServicesTest() { InitConfig(); }
  ~GameClientServicesTest() override { ExitConfig(); }
};

TEST_F(GameClientServicesTest, TheHeadersDifficultyIsChosenOrTheDefaultStays) {
  ParamFile config;
  ASSERT_EQ(configtest::ParseText(config, Difficulties), 0);
  GConfig->LoadDifficulties(config);
  const int32_t regular = GConfig->FindDifficultyNoCase("Regular");
  const int32_t veteran = GConfig->FindDifficultyNoCase("Veteran");
  ASSERT_GE(regular, 0);
  ASSERT_GE(veteran, 0);
  ASSERT_EQ(GConfig->defaultDifficulty, regular);

  struct Case {
    const char *name;
    bool found;
    int32_t difficulty;
  };
  const Case cases[] = {
      {"vETERAN", true, veteran},
      {"Nightmare", false, regular},
      {"", false, regular},
  };
  GameClientServices services;
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    GConfig->difficulty = GConfig->FindDifficultyNoCase("Recruit");
    EXPECT_EQ(services.SelectDifficulty(RefString(test.name)), test.found);
    EXPECT_EQ(GConfig->difficulty, test.difficulty);
  }
}

TEST_F(GameClientServicesTest, DifficultyNamesComeFromTheTable) {
  GameClientServices services;
  ParamFile config;
  ASSERT_EQ(configtest::ParseText(config, Difficulties), 0);
  GConfig->LoadDifficulties(config);
  GConfig->difficulty = GConfig->FindDifficultyNoCase("Veteran");
  EXPECT_EQ(services.CurrentDifficulty(), GConfig->difficulty);
  EXPECT_STREQ(services.DifficultyName(services.CurrentDifficulty()).Data(), "Veteran");
  EXPECT_STREQ(services.DifficultyName(99).Data(), "");
}

TEST_F(GameClientServicesTest, ChatLinesGoToTheChatList) {
  GameClientServices services;
  // Without a chat list nothing happens.
  services.AddChatLine(0, RefString("Alpha"), RefString("lost"));
  InitChatList();
  services.AddChatLine(0, RefString(), RefString("system"));
  services.ChatListAddLine(3, RefString("Bravo"), RefString("typed"), false, true);
  services.ChatListAdd(1, nullptr, RefString("radio"), false, false);
  ASSERT_EQ(GChatList->Size(), 3);
  // Newest first.
  EXPECT_STREQ((*GChatList)[0].text.Data(), "radio");
  EXPECT_EQ((*GChatList)[0].channel, 1);
  EXPECT_FALSE((*GChatList)[0].alwaysShown);
  EXPECT_STREQ((*GChatList)[1].sender.Data(), "Bravo");
  EXPECT_EQ((*GChatList)[1].channel, 3);
  EXPECT_TRUE((*GChatList)[1].alwaysShown);
  EXPECT_STREQ((*GChatList)[2].text.Data(), "system");
  EXPECT_TRUE((*GChatList)[2].alwaysShown);
  ExitChatList();
}

} // namespace
