#include "core/platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

// Each test runs in a fresh working directory with umask 0, so modes are exact.
class FileSystem : public testing::Test {
protected:
  FileSystem() : _umask(umask(0)) {}
  ~FileSystem() override { umask(_umask); }

  static bool Exists(const char *path) {
    struct stat info;
    return stat(path, &info) == 0;
  }
  static mode_t Mode(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
  }
  static struct stat Stat(const char *path) {
    struct stat info;
    memset(&info, 0, sizeof info);
    stat(path, &info);
    return info;
  }
  void Write(const char *name, const std::string &bytes) {
    ASSERT_TRUE(_dir.Dir().Write(name, bytes));
  }
  std::string Read(const char *name) { return _dir.Dir().Read(name); }

  testkit::ScopedWorkingDir _dir;
  mode_t _umask;
};

TEST_F(FileSystem, MakeDirectoryLowersTheNameAndMakesNoParents) {
  MakeDirectory("A");
  MakeDirectory("A\\B");
  EXPECT_TRUE(Exists("a/b"));
  EXPECT_EQ(Mode("a"), 0711u);
  EXPECT_EQ(Mode("a/b"), 0711u);
  MakeDirectory("X\\Y");
  EXPECT_FALSE(Exists("x"));
  MakeDirectory("");
  MakeDirectory(nullptr);
}

TEST_F(FileSystem, OpenDirectoryListsTheLoweredFolder) {
  MakeDirectory("Dir");
  DIR *dir = OpenDirectory("DIR");
  ASSERT_NE(dir, nullptr);
  closedir(dir);
  EXPECT_EQ(OpenDirectory("missing"), nullptr);
  EXPECT_EQ(OpenDirectory(nullptr), nullptr);
}

TEST_F(FileSystem, DeleteFileRemovesTheLoweredName) {
  Write("sub/file.txt", "x");
  DeleteFile("SUB\\File.TXT");
  EXPECT_FALSE(Exists("sub/file.txt"));
  DeleteFile("");
  DeleteFile(nullptr);
}

TEST_F(FileSystem, SetFileTimeSetsTheModificationTimeOnly) {
  Write("f", "x");
  struct timespec keep[2] = {{12345, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, "f", keep, 0), 0);

  struct Case {
    int64_t fileTime;
    time_t seconds;
  } cases[] = {
      {0, 1},
      {FileTimeUnixEpoch, 1},
      {FileTimeUnixEpoch + 1, 0},
      {FileTimeUnixEpoch + 15000000000LL * 10000000 / 10, 1500000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fileTime);
    EXPECT_TRUE(SetFileTime("F", c.fileTime));
    struct stat info = Stat("f");
    EXPECT_EQ(info.st_mtim.tv_sec, c.seconds);
    EXPECT_EQ(info.st_atim.tv_sec, 12345);
  }
  EXPECT_FALSE(SetFileTime("missing", 0));
  EXPECT_FALSE(SetFileTime("", 0));
  EXPECT_FALSE(SetFileTime(nullptr, 0));
}

TEST_F(FileSystem, CopyFileTruncatesTheDestinationAndTakesTheSourceTime) {
  std::string bytes(5000, 'x'); // several blocks
  bytes += "end";
  Write("src", bytes);
  Write("dst", std::string(9000, 'o'));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 250}};
  ASSERT_EQ(utimensat(AT_FDCWD, "src", times, 0), 0);

  EXPECT_TRUE(CopyFile("SRC", "Dst"));
  EXPECT_EQ(Read("dst"), bytes);
  EXPECT_EQ(Stat("dst").st_mtim.tv_sec, 1500000000);
}

TEST_F(FileSystem, CopyFileMakesANewDestinationPrivate) {
  Write("src", "abc");
  EXPECT_TRUE(CopyFile("src", "new"));
  EXPECT_EQ(Read("new"), "abc");
  EXPECT_EQ(Mode("new"), 0600u);
}

TEST_F(FileSystem, CopyFileFailures) {
  EXPECT_FALSE(CopyFile("missing", "dst"));
  EXPECT_FALSE(Exists("dst"));
  EXPECT_FALSE(CopyFile("", "dst"));
  EXPECT_FALSE(CopyFile("src", nullptr));
  // Copying a file onto itself must not truncate it.
  Write("same", "keep me");
  EXPECT_FALSE(CopyFile("same", "SAME"));
  EXPECT_EQ(Read("same"), "keep me");
  // A destination that cannot be opened.
  Write("src", "abc");
  MakeDirectory("folder");
  EXPECT_FALSE(CopyFile("src", "folder"));
}

// A path longer than 2047 characters is refused whole: cutting it would act on another file.
TEST_F(FileSystem, OverlongPathsAreRefused) {
  Write("f", "data");
  std::string cutToF; // "./" 1023 times, then "f": 2047 characters naming "f"
  for (int i = 0; i < 1023; ++i)
    cutToF += ".\\";
  cutToF += "f";
  ASSERT_EQ(cutToF.size(), 2047u);
  std::string tooLong = cutToF + std::string(3000 - cutToF.size(), 'x');

  errno = 0;
  EXPECT_FALSE(SetFileTime(tooLong.c_str(), 0));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_NE(Stat("f").st_mtim.tv_sec, 1);
  DeleteFile(tooLong.c_str());
  EXPECT_TRUE(Exists("f"));
  EXPECT_FALSE(CopyFile(tooLong.c_str(), "g"));
  EXPECT_FALSE(Exists("g"));
  EXPECT_EQ(OpenDirectory((std::string(2048, 'd')).c_str()), nullptr);
  AppendToFile("zz", 2, tooLong.c_str());
  EXPECT_EQ(Read("f"), "data");
  // Exactly 2047 characters still work.
  EXPECT_TRUE(SetFileTime(cutToF.c_str(), 0));
  EXPECT_EQ(Stat("f").st_mtim.tv_sec, 1);
}

TEST_F(FileSystem, AppendToFileKeepsBothBlocksInOrder) {
  AppendToFile("first,", 6, "Log.TXT");
  AppendToFile("second", 6, "log.txt");
  EXPECT_EQ(Read("log.txt"), "first,second");
  EXPECT_EQ(Mode("log.txt"), 0600u);
  AppendToFile("x", 1, "missing\\folder\\file"); // silent
  AppendToFile("x", 1, nullptr);
}

TEST_F(FileSystem, GetCurrentDirectory) {
  std::string cwd = _dir.Dir().Path();
  char real[4096];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  cwd = real;
  const size_t needed = cwd.size() + 1;

  EXPECT_EQ(GetCurrentDirectory(0, nullptr), needed);
  char buffer[4096];
  EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), cwd.size());
  EXPECT_EQ(std::string(buffer), cwd);
  // One byte short: the same answer and the buffer untouched.
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetCurrentDirectory(needed - 1, buffer), needed);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(buffer[needed - 2], '#');
  EXPECT_EQ(GetCurrentDirectory(needed, buffer), cwd.size());
}

TEST(GetExecutablePath, BufferExactlyAsLongAsThePathHasNoTerminator) {
  char full[4096];
  int length = GetExecutablePath(nullptr, full, sizeof full);
  ASSERT_GT(length, 0);
  ASSERT_LT(length, static_cast<int>(sizeof full));
  EXPECT_EQ(full[length], 0);
  EXPECT_EQ(full[0], '/');

  char exact[4096];
  memset(exact, '#', sizeof exact);
  EXPECT_EQ(GetExecutablePath(nullptr, exact, length), length);
  EXPECT_EQ(memcmp(exact, full, static_cast<size_t>(length)), 0);
  EXPECT_EQ(exact[length], '#');
  EXPECT_EQ(GetExecutablePath(nullptr, nullptr, 10), -1);
}

TEST(FileSizeOfDescriptor, SizeOrMinusOne) {
  testkit::TempDir dir;
  ASSERT_TRUE(dir.Write("f", std::string(1234, 'x')));
  int fd = open(dir.File("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileSizeOfDescriptor(fd), 1234);
  close(fd);
  EXPECT_EQ(FileSizeOfDescriptor(-1), -1);
}

} // namespace
