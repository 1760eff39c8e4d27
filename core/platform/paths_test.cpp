#include "core/platform/paths.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Paths, ConvertToUnixPath) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"", ""},
      {"Missions\\Test.Intro\\Mission.SQM", "missions/test.intro/mission.sqm"},
      {"a/B", "a/b"},
      {"\xC4\\X", "\xC4/x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    ConvertToUnixPath(text.data());
    EXPECT_EQ(text, c.out);
  }
  ConvertToUnixPath(nullptr); // ignored
}

TEST(Paths, NormalizeFileName) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"A//b\\", "a\\b"},
      {"", ""},
      {"\\", ""},
      {"x\\/\\/y", "x\\y"},
      {"\\\\Server\\Share", "\\server\\share"},
      {"Plain", "plain"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    NormalizeFileName(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.out);
  }
}

TEST(Paths, HasDrivePrefix) {
  EXPECT_TRUE(HasDrivePrefix("c:x"));
  EXPECT_TRUE(HasDrivePrefix("c:\\x"));
  EXPECT_FALSE(HasDrivePrefix("a\\c:x"));
  EXPECT_FALSE(HasDrivePrefix("abc"));
  EXPECT_FALSE(HasDrivePrefix(""));
  EXPECT_FALSE(HasDrivePrefix(nullptr));
}

TEST(Paths, IsConfinedName) {
  struct Case {
    const char *name;
    bool confined;
  } cases[] = {
      {"a\\b", true},      {"a..b", true},        {"a\\..b\\c..", true}, {"...", true},
      {"", true},          {"mission.sqm", true}, {"\\etc", false},      {"/etc", false},
      {"c:x", false},      {"..\\x", false},      {"../x", false},       {"..", false},
      {"a\\..\\b", false}, {"a/../b", false},     {"a\\..", false},      {"~/x", false},
      {nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(IsConfinedName(c.name), c.confined);
  }
}

} // namespace
