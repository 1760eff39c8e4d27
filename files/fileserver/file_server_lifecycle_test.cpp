#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/free_on_demand.h"
#include "core/platform/keep_alive.h"
#include "core/threads/thread_base.h"
#include "files/fileserver/file_server_fixture.h"

namespace {

using filetest::CountingTarget;

constexpr int32_t Page = 4096;

class RecordingAlive final : public GlobalAliveInterface {
public:
  int AddCallback(void (*function)()) override {
    ++added;
    last = function;
    return 0;
  }
  bool RemoveCallback(void (*function)()) override {
    ++removed;
    return function == last;
  }
  int added = 0;
  int removed = 0;
  void (*last)() = nullptr;
};

class FileServerLifecycle : public filetest::FileServerFixture {
protected:
  ReadHandleInfo *Open(const char *name) {
    ReadHandleInfo *handle = server.OpenReadHandle(name);
    EXPECT_TRUE(server.CheckReadHandle(handle)) << name;
    return handle;
  }
};

TEST_F(FileServerLifecycle, LoadCountsOperationsAndBytesOutstanding) {
  WriteFile("big.bin", 9 << 20);
  ReadHandleInfo *handle = Open("big.bin");
  // The finished open is collected first: only the requests count.
  peer.Worker().ProcessCompleted();
  std::vector<Ref<FileRequest>> held;
  EXPECT_FLOAT_EQ(server.GetLoad(), 0.0f);
  // Ten requests of 4 MiB together.
  for (int32_t i = 0; i < 10; ++i) {
    int32_t pages = i < 9 ? 100 : 124;
    held.push_back(server.Request(nullptr, nullptr, 1000, handle, i * 100 * Page, pages * Page));
  }
  int32_t bytes = -1;
  EXPECT_EQ(server.GetQueueSize(nullptr), 10);
  EXPECT_EQ(server.GetQueueSize(&bytes), 10);
  EXPECT_EQ(bytes, 4 << 20);
  EXPECT_FLOAT_EQ(server.GetLoad(), 0.5f);
  for (int32_t i = 0; i < 10; ++i)
    held.push_back(server.Request(nullptr, nullptr, 1000, handle, (1100 + i) * Page, 10));
  EXPECT_FLOAT_EQ(server.GetLoad(), 1.0f);
  held.clear();
  server.Clear();
  EXPECT_FLOAT_EQ(server.GetLoad(), 0.0f);

  handle = Open("big.bin");
  peer.Worker().ProcessCompleted();
  Ref<FileRequest> whole = server.Request(nullptr, nullptr, 1000, handle, 0, 8 << 20);
  EXPECT_EQ(server.GetQueueSize(nullptr), 1);
  EXPECT_FLOAT_EQ(server.GetLoad(), 1.0f);
  whole = nullptr;
  server.Clear();
}

TEST_F(FileServerLifecycle, StartRegistersTheUpdateCallbackOnce) {
  RecordingAlive alive;
  SetGlobalAliveInterface(&alive);
  server.Start();
  server.Start();
  EXPECT_EQ(alive.added, 1);
  server.Restart();
  EXPECT_EQ(alive.added, 1);
  server.Suspend();
  EXPECT_EQ(alive.removed, 1);
  server.Start();
  EXPECT_EQ(alive.added, 2);
  // The callback moves the installed server.
  WriteFile("a.bin", Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> request = server.Request(target, nullptr, 0, handle, 0, Page);
  EXPECT_TRUE(server.Wait(request, 0));
  alive.last();
  EXPECT_EQ(target->done, 1);
  SetGlobalAliveInterface(nullptr);
  request = nullptr;
  server.CloseReadHandle(handle);
}

TEST_F(FileServerLifecycle, ShutdownTwiceDoesTheWorkOnce) {
  WriteFile("a.bin", Page);
  ReadHandleInfo *handle = Open("a.bin");
  server.Shutdown();
  EXPECT_EQ(peer.Worker().GetMode(), FileServerWorkerThread::Mode::Immediate);
  // A notice queued after the first shutdown is not delivered by the second.
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> request = server.Request(target, nullptr, 1000, handle, 0, Page);
  server.ProcessQueue();
  server.ProcessQueue();
  EXPECT_EQ(request->pending, 0);
  server.Shutdown();
  EXPECT_EQ(target->done, 0);
  server.Update();
  EXPECT_EQ(target->done, 1);
  request = nullptr;
  server.CloseReadHandle(handle);
}

// Runs the body on another thread and gives up (ending the process) when it takes longer than
// the guard: a hang must not hold the whole suite.
template <class Body> void RunGuarded(std::chrono::seconds guard, Body body) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runner([&] {
    MultiThread::RunningThread self;
    body();
    finished.set_value();
  });
  if (done.wait_for(guard) != std::future_status::ready) {
    ADD_FAILURE() << "the body did not finish within the guard";
    std::_Exit(1);
  }
  runner.join();
}

class FileServerLifecycleConcurrency : public FileServerLifecycle {};

TEST_F(FileServerLifecycleConcurrency, AfterShutdownOperationsCompleteOnTheCallingThread) {
  std::string content = WriteFile("a.bin", 12 * Page);
  RunGuarded(std::chrono::seconds(5), [&] {
    server.StartWorker();
    ReadHandleInfo *early = Open("a.bin");
    server.Shutdown();
    ReadHandleInfo *handle = Open("A.BIN");
    EXPECT_EQ(handle, early);
    BufferPiece piece = server.Read(handle, Page, Page);
    ASSERT_EQ(piece.size, Page);
    EXPECT_EQ(std::string(piece.buffer->Data(), Page), content.substr(Page, Page));
    Ref<FileRequest> request = server.Request(nullptr, nullptr, 20000, handle, 9 * Page, 3 * Page);
    EXPECT_TRUE(server.Wait(request, 0));
    EXPECT_FALSE(request->failed);
    Ref<FileTimeRequest> time = server.RequestFileTime("a.bin");
    EXPECT_TRUE(time->IsDone());
    request = nullptr;
    server.CloseReadHandle(handle);
    server.CloseReadHandle(early);
  });
}

TEST(FileServerInit, InitRegistersTheOneServerAndExitTakesItDown) {
  // Another suite's environment may have built the server: take it down for the test.
  bool wasUp = GFileServer != nullptr;
  if (wasUp)
    ExitFileServer();
  int32_t members = FreeOnDemandMemberCount(true);
  MultiThread::ThreadBase *before = MultiThread::GetCurrentThreadBase();
  InitFileServer();
  ASSERT_NE(GFileServer, nullptr);
  EXPECT_NE(GFileServerFunctions, nullptr);
  EXPECT_NE(GFileServerWriteFunctions, nullptr);
  EXPECT_EQ(FreeOnDemandMemberCount(true), members + 1);
  bool found = false;
  for (int32_t i = 0; i < FreeOnDemandMemberCount(true); ++i) {
    IMemoryFreeOnDemand *member = FreeOnDemandMember(true, i);
    if (std::string(member->Label().Data()) == "File cache") {
      found = true;
      EXPECT_FLOAT_EQ(member->Weight(), 0.92f);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_NE(MultiThread::GetCurrentThreadBase(), nullptr);
  FileServer *server = GFileServer;
  InitFileServer();
  EXPECT_EQ(GFileServer, server);
  ExitFileServer();
  EXPECT_EQ(GFileServer, nullptr);
  EXPECT_EQ(GFileServerFunctions, nullptr);
  EXPECT_EQ(FreeOnDemandMemberCount(true), members);
  EXPECT_EQ(MultiThread::GetCurrentThreadBase(), before);
  ExitFileServer();
  if (wasUp)
    InitFileServer();
}

} // namespace
