#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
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

// Replacing a file while the server holds it: the new contents go under the name, readers of the
// old file keep it.
class FileServerForget : public filetest::FileServerFixture {
protected:
  // Writes the new contents beside the file and renames them over it.
  std::string Replace(const std::string &name, size_t size, uint32_t seed) {
    std::string bytes = WriteFile(name + ".new", size, seed);
    EXPECT_EQ(std::rename((name + ".new").c_str(), name.c_str()), 0);
    return bytes;
  }
  std::string ReadPage(ReadHandleInfo *handle, int32_t start) {
    BufferPiece piece = server.Read(handle, start, Page);
    return piece.size > 0
               ? std::string(piece.buffer->Data() + (start - piece.start), size_t(piece.size))
               : std::string();
  }
  static bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }
  void ExpectCounters(int32_t handles, int32_t idle, int32_t userOpen) {
    EXPECT_EQ(peer.HandleCount(), handles);
    EXPECT_EQ(peer.IdleHandles(), idle);
    EXPECT_EQ(peer.UserOpenHandles(), userOpen);
  }
};

TEST_F(FileServerForget, AHeldHandleKeepsTheOldFileWhileNewOpensGetTheNewOne) {
  std::string oldBytes = WriteFile("data/a.bin", 3 * Page, 1);
  ReadHandleInfo *held = server.OpenReadHandle("Data\\A.bin");
  ASSERT_TRUE(server.CheckReadHandle(held));
  EXPECT_EQ(ReadPage(held, 0), oldBytes.substr(0, Page));
  int oldFd = server.GetReadHandleFd(held);
  std::string newBytes = Replace("data/a.bin", 2 * Page, 2);

  server.ForgetFile("data\\a.bin");
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Flushing file data\\a.bin not possible - still open"});
  EXPECT_TRUE(held->retired);
  EXPECT_FALSE(held->inCache);
  ExpectCounters(0, 0, 0);
  EXPECT_EQ(peer.BlockCount(), 0);

  // The holder reads on in the file it opened, also pages it never read before.
  EXPECT_EQ(server.GetFileSize(held), 3 * Page);
  EXPECT_EQ(ReadPage(held, 2 * Page), oldBytes.substr(2 * Page, Page));
  // A request of the holder keeps the handle after the holder closed it.
  Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, held, Page, Page);
  ReadHandleInfo *fresh = server.OpenReadHandle("DATA\\A.BIN");
  ASSERT_TRUE(server.CheckReadHandle(fresh));
  EXPECT_NE(fresh, held);
  EXPECT_EQ(server.GetFileSize(fresh), 2 * Page);
  EXPECT_EQ(ReadPage(fresh, Page), newBytes.substr(Page, Page));
  ExpectCounters(1, 0, 1);

  server.CloseReadHandle(held);
  EXPECT_TRUE(DescriptorOpen(oldFd));
  ASSERT_TRUE(server.Wait(request, 0));
  EXPECT_FALSE(request->failed);
  EXPECT_EQ(server.GetResult(request, held, Page).size, Page);
  // The last use goes: the retired handle's blocks go with it and its file closes.
  request = nullptr;
  EXPECT_FALSE(DescriptorOpen(oldFd));
  EXPECT_EQ(peer.BlockCount(), 1);
  // Its block holds the new handle (in use, not idle) but no user does.
  server.CloseReadHandle(fresh);
  ExpectCounters(1, 0, 0);
  EXPECT_EQ(peer.HandleNames(), std::vector<std::string>{"DATA\\A.BIN"});
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug).size(), 1u);
}

TEST_F(FileServerForget, EverySpellingOfTheNameIsForgotten) {
  WriteFile("dir/a.bin", 100);
  WriteFile("dir/ab.bin", 100);
  ReadHandleInfo *held = server.OpenReadHandle("Dir/A.bin");
  server.CloseReadHandle(server.OpenReadHandle("dir\\a.BIN"));
  server.CloseReadHandle(server.OpenReadHandle("Dir/a.bin/"));
  server.CloseReadHandle(server.OpenReadHandle("dir\\ab.bin"));
  ExpectCounters(4, 3, 1);

  server.ForgetFile("DIR\\A.BIN");
  // Only the held handle could not be flushed; other files and names stay.
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Flushing file Dir/A.bin not possible - still open"});
  EXPECT_EQ(peer.HandleNames(), (std::vector<std::string>{"Dir/a.bin/", "dir\\ab.bin"}));
  ExpectCounters(2, 2, 0);
  EXPECT_TRUE(held->retired);
  server.CloseReadHandle(held);
  ExpectCounters(2, 2, 0);
}

TEST_F(FileServerForget, HandlesNobodyHoldsCloseWhenRetired) {
  WriteFile("cached.bin", 2 * Page);
  WriteFile("idle.bin", 10);
  WriteFile("held.bin", 10);
  // Used by its cached block only: in use, but by no user.
  ReadHandleInfo *cached = server.OpenReadHandle("cached.bin");
  EXPECT_EQ(ReadPage(cached, 0).size(), size_t(Page));
  int cachedFd = server.GetReadHandleFd(cached);
  server.CloseReadHandle(cached);
  ReadHandleInfo *idle = server.OpenReadHandle("idle.bin");
  int idleFd = server.GetReadHandleFd(idle);
  server.CloseReadHandle(idle);
  ReadHandleInfo *held = server.OpenReadHandle("held.bin");
  ExpectCounters(3, 1, 1);
  EXPECT_EQ(peer.BlockCount(), 2); // with the read-ahead

  server.RetireReadHandle(cached);
  EXPECT_FALSE(DescriptorOpen(cachedFd));
  EXPECT_EQ(peer.BlockCount(), 0);
  server.RetireReadHandle(idle);
  EXPECT_FALSE(DescriptorOpen(idleFd));
  ExpectCounters(1, 0, 1);

  // A held handle is retired once; retiring it again or null changes nothing.
  server.RetireReadHandle(held);
  server.RetireReadHandle(held);
  server.RetireReadHandle(nullptr);
  ExpectCounters(0, 0, 0);
  int heldFd = server.GetReadHandleFd(held);
  EXPECT_TRUE(DescriptorOpen(heldFd));
  server.CloseReadHandle(held);
  EXPECT_FALSE(DescriptorOpen(heldFd));
  ExpectCounters(0, 0, 0);
  EXPECT_TRUE(log.Entries().empty());
}

class FileServerForgetConcurrency : public FileServerForget {};

TEST_F(FileServerForgetConcurrency, NamesPostedByOtherThreadsWaitForTheServerThread) {
  WriteFile("a.bin", 100, 1);
  WriteFile("b.bin", 100, 1);
  EXPECT_FALSE(server.IsServerThread()); // not started yet
  server.CloseReadHandle(server.OpenReadHandle("a.bin"));
  ReadHandleInfo *held = server.OpenReadHandle("b.bin");
  EXPECT_TRUE(server.IsServerThread());
  ExpectCounters(2, 1, 1);

  bool otherIsServer = true;
  std::thread poster([&] {
    otherIsServer = server.IsServerThread();
    server.ForgetFile("a.bin");
  });
  poster.join();
  EXPECT_FALSE(otherIsServer);
  // Nothing changed until the server's thread gets there.
  ExpectCounters(2, 1, 1);
  server.Update();
  ExpectCounters(1, 0, 1);

  // The next open drains too, before it looks the name up.
  std::string newBytes = Replace("b.bin", 300, 2);
  std::thread([&] { server.ForgetFile("B.BIN"); }).join();
  ExpectCounters(1, 0, 1);
  ReadHandleInfo *fresh = server.OpenReadHandle("b.bin");
  EXPECT_NE(fresh, held);
  EXPECT_EQ(server.GetFileSize(fresh), 300);
  EXPECT_EQ(server.GetFileSize(held), 100);
  EXPECT_TRUE(held->retired);
  ExpectCounters(1, 0, 1);
  server.CloseReadHandle(held);
  server.CloseReadHandle(fresh);
  ExpectCounters(1, 1, 0);
}

TEST_F(FileServerForgetConcurrency, ManyThreadsPostWhileTheServerThreadDrains) {
  constexpr int Threads = 4;
  constexpr int Names = 40;
  for (int i = 0; i < Names; ++i)
    WriteFile("f" + std::to_string(i), 10);
  for (int i = 0; i < Names; ++i)
    server.CloseReadHandle(server.OpenReadHandle(("f" + std::to_string(i)).c_str()));
  ExpectCounters(Names, Names, 0);
  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t)
    posters.emplace_back([this, t] {
      for (int i = t; i < Names; i += Threads)
        server.ForgetFile(("F" + std::to_string(i)).c_str());
    });
  for (int round = 0; round < 20; ++round) {
    server.Update();
    server.CloseReadHandle(server.OpenReadHandle("f0"));
  }
  for (std::thread &poster : posters)
    poster.join();
  server.Update();
  server.FlushReadHandle("f0");
  ExpectCounters(0, 0, 0);
}

} // namespace
