#include "files/signatures/signature_files.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "files/signatures/data_signature.h"
#include "files/signatures/internal/signature_fixtures.h"

namespace {

using sigtest::KeyFile;
using sigtest::NoVersion;
using sigtest::SignatureFile;

std::string Bytes(const ByteBlock &block) {
  return std::string(reinterpret_cast<const char *>(block.Data()), size_t(block.Size()));
}

// The names of a folder in the order the C library lists them.
std::vector<std::string> Listing(const std::string &folder) {
  std::vector<std::string> names;
  DIR *directory = opendir(folder.c_str());
  if (directory == nullptr)
    return names;
  while (const dirent *item = readdir(directory))
    names.push_back(item->d_name);
  closedir(directory);
  return names;
}

class SignatureFiles : public sigtest::FileFixture {
protected:
  void SetUp() override {
    FileFixture::SetUp();
    // The accepted keys, read from key files as the server reads them.
    ASSERT_TRUE(Write("keys/alpha.zvkey", KeyFile("alpha", sigtest::Key1024().Content())));
    ASSERT_TRUE(Write("keys/bravo.zvkey", KeyFile("bravo", sigtest::Key2048().Content())));
    ASSERT_TRUE(LoadPublicKey(keys[0], "Keys\\alpha.zvkey"));
    ASSERT_TRUE(LoadPublicKey(keys[1], "Keys\\bravo.zvkey"));
  }

  // A signature file by the key of that name (alpha or bravo) with its signature texts.
  std::string By(const std::string &name, int32_t version, const std::string &tag) {
    const std::string &content =
        name == "bravo" ? sigtest::Key2048().Content() : sigtest::Key1024().Content();
    return SignatureFile(name, content, tag + "1", version, tag + "2", tag + "3");
  }

  PublicKey keys[2];
};

TEST_F(SignatureFiles, FindTakesTheFirstFileByAnAcceptedKeyAndVersion) {
  ASSERT_TRUE(Write("addons/data.pbo.old.zvsign", By("alpha", NoVersion, "old")));
  ASSERT_TRUE(Write("addons/data.pbo.new.zvsign", By("alpha", 2, "new")));
  ASSERT_TRUE(Write("addons/data.pbo.cut.zvsign", By("alpha", 2, "cut").substr(0, 60)));
  ASSERT_TRUE(Write("addons/other.pbo.x.zvsign", By("alpha", 2, "other")));
  ASSERT_TRUE(Write("addons/data.pbo.zvsign", By("alpha", 2, "nomiddle")));

  DataSignature found;
  ASSERT_TRUE(FindDataSignature(found, "addons\\data.pbo", keys, 2, 2));
  EXPECT_STREQ(found.name, "alpha");
  EXPECT_EQ(found.version, 2);
  EXPECT_EQ(Bytes(found.signature1), "new1");
  EXPECT_EQ(Bytes(found.signature2), "new2");
  EXPECT_EQ(Bytes(found.signature3), "new3");
  EXPECT_EQ(Bytes(found.keyContent), sigtest::Key1024().Content());

  // With minimum version 0 both files qualify: the listing decides.
  std::string first;
  for (const std::string &name : Listing("addons"))
    if (first.empty() && (name == "data.pbo.old.zvsign" || name == "data.pbo.new.zvsign"))
      first = name;
  ASSERT_TRUE(FindDataSignature(found, "addons\\data.pbo", keys, 2, 0));
  EXPECT_EQ(Bytes(found.signature1), first == "data.pbo.old.zvsign" ? "old1" : "new1");

  EXPECT_FALSE(FindDataSignature(found, "addons\\data.pbo", keys, 2, 3));
  EXPECT_FALSE(FindDataSignature(found, "addons\\missing.pbo", keys, 2, 0));
  EXPECT_FALSE(FindDataSignature(found, "gone\\data.pbo", keys, 2, 0));
}

TEST_F(SignatureFiles, FindRefusesKeysThatAreNotAccepted) {
  // Same name as an accepted key, other bytes.
  ASSERT_TRUE(Write("mods/a.pbo.fake.zvsign",
                    SignatureFile("alpha", sigtest::Key2048().Content(), "s", 2, "s", "s")));
  // Accepted bytes under another name.
  ASSERT_TRUE(Write("mods/a.pbo.renamed.zvsign",
                    SignatureFile("Alpha", sigtest::Key1024().Content(), "s", 2, "s", "s")));
  DataSignature found;
  EXPECT_FALSE(FindDataSignature(found, "mods\\a.pbo", keys, 2, 0));
  // Only the second key is accepted: a signature by the first is passed over.
  ASSERT_TRUE(Write("mods/b.pbo.alpha.zvsign", By("alpha", 2, "a")));
  EXPECT_FALSE(FindDataSignature(found, "mods\\b.pbo", keys + 1, 1, 0));
  EXPECT_TRUE(FindDataSignature(found, "mods\\b.pbo", keys, 1, 0));
  EXPECT_FALSE(FindDataSignature(found, "mods\\b.pbo", keys, 0, 0));
}

TEST_F(SignatureFiles, TwoAcceptedKeysFirstListedWins) {
  ASSERT_TRUE(Write("two/data.pbo.alpha.zvsign", By("alpha", 2, "a")));
  ASSERT_TRUE(Write("two/data.pbo.bravo.zvsign", By("bravo", 2, "b")));
  std::string first;
  for (const std::string &name : Listing("two"))
    if (first.empty() && name.find("zvsign") != std::string::npos)
      first = name;
  DataSignature found;
  ASSERT_TRUE(FindDataSignature(found, "two\\data.pbo", keys, 2, 2));
  EXPECT_STREQ(found.name, first == "data.pbo.alpha.zvsign" ? "alpha" : "bravo");
}

TEST_F(SignatureFiles, FolderWithCapitalsAndBackslashesIsFoundLowerCase) {
  ASSERT_TRUE(Write("mods/sub/data.pbo.alpha.zvsign", By("alpha", 2, "a")));
  ASSERT_TRUE(Write("data.pbo.alpha.zvsign", By("alpha", 2, "a")));
  DataSignature found;
  EXPECT_TRUE(FindDataSignature(found, "Mods\\SUB\\Data.PBO", keys, 2, 2));
  // No folder: nothing is found, even beside the working directory's file.
  EXPECT_FALSE(FindDataSignature(found, "data.pbo", keys, 2, 0));
  EXPECT_FALSE(FindDataSignature(found, "", keys, 2, 0));
  EXPECT_FALSE(FindDataSignature(found, nullptr, keys, 2, 0));
}

TEST_F(SignatureFiles, ForEachFileFiltersAndStops) {
  ASSERT_TRUE(Write("scan/one.zvkey", "1"));
  ASSERT_TRUE(Write("scan/Two.ZVKEY", "2"));
  ASSERT_TRUE(Write("scan/three.txt", "3"));
  ASSERT_TRUE(Write("scan/folder.zvkey/inner", "4"));
  struct Seen {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string folder;
    size_t stopAfter = 100;
  };
  auto collect = [](const FolderEntry &entry, void *context) {
    auto &seen = *static_cast<Seen *>(context);
    seen.folder = entry.folder;
    (entry.isDirectory ? seen.directories : seen.files).push_back(entry.name);
    return seen.files.size() + seen.directories.size() >= seen.stopAfter;
  };
  Seen seen;
  EXPECT_FALSE(ForEachFile("SCAN\\", "*.zvkey", collect, &seen));
  std::sort(seen.files.begin(), seen.files.end());
  EXPECT_EQ(seen.files, (std::vector<std::string>{"Two.ZVKEY", "one.zvkey"}));
  EXPECT_EQ(seen.directories, std::vector<std::string>{"folder.zvkey"});
  EXPECT_EQ(seen.folder, "scan/");

  Seen all;
  EXPECT_FALSE(ForEachFile("scan\\", "*", collect, &all));
  EXPECT_EQ(all.files.size() + all.directories.size(), 4u) << "no . or ..";

  Seen first;
  first.stopAfter = 1;
  EXPECT_TRUE(ForEachFile("scan\\", "*", collect, &first));
  EXPECT_EQ(first.files.size() + first.directories.size(), 1u);

  Seen none;
  EXPECT_FALSE(ForEachFile("missing\\", "*", collect, &none));
  EXPECT_FALSE(ForEachFile("", "*", collect, &none));
  EXPECT_TRUE(none.files.empty());
}

// The cache lives for the whole run, keyed by path: each case uses paths of its own.
TEST_F(SignatureFiles, HasSignatureByKeyNameComparesNamesWithoutCase) {
  ASSERT_TRUE(Write("named/data.pbo.a.zvsign", By("Alpha", 2, "a")));
  ASSERT_TRUE(Write("named/data.pbo.b.zvsign", By("Alpha", 1, "b")));
  // Only the name and the key are read: a file cut after them still counts.
  ASSERT_TRUE(Write("named/data.pbo.c.zvsign", KeyFile("charlie", "k")));
  ASSERT_TRUE(Write("named/data.pbo.d.zvsign", std::string("delta", 6) + "\x7F\0\0"));
  AutoArray<RefString> names;
  names.Add(RefString("x"));
  names.Add(RefString("ALPHA"));
  EXPECT_TRUE(HasSignatureByKeyName("named\\data.pbo", names));
  AutoArray<RefString> charlie;
  charlie.Add(RefString("CHARLIE"));
  EXPECT_TRUE(HasSignatureByKeyName("named\\data.pbo", charlie));
  AutoArray<RefString> others;
  others.Add(RefString("bravo"));
  others.Add(RefString("delta"));
  EXPECT_FALSE(HasSignatureByKeyName("named\\data.pbo", others));
  EXPECT_FALSE(HasSignatureByKeyName("named\\data.pbo", AutoArray<RefString>()));
}

TEST_F(SignatureFiles, HasSignatureByKeyNameScansAFolderOncePerPath) {
  AutoArray<RefString> names;
  names.Add(RefString("alpha"));
  ASSERT_TRUE(Write("cached/data.pbo", "bank"));
  EXPECT_FALSE(HasSignatureByKeyName("cached\\data.pbo", names));
  ASSERT_TRUE(Write("cached/data.pbo.alpha.zvsign", By("alpha", 2, "a")));
  EXPECT_FALSE(HasSignatureByKeyName("cached\\data.pbo", names));
  EXPECT_FALSE(HasSignatureByKeyName("CACHED\\Data.pbo", names)) << "paths compare without case";
  // Another path of the same folder is scanned afresh.
  ASSERT_TRUE(Write("cached/more.pbo.alpha.zvsign", By("alpha", 2, "a")));
  EXPECT_TRUE(HasSignatureByKeyName("cached\\more.pbo", names));
  EXPECT_FALSE(HasSignatureByKeyName("more.pbo", names));
}

} // namespace
