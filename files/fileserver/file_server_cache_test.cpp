#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/fileserver/bank_seams.h"
#include "files/fileserver/file_server_fixture.h"
#include "files/streams/file_buffer.h"

namespace {

using filetest::CountingTarget;

constexpr int32_t Page = 4096;
constexpr int32_t BlockBytes = FileInCache::BaseMemorySize + Page;

class FileServerCache : public filetest::FileServerFixture {
protected:
  ReadHandleInfo *Open(const char *name) {
    ReadHandleInfo *handle = server.OpenReadHandle(name);
    EXPECT_TRUE(server.CheckReadHandle(handle)) << name;
    return handle;
  }
  void Cache(ReadHandleInfo *handle, int32_t start, int32_t size) {
    Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, handle, start, size);
    EXPECT_TRUE(server.Wait(request, 0));
  }
  FileInCache *Block(ReadHandleInfo *handle, int32_t page) {
    return peer.FindBlock(handle, page * Page, Page);
  }
};

TEST_F(FileServerCache, TouchingMovesBlocksToTheNewestGeneration) {
  WriteFile("a.bin", 2 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Cache(handle, 0, 2 * Page);
  FileInCache *a = Block(handle, 0);
  FileInCache *b = Block(handle, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(peer.GenerationList(0), (std::vector<FileInCache *>{a, b}));

  // Twice in one frame: still generation 0, now at the end.
  peer.TouchBlock(a);
  peer.TouchBlock(a);
  EXPECT_EQ(peer.Generation(a), 0);
  EXPECT_EQ(peer.GenerationList(0), (std::vector<FileInCache *>{b, a}));
  EXPECT_EQ(peer.FrameCount(0), 2);

  server.OnFrame();
  EXPECT_EQ(peer.Generation(a), 1);
  EXPECT_EQ(peer.FrameCount(0), 0);
  EXPECT_EQ(peer.FrameCount(1), 2);
  EXPECT_EQ(server.BytesRecentlyUsed(), uint32_t(2 * BlockBytes));
  peer.TouchBlock(a);
  EXPECT_EQ(peer.Generation(a), 0);
  EXPECT_EQ(peer.Generation(b), 1);
  EXPECT_EQ(peer.FrameCount(0), 1);
  EXPECT_EQ(peer.FrameSize(0), BlockBytes);
  EXPECT_EQ(peer.FrameCount(1), 2);
  EXPECT_EQ(peer.FrameCount(2), 2);

  server.OnFrame();
  server.OnFrame();
  EXPECT_EQ(server.BytesRecentlyUsed(), 0u);
  EXPECT_EQ(server.BytesHeld(), uint32_t(2 * BlockBytes));
  EXPECT_EQ(peer.Generation(a), 2);
  server.CloseReadHandle(handle);
}

TEST_F(FileServerCache, BlockStoredAsOldIsEvictedFirst) {
  WriteFile("a.bin", 3 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Cache(handle, 0, 2 * Page);
  server.OnFrame();
  server.OnFrame();
  FileInCache *placeholder = peer.GetOrCreateBlock(handle, 2 * Page, Page);
  Ref<QIStreamBufferPage> page = new QIStreamBufferPage();
  EXPECT_TRUE(peer.StoreBlock(page, handle, 2 * Page, Page, true, true));
  EXPECT_EQ(peer.GenerationList(2).front(), placeholder);
  EXPECT_EQ(peer.Generation(placeholder), 2);
  EXPECT_EQ(peer.FrameCount(0), 0);
  EXPECT_EQ(peer.FrameCount(2), 3);

  EXPECT_EQ(server.ReleaseOne(), uint32_t(BlockBytes));
  EXPECT_EQ(Block(handle, 2), nullptr);
  EXPECT_NE(Block(handle, 0), nullptr);
  EXPECT_NE(Block(handle, 1), nullptr);
  server.CloseReadHandle(handle);
}

TEST_F(FileServerCache, BlocksInUseAreNeverEvicted) {
  WriteFile("a.bin", 4 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  // Locked by a request held here, and awaited by a queued one.
  Ref<FileRequest> holding = server.Request(nullptr, nullptr, 5, handle, 0, 2 * Page);
  ASSERT_TRUE(server.Wait(holding, 0));
  Ref<FileRequest> queued = server.Request(nullptr, nullptr, 1000, handle, 2 * Page, 2 * Page);
  ASSERT_TRUE(queued->queued);
  EXPECT_EQ(peer.BlockCount(), 4);
  EXPECT_EQ(server.ReleaseOne(), 0u);
  EXPECT_EQ(server.ReleaseAll(), 0u);
  EXPECT_EQ(peer.BlockCount(), 4);

  holding = nullptr;
  EXPECT_EQ(server.ReleaseOne(), uint32_t(BlockBytes));
  EXPECT_EQ(server.ReleaseOne(), uint32_t(BlockBytes));
  EXPECT_EQ(server.ReleaseOne(), 0u);
  queued = nullptr;
  server.WaitForAll();
  server.CloseReadHandle(handle);
}

TEST_F(FileServerCache, SmallerLimitTrimsToItButKeepsOneBlock) {
  std::string content = WriteFile("big.bin", 8 << 20);
  {
    Ref<IFileBuffer> file = new FileBufferLoading("big.bin");
    std::string read(content.size(), '\0');
    ASSERT_EQ(file->ReadBytes(read.data(), 0, int32_t(read.size())), int32_t(read.size()));
    EXPECT_TRUE(read == content);
  }
  server.WaitForAll();
  EXPECT_GE(server.BytesHeld(), uint32_t(8 << 20));
  server.SetMaxCacheSize(1 << 20);
  EXPECT_LE(server.BytesHeld(), uint32_t((1 << 20) + BlockBytes));
  EXPECT_GT(server.BytesHeld(), 0u);

  server.SetMaxCacheSize(0);
  EXPECT_EQ(peer.BlockCount(), 1);
  EXPECT_EQ(server.BytesHeld(), uint32_t(BlockBytes));
}

TEST_F(FileServerCache, RegisteredAsTheLowLevelFileCache) {
  EXPECT_FLOAT_EQ(server.Weight(), 0.92f);
  EXPECT_STREQ(server.Label().Data(), "File cache");
  EXPECT_EQ(server.BytesHeld(), 0u);
}

TEST_F(FileServerCache, FlushReadHandleDropsIdleHandleAndBlocks) {
  WriteFile("a.bin", 2 * Page);
  EXPECT_TRUE(server.FlushReadHandle("missing.bin"));
  ReadHandleInfo *handle = Open("a.bin");
  Cache(handle, 0, 2 * Page);
  EXPECT_FALSE(server.FlushReadHandle("A.BIN"));
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Flushing file A.BIN not possible - still open"});
  EXPECT_EQ(peer.BlockCount(), 0);
  server.CloseReadHandle(handle);
  EXPECT_EQ(peer.HandleCount(), 1);
  EXPECT_TRUE(server.FlushReadHandle("a.bin"));
  EXPECT_EQ(peer.HandleCount(), 0);
}

TEST_F(FileServerCache, FlushReadHandleWaitsForQueuedReadsOfTheFile) {
  std::string content = WriteFile("a.bin", 4 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<CountingTarget> target = new CountingTarget(-1);
  server.Request(target, nullptr, 20000, handle, 0, 4 * Page);
  EXPECT_EQ(peer.HeapSize(), 1);
  server.CloseReadHandle(handle);
  EXPECT_TRUE(server.FlushReadHandle("a.bin"));
  EXPECT_EQ(peer.HeapSize(), 0);
  EXPECT_EQ(peer.BlockCount(), 0);
  EXPECT_EQ(peer.HandleCount(), 0);
  server.Update();
  EXPECT_EQ(target->done, 1);
  EXPECT_EQ(target->failures, 0);
}

// A bank whose file is the handle given to it.
struct FakeBank {
  ReadHandleInfo *handle;
};

bool FakeUsesHandle(const QFBank *bank, const ReadHandleInfo *handle) {
  return reinterpret_cast<const FakeBank *>(bank)->handle == handle;
}

TEST_F(FileServerCache, FlushBankDuringAPendingReadLetsWaitReturn) {
  WriteFile("bank.pbo", 4 * Page);
  WriteFile("other.bin", Page);
  ReadHandleInfo *handle = Open("bank.pbo");
  ReadHandleInfo *other = Open("other.bin");
  Cache(other, 0, Page);
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> request = server.Request(target, nullptr, 0, handle, 0, 4 * Page);
  ASSERT_TRUE(request.NotNull());
  EXPECT_EQ(peer.RequestsInFlight(), 1);

  auto *previous = GQFBankUsesHandle;
  GQFBankUsesHandle = FakeUsesHandle;
  FakeBank bank{handle};
  server.FlushBank(nullptr);
  EXPECT_EQ(peer.BlockCount(), 5);
  server.FlushBank(reinterpret_cast<QFBank *>(&bank));
  GQFBankUsesHandle = previous;
  EXPECT_EQ(peer.BlockCount(), 1);
  EXPECT_EQ(request->pending, 0);

  EXPECT_TRUE(server.Wait(request, 0));
  server.Update();
  EXPECT_EQ(target->done, 1);
  EXPECT_EQ(target->failures, 1);
  // The read that completes afterwards makes its blocks again.
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>(4, "Item should be already created"));
  EXPECT_EQ(peer.BlockCount(), 5);
  request = nullptr;
  server.CloseReadHandle(handle);
  server.CloseReadHandle(other);
}

TEST_F(FileServerCache, ClearDropsQueuedRequestsAndReleasesWhatWaitsForThem) {
  WriteFile("a.bin", 4 * Page);
  ReadHandleInfo *handle = Open("a.bin");
  Ref<CountingTarget> dropped = new CountingTarget(-1);
  Ref<CountingTarget> waiting = new CountingTarget(-1);
  Ref<FileRequest> first = server.Request(dropped, nullptr, 1000, handle, 0, 2 * Page);
  Ref<FileRequest> second = server.Request(nullptr, nullptr, 1000, handle, 2 * Page, 2 * Page);
  Ref<FileRequest> linked = server.Request(waiting, nullptr, 1000, handle, 0, 4 * Page);
  ASSERT_EQ(linked->pending, 4);
  server.CloseReadHandle(handle);

  server.Clear();
  EXPECT_EQ(peer.HeapSize(), 0);
  EXPECT_EQ(peer.BytesQueued(), 0);
  EXPECT_EQ(peer.BlockCount(), 0);
  EXPECT_EQ(peer.HandleCount(), 0);
  EXPECT_EQ(server.BytesHeld(), 0u);
  EXPECT_EQ(linked->pending, 0);
  EXPECT_TRUE(linked->failed);
  EXPECT_TRUE(server.Wait(linked, 0));
  server.Update();
  EXPECT_EQ(waiting->done, 1);
  EXPECT_EQ(waiting->failures, 1);
  EXPECT_EQ(dropped->done, 0);
}

// Direct reads take cached pages from the cache and the rest from the file, making no page.
// The file is rewritten under the server after three pages were cached, so every byte shows
// which of the two it came from.
TEST_F(FileServerCache, DirectReadsStitchCachedPagesAndTheFile) {
  const int32_t size = 12 * Page + 100;
  const std::string old = WriteFile("d.bin", size_t(size), 1);
  ReadHandleInfo *handle = Open("d.bin");
  Cache(handle, 2 * Page, Page);
  Cache(handle, 5 * Page, 2 * Page);
  ASSERT_EQ(peer.BlockCount(), 3);
  // Another reader holds one of the cached pages meanwhile.
  BufferPiece held = Block(handle, 5)->Piece();
  const std::string fresh = WriteFile("d.bin", size_t(size), 2);
  auto expected = [&](int32_t start, int32_t n) {
    std::string bytes;
    for (int32_t i = start; i < start + n; ++i) {
      const int32_t page = i / Page;
      bytes += page == 2 || page == 5 || page == 6 ? old[size_t(i)] : fresh[size_t(i)];
    }
    return bytes;
  };
  struct Case {
    int32_t start, size, read;
  } cases[] = {
      {0, size, size},                            // everything: gaps on both sides of cached runs
      {Page + 7, 9 * Page, 9 * Page},             // starts and ends inside pages
      {5 * Page + 1, 2 * Page - 2, 2 * Page - 2}, // inside the cached run only
      {7 * Page + 3, 8 * Page, size - (7 * Page + 3)}, // cut at the end of the file
      {2 * Page, 1, 1},                                // one cached byte
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    std::string out(size_t(c.size), '\0');
    ASSERT_EQ(server.ReadDirect(handle, c.start, c.size, out.data()), c.read);
    EXPECT_EQ(out.substr(0, size_t(c.read)), expected(c.start, c.read));
  }
  EXPECT_EQ(peer.BlockCount(), 3);
  EXPECT_EQ(std::string(held.buffer->Data(), size_t(Page)), PageBytes(old, 5 * Page, Page));

  // A page still being read: the caller has to take the paged path, which waits for it.
  peer.GetOrCreateBlock(handle, 9 * Page, Page);
  std::string out(size_t(4 * Page), '\0');
  EXPECT_EQ(server.ReadDirect(handle, 8 * Page, 4 * Page, out.data()), -1);
  EXPECT_EQ(server.ReadDirect(handle, size, 10, out.data()), -1);
  server.CloseReadHandle(handle);
}

// Long direct reads look pages up a run at a time: cached pages at and around the runs' ends
// (pages 15 to 17, 31 and 33) are taken from the cache wherever a read starts.
TEST_F(FileServerCache, LongDirectReadsTakeCachedPagesAcrossLookupRuns) {
  const int32_t size = 40 * Page + 10;
  const std::string old = WriteFile("long.bin", size_t(size), 3);
  ReadHandleInfo *handle = Open("long.bin");
  Cache(handle, 15 * Page, 3 * Page);
  Cache(handle, 31 * Page, Page);
  Cache(handle, 33 * Page, Page);
  ASSERT_EQ(peer.BlockCount(), 5);
  const std::string fresh = WriteFile("long.bin", size_t(size), 4);
  auto cached = [](int32_t page) { return (page >= 15 && page <= 17) || page == 31 || page == 33; };
  for (int32_t start : {0, 1, 14 * Page + 5, 16 * Page, 17 * Page + 1}) {
    SCOPED_TRACE(start);
    std::string out(size_t(size - start), '\0');
    ASSERT_EQ(server.ReadDirect(handle, start, size - start, out.data()), size - start);
    for (int32_t i = start; i < size; ++i) {
      const char expected = cached(i / Page) ? old[size_t(i)] : fresh[size_t(i)];
      ASSERT_EQ(out[size_t(i - start)], expected) << "byte " << i;
    }
  }
  EXPECT_EQ(peer.BlockCount(), 5);
  server.CloseReadHandle(handle);
}

// A sequential reader over a file some of whose pages are cached: those pages come from the
// cache, the runs between them from the file (read several pages at a time, in reads that grow),
// and a piece keeps its bytes after the cache has let every page go, the other pages of its read
// included.
TEST_F(FileServerCache, SequentialPagedReadsSpanCachedAndUncachedPages) {
  const int32_t size = 100 * Page + 10;
  const std::string old = WriteFile("s.bin", size_t(size), 5);
  ReadHandleInfo *handle = Open("s.bin");
  Cache(handle, 3 * Page, Page);
  Cache(handle, 20 * Page, 2 * Page);
  Cache(handle, 60 * Page, Page);
  ASSERT_EQ(peer.BlockCount(), 4);
  const std::string fresh = WriteFile("s.bin", size_t(size), 6);
  auto expected = [&](int32_t i) {
    const int32_t page = i / Page;
    const bool cached = page == 3 || page == 20 || page == 21 || page == 60;
    return cached ? old[size_t(i)] : fresh[size_t(i)];
  };
  std::vector<BufferPiece> pieces;
  {
    Ref<IFileBuffer> file = new FileBufferLoading("s.bin");
    Ref<QIStreamBuffer> current;
    for (int32_t pos = 0; pos < size;) {
      BufferPiece piece = file->ReadBuffer(nullptr, current, pos);
      const int32_t available = piece.AvailableAt(pos);
      ASSERT_GT(available, 0) << "at " << pos;
      for (int32_t i = pos; i < pos + available; ++i)
        ASSERT_EQ(piece.DataAt(i)[0], expected(i)) << "byte " << i;
      pieces.push_back(piece);
      pos += available;
      current = piece.buffer;
    }
  }
  server.WaitForAll();
  EXPECT_EQ(peer.BlockCount(), 101);
  while (server.ReleaseOne() != 0) {
  }
  EXPECT_EQ(peer.BlockCount(), 0);
  for (const BufferPiece &piece : pieces) {
    for (int64_t i = piece.start; i < piece.start + piece.size; ++i)
      ASSERT_EQ(piece.DataAt(i)[0], expected(int32_t(i))) << "byte " << i;
  }
  server.CloseReadHandle(handle);
}

} // namespace
