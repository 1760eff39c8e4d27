#include "engine/shape/file_make.h"

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "testing/recording_log.h"

namespace {

TEST(FileMakeFunctionsTest, TheDefaultHookWarnsAndRefuses) {
  testkit::RecordingLog log;
  InitFileMakeFunctions();
  ASSERT_NE(GetFileMakeFunctions(), nullptr);
  EXPECT_EQ(GetFileMakeFunctions()->Make("data\\a.paa"), -1);
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].channel, testkit::LogChannel::WarningLevel);
  EXPECT_EQ(entries[0].level, 3);
  EXPECT_EQ(entries[0].text, "Make not available (requested by 'data\\a.paa')");
}

TEST(StrUprTest, FoldsOnlyLowerCaseAsciiLetters) {
  char text[] = "abc-Z{\xe4\x80z";
  EXPECT_EQ(StrUpr(text), text);
  EXPECT_STREQ(text, "ABC-Z{\xe4\x80Z");
  EXPECT_EQ(StrUpr(nullptr), nullptr);
}

} // namespace
