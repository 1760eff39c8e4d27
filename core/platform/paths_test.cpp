#include "core/platform/paths.h"

#include <unistd.h>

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
      // The operator's absolute path keeps its letters; names joined to it with "\" are lowered.
      {"/srv/Work/Basic.cfg", "/srv/Work/Basic.cfg"},
      {"/srv/Work\\Addons\\A.pbo", "/srv/Work/addons/a.pbo"},
      {"\\Root\\X", "/root/x"},
      {"Rel/Dir/X", "rel/dir/x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    ConvertToUnixPath(text.data());
    EXPECT_EQ(text, c.out);
  }
  ConvertToUnixPath(nullptr); // ignored
}

TEST(Paths, OperatorPathsKeepWhatTheOperatorWrote) {
  char cwd[MaxPathLength + 1];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string here = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/");
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"/Some/Dir/basic.cfg", "/Some/Dir/basic.cfg"},
      {"basic.cfg", "basic.cfg"},
      {"sub/dir/x.cfg", "sub/dir/x.cfg"},
      {"Work/Tree", here + "Work/Tree"},
      {"~/Tree", "~/Tree"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    char path[MaxPathLength + 1];
    ASSERT_TRUE(OperatorPath(c.in, path));
    EXPECT_EQ(std::string(path), c.out);
    // What the file operations then open is what the operator named.
    std::string unix = path;
    ConvertToUnixPath(unix.data());
    if (c.out[0] == '/') {
      EXPECT_EQ(unix, c.out);
    }
  }
  char path[MaxPathLength + 1];
  EXPECT_FALSE(OperatorPath(nullptr, path));
  EXPECT_FALSE(OperatorPath(("/" + std::string(MaxPathLength, 'a')).c_str(), path));
  EXPECT_FALSE(OperatorPath(std::string(MaxPathLength, 'A').c_str(), path));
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
