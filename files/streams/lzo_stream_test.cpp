#include "files/streams/lzo_stream.h"

#include <lzo/lzo1x.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/internal/stream_test_support.h"

namespace {

using streamtest::ChunkStream;

enum class Compressor { Best, Fast };

std::string Compress(const std::string &data, Compressor compressor) {
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  std::vector<unsigned char> out(data.size() + data.size() / 16 + 67);
  std::vector<unsigned char> work(compressor == Compressor::Best ? LZO1X_999_MEM_COMPRESS
                                                                 : LZO1X_1_MEM_COMPRESS);
  lzo_uint length = out.size();
  const auto *in = reinterpret_cast<const unsigned char *>(data.data());
  const int result = compressor == Compressor::Best
                         ? lzo1x_999_compress(in, data.size(), out.data(), &length, work.data())
                         : lzo1x_1_compress(in, data.size(), out.data(), &length, work.data());
  EXPECT_EQ(result, LZO_E_OK);
  return std::string(out.begin(), out.begin() + length);
}

std::vector<std::string> Corpus() {
  return {"",
          "a",
          "abc",
          std::string(3, '\0'),
          streamtest::TextBytes(100, 1),
          streamtest::TextBytes(4095, 2),
          streamtest::RandomBytes(4096, 3),
          std::string(100000, 'z'),
          streamtest::TextBytes(100000, 4),
          streamtest::RandomBytes(70000, 5),
          std::string(20000, ' ') + streamtest::RandomBytes(300, 6) + std::string(70000, 'x')};
}

TEST(LzoDecodeStream, DecodesTheLibrarysBlocksAndStopsAfterTheMarker) {
  for (Compressor compressor : {Compressor::Best, Compressor::Fast}) {
    for (const std::string &data : Corpus()) {
      const std::string packed = Compress(data, compressor);
      ASSERT_GE(packed.size(), 3u);
      EXPECT_EQ(packed.substr(packed.size() - 3), std::string("\x11\x00\x00", 3));
      // Pieces of one byte for the small blocks; every instruction then straddles pieces.
      for (int chunk : {1, 7, 4096}) {
        if (chunk == 1 && data.size() > 5000)
          continue;
        SCOPED_TRACE(std::to_string(data.size()) + " bytes, chunk " + std::to_string(chunk) +
                     (compressor == Compressor::Best ? " best" : " fast"));
        ChunkStream in(packed + "after", chunk);
        std::vector<unsigned char> out(data.size());
        int32_t size = static_cast<int32_t>(data.size());
        ASSERT_EQ(LzoDecodeStream(in, out.data(), size), LzoOk);
        EXPECT_EQ(size, static_cast<int32_t>(data.size()));
        EXPECT_TRUE(std::string(out.begin(), out.end()) == data);
        EXPECT_EQ(in.TellG(), static_cast<int>(packed.size()));
        EXPECT_EQ(in.Get(), 'a');
      }
    }
  }
}

TEST(LzoDecodeStream, BadBlocksFailWithinTheirBounds) {
  const std::string data = streamtest::TextBytes(5000, 7);
  const std::string packed = Compress(data, Compressor::Best);
  struct Case {
    const char *name;
    std::string packed;
    int32_t capacity;
    int32_t result;
  } cases[] = {
      {"cut before the marker", packed.substr(0, packed.size() - 1), 5000, LzoInputOverrun},
      {"cut in half", packed.substr(0, packed.size() / 2), 5000, LzoInputOverrun},
      {"nothing", "", 5000, LzoInputOverrun},
      {"destination too small", packed, 4999, LzoOutputOverrun},
      {"no destination", packed, 0, LzoOutputOverrun},
      // Four literals, then an M2 match reaching 7 bytes back.
      {"distance before the start", std::string("\x15\x61\x62\x63\x64\x78\x00", 7), 100,
       LzoLookbehindOverrun},
      // An M4 match of distance 0x4001 straight away.
      {"far match at the start", std::string("\x11\x04\x00", 3), 100, LzoLookbehindOverrun},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChunkStream in(c.packed, 3);
    // Exactly the capacity: any write beyond shows under AddressSanitizer.
    std::vector<unsigned char> out(c.capacity);
    int32_t size = c.capacity;
    EXPECT_EQ(LzoDecodeStream(in, out.data(), size), c.result);
    EXPECT_LE(size, c.capacity);
  }
}

TEST(LzoDecodeStream, AgreesWithTheLibraryOnMutatedBlocks) {
  std::mt19937 random(20240611);
  SCOPED_TRACE("seed 20240611");
  std::vector<std::string> blocks;
  std::vector<size_t> sizes;
  for (int i = 0; i < 8; i++) {
    const std::string data =
        i % 2 ? streamtest::TextBytes(1000 + i * 200, 100 + i)
              : streamtest::RandomBytes(200 + i * 50, 100 + i) + std::string(700, 'q');
    blocks.push_back(Compress(data, i % 4 < 2 ? Compressor::Best : Compressor::Fast));
    sizes.push_back(data.size());
  }
  int agreedSuccesses = 0;
  for (int round = 0; round < 10000; round++) {
    const size_t which = random() % blocks.size();
    std::string mutated = blocks[which];
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < changes; k++)
      mutated[random() % mutated.size()] = static_cast<char>(random());
    if (random() % 8 == 0)
      mutated.resize(random() % mutated.size());
    // Sometimes less room than the block needs.
    const size_t capacity = random() % 4 == 0 ? sizes[which] / 2 : sizes[which];

    std::vector<unsigned char> theirs(capacity + 1);
    lzo_uint theirLength = capacity;
    const int theirResult =
        lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(mutated.data()),
                              mutated.size(), theirs.data(), &theirLength, nullptr);

    QIStrStream in(mutated.data(), static_cast<int>(mutated.size()));
    std::vector<unsigned char> ours(capacity);
    int32_t ourLength = static_cast<int32_t>(capacity);
    const int32_t ourResult = LzoDecodeStream(in, ours.data(), ourLength);

    // The library decodes the whole input and reports unread bytes after the marker; this
    // decoder stops at the marker.
    const bool theyDecoded = theirResult == LZO_E_OK || theirResult == LZO_E_INPUT_NOT_CONSUMED;
    ASSERT_EQ(ourResult == LzoOk, theyDecoded)
        << "round " << round << " library " << theirResult << " ours " << ourResult;
    if (!theyDecoded)
      continue;
    agreedSuccesses++;
    ASSERT_EQ(static_cast<lzo_uint>(ourLength), theirLength) << "round " << round;
    ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + ourLength, theirs.begin()))
        << "round " << round;
    if (theirResult == LZO_E_OK)
      ASSERT_EQ(in.TellG(), static_cast<int>(mutated.size())) << "round " << round;
    else
      ASSERT_LT(in.TellG(), static_cast<int>(mutated.size())) << "round " << round;
  }
  // Mutations of literals keep blocks valid: the comparison covered both outcomes.
  EXPECT_GT(agreedSuccesses, 100);
}

} // namespace
