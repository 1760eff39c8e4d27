#include "files/streams/output_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/fileserver/file_server_test_peer.h"
#include "files/streams/input_stream.h"
#include "files/streams/internal/stream_test_support.h"
#include "files/streams/ls_error.h"
#include "files/streams/plain_files.h"
#include "testing/recording_log.h"

namespace {

using streamtest::Contents;
using streamtest::FileTest;

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string ReadAll(const char *name) {
  QIFStream in;
  in.Open(name);
  std::string bytes(in.GetDataSize(), 0);
  in.Read(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

TEST(QOStrStream, GrowsByDoublingAndKeepsEveryByte) {
  QOStrStream out;
  EXPECT_EQ(out.GetBlock()->Size(), 65536);
  const std::string bytes = streamtest::RandomBytes(70000, 1);
  std::set<int> sizes;
  for (size_t done = 0; done < bytes.size(); done += 1000) {
    out.Write(bytes.data() + done, static_cast<int>(std::min<size_t>(1000, bytes.size() - done)));
    sizes.insert(out.GetBlock()->Size());
  }
  EXPECT_EQ(sizes, (std::set<int>{65536, 131072}));
  EXPECT_EQ(out.GetLength(), 70000);
  EXPECT_EQ(out.TellP(), 70000);
  EXPECT_EQ(Contents(out), bytes);

  // One write of 70000 bytes grows once, to the next power of two.
  QOStrStream once;
  once.Write(bytes.data(), 70000);
  EXPECT_EQ(once.GetBlock()->Size(), 131072);
  EXPECT_EQ(Contents(once), bytes);
  EXPECT_FALSE(once.HasFailed());
}

TEST(QOStrStream, SeekingBackOverwritesAndKeepsTheLength) {
  QOStrStream out;
  out.Write("0123456789", 10);
  out.SeekP(2);
  EXPECT_EQ(out.TellP(), 2);
  EXPECT_EQ(out.Write("ab", 2), 4);
  EXPECT_EQ(out.GetLength(), 10);
  EXPECT_EQ(Contents(out), "01ab456789");

  // A position beyond the data: the gap reads as zeros, also when the block grows.
  out.SeekP(14);
  out.Write("X", 1);
  EXPECT_EQ(Contents(out), std::string("01ab456789\0\0\0\0X", 15));
  out.SeekP(200000);
  out.Write("Y", 1);
  EXPECT_EQ(out.GetLength(), 200001);
  const std::string all = Contents(out);
  EXPECT_EQ(all.find_first_not_of('\0', 15), 200000u);
}

class QOFStreamTest : public FileTest {};

TEST_F(QOFStreamTest, FullBlockThenOneByteGivesTheWholeFile) {
  const std::string bytes = streamtest::RandomBytes(65537, 2);
  QOFStream out;
  out.Open("out.bin");
  ASSERT_EQ(out.GetError(), LSOK);
  EXPECT_EQ(out.Write(bytes.data(), 65536), 65536);
  EXPECT_EQ(out.Write(bytes.data() + 65536, 1), 65537);
  EXPECT_EQ(out.GetTotalLength(), 65537);
  out.Close();
  EXPECT_FALSE(out.HasFailed());
  EXPECT_EQ(out.GetError(), LSOK);
  EXPECT_EQ(ReadFile("out.bin"), bytes);
  // Nothing is left beside it.
  EXPECT_FALSE(Exists(Dir().File(std::string("out.bin") + QOFStream::TempSuffix)));
}

TEST_F(QOFStreamTest, RewrittenFilesKeepTheirModeAndNewOnesFollowTheUmask) {
  const struct {
    const char *label;
    int existing; // the mode of the file before, or -1 for none
    mode_t mask;
    unsigned expected;
  } cases[] = {
      {"rewrite of 0644", 0644, 077, 0644},
      {"rewrite of 0640", 0640, 022, 0640},
      {"new file under umask 022", -1, 022, 0644},
      {"new file under umask 077", -1, 077, 0600},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Dir().File("mode.cfg");
    unlink(path.c_str());
    if (c.existing >= 0) {
      ASSERT_TRUE(Dir().Write("mode.cfg", "old"));
      ASSERT_EQ(chmod(path.c_str(), mode_t(c.existing)), 0);
    }
    const mode_t previous = umask(c.mask);
    QOFStream out;
    out.Open("Mode.cfg");
    out.Write("new", 3);
    out.Close();
    umask(previous);
    EXPECT_FALSE(out.HasFailed());
    EXPECT_EQ(ReadFile("mode.cfg"), "new");
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.expected);
  }
}

TEST_F(QOFStreamTest, SeeksInsideAndOutsideTheBlock) {
  QOFStream out;
  out.Open("Sub\\Seek.BIN");
  // The directory does not exist.
  EXPECT_EQ(out.GetError(), LSUnknownError);
  EXPECT_TRUE(out.HasFailed());

  ASSERT_EQ(mkdir("sub", 0700), 0);
  out.Open("Sub\\Seek.BIN");
  ASSERT_EQ(out.GetError(), LSOK);
  std::string expected(100, 'a');
  out.Write(expected.data(), 100);
  out.SeekP(10);
  out.Write("xyz", 3);
  expected.replace(10, 3, "xyz");
  // The end of the used data is still inside the block.
  out.SeekP(100);
  EXPECT_EQ(out.TellP(), 100);
  out.Write("END", 3);
  expected += "END";
  // Past one block, then back before it, then forward to the end again.
  const std::string more = streamtest::RandomBytes(70000, 3);
  out.Write(more.data(), 70000);
  expected += more;
  out.SeekP(5);
  out.Write("Q", 1);
  expected[5] = 'Q';
  out.SeekP(static_cast<int>(expected.size()));
  out.Write("Z", 1);
  expected += "Z";
  out.Close();
  EXPECT_EQ(out.GetError(), LSOK);
  EXPECT_EQ(ReadFile("sub/seek.bin"), expected);
}

TEST_F(QOFStreamTest, AMissingDirectoryFailsAtOpenAndMakesNoFile) {
  QOFStream out;
  out.Open("missing\\dir\\file.txt");
  EXPECT_TRUE(out.HasFailed());
  EXPECT_EQ(out.GetError(), LSUnknownError);
  EXPECT_FALSE(out.IsOpen());
  out.Write("abc", 3);
  out.Close();
  EXPECT_EQ(out.GetError(), LSUnknownError);
  EXPECT_FALSE(Exists(Dir().File("missing")));
}

TEST_F(QOFStreamTest, WritesThroughDescriptorZero) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  QOFStream out;
  out.Open("zero.txt");
  out.Write("data", 4);
  out.Close();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(out.GetError(), LSOK);
  EXPECT_EQ(ReadFile("zero.txt"), "data");
}

TEST_F(QOFStreamTest, ReplacingKeepsReadersOnTheOldFile) {
  const std::string oldBytes = streamtest::RandomBytes(3 * 4096 + 100, 4);
  ASSERT_TRUE(WriteFile("shared.bin", oldBytes));
  QIFStream reader;
  reader.Open("Shared.bin");
  char head[10];
  ASSERT_EQ(reader.Read(head, 10), 10);

  testkit::RecordingLog log;
  QOFStream out;
  out.Open("shared.bin");
  out.Write("new contents", 12);
  out.Close();
  ASSERT_EQ(out.GetError(), LSOK);
  // The old file's handle could not be closed while it is read.
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Flushing file shared.bin not possible - still open"});
  EXPECT_EQ(ReadFile("shared.bin"), "new contents");

  // The reader goes on in the file it opened.
  std::string rest(oldBytes.size() - 10, 0);
  EXPECT_EQ(reader.Read(rest.data(), static_cast<int>(rest.size())), static_cast<int>(rest.size()));
  EXPECT_EQ(rest, oldBytes.substr(10));
  EXPECT_EQ(reader.GetError(), LSOK);

  // A new open in any spelling gets the new file.
  EXPECT_EQ(ReadAll("SHARED.BIN"), "new contents");
  EXPECT_EQ(ReadAll("shared.bin"), "new contents");
  EXPECT_EQ(PlainFileSize("shared.bin"), 12);
}

TEST_F(QOFStreamTest, IdleHandlesAndCachedBlocksDoNotOutliveAReplacement) {
  ASSERT_TRUE(WriteFile("cfg.txt", "first version"));
  EXPECT_EQ(ReadAll("cfg.txt"), "first version");
  EXPECT_EQ(PlainFileSize("Cfg.txt"), 13);
  QOFStream out("cfg.txt");
  out.Write("second", 6);
  out.Close();
  EXPECT_EQ(ReadAll("cfg.txt"), "second");
  EXPECT_EQ(PlainFileSize("Cfg.txt"), 6);
}

TEST_F(QOFStreamTest, AFileCreatedAfterAFailedLookupIsFound) {
  // The failed open stays in the file server's cache as an invalid handle of the name.
  EXPECT_FALSE(PlainFileExists("fresh.txt"));
  QOFStream out("Fresh.txt");
  out.Write("made", 4);
  out.Close();
  EXPECT_TRUE(PlainFileExists("fresh.txt"));
  EXPECT_EQ(ReadAll("fresh.txt"), "made");
}

TEST_F(QOFStreamTest, AFailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(WriteFile("keep.txt", "old"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file size limit makes the writes fail (EFBIG instead of the signal).
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    QOFStream out;
    out.Open("keep.txt");
    const std::string big(200000, 'n');
    out.Write(big.data(), static_cast<int>(big.size()));
    out.Close();
    _exit(out.HasFailed() && out.GetError() == LSUnknownError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile("keep.txt"), "old");
  EXPECT_FALSE(Exists(Dir().File(std::string("keep.txt") + QOFStream::TempSuffix)));
}

TEST_F(QOFStreamTest, OpenClosesTheFileBeforeAndDiscardDropsTheData) {
  ASSERT_TRUE(WriteFile("b.txt", "old b"));
  QOFStream out("a.txt");
  out.Write("first", 5);
  out.Open("b.txt");
  EXPECT_EQ(ReadFile("a.txt"), "first");
  out.Write("dropped", 7);
  out.Discard();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(ReadFile("b.txt"), "old b");
  EXPECT_FALSE(Exists(Dir().File(std::string("b.txt") + QOFStream::TempSuffix)));
}

class QOFStreamConcurrency : public FileTest {};

TEST_F(QOFStreamConcurrency, AFileReplacedOnAnotherThreadIsReadAnewOnTheMainThread) {
  ASSERT_TRUE(WriteFile("thread.txt", "before"));
  // An idle handle of the old file stays in the file server's cache.
  EXPECT_EQ(PlainFileSize("thread.txt"), 6);
  int error = -1;
  std::thread writer([&error] {
    QOFStream out("thread.txt");
    out.Write("after the thread", 16);
    out.Close();
    error = out.GetError();
  });
  writer.join();
  EXPECT_EQ(error, LSOK);
  EXPECT_EQ(ReadAll("thread.txt"), "after the thread");
  EXPECT_EQ(PlainFileSize("thread.txt"), 16);
}

TEST_F(QOFStreamConcurrency, AReaderKeepsTheOldFileReplacedOnAnotherThread) {
  FileServerTestPeer peer(*static_cast<FileServerST *>(GFileServer));
  testkit::RecordingLog log;
  const std::string oldBytes = streamtest::RandomBytes(3 * 4096 + 7, 5);
  ASSERT_TRUE(WriteFile("held.bin", oldBytes));
  std::string rest(oldBytes.size() - 10, 0);
  {
    QIFStream reader;
    reader.Open("Held.bin");
    char head[10];
    ASSERT_EQ(reader.Read(head, 10), 10);
    int error = -1;
    std::thread writer([&error] {
      QOFStream out("held.bin");
      out.Write("replaced", 8);
      out.Close();
      error = out.GetError();
    });
    writer.join();
    EXPECT_EQ(error, LSOK);
    // The server's thread finds the posted name at its next open.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(ReadAll("HELD.BIN"), "replaced");
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
              std::vector<std::string>{"Flushing file held.bin not possible - still open"});
    EXPECT_EQ(reader.Read(rest.data(), static_cast<int>(rest.size())),
              static_cast<int>(rest.size()));
    EXPECT_EQ(reader.GetError(), LSOK);
  }
  EXPECT_EQ(rest, oldBytes.substr(10));
  // The old file's handle went with its reader: one handle is left, used by nobody.
  EXPECT_EQ(peer.HandleNames(), std::vector<std::string>{"HELD.BIN"});
  EXPECT_EQ(peer.UserOpenHandles(), 0);
  EXPECT_EQ(PlainFileSize("held.bin"), 8);
}

} // namespace
