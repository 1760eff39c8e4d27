#include "files/signatures/data_signature.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/signatures/internal/signature_fixtures.h"
#include "files/signatures/transfer_block.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/counting_allocator.h"

namespace {

using sigtest::Block;
using sigtest::Int32;
using sigtest::KeyFile;
using sigtest::NoVersion;
using sigtest::SignatureFile;

std::string Bytes(const ByteBlock &block) {
  return std::string(reinterpret_cast<const char *>(block.Data()), size_t(block.Size()));
}

std::string Saved(DataSignature &signature) {
  QOStrStream out;
  SerializeBinStream stream(&out);
  signature.Serialize(stream);
  return std::string(out.GetData(), size_t(out.GetLength()));
}

std::string Saved(PublicKey &key) {
  QOStrStream out;
  SerializeBinStream stream(&out);
  key.Serialize(stream);
  return std::string(out.GetData(), size_t(out.GetLength()));
}

// A key content with the given exponent and modulus bytes (no real key behind it).
std::string Content(uint32_t exponent, const std::string &modulus) {
  return std::string(16, 'h') + Int32(int32_t(exponent)) + modulus;
}

TEST(TransferBlock, LoadsCountedBlocksAndRefusesLengthsBeyondTheData) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string block;
    bool failed;
  };
  const Case cases[] = {
      {"no data: length -1", "", "", false},
      {"exact block", Int32(5) + "abcde", "abcde", false},
      {"zero length", Int32(0) + "abc", "", false},
      {"negative length", Int32(-3) + "abc", "", false},
      {"smallest length", Int32(INT32_MIN) + "abc", "", false},
      {"one byte more than there is", Int32(6) + "abcde", "", true},
      {"huge length", Int32(0x7FFFFFFF) + "abcde", "", true},
      {"length cut after two bytes", std::string("\x02\x00", 2), "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QIStrStream in(c.bytes.data(), int(c.bytes.size()));
    SerializeBinStream stream(&in);
    ByteBlock block;
    block.Assign("old", 3);
    TransferBlock(stream, block);
    EXPECT_EQ(Bytes(block), c.block);
    EXPECT_EQ(in.fail(), c.failed);
    EXPECT_EQ(stream.GetError(), c.failed && c.bytes.size() > 4 ? LSUnsupportedFormat : LSOK);
  }
}

TEST(TransferBlock, SavesLengthThenBytes) {
  QOStrStream out;
  SerializeBinStream stream(&out);
  ByteBlock empty;
  ByteBlock block;
  block.Assign("xyz", 3);
  TransferBlock(stream, empty);
  TransferBlock(stream, block);
  EXPECT_EQ(std::string(out.GetData(), size_t(out.GetLength())), Int32(0) + Int32(3) + "xyz");
}

TEST(DataSignatureLoad, LayoutsOfTheSignatureFile) {
  const std::string key = Content(65537, std::string(64, 'm'));
  const std::string full = SignatureFile("alpha", key, "first", 2, "second", "third");
  const size_t afterSignature1 = KeyFile("alpha", key).size() + Block("first").size();
  struct Case {
    const char *what;
    std::string bytes;
    bool loads;
    int32_t version;
    std::string signature1, signature2, signature3;
  };
  const Case cases[] = {
      {"version 2, all three", full, true, 2, "first", "second", "third"},
      {"ends after signature 1", full.substr(0, afterSignature1), true, 1, "first", "", ""},
      {"cut inside the version", full.substr(0, afterSignature1 + 2), false, 0, "", "", ""},
      {"cut inside signature 1", full.substr(0, afterSignature1 - 1), false, 0, "", "", ""},
      {"cut inside the length of signature 2", full.substr(0, afterSignature1 + 6), false, 0, "",
       "", ""},
      {"ends after the version", full.substr(0, afterSignature1 + 4), true, 2, "first", "", ""},
      {"negative length of signature 1",
       KeyFile("alpha", key) + Int32(-9) + Int32(2) + Block("second") + Block("third"), true, 2, "",
       "second", "third"},
      {"length of signature 1 beyond the file",
       KeyFile("alpha", key) + Int32(1000) + "first" + Int32(2), false, 0, "", "", ""},
      {"other version", SignatureFile("alpha", key, "first", 7, "second", "third"), true, 7,
       "first", "second", "third"},
      {"empty file", "", true, 1, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QIStrStream in(c.bytes.data(), int(c.bytes.size()));
    DataSignature signature;
    signature.version = 99;
    ASSERT_EQ(LoadDataSignature(signature, in), c.loads);
    if (!c.loads) {
      // A file that fails leaves the caller's signature as it was.
      EXPECT_EQ(signature.version, 99);
      continue;
    }
    EXPECT_EQ(signature.version, c.version);
    EXPECT_EQ(Bytes(signature.signature1), c.signature1);
    EXPECT_EQ(Bytes(signature.signature2), c.signature2);
    EXPECT_EQ(Bytes(signature.signature3), c.signature3);
    if (!c.bytes.empty()) {
      EXPECT_STREQ(signature.name, "alpha");
      EXPECT_EQ(Bytes(signature.keyContent), key);
    }
  }
}

TEST(DataSignatureLoad, HugeLengthFailsWithoutAllocating) {
  std::string bytes = std::string("alpha", 6) + Int32(0x7FFFFFFF);
  bytes.resize(100, 'x');
  // The file server's worker runs in this executable: only this thread's allocations count.
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  {
    QIStrStream in(bytes.data(), int(bytes.size()));
    DataSignature signature;
    EXPECT_FALSE(LoadDataSignature(signature, in));
    PublicKey key;
    QIStrStream keyIn(bytes.data(), int(bytes.size()));
    EXPECT_FALSE(LoadPublicKey(key, keyIn));
  }
  EXPECT_LT(counting.BytesAllocated(), 4096);
}

TEST(DataSignatureLoad, SavingWritesEveryFieldAndLoadingGivesTheSameBytes) {
  const std::string key = Content(65537, std::string(128, '\x5A'));
  const std::vector<std::string> files = {
      SignatureFile("alpha", key, "one", 2, "two", "three"),
      SignatureFile("alpha", key, "one", 1, "", ""),
      SignatureFile("", "", "", 0, "", ""),
  };
  for (const std::string &file : files) {
    QIStrStream in(file.data(), int(file.size()));
    DataSignature signature;
    ASSERT_TRUE(LoadDataSignature(signature, in));
    EXPECT_EQ(Saved(signature), file);
  }
  // A first-version file gains its version when saved.
  const std::string old = SignatureFile("alpha", key, "one", NoVersion);
  QIStrStream in(old.data(), int(old.size()));
  DataSignature signature;
  ASSERT_TRUE(LoadDataSignature(signature, in));
  EXPECT_EQ(Saved(signature), SignatureFile("alpha", key, "one", 1, "", ""));
}

class KeyFiles : public sigtest::FileFixture {};

TEST_F(KeyFiles, LoadPublicKeyAcceptsOnlyUsableKeys) {
  const std::string good = sigtest::Key1024().Content();
  struct Case {
    const char *what;
    std::string bytes;
    bool loads;
  };
  const Case cases[] = {
      {"1024-bit key, exponent 65537", KeyFile("alpha", good), true},
      {"2048-bit key", KeyFile("alpha", sigtest::Key2048().Content()), true},
      {"exponent 3", KeyFile("alpha", sigtest::KeyExponent3().Content()), false},
      {"exponent 65536", KeyFile("alpha", Content(65536, std::string(128, 'm'))), false},
      {"exponent 65537, one modulus byte", KeyFile("alpha", Content(65537, "m")), true},
      {"no modulus byte", KeyFile("alpha", Content(65537, "")), false},
      {"no exponent", KeyFile("alpha", std::string(18, 'h')), false},
      {"modulus above the limit",
       KeyFile("alpha", Content(65537, std::string(MaxModulusBytes + 1, 'm'))), false},
      {"content cut short", KeyFile("alpha", good).substr(0, 100), false},
      {"length cut short", std::string("alpha", 6) + "\x10", false},
      {"empty file", "", false},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A file of its own per case: the file server keeps handles by name.
    const std::string path = "key" + std::to_string(index++) + ".zvkey";
    ASSERT_TRUE(Write(path, c.bytes));
    PublicKey key;
    key.name = "before";
    EXPECT_EQ(LoadPublicKey(key, path.c_str()), c.loads);
    if (c.loads) {
      EXPECT_STREQ(key.name, "alpha");
      EXPECT_EQ(Saved(key), c.bytes);
    } else {
      EXPECT_STREQ(key.name, "before");
    }
  }
  PublicKey key;
  EXPECT_FALSE(LoadPublicKey(key, "missing.zvkey"));
}

TEST_F(KeyFiles, LoadDataSignatureReadsFilesAndMissesMissingOnes) {
  const std::string file =
      SignatureFile("alpha", sigtest::Key1024().Content(), "one", 2, "two", "three");
  ASSERT_TRUE(Write("data.pbo.alpha.zvsign", file));
  DataSignature signature;
  ASSERT_TRUE(LoadDataSignature(signature, "Data.pbo.alpha.zvsign"));
  EXPECT_EQ(Saved(signature), file);
  EXPECT_FALSE(LoadDataSignature(signature, "data.pbo.other.zvsign"));

  std::string huge = std::string("alpha", 6) + Int32(0x7FFFFFFF);
  huge.resize(100, 'x');
  ASSERT_TRUE(Write("huge.zvsign", huge));
  EXPECT_FALSE(LoadDataSignature(signature, "huge.zvsign"));
}

} // namespace
