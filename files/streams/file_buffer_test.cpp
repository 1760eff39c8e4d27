#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/threads/thread_base.h"
#include "files/fileserver/file_server_fixture.h"
#include "files/streams/file_buffer.h"
#include "files/streams/ls_error.h"

namespace {

using filetest::CountingContext;
using filetest::CountingTarget;

constexpr int32_t Page = 4096;

std::string Bytes(const BufferPiece &piece, int64_t pos) {
  int32_t available = piece.AvailableAt(pos);
  return available > 0 ? std::string(piece.DataAt(pos), size_t(available)) : std::string();
}

Ref<FileBufferMemory> MemoryOf(const std::string &content) {
  Ref<FileBufferMemory> buffer = new FileBufferMemory(int32_t(content.size()));
  std::memcpy(buffer->GetWritableData(), content.data(), content.size());
  return buffer;
}

TEST(LSErrorText, CodesAndOutsideTheTable) {
  testkit::RecordingLog log;
  struct Case {
    int32_t code;
    const char *text;
    bool logged;
  } cases[] = {
      {0, "No error", false},
      {1, "No such file", false},
      {2, "Bad file (CRC, ...)", false},
      {4, "Unsupported format", false},
      {7, "No such file", false},
      {10, "No entry", false},
      {12, "Unknown error", false},
      {11, "Unknown error", true},
      {13, "Unknown error", true},
      {-1, "Unknown error", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    log.Clear();
    EXPECT_STREQ(LSErrorText(c.code), c.text);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
              c.logged ? std::vector<std::string>{"LSError"} : std::vector<std::string>{});
  }
}

TEST(StreamBuffers, ResizeKeepsTheLeadingBytesAndTempNeverFrees) {
  Ref<QIStreamBuffer> block = new QIStreamBuffer(10);
  std::memcpy(block->Data(), "0123456789", 10);
  block->Resize(20, 4);
  EXPECT_EQ(block->Size(), 20);
  EXPECT_EQ(std::string(block->Data(), 4), "0123");
  block->Resize(2, 100);
  EXPECT_EQ(std::string(block->Data(), 2), "01");
  block->Resize(0, 0);
  EXPECT_EQ(block->Data(), nullptr);
  char local[8] = "abcdefg";
  {
    Ref<QIStreamBuffer> wrapped = new QIStreamBufferTemp(local, 7);
    EXPECT_EQ(wrapped->Data(), local);
  }
  Ref<QIStreamBufferPage> page = new QIStreamBufferPage();
  EXPECT_EQ(page->Size(), Page);
}

TEST(FileBufferMemoryTest, CopiesPiecesOfAtMost64KB) {
  std::string content = filetest::RandomBytes(200000, 7);
  Ref<FileBufferMemory> buffer = MemoryOf(content);
  EXPECT_FALSE(buffer->IsError());
  std::vector<int32_t> sizes;
  std::string read;
  Ref<QIStreamBuffer> current;
  for (int32_t pos = 0; pos < buffer->GetSize();) {
    BufferPiece piece = buffer->ReadBuffer(nullptr, current, pos);
    EXPECT_EQ(piece.start, pos);
    sizes.push_back(piece.size);
    read += Bytes(piece, pos);
    pos += piece.size;
    current = piece.buffer;
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{65536, 65536, 65536, 3392}));
  EXPECT_TRUE(read == content);
  BufferPiece end = buffer->ReadBuffer(nullptr, current, 200000);
  EXPECT_TRUE(current.IsNull());
  EXPECT_EQ(end.start, 200000);
  EXPECT_EQ(end.size, 0);
  BufferPiece before = buffer->ReadBuffer(nullptr, current, -5);
  EXPECT_EQ(before.size, 0);

  std::string tail(100, 'x');
  EXPECT_EQ(buffer->ReadBytes(tail.data(), 199950, 100), 50);
  EXPECT_EQ(tail.substr(0, 50), content.substr(199950));
  EXPECT_EQ(tail.substr(50), std::string(50, 'x'));
  EXPECT_EQ(buffer->ReadBytes(tail.data(), -1, 10), 0);
  EXPECT_EQ(buffer->ReadBytes(tail.data(), 0, 0), 0);
  int deleted = 0;
  Ref<FileRequest> request;
  EXPECT_TRUE(buffer->PreloadRange(request, nullptr, new CountingContext(&deleted), 0, 0, 10));
  EXPECT_EQ(deleted, 1);
}

TEST(SubFileBufferTest, WholeRangesGiveTheBufferItself) {
  Ref<FileBufferMemory> buffer = MemoryOf(std::string(1000, 'a'));
  struct Case {
    int32_t start;
    int32_t size;
    bool same;
    int32_t windowStart;
    int32_t windowSize;
  } cases[] = {
      {0, -2, true, 0, 0},      {0, -1, true, 0, 0},       {0, 1000, true, 0, 0},
      {0, 5000, true, 0, 0},    {0, 999, false, 0, 999},   {10, -1, false, 10, 990},
      {10, -2, false, 10, 990}, {990, 50, false, 990, 10}, {2000, 10, false, 1000, 0},
      {-3, 10, false, 1000, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.size);
    Ref<IFileBuffer> result = SubFileBuffer(buffer, c.start, c.size);
    EXPECT_EQ(result.GetRef() == buffer.GetRef(), c.same);
    if (!c.same) {
      auto *window = static_cast<FileBufferSub *>(result.GetRef());
      EXPECT_EQ(window->GetStart(), c.windowStart);
      EXPECT_EQ(window->GetSize(), c.windowSize);
    }
  }
}

TEST(FileBufferErrorTest, EveryReadEndsAtTheAskedPosition) {
  Ref<IFileBuffer> error = new FileBufferError();
  EXPECT_TRUE(error->IsError());
  EXPECT_EQ(error->GetSize(), 0);
  EXPECT_EQ(error->GetData(), nullptr);
  Ref<QIStreamBuffer> current = new QIStreamBuffer(5);
  BufferPiece piece = error->ReadBuffer(nullptr, current, 123);
  EXPECT_TRUE(current.IsNull());
  EXPECT_EQ(piece.start, 0);
  EXPECT_EQ(piece.size, 123);
  EXPECT_EQ(piece.AvailableAt(0), 0);
  char destination[4] = "abc";
  EXPECT_EQ(error->ReadBytes(destination, 0, 3), 0);
  EXPECT_STREQ(destination, "abc");
  int deleted = 0;
  Ref<FileRequest> request;
  EXPECT_TRUE(error->PreloadRange(request, nullptr, new CountingContext(&deleted), 0, 0, 10));
  EXPECT_EQ(deleted, 1);
}

TEST(FileBufferSubTest, WindowOfAWindowClipsToBothEnds) {
  std::string content = filetest::RandomBytes(200000, 3);
  Ref<FileBufferMemory> base = MemoryOf(content);
  Ref<IFileBuffer> outer = SubFileBuffer(base, 70000, 100000);
  Ref<IFileBuffer> inner = SubFileBuffer(outer, 1000, 500);
  EXPECT_EQ(inner->GetSize(), 500);
  EXPECT_EQ(inner->GetData(), base->GetData() + 71000);
  Ref<QIStreamBuffer> current;
  BufferPiece piece = inner->ReadBuffer(nullptr, current, 0);
  EXPECT_EQ(piece.start, 0);
  EXPECT_EQ(piece.size, 500);
  EXPECT_EQ(Bytes(piece, 0), content.substr(71000, 500));
  BufferPiece end = inner->ReadBuffer(nullptr, current, 900);
  EXPECT_EQ(end.AvailableAt(900), 0);
  std::string read(600, 'x');
  EXPECT_EQ(inner->ReadBytes(read.data(), 100, 600), 400);
  EXPECT_EQ(read.substr(0, 400), content.substr(71100, 400));
  EXPECT_EQ(read.substr(400), std::string(200, 'x'));
}

class FileBufferLoadingTest : public filetest::FileServerFixture {};

TEST_F(FileBufferLoadingTest, WindowInsideAPageStartsItsPieceBeforeTheWindow) {
  std::string content = WriteFile("plain.bin", 10000);
  Ref<IFileBuffer> outer = OpenPlainFileBuffer("Plain.BIN", 5000, 3000);
  ASSERT_FALSE(outer->IsError());
  EXPECT_EQ(outer->GetSize(), 3000);
  Ref<QIStreamBuffer> current;
  BufferPiece piece = outer->ReadBuffer(nullptr, current, 0);
  EXPECT_EQ(piece.start, 4096 - 5000);
  EXPECT_EQ(piece.size, 3904);
  EXPECT_EQ(Bytes(piece, 0), content.substr(5000, 3000));
  Ref<IFileBuffer> inner = SubFileBuffer(outer, 1000, 500);
  piece = inner->ReadBuffer(nullptr, current, 0);
  EXPECT_EQ(piece.start, 4096 - 6000);
  EXPECT_EQ(piece.AvailableAt(0), 500);
  EXPECT_EQ(Bytes(piece, 0), content.substr(6000, 500));
  std::string read(3000, '\0');
  EXPECT_EQ(outer->ReadBytes(read.data(), 0, 3000), 3000);
  EXPECT_TRUE(read == content.substr(5000, 3000));
}

TEST_F(FileBufferLoadingTest, PlainFileReadsPageByPage) {
  std::string content = WriteFile("plain.bin", 3 * Page + 100);
  WriteFile("even.bin", 2 * Page);
  Ref<IFileBuffer> file = OpenPlainFileBuffer("plain.bin", 0, -2);
  ASSERT_FALSE(file->IsError());
  EXPECT_NE(file->GetReadHandle(), nullptr);
  EXPECT_EQ(file->GetSize(), 3 * Page + 100);
  EXPECT_EQ(file->GetData(), nullptr);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), std::vector<std::string>{"Cannot return data"});
  Ref<QIStreamBuffer> current;
  BufferPiece middle = file->ReadBuffer(nullptr, current, Page + 17);
  EXPECT_EQ(middle.start, Page);
  EXPECT_EQ(middle.size, Page);
  EXPECT_EQ(Bytes(middle, Page + 17), content.substr(Page + 17, Page - 17));
  // At the size: the last page, which ends there.
  BufferPiece last = file->ReadBuffer(nullptr, current, 3 * Page + 100);
  EXPECT_EQ(last.start, 3 * Page);
  EXPECT_EQ(last.size, 100);
  Ref<IFileBuffer> even = OpenPlainFileBuffer("even.bin", 0, -1);
  BufferPiece end = even->ReadBuffer(nullptr, current, 2 * Page);
  EXPECT_EQ(end.start, 2 * Page);
  EXPECT_EQ(end.size, 0);

  Ref<IFileBuffer> missing = OpenPlainFileBuffer("missing.bin", 0, -2);
  EXPECT_TRUE(missing->IsError());
  EXPECT_EQ(missing->GetSize(), 0);
}

TEST_F(FileBufferLoadingTest, PreloadedRangeIsReadyAndRequested) {
  WriteFile("plain.bin", 10 * Page);
  Ref<IFileBuffer> file = OpenPlainFileBuffer("plain.bin", 0, -2);
  Ref<FileRequest> request;
  Ref<CountingTarget> target = new CountingTarget(-1);
  EXPECT_FALSE(file->PreloadRange(request, target, nullptr, 5, Page, 2 * Page));
  EXPECT_TRUE(file->IsRangeRequested(request, Page + 10, 100));
  EXPECT_FALSE(file->IsRangeRequested(request, 0, 100));
  EXPECT_FALSE(file->IsRangeRequested(nullptr, 0, 0));
  EXPECT_TRUE(server.Wait(request, 0));
  EXPECT_TRUE(file->PreloadRange(request, nullptr, nullptr, 5, Page, 2 * Page));
  server.Update();
  EXPECT_EQ(target->done, 1);
  // The request serves the reader's pieces.
  Ref<QIStreamBuffer> current;
  EXPECT_EQ(file->ReadBuffer(request, current, Page).size, Page);
  Ref<IFileBuffer> window = SubFileBuffer(file, Page, 5 * Page);
  EXPECT_TRUE(window->IsRangeRequested(request, 0, 2 * Page));
  EXPECT_FALSE(window->IsRangeRequested(request, Page, 2 * Page));
}

// Records the read-ahead requests a file buffer makes, passing everything to the real server.
class RecordingFunctions final : public QIFileServerFunctions {
public:
  explicit RecordingFunctions(FileServerST &server) : _s(server) {}
  struct Call {
    int32_t priority;
    int32_t start;
    int32_t size;
    bool target;
  };
  std::vector<Call> preloads;

  bool FlushReadHandle(const char *name) override { return _s.FlushReadHandle(name); }
  bool Preload(Ref<FileRequest> &request, RequestableObject *target, RequestContext *context,
               int32_t priority, ReadHandleInfo *handle, int32_t start, int32_t size) override {
    preloads.push_back({priority, start, size, target != nullptr || context != nullptr});
    return _s.Preload(request, target, context, priority, handle, start, size);
  }
  BufferPiece Read(ReadHandleInfo *handle, int32_t start, int32_t size) override {
    return _s.Read(handle, start, size);
  }
  BufferPiece GetResult(FileRequest *request, ReadHandleInfo *handle, int32_t pos) override {
    return _s.GetResult(request, handle, pos);
  }
  FileRequestRange GetRequestRange(FileRequest *request) override {
    return _s.GetRequestRange(request);
  }
  ReadHandleInfo *OpenReadHandle(const char *name) override { return _s.OpenReadHandle(name); }
  ReadHandleInfo *MakeReadHandlePermanent(ReadHandleInfo *handle) override {
    return _s.MakeReadHandlePermanent(handle);
  }
  RefString GetReadHandleName(ReadHandleInfo *handle) override {
    return _s.GetReadHandleName(handle);
  }
  void CloseReadHandle(ReadHandleInfo *handle) override { _s.CloseReadHandle(handle); }
  bool CheckReadHandle(ReadHandleInfo *handle) override { return _s.CheckReadHandle(handle); }
  int32_t GetPageSize() override { return _s.GetPageSize(); }
  int32_t GetFileTime(ReadHandleInfo *handle) override { return _s.GetFileTime(handle); }
  Ref<FileTimeRequest> RequestFileTime(const char *name) override {
    return _s.RequestFileTime(name);
  }
  int32_t GetFileSize(ReadHandleInfo *handle) override { return _s.GetFileSize(handle); }
  void RetireReadHandle(ReadHandleInfo *handle) override { _s.RetireReadHandle(handle); }
  void ForgetFile(const char *name) override { _s.ForgetFile(name); }
  bool IsServerThread() override { return _s.IsServerThread(); }

private:
  FileServerST &_s;
};

TEST_F(FileBufferLoadingTest, PrefetchRequestsChunksOf32KB) {
  WriteFile("plain.bin", 200000);
  RecordingFunctions recording(server);
  GFileServerFunctions = &recording;
  Ref<IFileBuffer> file = new FileBufferLoading("plain.bin");
  file->PrefetchRange(0, 100000);
  ASSERT_EQ(recording.preloads.size(), 4u);
  int32_t expected[][2] = {{0, 32768}, {32768, 32768}, {65536, 32768}, {98304, 1696}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recording.preloads[i].priority, 1);
    EXPECT_EQ(recording.preloads[i].start, expected[i][0]);
    EXPECT_EQ(recording.preloads[i].size, expected[i][1]);
    EXPECT_FALSE(recording.preloads[i].target);
  }
  recording.preloads.clear();
  file->PrefetchRange(190000, 100000);
  ASSERT_EQ(recording.preloads.size(), 1u);
  EXPECT_EQ(recording.preloads[0].start, 190000);
  EXPECT_EQ(recording.preloads[0].size, 10000);
  server.WaitForAll();
  file = nullptr;
  GFileServerFunctions = &server;
}

TEST_F(FileBufferLoadingTest, FileTruncatedAfterOpeningFailsTheReadWithoutStaleBytes) {
  std::string content = WriteFile("shrinks.bin", 5 * Page);
  Ref<IFileBuffer> file = new FileBufferLoading("shrinks.bin");
  ASSERT_EQ(file->GetSize(), 5 * Page);
  ASSERT_EQ(truncate("shrinks.bin", 5000), 0);

  ReadHandleInfo *handle = file->GetReadHandle();
  Ref<CountingTarget> target = new CountingTarget(-1);
  Ref<FileRequest> request = server.Request(target, nullptr, 5, handle, 0, 5 * Page);
  EXPECT_TRUE(server.Wait(request, 0));
  EXPECT_TRUE(request->failed);
  server.Update();
  EXPECT_EQ(target->failures, 1);
  EXPECT_EQ(server.GetResult(request, handle, 0).size, 0);
  request = nullptr;

  std::string destination(5 * Page, '\x5A');
  int32_t got = file->ReadBytes(destination.data(), 0, 5 * Page);
  EXPECT_LE(got, 5000);
  EXPECT_EQ(destination.substr(0, size_t(got)), content.substr(0, size_t(got)));
  EXPECT_EQ(destination.substr(size_t(got)), std::string(5 * Page - size_t(got), '\x5A'));
  std::vector<std::string> lines = log.Lines(testkit::LogChannel::Debug);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Request failed, attempting New fallback");
}

// One piece a reader got: where it starts, its size and its block.
struct PieceSeen {
  int64_t start;
  int32_t size;
  const QIStreamBuffer *block;
};

// Reads the whole file piece after piece, each piece asked for where the last one ended and its
// bytes compared with the content; `keepEvery` holds every so many blocks (as a second reader
// sharing them would) until the end.
std::vector<PieceSeen> ReadInOrder(IFileBuffer *file, const std::string &content,
                                   int32_t keepEvery = 0) {
  std::vector<PieceSeen> seen;
  std::vector<Ref<QIStreamBuffer>> kept;
  std::vector<std::string> keptBytes;
  Ref<QIStreamBuffer> current;
  for (int64_t pos = 0; pos < int64_t(content.size());) {
    BufferPiece piece = file->ReadBuffer(nullptr, current, int32_t(pos));
    EXPECT_GT(piece.AvailableAt(pos), 0) << pos;
    if (piece.AvailableAt(pos) <= 0)
      break;
    EXPECT_EQ(Bytes(piece, pos), content.substr(size_t(pos), Bytes(piece, pos).size())) << pos;
    seen.push_back({piece.start, piece.size, piece.buffer.GetRef()});
    if (keepEvery > 0 && seen.size() % size_t(keepEvery) == 0) {
      kept.push_back(piece.buffer);
      keptBytes.push_back(Bytes(piece, pos));
    }
    pos = piece.start + piece.size;
    current = piece.buffer;
  }
  // A block another holder kept was never filled again.
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(std::string(kept[i]->Data(), keptBytes[i].size()), keptBytes[i]) << i;
  return seen;
}

TEST_F(FileBufferLoadingTest, InOrderReadsOfAFileLargerThanTheCacheGoPastIt) {
  server.SetMaxCacheSize(16 * Page);
  std::string content = WriteFile("large.bin", 64 * Page + 100);
  Ref<IFileBuffer> file = new FileBufferLoading("large.bin");
  ReadHandleInfo *handle = file->GetReadHandle();
  // A page in the middle that the cache already holds.
  Ref<FileRequest> request = server.Request(nullptr, nullptr, 5, handle, 40 * Page, Page);
  ASSERT_TRUE(server.Wait(request, 0));
  request = nullptr;

  std::vector<PieceSeen> seen = ReadInOrder(file, content);
  // The start goes through the cache (with its read-ahead of 16 pages); after it pieces of up to
  // 16 pages come past the cache, one ending before the cached page, which is handed out itself.
  const int64_t expected[][2] = {{16 * Page, 16 * Page},
                                 {32 * Page, 8 * Page},
                                 {40 * Page, Page},
                                 {41 * Page, 16 * Page},
                                 {57 * Page, 7 * Page + 100}};
  ASSERT_EQ(seen.size(), 16u + 5u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(seen[i].start, int64_t(i) * Page);
    EXPECT_EQ(seen[i].size, Page);
  }
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[16 + i].start, expected[i][0]);
    EXPECT_EQ(seen[16 + i].size, expected[i][1]);
  }
  // Only the reader held its blocks: the block of a piece read past the cache takes the next
  // such piece (not across the cached page, whose block the reader held in between).
  EXPECT_EQ(seen[17].block, seen[16].block);
  EXPECT_EQ(seen[20].block, seen[19].block);
  // Nothing read past the cache was stored in it.
  EXPECT_EQ(peer.BlockCount(), 17);
  EXPECT_EQ(peer.FindBlock(handle, 20 * Page, Page), nullptr);

  // Blocks another holder keeps are left alone: the next piece gets a block of its own.
  seen = ReadInOrder(file, content, 1);
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_NE(seen[17].block, seen[16].block);
  EXPECT_EQ(peer.BlockCount(), 17);
}

TEST_F(FileBufferLoadingTest, InOrderReadsOfAFileTheCacheCanHoldStayPageByPage) {
  server.SetMaxCacheSize(64 * Page + 100);
  std::string content = WriteFile("fits.bin", 64 * Page + 100);
  Ref<IFileBuffer> file = new FileBufferLoading("fits.bin");
  std::vector<PieceSeen> seen = ReadInOrder(file, content);
  ASSERT_EQ(seen.size(), 65u);
  for (const PieceSeen &piece : seen)
    EXPECT_LE(piece.size, Page);
  EXPECT_EQ(peer.BlockCount(), 65);
}

TEST_F(FileBufferLoadingTest, AFileLargerThanTheCacheThatShrinksFailsTheReadPastIt) {
  server.SetMaxCacheSize(16 * Page);
  std::string content = WriteFile("shrinks.bin", 64 * Page);
  Ref<IFileBuffer> file = new FileBufferLoading("shrinks.bin");
  Ref<QIStreamBuffer> current;
  int32_t pos = 0;
  for (int i = 0; i < 17; ++i) {
    BufferPiece piece = file->ReadBuffer(nullptr, current, pos);
    ASSERT_GT(piece.size, 0);
    pos = int32_t(piece.start + piece.size);
    current = piece.buffer;
  }
  ASSERT_EQ(pos, 32 * Page);
  ASSERT_EQ(truncate("shrinks.bin", 20 * Page), 0);
  // The read past the cache comes up short; the paged path then reports the failed read.
  BufferPiece piece = file->ReadBuffer(nullptr, current, pos);
  EXPECT_EQ(piece.AvailableAt(pos), 0);
  std::vector<std::string> lines = log.Lines(testkit::LogChannel::Debug);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Request failed, attempting New fallback");
}

class FileBufferLoadingConcurrency : public FileBufferLoadingTest {
protected:
  FileBufferLoadingConcurrency() { server.StartWorker(); }
  MultiThread::RunningThread self;
};

TEST_F(FileBufferLoadingConcurrency, RandomReadsOfA10MBFileGiveItsBytes) {
  const uint32_t seed = 20240611;
  std::string content = WriteFile("random.bin", 10 << 20, seed);
  Ref<IFileBuffer> file = new FileBufferLoading("random.bin");
  ASSERT_EQ(file->GetSize(), 10 << 20);
  std::mt19937 random(seed);
  std::string destination;
  for (int i = 0; i < 10000; ++i) {
    int32_t pos = int32_t(random() % (10u << 20));
    int32_t length = int32_t(random() % 4096);
    destination.assign(size_t(length), '\0');
    int32_t expected = std::min<int32_t>(length, (10 << 20) - pos);
    ASSERT_EQ(file->ReadBytes(destination.data(), pos, length), expected)
        << "seed " << seed << " read " << i;
    ASSERT_TRUE(std::memcmp(destination.data(), content.data() + pos, size_t(expected)) == 0)
        << "seed " << seed << " read " << i << " at " << pos;
  }
  file = nullptr;
  server.WaitForAll();
}

} // namespace
