#include "core/math/crc_calculator.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint32_t Checksum(CRCCalculator &crc, const void *data, int length) {
  crc.Reset();
  crc.Add(data, length);
  return ~crc.GetValue();
}

TEST(CRCCalculator, CheckValueOfBzip2) {
  CRCCalculator crc;
  EXPECT_EQ(Checksum(crc, "123456789", 9), 0xFC891918u);
  EXPECT_NE(Checksum(crc, "123456789", 9), 0xCBF43926u); // not the datagram CRC-32
}

TEST(CRCCalculator, NoDataGivesZero) {
  CRCCalculator crc;
  EXPECT_EQ(Checksum(crc, "", 0), 0u);
  crc.Reset();
  crc.Add("abc", -1); // nothing added
  EXPECT_EQ(~crc.GetValue(), 0u);
}

TEST(CRCCalculator, OneBlockEqualsManyBlocks) {
  std::mt19937 random(7);
  std::vector<unsigned char> file(200000);
  for (auto &byte : file)
    byte = static_cast<unsigned char>(random());
  CRCCalculator crc;
  const uint32_t whole = Checksum(crc, file.data(), static_cast<int>(file.size()));
  for (int block : {1, 7, 4096, 65536}) {
    SCOPED_TRACE(block);
    crc.Reset();
    for (size_t at = 0; at < file.size(); at += static_cast<size_t>(block))
      crc.Add(file.data() + at, static_cast<int>(std::min<size_t>(block, file.size() - at)));
    EXPECT_EQ(~crc.GetValue(), whole);
  }
}

} // namespace
