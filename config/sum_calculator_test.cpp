#include "config/sum_calculator.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_value.h"

namespace {

using configtest::ConfigTest;

// CRC-32/BZIP2 one bit at a time.
uint32_t BitwiseCrc(const std::vector<uint8_t> &bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= uint32_t(byte) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Word(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

uint32_t ClassSum(const ParamEntry &entry) {
  std::unique_ptr<SumCalculator> calculator(SumCalculatorHook->CreateCalculator());
  calculator->Reset();
  entry.CalculateSum(*calculator);
  return uint32_t(calculator->GetResult());
}

TEST(CRCSumCalculator, KnownAnswerAndSplitAdds) {
  CRCSumCalculator crc;
  crc.Reset();
  EXPECT_EQ(crc.GetResult(), 0);
  crc.Add("123456789", 9);
  EXPECT_EQ(uint32_t(crc.GetResult()), 0xFC891918u);
  crc.Reset();
  crc.Add("1234", 4);
  crc.Add("", 0);
  crc.Add("56789", 5);
  EXPECT_EQ(uint32_t(crc.GetResult()), 0xFC891918u);
  SumCalculator base;
  base.Reset();
  base.Add("123", 3);
  EXPECT_EQ(base.GetResult(), 0);
}

TEST(CRCSumCalculator, MatchesABitwiseOracle) {
  const uint32_t seed = 77;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  CRCSumCalculator crc;
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> bytes(random() % 2000);
    for (uint8_t &byte : bytes)
      byte = uint8_t(random());
    crc.Reset();
    const size_t cut = bytes.empty() ? 0 : random() % bytes.size();
    crc.Add(bytes.data(), int32_t(cut));
    crc.Add(bytes.data() + cut, int32_t(bytes.size() - cut));
    ASSERT_EQ(uint32_t(crc.GetResult()), BitwiseCrc(bytes)) << "round " << round;
  }
}

class ClassSumTest : public ConfigTest {};

TEST_F(ClassSumTest, VerifiedClassesFeedValuesThenTheirOwnAndTheirBasesName) {
  ParamFile file;
  file.SetName("cfg");
  ParamClass *base = file.AddClass("B");
  ParamClass *checked = file.AddClass("Checked");
  checked->SetBase(base);
  checked->Add("i", 1);
  checked->Add("t", "ab");
  ParamEntryRef array = checked->AddArray("arr");
  array->AddValue(2.0f);
  array->AddArrayValue()->AddValue("x");
  ParamClass *inner = checked->AddClass("Inner");
  inner->Add("v", 5);
  inner->SetAccessMode(3);
  checked->SetAccessMode(3);
  file.Add("outside", 9);
  const auto innerBytes = Join({Word(5), Bytes("Inner")});
  const auto expected = Join({Word(1), Bytes("ab"), Word(0x40000000u), Bytes("x"), innerBytes,
                              Bytes("Checked"), Bytes("B")});
  EXPECT_EQ(ClassSum(*checked), BitwiseCrc(expected));
  // The file itself is not verified: only its class entries feed anything.
  EXPECT_EQ(ClassSum(file), BitwiseCrc(Join({Word(1), Bytes("ab"), Word(0x40000000u), Bytes("x"),
                                             innerBytes, Bytes("Checked"), Bytes("B")})));
  EXPECT_TRUE(file.HasCheckedClass());
  EXPECT_FALSE(base->HasCheckedClass());
  // A read-only class without verification feeds only its verified classes.
  checked->SetAccessMode(2);
  EXPECT_EQ(ClassSum(*checked), BitwiseCrc(innerBytes));
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ClassSumTest, IntAndFloatOfTheSameNumberDiffer) {
  ParamClass asInt("C");
  asInt.SetAccessMode(3);
  asInt.Add("n", 1);
  ParamClass asFloat("C");
  asFloat.SetAccessMode(3);
  asFloat.Add("n", 1.0f);
  EXPECT_NE(ClassSum(asInt), ClassSum(asFloat));
  EXPECT_EQ(ClassSum(asInt), BitwiseCrc(Join({Word(1), Bytes("C")})));
  EXPECT_EQ(ClassSum(asFloat), BitwiseCrc(Join({Word(0x3F800000u), Bytes("C")})));
  // An unnamed verified class without a base feeds only its values.
  ParamClass unnamed;
  unnamed.Add("t", "z");
  unnamed.SetAccessMode(3);
  EXPECT_EQ(ClassSum(unnamed), BitwiseCrc(Bytes("z")));
}

} // namespace
