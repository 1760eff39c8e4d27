#include "core/platform/crc32.h"

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

uint32_t ZlibCrc(uint32_t crc, const unsigned char *data, size_t length) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

TEST(CRC32Update, CheckValueOfTheStandard) {
  EXPECT_EQ(CRC32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(CRC32Update(0, "", 0), 0u);
  EXPECT_EQ(CRC32Update(0x12345678u, "", 0), 0x12345678u);
}

TEST(CRC32Update, NullDataGivesZeroWhateverTheRunningValue) {
  EXPECT_EQ(CRC32Update(0, nullptr, 0), 0u);
  EXPECT_EQ(CRC32Update(0xDEADBEEFu, nullptr, 9), 0u);
}

TEST(CRC32Update, EverySplitEqualsOneCall) {
  // Long enough that both halves cross the eight-byte steps at every offset.
  const char *text = "The quick brown fox jumps over the lazy dog, 0123456789";
  const size_t length = std::strlen(text);
  const uint32_t whole = CRC32Update(0, text, length);
  EXPECT_EQ(whole, ZlibCrc(0, reinterpret_cast<const unsigned char *>(text), length));
  for (size_t split = 0; split <= length; ++split) {
    SCOPED_TRACE(split);
    EXPECT_EQ(CRC32Update(CRC32Update(0, text, split), text + split, length - split), whole);
  }
}

TEST(CRC32Update, EqualsZlibOnRandomBuffers) {
  const unsigned seed = 20261216;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::vector<unsigned char> buffer(1500 + 8);
  for (int round = 0; round < 2000; ++round) {
    size_t length = random() % 1501;
    size_t offset = random() % 8; // unaligned starts too
    for (size_t i = 0; i < length; ++i)
      buffer[offset + i] = static_cast<unsigned char>(random());
    uint32_t start = round % 2 == 0 ? 0 : static_cast<uint32_t>(random());
    ASSERT_EQ(CRC32Update(start, buffer.data() + offset, length),
              ZlibCrc(start, buffer.data() + offset, length))
        << "round " << round << " length " << length;
  }
}

TEST(CRC32Update, EqualsZlibOnOneMebibyte) {
  std::mt19937 random(42);
  std::vector<unsigned char> buffer(1 << 20);
  for (auto &byte : buffer)
    byte = static_cast<unsigned char>(random());
  EXPECT_EQ(CRC32Update(0, buffer.data(), buffer.size()), ZlibCrc(0, buffer.data(), buffer.size()));
}

} // namespace
