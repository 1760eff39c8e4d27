#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/fileserver/file_server_fixture.h"
#include "files/fileserver/internal/open_call.h"

namespace {

constexpr int32_t Page = 4096;

// Counts the opens of the file server while it is installed.
class CountedOpens {
public:
  CountedOpens() : _previous(GFileOpenCall) {
    Count = 0;
    GFileOpenCall = [](const char *path, int flags, int mode) {
      ++Count;
      return open(path, flags, mode_t(mode));
    };
  }
  ~CountedOpens() { GFileOpenCall = _previous; }
  static int Count;

private:
  int (*_previous)(const char *, int, int);
};
int CountedOpens::Count = 0;

class FileServerHandles : public filetest::FileServerFixture {};

TEST_F(FileServerHandles, OneNameInAnyCaseIsOneHandle) {
  WriteFile("data/file.txt", 100);
  ReadHandleInfo *first = server.OpenReadHandle("Data\\File.TXT");
  ReadHandleInfo *second = server.OpenReadHandle("data\\file.txt");
  ASSERT_TRUE(server.CheckReadHandle(first));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->refs, 2);
  EXPECT_EQ(peer.HandleCount(), 1);
  EXPECT_EQ(peer.UserOpenHandles(), 1);
  EXPECT_EQ(server.GetFileSize(first), 100);
  EXPECT_STREQ(server.GetReadHandleName(first).Data(), "Data\\File.TXT");
  EXPECT_NE(server.GetReadHandleFd(first), -1);
  server.CloseReadHandle(first);
  EXPECT_EQ(peer.IdleHandles(), 0);
  server.CloseReadHandle(second);
  EXPECT_EQ(first->refs, 0);
  EXPECT_EQ(peer.IdleHandles(), 1);
  EXPECT_EQ(peer.UserOpenHandles(), 0);
  EXPECT_EQ(peer.HandleCount(), 1);
}

TEST_F(FileServerHandles, MissingFileIsRememberedAsAnInvalidHandle) {
  CountedOpens opens;
  ReadHandleInfo *missing = server.OpenReadHandle("missing.bin");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(server.CheckReadHandle(missing));
  EXPECT_EQ(server.GetFileSize(missing), 0);
  EXPECT_EQ(server.GetFileTime(missing), 0);
  EXPECT_EQ(server.GetReadHandleFd(missing), -1);
  EXPECT_EQ(CountedOpens::Count, 1);
  EXPECT_EQ(server.OpenReadHandle("MISSING.BIN"), missing);
  EXPECT_EQ(CountedOpens::Count, 1);
  server.CloseReadHandle(missing);
  EXPECT_EQ(missing->refs, 0);
  EXPECT_EQ(peer.IdleHandles(), 1);
  EXPECT_TRUE(log.Entries().empty());
  // Releasing a use of it is reported and changes nothing.
  EXPECT_TRUE(peer.ReleaseHandleUse(missing, false));
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Invalid _handle closed"});
  // Flushing forgets it, so a file made later opens.
  EXPECT_TRUE(server.FlushReadHandle("missing.bin"));
  WriteFile("missing.bin", 10);
  EXPECT_TRUE(server.CheckReadHandle(server.OpenReadHandle("missing.bin")));
  EXPECT_EQ(CountedOpens::Count, 2);
}

TEST_F(FileServerHandles, SixtyFifthIdleHandleClosesTheLeastRecentlyUsed) {
  for (int i = 0; i < 65; ++i)
    WriteFile("f" + std::to_string(i), 10);
  for (int i = 0; i < 65; ++i) {
    ReadHandleInfo *handle = server.OpenReadHandle(("f" + std::to_string(i)).c_str());
    ASSERT_TRUE(server.CheckReadHandle(handle));
    server.CloseReadHandle(handle);
  }
  EXPECT_EQ(peer.HandleCount(), 64);
  EXPECT_EQ(peer.IdleHandles(), 64);
  std::vector<std::string> names = peer.HandleNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "f0"), 0);
  EXPECT_EQ(names.front(), "f1");
  EXPECT_EQ(names.back(), "f64");
}

TEST_F(FileServerHandles, OpenTrimsIdleHandlesDownToTheLimit) {
  // 600 handles, 10 of them open by users and the rest idle (built without the idle trim).
  for (int i = 0; i < 600; ++i)
    WriteFile("h" + std::to_string(i), 1);
  std::vector<ReadHandleInfo *> opened;
  for (int i = 0; i < 600; ++i) {
    opened.push_back(server.OpenReadHandle(("h" + std::to_string(i)).c_str()));
    ASSERT_TRUE(server.CheckReadHandle(opened.back()));
  }
  for (int i = 0; i < 590; ++i)
    peer.ReleaseUseUntrimmed(opened[size_t(i)]);
  ASSERT_EQ(peer.HandleCount(), 600);
  ASSERT_EQ(peer.UserOpenHandles(), 10);
  ASSERT_EQ(peer.IdleHandles(), 590);
  ReadHandleInfo *again = server.OpenReadHandle("h599");
  EXPECT_EQ(peer.HandleCount(), 512);
  EXPECT_EQ(peer.HandleNames().front(), "h88");
  EXPECT_EQ(again->refs, 2);

  // A handle held only by blocks at the front stops the trim.
  for (ReadHandleInfo *handle : peer.Handles())
    if (handle->refs == 0)
      peer.AddHandleUse(handle, true);
  for (int i = 0; i < 10; ++i) {
    WriteFile("n" + std::to_string(i), 1);
    server.OpenReadHandle(("n" + std::to_string(i)).c_str());
  }
  EXPECT_EQ(peer.HandleCount(), 522);
  EXPECT_EQ(peer.HandleNames().front(), "h88");
}

TEST_F(FileServerHandles, PermanentIdleHandleSurvivesSuspend) {
  WriteFile("keep.bin", 2 * Page);
  WriteFile("drop.bin", 2 * Page);
  ReadHandleInfo *keep = server.MakeReadHandlePermanent(server.OpenReadHandle("keep.bin"));
  ReadHandleInfo *drop = server.OpenReadHandle("drop.bin");
  EXPECT_EQ(server.MakeReadHandlePermanent(nullptr), nullptr);
  WriteFile("idle.bin", 10);
  server.CloseReadHandle(server.MakeReadHandlePermanent(server.OpenReadHandle("idle.bin")));
  for (ReadHandleInfo *handle : {keep, drop}) {
    Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, handle, 0, 2 * Page);
    EXPECT_TRUE(server.Wait(request, 0));
    server.CloseReadHandle(handle);
  }
  EXPECT_EQ(peer.BlockCount(), 4);
  server.Suspend();
  std::vector<std::string> names = peer.HandleNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"idle.bin", "keep.bin"}));
  EXPECT_EQ(peer.BlockCount(), 2);
  EXPECT_FALSE(peer.Started());
  server.OpenReadHandle("drop.bin");
  EXPECT_TRUE(peer.Started());
}

TEST_F(FileServerHandles, FilesOf2GiBOrMoreAreRefused) {
  int descriptor = open("huge.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_NE(descriptor, -1);
  ASSERT_EQ(ftruncate(descriptor, off_t(1) << 31), 0);
  close(descriptor);
  ReadHandleInfo *huge = server.OpenReadHandle("huge.bin");
  EXPECT_FALSE(server.CheckReadHandle(huge));
  EXPECT_EQ(server.GetFileSize(huge), 0);

  descriptor = open("large.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(ftruncate(descriptor, (off_t(1) << 31) - 1), 0);
  close(descriptor);
  ReadHandleInfo *large = server.OpenReadHandle("large.bin");
  EXPECT_TRUE(server.CheckReadHandle(large));
  EXPECT_EQ(server.GetFileSize(large), 0x7FFFFFFF);
  server.CloseReadHandle(large);
}

} // namespace
