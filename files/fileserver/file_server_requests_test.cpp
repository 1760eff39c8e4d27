#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "files/fileserver/file_server_fixture.h"
#include "testing/fake_clock.h"

namespace {

using filetest::CountingContext;
using filetest::CountingTarget;

constexpr int32_t Page = 4096;

std::string PieceBytes(const BufferPiece &piece) {
  if (piece.buffer.IsNull() || piece.size <= 0)
    return std::string();
  return std::string(piece.buffer->Data(), size_t(piece.size));
}

class FileServerRequests : public filetest::FileServerFixture {
protected:
  ReadHandleInfo *Open(const char *name) {
    ReadHandleInfo *handle = server.OpenReadHandle(name);
    EXPECT_TRUE(server.CheckReadHandle(handle)) << name;
    return handle;
  }
  // Reads [start, start + size) into the cache and waits for it.
  void Cache(ReadHandleInfo *handle, int32_t start, int32_t size) {
    Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, handle, start, size);
    EXPECT_TRUE(server.Wait(request, 0));
  }
};

TEST_F(FileServerRequests, TwoRequestsForOneUncachedRangeShareOneRead) {
  std::string content = WriteFile("a.bin", 5 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<CountingTarget> first = new CountingTarget(-1);
  Ref<CountingTarget> second = new CountingTarget(-1);

  Ref<FileRequest> one = server.Request(first, nullptr, 300, handle, 100, 8000);
  Ref<FileRequest> two = server.Request(second, nullptr, 200, handle, 100, 8000);
  ASSERT_TRUE(one.NotNull());
  EXPECT_EQ(one.GetRef(), two.GetRef());
  EXPECT_EQ(one->priority, 200);
  EXPECT_EQ(peer.HeapSize(), 1);
  EXPECT_EQ(one->start, 0u);
  EXPECT_EQ(one->end, uint32_t(2 * Page));

  EXPECT_TRUE(server.Wait(one, 0));
  server.Update();
  server.Update();
  EXPECT_EQ(first->done, 1);
  EXPECT_EQ(second->done, 1);
  EXPECT_EQ(first->failures + second->failures, 0);
  EXPECT_EQ(PieceBytes(server.GetResult(one, handle, Page)), content.substr(Page, Page));
  EXPECT_TRUE(log.Entries().empty());
  one = two = nullptr;
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, FullyCachedRangeDeliversAtOnceOrQueuesByThread) {
  WriteFile("a.bin", 3 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Cache(handle, 0, 3 * Page);
  struct Case {
    int32_t thread;
    bool atOnce;
  } cases[] = {{-1, true}, {0, true}, {1, false}, {6, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.thread);
    Ref<CountingTarget> target = new CountingTarget(c.thread);
    int deleted = 0;
    int32_t inFlight = peer.RequestsInFlight();
    Ref<FileRequest> request =
        server.Request(target, new CountingContext(&deleted), 5, handle, 10, 2 * Page);
    EXPECT_TRUE(request.IsNull());
    EXPECT_EQ(peer.HeapSize(), 0);
    EXPECT_EQ(peer.RequestsInFlight(), inFlight);
    EXPECT_EQ(target->done, c.atOnce ? 1 : 0);
    server.RunHandlers(c.thread);
    EXPECT_EQ(target->done, 1);
    EXPECT_EQ(target->failures, 0);
    EXPECT_EQ(deleted, 1);
  }
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, EmptyRangeOrStartAtEndGivesNullAndSuccess) {
  WriteFile("a.bin", 5000);
  ReadHandleInfo *handle = Open("a.bin");
  struct Case {
    int32_t start;
    int32_t size;
  } cases[] = {{0, 0}, {5000, 10}, {6000, 10}, {-4, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    Ref<CountingTarget> target = new CountingTarget(-1);
    EXPECT_TRUE(server.Request(target, nullptr, 5, handle, c.start, c.size).IsNull());
    EXPECT_EQ(target->done, 1);
    EXPECT_EQ(target->failures, 0);
  }
  EXPECT_EQ(peer.HeapSize(), 0);
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, OverlappingRequestReadsOnlyTheMiddlePages) {
  WriteFile("a.bin", 8 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<FileRequest> head = server.Request(nullptr, nullptr, 1000, handle, 0, 2 * Page);
  Ref<FileRequest> tail = server.Request(nullptr, nullptr, 1000, handle, 6 * Page, 2 * Page);
  Ref<FileRequest> whole = server.Request(nullptr, nullptr, 1000, handle, 0, 8 * Page);
  ASSERT_TRUE(whole.NotNull());
  EXPECT_NE(whole.GetRef(), head.GetRef());
  EXPECT_EQ(whole->sourcePos, 2 * Page);
  EXPECT_EQ(whole->sourceSize, 4 * Page);
  EXPECT_EQ(whole->pending, 8);
  ASSERT_EQ(whole->dependencies.Size(), 2);
  EXPECT_EQ(peer.BytesQueued(), 8 * Page);

  EXPECT_TRUE(server.Wait(whole, 0));
  EXPECT_EQ(whole->pending, 0);
  EXPECT_EQ(whole->dependencies.Size(), 0);
  EXPECT_TRUE(head->done);
  EXPECT_TRUE(tail->done);
  EXPECT_FALSE(whole->failed);
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, RequestMadeOfOtherRequestsBlocksCompletesWithThem) {
  WriteFile("a.bin", 4 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<FileRequest> first = server.Request(nullptr, nullptr, 1000, handle, 0, 2 * Page);
  Ref<FileRequest> second = server.Request(nullptr, nullptr, 1000, handle, 2 * Page, 2 * Page);
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> linked = server.Request(target, nullptr, 1000, handle, 0, 4 * Page);
  ASSERT_TRUE(linked.NotNull());
  EXPECT_FALSE(linked->queued);
  EXPECT_EQ(linked->sourceSize, 0);
  EXPECT_EQ(linked->pending, 4);
  EXPECT_FALSE(server.IsDataReady(linked));

  EXPECT_TRUE(server.Wait(first, 0));
  EXPECT_TRUE(server.Wait(second, 0));
  EXPECT_TRUE(server.IsDataReady(linked));
  EXPECT_TRUE(server.IsReady(linked));
  server.Update();
  EXPECT_EQ(target->done, 1);
  EXPECT_EQ(peer.HeapSize(), 0);
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, FiftyFirstOrUrgentRequestStartsTheQueueUpTo500) {
  WriteFile("a.bin", 64 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  {
    std::vector<Ref<FileRequest>> held;
    for (int32_t i = 0; i < 50; ++i)
      held.push_back(server.Request(nullptr, nullptr, i % 2 ? 600 : 400, handle, i * Page, 10));
    EXPECT_EQ(peer.HeapSize(), 50);
    EXPECT_EQ(peer.RequestsInFlight(), 0);
    held.push_back(server.Request(nullptr, nullptr, 700, handle, 50 * Page, 10));
    EXPECT_EQ(peer.RequestsInFlight(), 25);
    EXPECT_EQ(peer.HeapSize(), 26);
    for (FileRequest *queued : peer.Heap())
      EXPECT_GT(queued->priority, 500);
  }
  server.WaitForAll();
  {
    std::vector<Ref<FileRequest>> held;
    held.push_back(server.Request(nullptr, nullptr, 400, handle, 52 * Page, 10));
    held.push_back(server.Request(nullptr, nullptr, 600, handle, 53 * Page, 10));
    held.push_back(server.Request(nullptr, nullptr, 450, handle, 54 * Page, 10));
    EXPECT_EQ(peer.RequestsInFlight(), 0);
    held.push_back(server.Request(nullptr, nullptr, 0, handle, 55 * Page, 10));
    EXPECT_EQ(peer.RequestsInFlight(), 3);
    ASSERT_EQ(peer.HeapSize(), 1);
    EXPECT_EQ(peer.HeapAt(0)->priority, 600);
  }
  server.WaitForAll();
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, BackgroundRequestWaitsASecondUnlessPrioritiesAreReset) {
  testkit::FakeClock clock;
  WriteFile("a.bin", 4 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<FileRequest> late = server.Request(nullptr, nullptr, 20000, handle, 0, Page);
  Ref<FileRequest> reset = server.Request(nullptr, nullptr, 20000, handle, Page, Page);
  server.Update();
  EXPECT_TRUE(late->queued);
  clock.AdvanceMs(999);
  server.Update();
  EXPECT_TRUE(late->queued);
  EXPECT_TRUE(reset->queued);

  server.ResetPriorities();
  EXPECT_FALSE(late->queued);
  EXPECT_FALSE(reset->queued);
  EXPECT_EQ(late->priority, 100);

  Ref<FileRequest> waited = server.Request(nullptr, nullptr, 20000, handle, 2 * Page, Page);
  clock.AdvanceMs(999);
  server.Update();
  EXPECT_TRUE(waited->queued);
  clock.AdvanceMs(1);
  server.Update();
  EXPECT_FALSE(waited->queued);
  server.WaitForAll();
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, InFlightLimitsHoldExceptForUrgentSubmission) {
  WriteFile("a.bin", 80 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  std::vector<Ref<FileRequest>> held;
  for (int32_t i = 0; i < 66; ++i)
    held.push_back(server.Request(nullptr, nullptr, 1000, handle, i * Page, 10));
  peer.Submit(INT_MAX, INT_MAX, true);
  EXPECT_EQ(peer.RequestsInFlight(), 65);
  ASSERT_EQ(peer.HeapSize(), 1);

  held.push_back(server.Request(nullptr, nullptr, 0, handle, 70 * Page, 10));
  held.push_back(server.Request(nullptr, nullptr, 0, handle, 71 * Page, 10));
  EXPECT_EQ(peer.HeapSize(), 3);
  peer.Submit(0x7fffffff, INT_MAX, true);
  EXPECT_EQ(peer.RequestsInFlight(), 65);
  EXPECT_EQ(peer.HeapSize(), 3);
  peer.Submit(0, INT_MAX, false);
  EXPECT_EQ(peer.RequestsInFlight(), 67);
  ASSERT_EQ(peer.HeapSize(), 1);
  EXPECT_EQ(peer.HeapAt(0)->priority, 1000);
  held.clear();
  server.WaitForAll();
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, HeapRunsByPriorityThenHandleThenPosition) {
  WriteFile("a.bin", 8 * Page);
  WriteFile("b.bin", 8 * Page);
  ReadHandleInfo *a = Open("a.bin");
  ReadHandleInfo *b = Open("b.bin");
  ReadHandleInfo *low = a < b ? a : b;
  ReadHandleInfo *high = a < b ? b : a;
  std::vector<Ref<FileRequest>> made = {
      server.Request(nullptr, nullptr, 700, high, 0, 10),
      server.Request(nullptr, nullptr, 600, high, 5 * Page, 10),
      server.Request(nullptr, nullptr, 600, low, 6 * Page, 10),
      server.Request(nullptr, nullptr, 600, low, 2 * Page, 10),
  };
  std::vector<FileRequest *> order;
  for (int32_t i = 0; i < 4; ++i) {
    peer.Submit(INT_MAX, 1, true);
    for (const Ref<FileRequest> &request : made) {
      if (!request->queued &&
          std::find(order.begin(), order.end(), request.GetRef()) == order.end())
        order.push_back(request);
    }
    EXPECT_EQ(order.size(), size_t(i + 1));
  }
  std::vector<FileRequest *> expected = {made[3], made[2], made[1], made[0]};
  EXPECT_EQ(order, expected);
  made.clear();
  server.WaitForAll();
  server.CloseReadHandle(a);
  server.CloseReadHandle(b);
}

TEST_F(FileServerRequests, PreloadKeepsOneRequestPerReader) {
  WriteFile("a.bin", 16 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<CountingTarget> first = new CountingTarget(-1);
  Ref<CountingTarget> second = new CountingTarget(-1);
  Ref<FileRequest> holder;
  int deleted = 0;
  CountingContext *context = new CountingContext(&deleted);
  EXPECT_FALSE(server.Preload(holder, first, context, 300, handle, 0, 4 * Page));
  FileRequest *made = holder;
  ASSERT_NE(made, nullptr);
  int32_t live = peer.LiveRequests();

  EXPECT_FALSE(server.Preload(holder, first, context, 200, handle, Page, Page));
  EXPECT_FALSE(server.Preload(holder, second, nullptr, 250, handle, 0, 2 * Page));
  EXPECT_FALSE(server.Preload(holder, second, nullptr, 250, handle, 0, 2 * Page));
  EXPECT_EQ(holder.GetRef(), made);
  EXPECT_EQ(peer.LiveRequests(), live);
  EXPECT_EQ(made->priority, 200);
  EXPECT_EQ(made->handlers.Size(), 2);

  // Beyond the request: replaced.
  EXPECT_FALSE(server.Preload(holder, nullptr, nullptr, 300, handle, 3 * Page, 2 * Page));
  EXPECT_NE(holder.GetRef(), made);
  EXPECT_TRUE(server.Wait(holder, 0));
  server.Update();
  EXPECT_EQ(first->done, 1);
  EXPECT_EQ(second->done, 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(server.Preload(holder, nullptr, nullptr, 300, handle, 0, 5 * Page));
  holder = nullptr;
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, IsReadyCollectsAFinishedReadOnTheSecondPoll) {
  WriteFile("a.bin", 2 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<FileRequest> request = server.Request(nullptr, nullptr, 0, handle, 0, 2 * Page);
  EXPECT_FALSE(request->queued);
  EXPECT_FALSE(server.IsReady(request));
  ASSERT_TRUE(peer.Worker().PerformNext());
  EXPECT_TRUE(request->currentOperation->IsDone());
  EXPECT_FALSE(server.IsReady(request));
  EXPECT_TRUE(server.IsReady(request));
  EXPECT_TRUE(server.IsReady(nullptr));
  EXPECT_TRUE(server.IsDataReady(nullptr));
  EXPECT_TRUE(server.Wait(nullptr, 0));
  request = nullptr;
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, ResultsOnlyInsideTheRequestOfTheHandle) {
  std::string content = WriteFile("a.bin", 3 * Page + 100);
  WriteFile("b.bin", Page);
  ReadHandleInfo *handle = Open("a.bin");
  ReadHandleInfo *other = Open("b.bin");
  Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, handle, Page, 3 * Page);
  EXPECT_TRUE(server.GetResult(request, handle, Page).buffer.IsNull());
  ASSERT_TRUE(server.Wait(request, 0));
  BufferPiece last = server.GetResult(request, handle, 3 * Page + 5);
  EXPECT_EQ(last.start, 3 * Page);
  EXPECT_EQ(PieceBytes(last), content.substr(3 * Page));
  struct Case {
    ReadHandleInfo *handle;
    int32_t pos;
  } empty[] = {{handle, 0}, {handle, 4 * Page}, {handle, -1}, {other, Page}};
  for (const Case &c : empty) {
    SCOPED_TRACE(c.pos);
    BufferPiece piece = server.GetResult(request, c.handle, c.pos);
    EXPECT_TRUE(piece.buffer.IsNull());
    EXPECT_EQ(piece.size, 0);
  }
  FileRequestRange range = server.GetRequestRange(request);
  EXPECT_EQ(range.handle, handle);
  EXPECT_EQ(range.start, Page);
  EXPECT_EQ(range.size, 2 * Page + 100);
  FileRequestRange none = server.GetRequestRange(nullptr);
  EXPECT_EQ(none.handle, nullptr);
  EXPECT_EQ(none.size, 0);
  request = nullptr;
  server.CloseReadHandle(handle);
  server.CloseReadHandle(other);
}

TEST_F(FileServerRequests, BlockingReadQueuesReadAheadAndServesTheCacheWithoutRequests) {
  std::string content = WriteFile("a.bin", 20 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  BufferPiece piece = server.Read(handle, 2 * Page, Page);
  EXPECT_EQ(piece.start, 2 * Page);
  EXPECT_EQ(PieceBytes(piece), content.substr(2 * Page, Page));
  // The read-ahead: 32 KB from 32 KB on, at priority 2.
  bool found = false;
  for (IOverlapped *operation : peer.Operations()) {
    FileRequest *request = operation->GetRequest();
    if (request != nullptr && request->sourcePos == 10 * Page) {
      found = true;
      EXPECT_EQ(request->sourceSize, 8 * Page);
      EXPECT_EQ(request->priority, 2);
    }
  }
  for (FileRequest *request : peer.Heap())
    found = found || request->sourcePos == 10 * Page;
  EXPECT_TRUE(found);
  server.WaitForAll();

  int32_t live = peer.LiveRequests();
  int32_t operations = int32_t(peer.Operations().size());
  BufferPiece cached = server.Read(handle, 5 * Page, Page);
  EXPECT_EQ(PieceBytes(cached), content.substr(5 * Page, Page));
  EXPECT_EQ(peer.LiveRequests(), live);
  EXPECT_EQ(int32_t(peer.Operations().size()), operations);
  EXPECT_EQ(peer.HeapSize(), 0);
  EXPECT_TRUE(log.Entries().empty());
  server.CloseReadHandle(handle);
}

TEST_F(FileServerRequests, AttachHandlerToNullRequestLogs) {
  Ref<CountingTarget> target = new CountingTarget(-1);
  int deleted = 0;
  server.AttachHandler(nullptr, target, new CountingContext(&deleted));
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"No handler can be attached to a NULL request"});
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(target->done, 0);
}

TEST_F(FileServerRequests, NoticesForDeadTargetsAreDropped) {
  WriteFile("a.bin", Page);
  ReadHandleInfo *handle = Open("a.bin");
  int deleted = 0;
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> request =
      server.Request(target, new CountingContext(&deleted), 5, handle, 0, Page);
  target = nullptr;
  EXPECT_TRUE(server.Wait(request, 0));
  server.Update();
  EXPECT_EQ(deleted, 1);
  request = nullptr;
  server.CloseReadHandle(handle);
}

} // namespace
