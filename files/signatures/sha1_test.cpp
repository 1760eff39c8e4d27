#include "files/signatures/sha1.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "files/banks/bank_test_support.h"
#include "files/signatures/hash_writer.h"

namespace {

using banktest::Hex;

std::string Digest(hashwrapper &hash) {
  std::string digest(Sha1DigestSize, '\0');
  EXPECT_EQ(hash.Result(reinterpret_cast<uint8_t *>(digest.data())), ShaSuccess);
  return Hex(digest);
}

TEST(Sha1, KnownAnswers) {
  struct Case {
    const char *label;
    std::string piece;
    int repeat;
    const char *digest;
  };
  const Case cases[] = {
      {"abc", "abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"empty", "", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {"million a", std::string(1000, 'a'), 1000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      {"eight times eight", "0123456701234567012345670123456701234567012345670123456701234567", 10,
       "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Ref<sha1wrapper> hash = new sha1wrapper();
    for (int i = 0; i < c.repeat; ++i)
      ASSERT_EQ(hash->Input(c.piece.data(), int32_t(c.piece.size())), ShaSuccess);
    EXPECT_EQ(Digest(*hash), c.digest);
    // Byte by byte through the partial-block path.
    std::string whole;
    for (int i = 0; i < c.repeat && whole.size() < 5000; ++i)
      whole += c.piece;
    if (c.repeat == 1) {
      hash->Reset();
      for (char byte : whole)
        hash->Input(&byte, 1);
      EXPECT_EQ(Digest(*hash), c.digest);
    }
  }
}

TEST(Sha1, EqualsLibgcryptForRandomMessagesAndPieces) {
  const uint32_t seed = 1234567;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  Ref<sha1wrapper> hash = new sha1wrapper();
  for (int round = 0; round < 150; ++round) {
    const size_t length = random() % 10001;
    const std::string message = banktest::RandomBytes(length, uint32_t(random()));
    hash->Reset();
    size_t done = 0;
    while (done < length) {
      size_t piece = 1 + random() % (random() % 2 ? 70 : 3000);
      if (piece > length - done)
        piece = length - done;
      ASSERT_EQ(hash->Input(message.data() + done, int32_t(piece)), ShaSuccess);
      done += piece;
    }
    ASSERT_EQ(Digest(*hash), Hex(banktest::Sha1(message))) << "length " << length;
  }
}

TEST(Sha1, PortableBlocksEqualTheProcessorsInstructions) {
  const std::string data = banktest::RandomBytes(64 * 37, 11);
  uint32_t fast[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint32_t portable[5];
  memcpy(portable, fast, sizeof(fast));
  for (int64_t blocks : {1, 5, 31}) {
    Sha1ProcessBlocks(fast, reinterpret_cast<const uint8_t *>(data.data()), blocks);
    Sha1ProcessBlocksPortable(portable, reinterpret_cast<const uint8_t *>(data.data()), blocks);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(fast[i], portable[i]) << blocks << " blocks, word " << i;
  }
}

TEST(Sha1, ResultCodesFollowTheReferenceRoutines) {
  Ref<sha1wrapper> hash = new sha1wrapper();
  uint8_t digest[Sha1DigestSize];
  EXPECT_EQ(hash->Input(nullptr, 5), ShaNull);
  EXPECT_EQ(hash->Input(nullptr, 0), ShaSuccess);
  EXPECT_EQ(hash->Input("x", -1), ShaNull);
  EXPECT_EQ(hash->Result(nullptr), ShaNull);
  EXPECT_EQ(hash->Input("abc", 3), ShaSuccess);
  const std::string first = Digest(*hash);
  EXPECT_EQ(first, "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // The result may be taken again; input after it corrupts the context for good.
  EXPECT_EQ(Digest(*hash), first);
  EXPECT_EQ(hash->Input("d", 1), ShaStateError);
  EXPECT_EQ(hash->Input("d", 1), ShaStateError);
  EXPECT_EQ(hash->Result(digest), ShaStateError);
  EXPECT_EQ(hash->Reset(), ShaSuccess);
  EXPECT_EQ(hash->Input("abc", 3), ShaSuccess);
  EXPECT_EQ(Digest(*hash), first);
}

TEST(HashWriter, DigestOfWhatWasWritten) {
  HashWriter writer;
  AutoArray<uint8_t> digest;
  ASSERT_TRUE(writer.GetResult(digest));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char *>(digest.Data()), digest.Size())),
            "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  writer.Start();
  writer.Write("ab", 2);
  writer.Write("c", 1);
  ASSERT_TRUE(writer.GetResult(digest));
  AutoArray<uint8_t> again;
  ASSERT_TRUE(writer.GetResult(again));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char *>(again.Data()), again.Size())),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  writer.Release();
  AutoArray<uint8_t> untouched;
  untouched.Add(7);
  EXPECT_FALSE(writer.GetResult(untouched));
  EXPECT_EQ(untouched.Size(), 1);
}

} // namespace
