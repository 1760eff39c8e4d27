// The tests' temporary folders (testing/temp_dir.h): a folder made by a child process that ends
// without its destructors, as a death test's child does, goes when the test runner exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace {

void WriteLine(int fd, const std::string &text) {
  const std::string line = text + "\n";
  if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
    _exit(3);
}

// Run by the test below as a test runner of its own: a child makes a folder and ends at once;
// the paths go to descriptor 3.
TEST(TestTempFolders, DISABLED_RunnerWithAChildThatEndsAtOnce) {
  WriteLine(3, testkit::TempRoot());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto *folder = new testkit::TempDir();
    WriteLine(3, folder->Path());
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

TEST(TestTempFolders, GoWithTheRunnerHoweverAChildEnds) {
  int lines[2];
  ASSERT_EQ(pipe(lines), 0);
  const pid_t runner = fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    close(lines[0]);
    if (dup2(lines[1], 3) != 3)
      _exit(126);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    unsetenv("SRVTEST_ROOT");
    execl("/proc/self/exe", "tests", "--gtest_filter=TestTempFolders.DISABLED_*",
          "--gtest_also_run_disabled_tests", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(lines[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(lines[0], buffer, sizeof(buffer))) > 0;)
    text.append(buffer, size_t(got));
  close(lines[0]);
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream in(text);
  std::string root, folder;
  std::getline(in, root);
  std::getline(in, folder);
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root, testkit::TempRoot());
  EXPECT_EQ(folder.rfind(root + "/", 0), 0u) << folder;
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(TestTempFolders, LieBelowTheProcessRoot) {
  testkit::TempDir folder;
  EXPECT_EQ(folder.Path().rfind(testkit::TempRoot() + "/", 0), 0u);
  EXPECT_STREQ(std::getenv("SRVTEST_ROOT"), testkit::TempRoot().c_str());
}

} // namespace
