#include "app/main/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/containers/shared_string_bank.h"
#include "settings/command_line.h"
#include "settings/global_config.h"
#include "settings/mods.h"
#include "settings/settings_test_support.h"

namespace {

TEST(Startup, ReservedBucketCounts) {
  struct Case {
    int32_t buckets;
    int64_t count;
    int32_t expected;
  } cases[] = {
      {15, 240, 15},     // 16 per bucket still fit
      {15, 241, 31},     // one more: 16 doubled once is enough
      {15, 16384, 2047}, // the start-up reservation
      {15, 0, 15},       {31, 496, 31},
      {31, 497, 63},     {2047, 16384, 2047}, // a second reservation changes nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.buckets << " buckets for " << c.count);
    EXPECT_EQ(ReservedBucketCount(c.buckets, c.count), c.expected);
  }
}

TEST(Startup, ReserveStringBucketsRehashesAndKeepsTheTexts) {
  SharedStringBank bank;
  bank.Add(RefString("alpha"));
  bank.Add(RefString("beta"));
  ASSERT_EQ(bank.BucketCount(), 15);
  ReserveStringBuckets(bank, 16384);
  EXPECT_EQ(bank.BucketCount(), 2047);
  EXPECT_NE(bank.Find("alpha"), nullptr);
  EXPECT_NE(bank.Find("beta"), nullptr);
  EXPECT_EQ(bank.ItemCount(), 2);
}

TEST(Startup, FileCacheLimits) {
  constexpr int64_t MiB = 1 << 20;
  struct Case {
    int64_t memoryLimit;
    int64_t expected;
  } cases[] = {
      {256 * MiB, 64 * MiB}, // below the reserve: the minimum
      {1024 * MiB, 576 * MiB}, {2047 * MiB, 1599 * MiB},
      {512 * MiB, 64 * MiB}, // exactly the reserve plus the minimum
      {0, 64 * MiB},           {int64_t(8192) * MiB, 4294967295LL}, // at most what 32 bits can name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.memoryLimit);
    EXPECT_EQ(FileCacheLimit(c.memoryLimit), c.expected);
  }
}

TEST(Startup, ArgumentsJoinWithABlankAfterEach) {
  const char *argv[] = {"vasq2xq-server", "a", "b"};
  JoinCommandLine(3, argv);
  EXPECT_STREQ(GetCommandLineText(), "a b ");
  JoinCommandLine(1, argv);
  EXPECT_STREQ(GetCommandLineText(), "");
}

class CoreConfig : public apptest::AppTest {
protected:
  CoreConfig() { InitGlobalConfig(); }
  ~CoreConfig() override {
    GlobalConfig().Clear();
    ExitGlobalConfig();
  }

  bool Has(const char *name) { return GlobalConfig().FindEntry(name).NotNull(); }

  // A binary "config.bin" holding one class of that name.
  void WriteBinary(const std::string &path, const char *className) {
    ASSERT_TRUE(Write("source.cpp", std::string("class ") + className + " {};\n"));
    ParamFile source;
    ParamParseOptions options;
    ParamFileParse(source, "source.cpp", options);
    std::filesystem::create_directories(std::filesystem::path(cwd.Dir().File(path)).parent_path());
    ASSERT_TRUE(ParamFileSaveBin(source, path.c_str()));
    server.Clear();
  }
};

TEST_F(CoreConfig, TextWinsOverBinaryInTheBaseFolder) {
  ASSERT_TRUE(Write("bin/config.cpp", "class FromText {};\n"));
  WriteBinary("bin/config.bin", "FromBinary");
  EXPECT_TRUE(LoadCoreConfig(nullptr, nullptr));
  EXPECT_TRUE(Has("FromText"));
  EXPECT_FALSE(Has("FromBinary"));
}

TEST_F(CoreConfig, BinaryIsReadWhenThereIsNoText) {
  WriteBinary("bin/config.bin", "FromBinary");
  EXPECT_TRUE(LoadCoreConfig(nullptr, nullptr));
  EXPECT_TRUE(Has("FromBinary"));
}

TEST_F(CoreConfig, NothingInTheFolderAnswersFalse) {
  EXPECT_FALSE(LoadCoreConfig(nullptr, nullptr));
  EXPECT_EQ(GlobalConfig().GetEntryCount(), 0);
}

TEST_F(CoreConfig, ModConfigurationHidesTheBaseOne) {
  ASSERT_TRUE(Write("bin/config.cpp", "class FromBase {};\n"));
  ASSERT_TRUE(Write("@mod/bin/config.cpp", "class FromMod {};\n"));
  SetModList(RefString("@mod"));
  BuildActiveMods();
  ASSERT_EQ(GetActiveModCount(), 1);
  EXPECT_TRUE(ForEachModFolder(LoadCoreConfig, nullptr));
  EXPECT_TRUE(Has("FromMod"));
  EXPECT_FALSE(Has("FromBase"));
  ClearActiveMods();
}

TEST_F(CoreConfig, BaseConfigurationWhenNoModHasOne) {
  ASSERT_TRUE(Write("bin/config.cpp", "class FromBase {};\n"));
  ASSERT_TRUE(Write("@mod/mod.cpp", "name = \"m\";\n"));
  SetModList(RefString("@mod"));
  BuildActiveMods();
  EXPECT_TRUE(ForEachModFolder(LoadCoreConfig, nullptr));
  EXPECT_TRUE(Has("FromBase"));
  ClearActiveMods();
}

} // namespace
