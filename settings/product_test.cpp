#include "settings/product.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "config/param_bin.h"
#include "config/param_file.h"
#include "files/fileserver/file_server.h"
#include "settings/mod_list.h"
#include "settings/settings_test_support.h"

namespace {

using testkit::LogChannel;

class ProductTest : public apptest::AppTest {
protected:
  ~ProductTest() override { SetCurrentFolderFunction(nullptr); }

  static std::string Text(const char *profile, const char *extra = "") {
    return std::string("profilePathDefault=\"") + profile +
           "\";\nprofilePathCommon=\"Others\";\nextensionSave=\"sav\";\nextensionProfile=\"prf\";"
           "\nextensionWizardMission=\"wiz\";\nextensionAddon=\"pak\";\n" +
           extra;
  }
  // A binary description holding the profile folder name alone.
  void WriteBinary(const char *folder, const char *profile) {
    ASSERT_TRUE(Write(std::string(folder) + "/keep", ""));
    ParamFile file;
    file.Add("profilePathDefault", profile);
    std::string name = std::string(folder) + "/product.bin";
    for (char &c : name)
      if (c == '/')
        c = '\\';
    ASSERT_TRUE(ParamFileSaveBin(file, name.c_str()));
    server.Clear();
  }
  static std::string Profile() { return GetProfilePathDefault().Data(); }
};

TEST_F(ProductTest, DefaultsBeforeTheDescription) {
  EXPECT_STREQ(GetProfilePathDefault().Data(), "ZVK Core Engine");
  EXPECT_STREQ(GetProfilePathCommon().Data(), "ZVK Core Engine Other Profiles");
  EXPECT_STREQ(GetExtensionSave().Data(), "fps");
  EXPECT_STREQ(GetExtensionProfile().Data(), "cfg");
  EXPECT_STREQ(GetExtensionWizardMission().Data(), "par");
  EXPECT_STREQ(GetExtensionAddon().Data(), "pbo");
  EXPECT_STREQ(GetScriptsPath().Data(), "scripts\\");
}

TEST_F(ProductTest, TextDescriptionSetsEveryKey) {
  ASSERT_TRUE(Write("dta/product.cpp", Text("Mine", "defaultMods=\"A;B\";\n")));
  EXPECT_TRUE(LoadProductDescription(nullptr));
  EXPECT_EQ(Profile(), "Mine");
  EXPECT_STREQ(GetProfilePathCommon().Data(), "Others");
  EXPECT_STREQ(GetExtensionSave().Data(), "sav");
  EXPECT_STREQ(GetExtensionProfile().Data(), "prf");
  EXPECT_STREQ(GetExtensionWizardMission().Data(), "wiz");
  EXPECT_STREQ(GetExtensionAddon().Data(), "pak");
  EXPECT_STREQ(GetModList().Data(), "A;B");
  EXPECT_EQ(log.Transcript(), std::vector<std::string>{});
}

TEST_F(ProductTest, TextIsPreferredToBinaryInOneFolder) {
  WriteBinary("dta", "FromBin");
  ASSERT_TRUE(Write("dta/product.cpp", Text("FromCpp")));
  EXPECT_TRUE(LoadProductDescription(nullptr));
  EXPECT_EQ(Profile(), "FromCpp");
}

TEST_F(ProductTest, ExpansionIsPreferredToData) {
  WriteBinary("expansion/dta", "Expansion");
  ASSERT_TRUE(Write("dta/product.cpp", Text("Data")));
  EXPECT_TRUE(LoadProductDescription(nullptr));
  EXPECT_EQ(Profile(), "Expansion");
  // The binary description lacks the other keys: each is reported.
  EXPECT_EQ(log.Count(LogChannel::WarningLevel), 5u);
}

TEST_F(ProductTest, FoundBelowTheWorkingFolderChangesToIt) {
  // The working folder as the product look-up sees it is "base" below the test's folder.
  SetCurrentFolderFunction([] { return RefString("base"); });
  ASSERT_TRUE(Write("base/dta/product.cpp", Text("Below")));
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  EXPECT_TRUE(LoadProductDescription(nullptr));
  EXPECT_EQ(Profile(), "Below");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_EQ(std::string(after), std::string(before) + "/base");
}

TEST_F(ProductTest, NoDescriptionReportsEveryKey) {
  SetCurrentFolderFunction([] { return RefString("nowhere"); });
  EXPECT_FALSE(LoadProductDescription(nullptr));
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (std::vector<std::string>{
                "No entry '.profilePathDefault'.", "No entry '.profilePathCommon'.",
                "No entry '.extensionSave'.", "No entry '.extensionProfile'.",
                "No entry '.extensionWizardMission'.", "No entry '.extensionAddon'."}));
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
  EXPECT_EQ(Profile(), "");
  EXPECT_STREQ(GetExtensionAddon().Data(), "");
  EXPECT_STREQ(GetModList().Data(), "Qz;Expansion");
}

TEST_F(ProductTest, EmptyDefaultModsEmptiesTheList) {
  ASSERT_TRUE(Write("dta/product.cpp", Text("P", "defaultMods=\"\";\n")));
  EXPECT_TRUE(LoadProductDescription(nullptr));
  EXPECT_STREQ(GetModList().Data(), "");
}

TEST_F(ProductTest, ReadProductDescriptionAnswersWhetherAFileExists) {
  ParamFile config;
  EXPECT_FALSE(ReadProductDescription(config, nullptr, "dta"));
  // A description that does not parse still counts as found.
  ASSERT_TRUE(Write("dta/product.cpp", "class {"));
  EXPECT_TRUE(ReadProductDescription(config, nullptr, "dta"));
}

TEST_F(ProductTest, CurrentFolderIsTheWorkingDirectory) {
  char cwdText[4096];
  ASSERT_NE(getcwd(cwdText, sizeof(cwdText)), nullptr);
  EXPECT_STREQ(GetCurrentFolder().Data(), cwdText);
}

} // namespace
