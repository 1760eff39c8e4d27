#include "ui/chat/chat_list.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

class ChatListTest : public ::testing::Test {
protected:
  ChatListTest() { InitConfigStatics(); }
  RecordingLog _log;
  ChatList _list;
};

TEST_F(ChatListTest, TheHundredAndFirstLineDropsTheOldest) {
  UITime = 1234;
  WorldGameTime = 99;
  for (int i = 0; i < 101; ++i)
    _list.AddLine(i % 7, "Ann", std::to_string(i).c_str(), i == 100, i % 2 == 0);
  ASSERT_EQ(_list.Size(), 100);
  EXPECT_STREQ(_list[0].text, "100");
  EXPECT_STREQ(_list[99].text, "1");
  EXPECT_TRUE(_list[0].highlighted);
  EXPECT_TRUE(_list[0].alwaysShown);
  EXPECT_FALSE(_list[1].alwaysShown);
  EXPECT_EQ(_list[0].channel, 100 % 7);
  EXPECT_STREQ(_list[0].sender, "Ann");
  EXPECT_EQ(_list[0].uiTime, 1234);
  EXPECT_EQ(_list[0].gameTime, 99);
  // The line carries the game clock of the moment.
  EXPECT_EQ(_list[0].clock.GetTimeInYear32(), GClock.GetTimeInYear32());
  EXPECT_EQ(_list[0].clock.GetYear(), GClock.GetYear());
  UITime = 0;
  WorldGameTime = 0;
}

TEST_F(ChatListTest, BrowsingKeepsTheSameLinesInView) {
  struct Case {
    int32_t scroll, after;
  };
  const Case cases[] = {{3, 4}, {0, 0}, {-1, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scroll);
    _list.scroll = c.scroll;
    _list.AddLine(0, nullptr, "line", false, true);
    EXPECT_EQ(_list.scroll, c.after);
  }

  _list.Clear();
  _list.ResetScroll();
  for (int i = 0; i < 3; ++i)
    _list.AddLine(0, nullptr, "x", false, true);
  for (int i = 0; i < 5; ++i)
    _list.ScrollUp();
  EXPECT_EQ(_list.scroll, 2);
  for (int i = 0; i < 5; ++i)
    _list.ScrollDown();
  EXPECT_EQ(_list.scroll, 0);
  _list.ResetScroll();
  EXPECT_EQ(_list.scroll, -1);
}

TEST_F(ChatListTest, UpperCasingIgnoresTheProcessLocale) {
  // The process locale stays "C", where towupper would leave non-ASCII letters alone.
  ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  _list.AddLineUpper(1, "Ann", "h\xC3\xA9llo \xC3\xBF world", false, false);
  EXPECT_STREQ(_list[0].text, "H\xC3\x89LLO \xC5\xB8 WORLD");
  EXPECT_STREQ(_list[0].sender, "Ann");
  _list.AddUpper(2, nullptr, "radio", false, false);
  EXPECT_STREQ(_list[0].text, "RADIO");
  EXPECT_TRUE(_list[0].sender.IsNull());
  EXPECT_TRUE(ToUpperUTF8("").IsNull());
}

TEST_F(ChatListTest, SystemLinesHaveNoSender) {
  _list.Add(0, nullptr, "Server: mission started", false, true);
  EXPECT_TRUE(_list[0].sender.IsNull());
  EXPECT_TRUE(_list[0].alwaysShown);
}

TEST_F(ChatListTest, ConstructionDefaults) {
  EXPECT_EQ(_list.colorBackground, 0xCC000000u);
  const PackedColor expected[] = {0xFFCCCCCC, 0xFF00E6E6, 0xFF0000E6, 0xFF1AE633,
                                  0xFFE6CC00, 0xFFE600CC, 0};
  for (int i = 0; i < ChatChannelCount; ++i)
    EXPECT_EQ(_list.colors[i], expected[i]) << i;
  EXPECT_EQ(_list.scroll, -1);
  EXPECT_TRUE(_list.enabled);
  EXPECT_TRUE(_list.showSubtitles);
  EXPECT_EQ(_list.lastSpeakerTime, int32_t(0x80000001u));
}

TEST_F(ChatListTest, LoadReadsTheLayoutAndReportsMissingKeys) {
  InitGlobalConfig();
  ParamFile layout;
  std::string text = "x=0.1;y=0.2;w=0.5;h=0.03;rows=6;font=\"Mono\";size=0.025;"
                     "colorBackground[]={0,0,0,0.5};colorPlayerBackground[]={1,1,1};"
                     "colorGlobalChannel[]={1,0,0,1};colorSideChannel[]={0,1,0,1};"
                     "colorCommandChannel[]={0,0,1,1};colorGroupChannel[]={1,1,0,1};"
                     "colorVehicleChannel[]={1,0,1,1};colorDirectChannel[]={0,1,1,1};"
                     "shadow=1;shadowColor[]={0,0,0,1};";
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(layout, in, ParamParseOptions()), ParamParseOk);
  _log.Clear();
  _list.Load(layout);
  EXPECT_FLOAT_EQ(_list.x, 0.1f);
  EXPECT_FLOAT_EQ(_list.h, 0.03f);
  EXPECT_EQ(_list.rows, 6);
  EXPECT_FLOAT_EQ(_list.size, 0.025f);
  EXPECT_EQ(_list.colorBackground, 0x80000000u);
  EXPECT_EQ(_list.colorPlayerBackground, 0xFFFFFFFFu);
  EXPECT_EQ(_list.colors[0], 0xFFFF0000u);
  EXPECT_EQ(_list.colors[5], 0xFF00FFFFu);
  EXPECT_EQ(_list.shadow, 1);
  EXPECT_EQ(_list.shadowColor, 0xFF000000u);
  // "colorPlayerChannel" is missing: reported, and the colour reads as white.
  EXPECT_EQ(_list.colors[6], 0xFFFFFFFFu);
  std::vector<std::string> transcript = _log.Transcript();
  ASSERT_FALSE(transcript.empty());
  bool reported = false;
  for (const std::string &line : transcript)
    reported |= line.find("colorPlayerChannel") != std::string::npos;
  EXPECT_TRUE(reported);
  ExitGlobalConfig();
}

TEST(ChatListGlobal, InitAndExit) {
  InitChatList();
  ASSERT_NE(GChatList, nullptr);
  ChatList *first = GChatList;
  InitChatList();
  EXPECT_EQ(GChatList, first);
  GChatList->AddLine(0, nullptr, "x", false, true);
  ExitChatList();
  EXPECT_EQ(GChatList, nullptr);
}

} // namespace
