#include "files/streams/input_stream.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/file_buffer.h"
#include "files/streams/internal/stream_test_support.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"

namespace {

using streamtest::ChunkStream;
using streamtest::FileTest;

// The file server lives from before the first test to after the last one.
::testing::Environment *const FileServerEnv =
    ::testing::AddGlobalTestEnvironment(new streamtest::FileServerEnvironment);

// Every reading case runs over pieces of these sizes, so that block boundaries fall everywhere.
const int ChunkSizes[] = {1, 2, 3, 5, 4096};

TEST(QIStreamRead, CutReadsFillWithFFAndSetTheFlags) {
  for (int chunk : ChunkSizes) {
    SCOPED_TRACE(chunk);
    ChunkStream in("0123456789abcd", chunk);
    char head[10];
    ASSERT_EQ(in.Read(head, 10), 10);
    EXPECT_FALSE(in.eof());

    unsigned char rest[10];
    memset(rest, 0, sizeof(rest));
    EXPECT_EQ(in.Read(rest, 10), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rest), 4), "abcd");
    for (int i = 4; i < 10; i++)
      EXPECT_EQ(rest[i], 0xFF) << i;
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());

    // Nothing left: end without fail.
    ChunkStream done("ab", chunk);
    done.Read(head, 2);
    EXPECT_EQ(done.Read(head, 10), 0);
    EXPECT_TRUE(done.eof());
    EXPECT_FALSE(done.fail());
    EXPECT_EQ(static_cast<unsigned char>(head[0]), 0xFF);

    EXPECT_EQ(done.Read(head, 0), 0);
  }
}

TEST(QIStreamRead, GetGivesBytesThenMinusOne) {
  ChunkStream in(std::string("\xFF\x00z", 3), 2);
  EXPECT_EQ(in.Get(), 0xFF);
  EXPECT_EQ(in.Get(), 0);
  EXPECT_EQ(in.Get(), 'z');
  EXPECT_FALSE(in.eof());
  EXPECT_EQ(in.Get(), -1);
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.fail());
}

struct LineCase {
  const char *name;
  std::string data;
  int capacity;
  // Expected calls: text and result of each ReadLine, then what Get gives.
  std::vector<std::pair<std::string, bool>> lines;
  int next;
};

TEST(QIStreamReadLine, Table) {
  const LineCase cases[] = {
      {"crlf then last line", "ab\r\ncd", 16, {{"ab", true}, {"cd", false}}, -1},
      {"lone cr keeps the next byte", "ab\rcd", 16, {{"ab", true}}, 'c'},
      {"lf", "ab\ncd\n", 16, {{"ab", true}, {"cd", true}, {"", false}}, -1},
      {"cr at the end", "ab\r", 16, {{"ab", true}, {"", false}}, -1},
      {"long line is cut", "0123456789\nxy\n", 4, {{"012", true}, {"xy", true}}, -1},
      {"cut line ending in crlf", "0123456789\r\nxy", 4, {{"012", true}, {"xy", false}}, -1},
      {"capacity one", "abc\nd\n", 1, {{"", true}, {"", true}}, -1},
      {"empty lines", "\n\r\n\r", 16, {{"", true}, {"", true}, {"", true}, {"", false}}, -1},
  };
  for (const LineCase &c : cases) {
    for (int chunk : ChunkSizes) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      ChunkStream in(c.data, chunk);
      for (const auto &[text, result] : c.lines) {
        char buffer[32];
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(in.ReadLine(buffer, c.capacity), result);
        EXPECT_EQ(std::string(buffer), text);
        // The terminator is always inside the capacity.
        EXPECT_EQ(buffer[c.capacity], '#');
      }
      EXPECT_EQ(in.Get(), c.next);
      if (c.next < 0) {
        EXPECT_TRUE(in.eof());
      }
    }
  }
}

TEST(QIStreamReadLine, CapacityZeroStoresNothingAndSkipsTheLine) {
  ChunkStream in("abc\ndef", 2);
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_TRUE(in.ReadLine(buffer, 0));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_FALSE(in.ReadLine(buffer, -1));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_TRUE(in.eof());
}

TEST(QIStreamNextLine, SkipsToTheNextLine) {
  ChunkStream in("skip me\r\nnext\rlast", 3);
  EXPECT_TRUE(in.NextLine());
  EXPECT_EQ(in.Get(), 'n');
  EXPECT_TRUE(in.NextLine());
  EXPECT_EQ(in.Get(), 'l');
  EXPECT_FALSE(in.NextLine());
  EXPECT_TRUE(in.eof());
}

TEST(QIStreamSeek, InsideTheBlockKeepsFlagsOutsideClearsThem) {
  char buffer[16];
  // One block holds everything: a seek back stays inside it.
  QIStrStream whole("0123456789", 10);
  whole.Read(buffer, 12);
  ASSERT_TRUE(whole.eof());
  ASSERT_TRUE(whole.fail());
  whole.SeekG(9);
  EXPECT_TRUE(whole.eof());
  EXPECT_TRUE(whole.fail());
  EXPECT_EQ(whole.TellG(), 9);
  EXPECT_EQ(whole.Get(), '9');

  ChunkStream in("0123456789", 4);
  in.Read(buffer, 12);
  ASSERT_TRUE(in.eof());
  ASSERT_TRUE(in.fail());
  in.SeekG(2);
  EXPECT_FALSE(in.eof());
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(in.Get(), '2');

  in.SeekG(1000);
  EXPECT_EQ(in.TellG(), 10);
  EXPECT_EQ(in.Get(), -1);

  in.SeekG(-5);
  EXPECT_EQ(in.TellG(), 0);
  in.Skip(7);
  EXPECT_EQ(in.Get(), '7');
  in.Skip(-3);
  EXPECT_EQ(in.Get(), '5');
  in.Skip(INT32_MAX);
  EXPECT_EQ(in.TellG(), 10);
}

TEST(QIStrStream, ReadsCallersMemoryAndAnOutputStreamsBytes) {
  const char text[] = "hello";
  QIStrStream in(text, 5);
  EXPECT_EQ(in.GetDataSize(), 5);
  char buffer[8] = {};
  EXPECT_EQ(in.Read(buffer, 8), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  QOStrStream out;
  out.Write("0123456789", 10);
  out.SeekP(4);
  out.Write("ab", 2);
  QIStrStream back;
  back.InitFrom(out);
  EXPECT_EQ(back.GetDataSize(), 10);
  char all[10];
  EXPECT_EQ(back.Read(all, 10), 10);
  EXPECT_EQ(std::string(all, 10), "0123ab6789");

  // A clone reads the same bytes from the same position on its own.
  back.SeekG(2);
  std::unique_ptr<QIStream> clone(back.Clone());
  EXPECT_EQ(clone->Get(), '2');
  EXPECT_EQ(clone->Get(), '3');
  EXPECT_EQ(back.Get(), '2');
}

TEST(QIPreprocessedStream, CountsLinesAsTheReaderEntersThem) {
  const char text[] = "a\nb\n\nc";
  for (int chunk : {1, 2, 4096}) {
    SCOPED_TRACE(chunk);
    QIPreprocessedStream in(new ChunkStream(text, chunk));
    in.SetSourcePosition(RefString("config.cpp"), 10);
    EXPECT_EQ(in.Get(), 'a');
    EXPECT_EQ(in.Get(), '\n');
    EXPECT_EQ(in.GetSourcePosition().line, 10);
    EXPECT_EQ(in.Get(), 'b');
    EXPECT_EQ(in.GetSourcePosition().line, 11);
    EXPECT_STREQ(in.GetSourcePosition().fileName.Data(), "config.cpp");
    char line[8];
    EXPECT_TRUE(in.ReadLine(line, 8));
    EXPECT_TRUE(in.ReadLine(line, 8));
    EXPECT_EQ(in.GetSourcePosition().line, 12);
    EXPECT_FALSE(in.ReadLine(line, 8));
    EXPECT_STREQ(line, "c");
    EXPECT_EQ(in.GetSourcePosition().line, 13);
    EXPECT_EQ(in.GetDataSize(), 6);
  }
}

TEST(QIPreprocessedStream, PlainLineNumbersFromOne) {
  QIPreprocessedStream in(new ChunkStream("a\nb\n", 4096));
  EXPECT_EQ(in.Get(), 'a');
  EXPECT_EQ(in.Get(), '\n');
  EXPECT_EQ(in.GetSourcePosition().line, 1);
  EXPECT_EQ(in.Get(), 'b');
  EXPECT_EQ(in.GetSourcePosition().line, 2);
  EXPECT_EQ(in.Get(), '\n');
  EXPECT_EQ(in.Get(), -1);
}

TEST(QIPreprocessedStream, CloneIsMarkedAndReadsOnFromTheSamePlace) {
  QIPreprocessedStream in(new ChunkStream("a\nbc\nd", 2));
  in.SetSourcePosition(RefString("x.hpp"), 5);
  EXPECT_EQ(in.Get(), 'a');
  EXPECT_EQ(in.Get(), '\n');
  EXPECT_EQ(in.Get(), 'b');
  testkit::RecordingLog log;
  std::unique_ptr<QIStream> clone(in.Clone());
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), std::vector<std::string>{"Not tested"});
  EXPECT_EQ(clone->GetSourcePosition().line, 6);
  EXPECT_EQ(clone->Get(), 'c');
  EXPECT_EQ(clone->Get(), '\n');
  EXPECT_EQ(clone->Get(), 'd');
  EXPECT_EQ(clone->GetSourcePosition().line, 7);
  EXPECT_STREQ(clone->GetSourcePosition().fileName.Data(), "x.hpp");
  EXPECT_EQ(in.Get(), 'c');
  EXPECT_EQ(in.GetSourcePosition().line, 6);
}

TEST(QIPreprocessedStream, PositionsOutOfSequenceReadAsEnded) {
  QIPreprocessedStream in(new ChunkStream("a\nbcd\n", 1));
  EXPECT_EQ(in.Get(), 'a');
  EXPECT_EQ(in.Get(), '\n');
  EXPECT_EQ(in.Get(), 'b');
  in.SeekG(0);
  EXPECT_EQ(in.Get(), -1);
  EXPECT_EQ(in.TellG(), 0);
  in.SeekG(5);
  EXPECT_EQ(in.Get(), -1);
}

TEST(IsIdentifierChar, LettersUnderscoreAndDigitsNotFirst) {
  struct Case {
    int c;
    bool first;
    bool expected;
  } cases[] = {{'7', true, false}, {'7', false, true},  {'_', true, true},    {'a', true, true},
               {'Z', true, true},  {'-', false, false}, {0xC4, false, false}, {' ', true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(IsIdentifierChar(c.c, c.first), c.expected);
  }
}

class QIFStreamTest : public FileTest {};

TEST_F(QIFStreamTest, MissingFileFailsWithError12) {
  QIFStream in;
  in.Open("no\\such\\file.bin");
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.GetError(), LSUnknownError);
  EXPECT_EQ(in.GetDataSize(), 0);
  char buffer[4];
  EXPECT_EQ(in.Read(buffer, 4), 0);
  EXPECT_TRUE(in.eof());
}

TEST_F(QIFStreamTest, ReadsAFileAcrossPagesAndWindows) {
  const std::string bytes = streamtest::RandomBytes(70000, 7);
  ASSERT_TRUE(WriteFile("data/file.bin", bytes));
  QIFStream in;
  // Names use the content's convention: any case, backslashes.
  in.Open("Data\\File.BIN");
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(in.GetError(), LSOK);
  ASSERT_EQ(in.GetDataSize(), 70000);
  std::string read(70000, 0);
  EXPECT_EQ(in.Read(read.data(), 70000), 70000);
  EXPECT_EQ(read, bytes);

  std::mt19937 random(3);
  for (int i = 0; i < 200; i++) {
    const int pos = static_cast<int>(random() % 70000);
    const int len = static_cast<int>(random() % 9000);
    in.SeekG(pos);
    std::string part(len, 0);
    const int n = in.Read(part.data(), len);
    ASSERT_EQ(n, std::min(len, 70000 - pos));
    ASSERT_EQ(part.substr(0, n), bytes.substr(pos, n)) << pos << " " << len;
  }

  QIFStream window;
  window.Open("data\\file.bin", 5000, 3000);
  EXPECT_EQ(window.GetDataSize(), 3000);
  std::string part(3000, 0);
  EXPECT_EQ(window.Read(part.data(), 3001), 3000);
  EXPECT_EQ(part, bytes.substr(5000, 3000));
}

TEST_F(QIFStreamTest, CloneReadsIndependently) {
  ASSERT_TRUE(WriteFile("a.txt", "0123456789"));
  QIFStream in;
  in.Open("a.txt");
  in.SeekG(3);
  std::unique_ptr<QIStream> clone(in.Clone());
  EXPECT_EQ(clone->Get(), '3');
  EXPECT_EQ(clone->Get(), '4');
  EXPECT_EQ(in.Get(), '3');
  clone->SeekG(9);
  EXPECT_EQ(clone->Get(), '9');
  EXPECT_EQ(in.Get(), '4');
}

TEST_F(QIFStreamTest, AFileThatShrinksUnderItsReaderFails) {
  const std::string bytes = streamtest::RandomBytes(200000, 9);
  ASSERT_TRUE(WriteFile("big.bin", bytes));
  QIFStream in;
  in.Open("big.bin");
  ASSERT_EQ(in.GetDataSize(), 200000);
  char buffer[100];
  ASSERT_EQ(in.Read(buffer, 100), 100);
  ASSERT_EQ(truncate(Dir().File("big.bin").c_str(), 1000), 0);
  // The file server reports the failed read in its own lines.
  testkit::RecordingLog log;
  std::string rest(199900, 0);
  EXPECT_LT(in.Read(rest.data(), 199900), 199900);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.GetError(), LSUnknownError);
}

TEST_F(QIFStreamTest, AttachSourceOverMemoryAndErrors) {
  Ref<FileBufferMemory> memory = new FileBufferMemory(5);
  memcpy(memory->GetWritableData(), "abcde", 5);
  QIStreamDataSource in;
  in.AttachSource(memory, 1, 3);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(in.GetDataSize(), 3);
  char buffer[4] = {};
  EXPECT_EQ(in.Read(buffer, 3), 3);
  EXPECT_STREQ(buffer, "bcd");

  // A failed source replaces whatever was read before.
  in.AttachSource(nullptr);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.GetError(), LSUnknownError);
  EXPECT_EQ(in.GetDataSize(), 0);
  EXPECT_EQ(in.Get(), -1);

  in.AttachSource(memory);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(in.GetError(), LSOK);
  EXPECT_EQ(in.Get(), 'a');
}

} // namespace
