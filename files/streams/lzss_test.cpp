#include "files/streams/lzss.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/input_stream.h"
#include "files/streams/internal/stream_test_support.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"

namespace {

using streamtest::ChunkStream;
using streamtest::Contents;
using testkit::LogChannel;
using testkit::RecordingLog;

std::string Encode(const std::string &data) {
  auto work = std::make_unique<LzssEncodeWork>();
  QOStrStream out;
  LzssEncodeMemory(*work, out, data.data(), static_cast<int32_t>(data.size()));
  return Contents(out);
}

std::string Hex(const std::string &bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    snprintf(part, sizeof(part), "%02x ", c);
    text += part;
  }
  return text;
}

TEST(LzssKnownAnswers, FixedBytes) {
  struct Case {
    const char *name;
    std::string input;
    std::string output;
  } cases[] = {
      {"empty", "", ""},
      {"abc", "abc", std::string("\x07\x61\x62\x63\x26\x01\x00\x00", 8)},
      // Three literals and one reference of distance 3, length 9.
      {"repeat", "abcabcabcabc", std::string("\x07\x61\x62\x63\x03\x06\x98\x04\x00\x00", 10)},
      // A single byte: the flag byte, the literal and its sum.
      {"one", "\xFF", std::string("\x01\xFF\xFF\x00\x00\x00", 6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Encode(c.input)), Hex(c.output));
  }
}

TEST(LzssKnownAnswers, SpacesStartWithAReferenceIntoTheRing) {
  const std::string packed = Encode(std::string(1000, ' '));
  ASSERT_GE(packed.size(), 3u);
  // Flag bit 0 clear: the first item is a reference of distance 18 and length 18.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]) & 1, 0);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x12);
  EXPECT_EQ(static_cast<unsigned char>(packed[2]), 0x0F);
  // 1000 spaces cost 56 references: 7 groups of 17 bytes and a partial one, plus the sum.
  EXPECT_LT(packed.size(), 140u);
}

TEST(LzssDecode, EmptyDataReadNothing) {
  RecordingLog log;
  ChunkStream in("xyz", 2);
  uint8_t ring[LzssRingSize];
  EXPECT_TRUE(LzssDecodeToMemory(ring, nullptr, 0, in));
  EXPECT_TRUE(LzssDecodeSkip(ring, 0, in));
  EXPECT_TRUE(LzssDecodeToMemory(ring, nullptr, -3, in));
  EXPECT_EQ(in.TellG(), 0);
  EXPECT_EQ(log.Entries().size(), 0u);
}

// Decodes through every decoder and checks the data and the position after the block.
void CheckRoundTrip(const std::string &data, int chunk) {
  const std::string packed = Encode(data);
  const std::string trailer = "NEXT";
  const int32_t size = static_cast<int32_t>(data.size());
  uint8_t ring[LzssRingSize];
  {
    ChunkStream in(packed + trailer, chunk);
    std::vector<uint8_t> out(data.size());
    ASSERT_TRUE(LzssDecodeToMemory(ring, out.data(), size, in));
    ASSERT_TRUE(std::string(out.begin(), out.end()) == data);
    EXPECT_EQ(in.TellG(), static_cast<int>(packed.size()));
    EXPECT_EQ(in.Get(), 'N');
  }
  {
    ChunkStream in(packed + trailer, chunk);
    ASSERT_TRUE(LzssDecodeSkip(ring, size, in));
    EXPECT_EQ(in.TellG(), static_cast<int>(packed.size()));
  }
  {
    ChunkStream in(packed + trailer, chunk);
    QOStrStream out;
    ASSERT_TRUE(LzssDecodeToStream(ring, out, size, in));
    EXPECT_TRUE(Contents(out) == data);
    EXPECT_EQ(in.TellG(), static_cast<int>(packed.size()));
  }
  {
    std::vector<uint8_t> out(data.size());
    ASSERT_TRUE(LzssDecodeMemory(ring, out.data(), size, packed.data(),
                                 static_cast<int32_t>(packed.size())));
    ASSERT_TRUE(std::string(out.begin(), out.end()) == data);
  }
}

TEST(LzssRoundTrip, Sizes) {
  struct Case {
    const char *name;
    std::string data;
    int chunk;
  } cases[] = {
      {"one byte", "q", 1},
      {"4095 text", streamtest::TextBytes(4095, 1), 7},
      {"4096 random", streamtest::RandomBytes(4096, 2), 4096},
      {"4097 text", streamtest::TextBytes(4097, 3), 1},
      {"100 KB zeros", std::string(100 * 1024, '\0'), 4096},
      {"spaces then text", std::string(5000, ' ') + streamtest::TextBytes(3000, 6), 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CheckRoundTrip(c.data, c.chunk);
  }
}

TEST(LzssRoundTrip, OneMegabyteOfText) { CheckRoundTrip(streamtest::TextBytes(1 << 20, 4), 4096); }

TEST(LzssRoundTrip, OneMegabyteRandom) {
  CheckRoundTrip(streamtest::RandomBytes(1 << 20, 5), 65536);
}

TEST(LzssRoundTrip, StreamEncoderStartsAtThePosition) {
  const std::string data = streamtest::TextBytes(10000, 8);
  ChunkStream in("skip" + data, 100);
  in.SeekG(4);
  auto work = std::make_unique<LzssEncodeWork>();
  QOStrStream out;
  LzssEncodeStream(*work, out, in);
  EXPECT_EQ(Contents(out), Encode(data));
  EXPECT_TRUE(in.eof());
}

TEST(LzssRoundTrip, TwoBlocksBackToBack) {
  const std::string first = streamtest::TextBytes(3000, 9);
  const std::string second = streamtest::RandomBytes(2000, 10);
  ChunkStream in(Encode(first) + Encode(second), 3);
  std::vector<uint8_t> a(first.size()), b(second.size());
  uint8_t ring[LzssRingSize];
  ASSERT_TRUE(LzssDecodeToMemory(ring, a.data(), 3000, in));
  ASSERT_TRUE(LzssDecodeToMemory(ring, b.data(), 2000, in));
  EXPECT_TRUE(std::string(a.begin(), a.end()) == first);
  EXPECT_TRUE(std::string(b.begin(), b.end()) == second);
  EXPECT_EQ(in.Get(), -1);
}

// Runs one decoder over bad data and gives the debug lines it wrote.
enum class Decoder { Memory, Skip, Stream, FromMemory };

std::vector<std::string> DecodeLines(Decoder decoder, const std::string &packed, int32_t size,
                                     bool &ok) {
  RecordingLog log;
  uint8_t ring[LzssRingSize];
  // The destination is exactly the size: a write beyond it shows under AddressSanitizer.
  std::vector<uint8_t> out(size);
  ChunkStream in(packed, 5);
  QOStrStream sink;
  switch (decoder) {
  case Decoder::Memory:
    ok = LzssDecodeToMemory(ring, out.data(), size, in);
    break;
  case Decoder::Skip:
    ok = LzssDecodeSkip(ring, size, in);
    break;
  case Decoder::Stream:
    ok = LzssDecodeToStream(ring, sink, size, in);
    break;
  case Decoder::FromMemory:
    ok = LzssDecodeMemory(ring, out.data(), size, packed.data(),
                          static_cast<int32_t>(packed.size()));
    break;
  }
  EXPECT_LE(sink.GetLength(), size);
  return log.Lines(LogChannel::Debug);
}

TEST(LzssDecode, BadInputIsReported) {
  const std::string data = streamtest::TextBytes(2000, 11);
  const std::string packed = Encode(data);
  std::string badSum = packed;
  badSum[badSum.size() - 3] ^= 0x40;
  // A reference of length 18 where only 2 bytes remain: flag with bit 1 clear after one literal.
  const std::string overlong("\x01\x61\x01\x0F", 4);
  struct Case {
    const char *name;
    std::string packed;
    int32_t size;
    const char *line;
  } cases[] = {
      {"damaged checksum", badSum, 2000, "Checksum"},
      {"cut checksum", packed.substr(0, packed.size() - 2), 2000, "LZW: end of stream"},
      {"cut data", packed.substr(0, packed.size() / 2), 2000, "LZW: stream read failed"},
      {"no data", "", 10, "LZW: stream read failed"},
      {"cut reference", std::string("\x00\x05", 2), 10, "LZW: stream read failed"},
      {"overlong reference", overlong, 3, "LZW overflow"},
  };
  for (const Case &c : cases) {
    for (Decoder decoder : {Decoder::Memory, Decoder::Skip, Decoder::Stream, Decoder::FromMemory}) {
      SCOPED_TRACE(std::string(c.name) + " decoder " + std::to_string(static_cast<int>(decoder)));
      bool ok = true;
      const std::vector<std::string> lines = DecodeLines(decoder, c.packed, c.size, ok);
      EXPECT_FALSE(ok);
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
  }
}

TEST(LzssDecode, ReferencesBeforeTheStartReadSpaces) {
  // A reference of distance 4095 and length 18 at the very start, then the sum 18 * 0x20.
  const std::string withSum("\x00\xFF\xFF\x40\x02\x00\x00", 7);
  const std::string expected(18, ' ');
  uint8_t ring[LzssRingSize];
  std::vector<uint8_t> out(18);
  ChunkStream in(withSum, 2);
  ASSERT_TRUE(LzssDecodeToMemory(ring, out.data(), 18, in));
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  ChunkStream again(withSum, 2);
  QOStrStream sink;
  ASSERT_TRUE(LzssDecodeToStream(ring, sink, 18, again));
  EXPECT_EQ(Contents(sink), expected);
}

} // namespace
