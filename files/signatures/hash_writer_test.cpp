#include "files/signatures/hash_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "files/banks/bank_test_support.h"
#include "files/signatures/byte_block.h"

namespace banktest {
namespace {

class ComputeFileHashTest : public BankTest {};

std::string Text(const ByteBlock &block) {
  return Hex(std::string(reinterpret_cast<const char *>(block.Data()), size_t(block.Size())));
}

TEST_F(ComputeFileHashTest, DigestOfWholeFiles) {
  struct Case {
    const char *name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.bin", ""}, {"small.txt", "abc"}, {"pages.bin", RandomBytes(70001, 4)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Write(c.name, c.bytes));
    ByteBlock block;
    ASSERT_TRUE(ComputeFileHash(c.name, block));
    EXPECT_EQ(block.Size(), 20);
    EXPECT_EQ(Text(block), Hex(Sha1(c.bytes)));
  }
}

TEST_F(ComputeFileHashTest, MissingFileIsAFailure) {
  ByteBlock block;
  ASSERT_TRUE(block.Assign("keep", 4));
  EXPECT_FALSE(ComputeFileHash("missing.bin", block));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.Data()), 4), "keep");
}

} // namespace
} // namespace banktest
