#include "files/signatures/bank_digests.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/banks/qf_bank.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/internal/signature_fixtures.h"
#include "files/streams/file_buffer.h"

namespace {

using sigtest::Int32;

struct FixtureEntry {
  std::string name;
  std::string data;
};

// A bank in memory: header entries in the given order, the end entry, the data in header order.
Ref<QFBank> MakeBank(const std::vector<FixtureEntry> &entries) {
  std::string header;
  std::string data;
  for (const FixtureEntry &entry : entries) {
    header += entry.name + std::string(1, '\0') + Int32(0) + Int32(0) + Int32(0) +
              Int32(0x5F000000) + Int32(int32_t(entry.data.size()));
    data += entry.data;
  }
  header += std::string(1, '\0') + std::string(20, '\0');
  const std::string file = header + data;
  Ref<FileBufferMemory> buffer = new FileBufferMemory(int32_t(file.size()));
  std::memcpy(buffer->GetWritableData(), file.data(), file.size());
  Ref<QFBank> bank = new QFBank();
  EXPECT_TRUE(bank->OpenOverBuffer(buffer));
  return bank;
}

std::string Lowered(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return text;
}

bool Excluded(const std::string &name) {
  const size_t slash = name.rfind('\\');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos)
    return false;
  const std::string extension = Lowered(last.substr(dot + 1));
  for (const char *excluded : {"p3d", "paa", "tga", "rvmat", "lip", "ogg", "wss", "png", "jpg",
                               "rtm", "pac", "fxy", "wrp"})
    if (extension == excluded)
      return true;
  return false;
}

// The digests computed independently: std::sort and libgcrypt's SHA-1.
std::string ExpectedNames(const std::vector<FixtureEntry> &entries) {
  std::vector<std::string> names;
  for (const FixtureEntry &entry : entries)
    if (!entry.data.empty())
      names.push_back(Lowered(entry.name));
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string &name : names)
    joined += name;
  return sigtest::Sha1(joined);
}

std::string ExpectedContent(const std::vector<FixtureEntry> &entries) {
  // Data offsets ascend in header order.
  std::string joined;
  bool any = false;
  for (const FixtureEntry &entry : entries) {
    if (entry.data.empty() || Excluded(entry.name))
      continue;
    joined += entry.data;
    any = true;
  }
  return sigtest::Sha1(any ? joined : std::string(EmptyContentDigestText, 7));
}

std::string Bytes(const ByteBlock &block) {
  return std::string(reinterpret_cast<const char *>(block.Data()), size_t(block.Size()));
}

TEST(BankDigests, NamesAndContentOfAMixedBank) {
  const std::vector<FixtureEntry> entries = {
      {"Scripts\\Init.SQF", "hint 'hello';"},
      {"data\\model.p3d", "model bytes"},
      {"Data\\Tex.PAA", "texture"},
      {"empty.txt", ""},
      {"config.cpp", "class CfgPatches {};"},
      {"readme", "no extension counts"},
      {"dir.p3d\\file", "the folder's extension does not count"},
      {"sound.OGG", "sound"},
      {"z.rvmat", "material"},
      {"\xE9t\xE9.txt", "a byte above 127 sorts after the letters"},
      {"Zulu.sqs", "capital sorts as lower case"},
      {"world.wrp.bak", "only the last extension counts"},
  };
  Ref<QFBank> bank = MakeBank(entries);
  ByteBlock names;
  ByteBlock content;
  ASSERT_TRUE(ComputeNamesDigest(*bank, names));
  ASSERT_TRUE(ComputeContentDigest(*bank, content));
  EXPECT_EQ(Bytes(names), ExpectedNames(entries));
  EXPECT_EQ(Bytes(content), ExpectedContent(entries));
  // Reading the whole bank in many pieces: content of 200 KB in three entries.
  const std::vector<FixtureEntry> big = {{"a.bin", std::string(70000, 'a')},
                                         {"b.paa", std::string(5000, 'b')},
                                         {"c.bin", std::string(130001, 'c')},
                                         {"d.bin", "d"}};
  Ref<QFBank> bigBank = MakeBank(big);
  ASSERT_TRUE(ComputeContentDigest(*bigBank, content));
  EXPECT_EQ(Bytes(content), ExpectedContent(big));
}

TEST(BankDigests, BankWithoutQualifyingEntriesHashesTheNamedText) {
  const std::vector<FixtureEntry> entries = {
      {"model.p3d", "model"}, {"empty.sqf", ""}, {"texture.PAA", "texture"}};
  Ref<QFBank> bank = MakeBank(entries);
  ByteBlock content;
  ASSERT_TRUE(ComputeContentDigest(*bank, content));
  EXPECT_EQ(Bytes(content), sigtest::Sha1(std::string(EmptyContentDigestText, 7)));
  // The names digest still covers the entries with data.
  ByteBlock names;
  ASSERT_TRUE(ComputeNamesDigest(*bank, names));
  EXPECT_EQ(Bytes(names), sigtest::Sha1("model.p3dtexture.paa"));

  Ref<QFBank> empty = MakeBank({});
  ASSERT_TRUE(ComputeNamesDigest(*empty, names));
  EXPECT_EQ(Bytes(names), sigtest::Sha1(""));
}

TEST(BankDigests, BankThatDoesNotLoadGivesNoDigest) {
  Ref<QFBank> bank = new QFBank();
  ByteBlock digest;
  digest.Assign("keep", 4);
  EXPECT_FALSE(ComputeNamesDigest(*bank, digest));
  EXPECT_FALSE(ComputeContentDigest(*bank, digest));
  EXPECT_EQ(Bytes(digest), "keep");
}

} // namespace
