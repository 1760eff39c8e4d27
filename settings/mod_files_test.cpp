#include "settings/mod_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/banks/bank_writer.h"
#include "settings/mod_list.h"
#include "settings/mods.h"

namespace {

std::vector<std::string> Strings(const AutoArray<RefString> &names) {
  std::vector<std::string> out;
  for (const RefString &name : names)
    out.push_back(name.Data());
  return out;
}

TEST(ModFileNames, DefaultNamesTable) {
  struct Case {
    const char *name;
    RefString (*function)(const char *);
    const char *expected;
  };
  const Case cases[] = {
      {"\\Data\\Tank", GetShapeName, "data\\tank.p3d"},
      {"data\\tank.P3D", GetShapeName, "data\\tank.p3d"},
      {"#X", GetShapeName, "#X"},
      {"#Proc(1,2)\\A", GetPictureName, "#Proc(1,2)\\A"},
      {"data.old\\pic", GetPictureName, "data.old\\pic.paa"},
      {"anims\\Walk", GetAnimationName, "anims\\walk.rtm"},
      {"Sound\\Shot.ogg", GetSoundName, "sound\\shot.ogg"},
      {"\\\\twice", GetSoundName, "\\twice.wss"},
      {"", GetShapeName, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.function(c.name).Data(), c.expected);
  }
  EXPECT_TRUE(GetShapeName("").IsNull());
  EXPECT_TRUE(GetShapeName(nullptr).IsNull());
}

TEST(ModFileNames, LongNamesStopAt255Characters) {
  std::string name(300, 'A');
  RefString result = GetShapeName(name.c_str());
  EXPECT_EQ(result.GetLength(), 255);
  EXPECT_EQ(std::string(result.Data()), std::string(255, 'a'));
  // The extension takes only what room is left.
  std::string almost(253, 'b');
  EXPECT_EQ(std::string(GetShapeName(almost.c_str()).Data()), almost + ".p");
}

TEST(ModFileNames, SplitModNames) {
  AutoArray<RefString> names;
  SplitModNames("a\\b;c/d;;e", names);
  EXPECT_EQ(Strings(names), (std::vector<std::string>{"b", "d", "e"}));
  names.Clear();
  SplitModNames("x/y\\z;trailing\\;\\;", names);
  EXPECT_EQ(Strings(names), (std::vector<std::string>{"z"}));
  names.Clear();
  SplitModNames("", names);
  SplitModNames(nullptr, names);
  EXPECT_EQ(names.Size(), 0);
}

TEST(ModFileNames, BytesToHexIsLowerCase) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x7f, 0xFF};
  EXPECT_STREQ(BytesToHex(bytes, 4).Data(), "00ab7fff");
  EXPECT_TRUE(BytesToHex(bytes, 0).IsNull());
}

// Folders and banks in a fresh working directory, read through a file server of the test's own.
class ModFilesTest : public banktest::BankTest {
protected:
  ModFilesTest() { InitMods(); }
  ~ModFilesTest() override {
    ExitMods();
    SetModList(RefString("Qz;Expansion"));
  }

  // Packs a folder of one file into a bank and answers the bank file's bytes.
  std::string Pack(const std::string &bank, const std::string &content) {
    std::string source = "src_" + std::to_string(++_packed);
    EXPECT_TRUE(Write(source + "/data.txt", content));
    EXPECT_EQ(PackFolder(bank.c_str(), source.c_str(), false, nullptr, DefaultStoredExtensions,
                         nullptr, 0, nullptr, 0, false),
              0);
    server.Clear();
    return Read(bank);
  }
  static std::string StoredDigestHex(const std::string &bank) {
    std::string hex = banktest::Hex(bank.substr(bank.size() - 20));
    std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
    return hex;
  }
  static std::string Sha1Hex(const std::string &bytes) {
    std::string hex = banktest::Hex(banktest::Sha1(bytes));
    std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
    return hex;
  }

  int _packed = 0;
};

struct WalkedEntry {
  std::string folder, name;
  bool isFolder;
  bool operator<(const WalkedEntry &o) const { return name < o.name; }
};

bool RecordEntry(const DirEntry &entry, void *context) {
  static_cast<std::vector<WalkedEntry> *>(context)->push_back(
      {entry.folder, entry.name, entry.isFolder});
  return false;
}

bool StopAtFirst(const DirEntry &entry, void *context) {
  ++*static_cast<int *>(context);
  (void)entry;
  return true;
}

TEST_F(ModFilesTest, DirectoryWalkOneLevel) {
  ASSERT_TRUE(Write("walk/file.txt", "x"));
  ASSERT_TRUE(Write("walk/sub/inner.txt", "y"));
  std::vector<WalkedEntry> entries;
  EXPECT_FALSE(ForEachDirEntry("Walk\\", RecordEntry, &entries));
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "file.txt");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[0].folder, "Walk\\");
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].isFolder);

  int calls = 0;
  EXPECT_TRUE(ForEachDirEntry("walk\\", StopAtFirst, &calls));
  EXPECT_EQ(calls, 1);
  calls = 0;
  EXPECT_FALSE(ForEachDirEntry("missing\\", StopAtFirst, &calls));
  EXPECT_EQ(calls, 0);
}

TEST_F(ModFilesTest, ModHashIsTheSha1OfTheSortedStoredDigests) {
  // The file layer keeps names in lower case on disk; the look-ups fold case.
  for (const char *folder : {"mymod/addons", "mymod/dta", "mymod/bin", "mymod/addons_not"})
    ASSERT_TRUE(Write(std::string(folder) + "/readme.txt", "not a bank"));
  std::string second = Pack("mymod/addons/b.pbo", "second bank");
  std::string first = Pack("mymod/addons/a.pbo", "first bank");
  std::string third = Pack("mymod/dta/c.pbo", "third bank");
  Pack("mymod/addons_not/d.pbo", "not a data folder");
  ASSERT_NE(MountBank("mymod\\Addons\\", "", "a", true, nullptr, nullptr), nullptr);
  ASSERT_NE(MountBank("MyMod\\addons\\", "", "b", true, nullptr, nullptr), nullptr);
  ASSERT_NE(MountBank("mymod\\dta\\", "", "c", true, nullptr, nullptr), nullptr);

  std::vector<std::string> digests = {StoredDigestHex(first), StoredDigestHex(second),
                                      StoredDigestHex(third)};
  std::sort(digests.begin(), digests.end());
  std::string expected = Sha1Hex(digests[0] + digests[1] + digests[2]);
  EXPECT_STREQ(ComputeModHash("mymod").Data(), expected.c_str());

  // A bank file that no open bank serves adds an empty text: the hash stays the same.
  Pack("mymod/bin/unopened.pbo", "never mounted");
  EXPECT_STREQ(ComputeModHash("mymod").Data(), expected.c_str());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ModFilesTest, ModWithoutDataFoldersHashesNoInput) {
  ASSERT_TRUE(Write("bare/readme.txt", "x"));
  EXPECT_STREQ(ComputeModHash("bare").Data(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(ModFilesTest, JoinedHashSkipsMissingAndKnownHashes) {
  ASSERT_TRUE(Write("one/addons/readme.txt", "x"));
  std::string bank = Pack("one/addons/x.pbo", "one");
  ASSERT_NE(MountBank("one\\addons\\", "", "x", true, nullptr, nullptr), nullptr);
  ASSERT_TRUE(Write("two/readme.txt", "x"));
  SetModList(RefString("two;missing;one"));
  BuildActiveMods();
  ASSERT_EQ(GetActiveModCount(), 3);
  GetActiveModForChange(1).hash = "preset";
  ComputeModHashes();
  std::string h1 = Sha1Hex(StoredDigestHex(bank));
  EXPECT_STREQ(GetActiveMod(0).hash.Data(), h1.c_str());
  EXPECT_STREQ(GetActiveMod(1).hash.Data(), "preset");
  EXPECT_STREQ(GetActiveMod(2).hash.Data(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(std::string(GetJoinedModHash().Data()),
            h1 + ";preset;da39a3ee5e6b4b0d3255bfef95601890afd80709");

  // Not found: skipped, its empty hash still takes its place in the joined text.
  SetModList(RefString("gone;one"));
  BuildActiveMods();
  ComputeModHashes();
  EXPECT_TRUE(GetActiveMod(1).hash.IsNull());
  EXPECT_EQ(std::string(GetJoinedModHash().Data()), h1 + ";");
}

TEST_F(ModFilesTest, FindModFileTakesTheFirstModThatHoldsIt) {
  ASSERT_TRUE(Write("first/worlds/isle.wrp", "1"));
  ASSERT_TRUE(Write("second/worlds/isle.wrp", "2"));
  ASSERT_TRUE(Write("second/worlds/only.wrp", "2"));
  ASSERT_TRUE(Write("worlds/base.wrp", "0"));
  SetModList(RefString("first;second"));
  EXPECT_STREQ(FindModFile("\\Worlds\\Isle", ".wrp").Data(), "first\\worlds\\isle.wrp");
  EXPECT_STREQ(FindModFile("worlds\\only", ".wrp").Data(), "second\\worlds\\only.wrp");
  EXPECT_STREQ(FindModFile("worlds\\base", ".wrp").Data(), "worlds\\base.wrp");
  EXPECT_STREQ(FindModFile("worlds\\Nowhere", ".wrp").Data(), "worlds\\nowhere.wrp");
}

} // namespace
