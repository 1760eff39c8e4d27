#include <string>

#include <gtest/gtest.h>

#include "files/signatures/data_signature.h"
#include "files/signatures/internal/signature_fixtures.h"
#include "files/signatures/rsa_public.h"
#include "files/streams/input_stream.h"

namespace {

using sigtest::Int32;
using sigtest::TestKey;

ByteBlock BlockOf(const std::string &bytes) {
  ByteBlock block;
  block.Assign(bytes.data(), int32_t(bytes.size()));
  return block;
}

const uint8_t *U8(const std::string &bytes) {
  return reinterpret_cast<const uint8_t *>(bytes.data());
}

// An odd digest, so that the cube-root forgery exists.
sigtest::Digest OddDigest() {
  sigtest::Digest digest = sigtest::Sha1("the bank's bytes");
  digest[19] = char(digest[19] | 1);
  return digest;
}

DataSignature Signature(const std::string &keyContent, int32_t version, const std::string &s1,
                        const std::string &s2 = "") {
  DataSignature signature;
  signature.name = "alpha";
  signature.keyContent.Assign(keyContent.data(), int32_t(keyContent.size()));
  signature.version = version;
  signature.signature1.Assign(s1.data(), int32_t(s1.size()));
  signature.signature2.Assign(s2.data(), int32_t(s2.size()));
  return signature;
}

std::string Reversed(std::string bytes) { return std::string(bytes.rbegin(), bytes.rend()); }

TEST(RSAPublicOperation, LittleEndianKnownAnswers) {
  // n = 61 * 53 = 3233: 65^17 mod n = 2790, and 2790^2753 mod n = 65.
  const std::string header(16, 'h');
  const std::string modulus = "\xA1\x0C";
  uint8_t out[2] = {0xEE, 0xEE};
  const std::string encrypt = header + Int32(17) + modulus;
  ASSERT_TRUE(RSAPublicOperation(out, U8(std::string("\x41", 1)), 1, U8(encrypt), 2));
  EXPECT_EQ(out[0] | out[1] << 8, 2790);
  const std::string decrypt = header + Int32(2753) + modulus;
  ASSERT_TRUE(RSAPublicOperation(out, U8(std::string("\xE6\x0A", 2)), 2, U8(decrypt), 2));
  EXPECT_EQ(out[0] | out[1] << 8, 65);
  // High zero bytes of the signature do not change its value; a zero result fills with zeros.
  ASSERT_TRUE(RSAPublicOperation(out, U8(std::string("\xE6\x0A\0\0\0", 5)), 5, U8(decrypt), 2));
  EXPECT_EQ(out[0] | out[1] << 8, 65);
  ASSERT_TRUE(RSAPublicOperation(out, U8(std::string("\0", 1)), 1, U8(decrypt), 2));
  EXPECT_EQ(out[0] | out[1] << 8, 0);
  // A zero modulus is refused and leaves the output alone.
  out[0] = out[1] = 0xEE;
  const std::string zero = header + Int32(17) + std::string(2, '\0');
  EXPECT_FALSE(RSAPublicOperation(out, U8(std::string("\x41", 1)), 1, U8(zero), 2));
  EXPECT_EQ(out[0], 0xEE);
}

TEST(RSAPublicOperation, WholeModulusResultOfA1024BitKey) {
  // m has bytes above the digest; the result holds all 128 bytes of m, little-endian.
  const TestKey &key = sigtest::Key1024();
  ASSERT_EQ(key.ModulusBytes(), 128);
  const sigtest::Digest digest = OddDigest();
  const std::string high = "\x01" + std::string(100, '\xAB');
  const std::string s = key.Sign(digest, high);
  uint8_t out[128];
  ASSERT_TRUE(RSAPublicOperation(out, U8(s), int32_t(s.size()), U8(key.Content()), 128));
  const std::string expected = Reversed(std::string(128 - 20 - high.size(), '\0') + high + digest);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 128), expected);
  // Only the lowest 20 bytes are compared with the digest.
  DataSignature signature = Signature(key.Content(), 1, s);
  EXPECT_TRUE(VerifyDataSignature(BlockOf(digest), signature));
}

TEST(VerifyDataSignature, AcceptsOnlyTheRightSignatureForItsVersion) {
  const sigtest::Digest digest = OddDigest();
  sigtest::Digest changed = digest;
  changed[7] = char(changed[7] ^ 0x10);
  const TestKey &k1024 = sigtest::Key1024();
  const TestKey &k2048 = sigtest::Key2048();
  const TestKey &k3 = sigtest::KeyExponent3();
  const std::string good = k1024.Sign(digest);
  const std::string wrong = k1024.Sign(changed);
  // A 20-byte modulus: the largest 160-bit number, odd.
  const std::string smallKey = std::string(16, 'h') + Int32(65537) + std::string(20, '\xFF');
  const std::string modulus1024 = k1024.Content().substr(20);

  struct Case {
    const char *what;
    std::string keyContent;
    int32_t version;
    std::string signature1, signature2;
    sigtest::Digest digest;
    bool verifies;
  };
  const Case cases[] = {
      {"version 1, signature 1", k1024.Content(), 1, good, "", digest, true},
      {"version 2 uses signature 2", k1024.Content(), 2, wrong, good, digest, true},
      {"version 2 ignores a good signature 1", k1024.Content(), 2, good, wrong, digest, false},
      {"one digest byte changed", k1024.Content(), 1, good, "", changed, false},
      {"2048-bit key", k2048.Content(), 1, k2048.Sign(digest), "", digest, true},
      {"signature with high zero bytes", k1024.Content(), 1, good + std::string(9, '\0'), "",
       digest, true},
      {"version 3", k1024.Content(), 3, good, good, digest, false},
      {"version 0", k1024.Content(), 0, good, good, digest, false},
      {"version -1", k1024.Content(), -1, good, good, digest, false},
      {"exponent 3, signed with its private key", k3.Content(), 1, k3.Sign(digest), "", digest,
       false},
      {"exponent 3, cube-root forgery", k3.Content(), 1, sigtest::CubeRootForgery(digest), "",
       digest, false},
      {"key content of 20 bytes", k1024.Content().substr(0, 20), 1, good, "", digest, false},
      {"digest of 21 bytes, modulus of 20", smallKey, 1, std::string(20, '\x07'), "", digest + "x",
       false},
      {"empty digest", k1024.Content(), 1, good, "", "", false},
      {"empty signature", k1024.Content(), 1, "", "", digest, false},
      {"signature equal to the modulus", k1024.Content(), 1, modulus1024, "", digest, false},
      {"signature above the modulus", k1024.Content(), 1, modulus1024 + "\x01", "", digest, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DataSignature signature = Signature(c.keyContent, c.version, c.signature1, c.signature2);
    EXPECT_EQ(VerifyDataSignature(BlockOf(c.digest), signature), c.verifies);
  }
}

TEST(VerifyDataSignature, CubeRootForgeryWouldPassWithoutTheExponentCheck) {
  // What the exponent check guards against: with e = 3 the forged number's cube stays below
  // the modulus, so the operation yields the digest in its lowest bytes.
  const TestKey &k3 = sigtest::KeyExponent3();
  const sigtest::Digest digest = OddDigest();
  const std::string forged = sigtest::CubeRootForgery(digest);
  std::string out(size_t(k3.ModulusBytes()), '\0');
  ASSERT_TRUE(RSAPublicOperation(reinterpret_cast<uint8_t *>(out.data()), U8(forged),
                                 int32_t(forged.size()), U8(k3.Content()), k3.ModulusBytes()));
  EXPECT_EQ(Reversed(out.substr(0, 20)), digest);
  EXPECT_FALSE(VerifyDataSignature(BlockOf(digest), Signature(k3.Content(), 1, forged)));

  // Nor does such a key load, so it never becomes an accepted key.
  const std::string file = sigtest::KeyFile("weak", k3.Content());
  QIStrStream in(file.data(), int(file.size()));
  PublicKey key;
  EXPECT_FALSE(LoadPublicKey(key, in));
}

} // namespace
