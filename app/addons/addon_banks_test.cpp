#include "app/addons/addon_banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/addons/addon_test_fixture.h"
#include "app/addons/bank_helpers.h"
#include "core/platform/file_system.h"
#include "files/banks/bank_writer.h"

namespace addontest {
namespace {

class AddonBanksTest : public AddonTest {
protected:
  // The stored digest of a bank file as the hash list writes it.
  std::string StoredDigestText(const std::string &file) const {
    const std::string bytes = Read(file);
    std::string hex = banktest::Hex(bytes.substr(bytes.size() - 20));
    for (char &c : hex)
      c = char(tolower(c));
    return hex;
  }

  std::vector<std::string> HashList() const {
    std::vector<std::string> list;
    for (int32_t i = 0; i < GetBankHashCount(); ++i)
      list.push_back(std::string(GetBankHash(i).prefix.Data()) + " " + GetBankHash(i).hash.Data());
    return list;
  }
};

TEST_F(AddonBanksTest, AddonFolderOpensLowerCaseBanksInNameOrder) {
  ASSERT_TRUE(Write("addons/Data.PBO", banktest::MakeBank({{"x.txt", "x"}})));
  Pack("addons/data.pbo", {{"x.txt", "x"}});
  Pack("addons/b.pbo", {{"b.txt", "b"}});
  Pack("addons/a.pbo", {{"a/config.bin", "bin"}, {"a/stringtable.csv", "csv"}, {"a/m.p3d", "m"}});
  // The bank writer is the one way to give a bank a "hash" property.
  ASSERT_TRUE(Write("src_h/h.txt", "h"));
  const BankProperty hash[] = {{RefString("hash"), RefString("0123abcd")}};
  ASSERT_EQ(PackFolder("addons/h.pbo", "src_h", false, nullptr, DefaultStoredExtensions, hash, 1,
                       nullptr, 0, false),
            0);

  BankFolderRequest request;
  request.folder = "addons";
  request.collectConfigurations = true;
  request.registerHandle = true;
  request.signatureCheck = true;
  OpenBanksInFolder(request, "addons");

  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"a\\", "b\\", "data\\", "h\\"}));
  EXPECT_EQ(ToStrings(request.addonFolders), (std::vector<std::string>{"a\\a\\"}));
  for (int32_t i = 0; i < GetBankList()->Size(); ++i)
    EXPECT_TRUE(GetBankList()->Get(i)->IsSigned());
  EXPECT_EQ(HashList(), (std::vector<std::string>{"a\\ " + StoredDigestText("addons/a.pbo"),
                                                  "b\\ " + StoredDigestText("addons/b.pbo"),
                                                  "data\\ " + StoredDigestText("addons/data.pbo"),
                                                  "h\\ 0123abcd"}));
  ASSERT_EQ(GetBankSignatureCount(), 4);
  for (int32_t i = 0; i < GetBankSignatureCount(); ++i) {
    const BankSignatureRecord &row = GetBankSignature(i);
    EXPECT_STREQ(row.prefix.Data(), GetBankHash(i).prefix.Data());
    EXPECT_EQ(row.storedDigest.Size() + row.dataDigestV0.Size() + row.dataDigestV2.Size(), 0);
  }
  EXPECT_EQ(log.Transcript(), std::vector<std::string>());
}

TEST_F(AddonBanksTest, CampaignBanksGetTheFolderPrefixAndAddNoFolders) {
  Pack("campaigns/c1.pbo", {{"config.cpp", "class CfgPatches {};"}, {"m/mission.sqm", "m"}});
  BankFolderRequest request;
  request.folder = "Campaigns";
  request.prefixIsName = false;
  OpenBanksInFolder(request, "Campaigns");
  OpenBanksInFolder(request, "NoSuchFolder");
  ASSERT_EQ(Prefixes(), (std::vector<std::string>{"Campaigns\\c1\\"}));
  EXPECT_EQ(request.addonFolders.Size(), 0);
  EXPECT_FALSE(GetBankList()->Get(0)->IsSigned());
}

TEST_F(AddonBanksTest, ModBankWinsOverTheBaseBankOfItsPrefix) {
  Pack("mods/m/addons/x.pbo", {{"config.cpp", "mod"}}, "shared");
  Pack("addons/y.pbo", {{"config.cpp", "base"}}, "SHARED");
  BankFolderRequest request;
  request.folder = "addons";
  request.collectConfigurations = true;
  // The order of OpenModBanks: each mod, then the base folder.
  OpenBanksInFolder(request, "mods\\m\\addons");
  OpenBanksInFolder(request, "addons");
  ASSERT_EQ(Prefixes(), (std::vector<std::string>{"shared\\"}));
  EXPECT_STREQ(GetBankList()->Get(0)->GetFileName().Data(), "mods\\m\\addons\\x.pbo");
  // A refused bank leaves no folder behind: the filter runs before the collection.
  EXPECT_EQ(ToStrings(request.addonFolders), (std::vector<std::string>{"shared\\"}));
  EXPECT_EQ(GetBankHashCount(), 1);
}

TEST_F(AddonBanksTest, PlainArgumentMissionBankIsReleasedAgain) {
  GetBankList()->AddBeforeUnload(NotifyBankReleased);
  Pack("missions/m1.pbo", {{"mission.sqm", "m"}, {"stringtable.csv", "s"}});
  AutoArray<RefString> folders;
  folders.Add(RefString("before\\"));
  OpenPlainArgumentBank("missions\\M1.pbo", folders);
  EXPECT_TRUE(IsPlainArgumentMissionBank());
  EXPECT_FALSE(IsPlainArgumentOpenBank());
  EXPECT_STREQ(GetPlainArgumentNote().Data(), "missions\\m1");
  EXPECT_EQ(ToStrings(folders), (std::vector<std::string>{"before\\"}));
  EXPECT_EQ(GetBankList()->Size(), 0);
  EXPECT_EQ(textures.calls, (std::vector<std::string>{"release m1\\"}));
}

TEST_F(AddonBanksTest, PlainArgumentAddonAndDataBanksStayOpen) {
  Pack("extra/x.pbo", {{"cfg/config.cpp", "c"}});
  Pack("extra/d.pbo", {{"d.txt", "d"}});
  struct Case {
    const char *argument;
    const char *prefix;
    std::vector<std::string> folders;
  } cases[] = {
      {"extra\\x.pbo", "x\\", {"x\\cfg\\"}},
      {"extra/d.pbo", "d\\", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    AutoArray<RefString> folders;
    OpenPlainArgumentBank(c.argument, folders);
    EXPECT_FALSE(IsPlainArgumentMissionBank());
    EXPECT_FALSE(IsPlainArgumentOpenBank());
    EXPECT_STREQ(GetPlainArgumentNote().Data(), c.prefix);
    EXPECT_EQ(ToStrings(folders), c.folders);
    QFBank *bank = GetBankList()->FindByPrefix(c.prefix);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->IsSigned());
  }
  // Not a bank, or no such file: nothing happens.
  for (const char *argument : {"extra\\x.pbo.txt", "extra\\none.pbo", "x.pbo\\y", ""}) {
    SCOPED_TRACE(argument);
    AutoArray<RefString> folders;
    OpenPlainArgumentBank(argument, folders);
    EXPECT_FALSE(IsPlainArgumentOpenBank() || IsPlainArgumentMissionBank());
    EXPECT_STREQ(GetPlainArgumentNote().Data(), "");
  }
  EXPECT_EQ(GetBankList()->Size(), 2);
}

TEST_F(AddonBanksTest, PlainArgumentNamingAnOpenBankOpensNothing) {
  Pack("addons/data.pbo", {{"config.cpp", "c"}});
  BankFolderRequest request;
  request.folder = "addons";
  request.collectConfigurations = true;
  OpenBanksInFolder(request, "addons");
  ASSERT_EQ(GetBankList()->Size(), 1);

  std::vector<std::string> arguments = {"addons\\data.pbo", "ADDONS/Data.pbo"};
  char cwd[4096];
  ASSERT_GT(GetCurrentDirectory(sizeof(cwd), cwd), 0u);
  // The file layer lowers paths, so an absolute argument only exists below a lower-case folder.
  const std::string folder(cwd);
  if (std::none_of(folder.begin(), folder.end(), [](char c) { return isupper(c); }))
    arguments.push_back(folder + "/addons/data.pbo");
  for (const std::string &argument : arguments) {
    SCOPED_TRACE(argument);
    AutoArray<RefString> folders;
    OpenPlainArgumentBank(argument.c_str(), folders);
    EXPECT_TRUE(IsPlainArgumentOpenBank());
    EXPECT_FALSE(IsPlainArgumentMissionBank());
    EXPECT_STREQ(GetPlainArgumentNote().Data(), "data\\");
    EXPECT_EQ(folders.Size(), 0);
    EXPECT_EQ(GetBankList()->Size(), 1);
  }
}

} // namespace
} // namespace addontest

namespace addontest {
namespace {

TEST_F(AddonBanksTest, InitGameAddonsMergesTheAddonsOfEveryFolder) {
  SetGlobalConfig("class CfgAddons { class PreloadAddons {}; };");
  Pack("addons/a.pbo",
       {{"config.cpp", "class CfgPatches { class A {}; };\nclass CfgX { from = \"a\"; };\n"}}, "a");
  Pack("common/c.pbo",
       {{"x/config.cpp", "class CfgPatches { class C { requiredAddons[] = {\"A\"}; }; };\n"
                         "class CfgX { from = \"c\"; };\n"}},
       "c");
  Pack("campaigns/k.pbo", {{"config.cpp", "class CfgPatches { class K {}; };\n"}});
  InitGameAddons();

  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"a\\", "c\\", "Campaigns\\k\\"}));
  EXPECT_STREQ((GlobalConfig() >> "CfgX" >> "from")->GetValue().Data(), "c");
  EXPECT_EQ(GlobalConfig().FindEntryPath("CfgPatches")->GetEntryCount(), 2);
  EXPECT_EQ(GetAddonConfigCount(), 0);
  // Only a patch folder at a bank's root names a bank.
  EXPECT_TRUE(GetBankList()->Get(0)->GetMark());
  EXPECT_FALSE(GetBankList()->Get(1)->GetMark());
  EXPECT_TRUE(GetBankList()->Get(0)->IsSigned());
  EXPECT_FALSE(GetBankList()->Get(2)->IsSigned());
  EXPECT_EQ(GetBankHashCount(), 3);
  EXPECT_EQ(log.Transcript(), std::vector<std::string>());

  EXPECT_TRUE(UnloadBank(GetBankList()->Get(0)));
  EXPECT_EQ(textures.calls, (std::vector<std::string>{"release a\\"}));
}

} // namespace
} // namespace addontest
