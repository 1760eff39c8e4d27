#include "settings/language.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

class Language : public ::testing::Test {
protected:
  void TearDown() override { SetLanguage("English"); }
  RecordingLog _log;
};

TEST_F(Language, EveryNameGivesItsIdAndBack) {
  struct Case {
    const char *name;
    int32_t id;
  };
  const Case cases[] = {
      {"Chinese", 4},     {"Czech", 5},      {"Danish", 6},         {"Dutch", 19},
      {"English", 9},     {"Finnish", 11},   {"French", 12},        {"German", 7},
      {"Greek", 8},       {"Hungarian", 14}, {"Icelandic", 15},     {"Italian", 16},
      {"Japanese", 17},   {"Korean", 18},    {"Norwegian", 20},     {"Polish", 21},
      {"Portuguese", 22}, {"Russian", 25},   {"SerboCroatian", 26}, {"Slovak", 27},
      {"Spanish", 10},    {"Swedish", 29},   {"Turkish", 31},
  };
  ASSERT_EQ(LanguageCount(), 23);
  for (int i = 0; i < 23; ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(LanguageNameAt(i), c.name);
    EXPECT_EQ(FindLanguageID(c.name), c.id);
    EXPECT_STREQ(GetLanguageName(c.id), c.name);
    EXPECT_EQ(SetLanguage(c.name), c.id);
    EXPECT_EQ(GetLangID(), c.id);
  }
  EXPECT_EQ(_log.Count(LogChannel::Report), 0u);
}

TEST_F(Language, CaseIsFoldedAndUnknownsFallBackToEnglish) {
  EXPECT_EQ(FindLanguageID("english"), 9);
  EXPECT_EQ(FindLanguageID("sERBOcROATIAN"), 26);
  EXPECT_EQ(_log.Count(LogChannel::Report), 0u);

  SetLanguage("Korean");
  EXPECT_EQ(SetLanguage("Klingon"), 9);
  EXPECT_EQ(GetLangID(), 9);
  EXPECT_STREQ(GetLanguageName(13), "English");
  EXPECT_EQ(
      _log.Lines(LogChannel::Report),
      (std::vector<std::string>{"Unsupported language: Klingon", "Unsupported language: 13"}));
}

TEST_F(Language, HangulSyllablesDecomposeIntoGlyphPieces) {
  struct Case {
    uint8_t b0, b1;
    uint16_t initial, vowel, final;
  };
  const Case cases[] = {
      // No final consonant: the no-final sets, final piece 128.
      {0x88, 0x61, 129, 289, 128},
      // With a final consonant: the other sets.
      {0x88, 0x62, 229, 333, 377},
      // Fill codes everywhere: no piece at all.
      {0x84, 0x41, 128, 128, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b0) << " " << int(c.b1));
    uint16_t out[3] = {1, 1, 1};
    EXPECT_TRUE(DecomposeHangul(c.b0, c.b1, out));
    EXPECT_EQ(out[0], c.initial);
    EXPECT_EQ(out[1], c.vowel);
    EXPECT_EQ(out[2], c.final);
  }
}

TEST_F(Language, PseudoCodeConversionOnlyReports) {
  MultiByteStringToPseudoCodeString();
  EXPECT_EQ(_log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"MultiByteStringToPseudoCodeString is not implemented"}));
}

} // namespace
