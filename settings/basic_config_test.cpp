#include "settings/basic_config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/config_origin.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_test_support.h"
#include "settings/options.h"

namespace {

using testkit::LogChannel;

class BasicConfigTest : public banktest::BankTest {
protected:
  BasicConfigTest() {
    InitConfigStatics();
    InstallCPreprocessorFunctions();
    InitStartupOptions();
    GetBasicConfigSettings() = BasicConfigSettings();
  }
  ~BasicConfigTest() override {
    GetBasicConfigSettings() = BasicConfigSettings();
    GetBasicConfigDefaults() = BasicConfigDefaults();
    InstallDefaultConfigHooks();
  }
  void WriteConfig(const std::string &text) {
    ASSERT_TRUE(Write("vasq2xq.cfg", text));
    server.Clear();
  }
  std::string ReadConfig() {
    server.Clear();
    return Read("vasq2xq.cfg");
  }
  static std::vector<std::string> NoEntries(const std::vector<const char *> &keys) {
    std::vector<std::string> lines;
    for (const char *key : keys)
      lines.push_back(std::string("No entry 'Vasq2Xq.cfg.") + key + "'.");
    return lines;
  }
};

TEST_F(BasicConfigTest, MissingFileIsWrittenWithFourEntries) {
  EXPECT_TRUE(LoadBasicConfig());
  EXPECT_EQ(ReadConfig(),
            "language=\"English\";\r\nadapter=-1;\r\n3D_Performance=1;\r\nResolution_Bpp=32;\r\n");
  EXPECT_EQ(GetPerformanceRating(), 3000.0f);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BasicConfigTest, KeysOfAnExistingFile) {
  const std::string full = "adapter=2;Resolution_Bpp=16;";
  struct Case {
    std::string text;
    float rating;
    int32_t width, height, depth;
    int32_t msgHost, msgDedicated;
  };
  const Case cases[] = {
      {"3D_Performance=5000;" + full, 5000, 800, 600, 16, 64, 128},
      {"3D_Performance=2000;" + full, 3000, 800, 600, 16, 64, 128},
      {"3D_Performance=1;Resolution_W=1024;" + full, 3000, 800, 600, 16, 64, 128},
      {"3D_Performance=1;Resolution_W=-1;Resolution_H=700;" + full, 3000, 800, 700, 16, 64, 128},
      {"3D_Performance=1;Resolution_W=1024;Resolution_H=768;" + full, 3000, 1024, 768, 16, 64, 128},
      {"3D_Performance=1;MaxMsgSend=256;" + full, 3000, 800, 600, 16, 256, 256},
      {"3D_Performance=1;adapter=0;Resolution_Bpp=0;", 3000, 800, 600, 32, 64, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    GetBasicConfigSettings() = BasicConfigSettings();
    WriteConfig(c.text);
    LoadBasicConfig();
    const BasicConfigDefaults &d = GetBasicConfigDefaults();
    EXPECT_EQ(d.performanceRating, c.rating);
    EXPECT_EQ(d.screenWidth, c.width);
    EXPECT_EQ(d.screenHeight, c.height);
    EXPECT_EQ(d.colorDepth, c.depth);
    EXPECT_EQ(GetMaxMsgSend(false), c.msgHost);
    EXPECT_EQ(GetMaxMsgSend(true), c.msgDedicated);
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST_F(BasicConfigTest, NetworkKeys) {
  WriteConfig("3D_Performance=1;adapter=1;Resolution_Bpp=24;MaxSizeGuaranteed=900;"
              "MaxSizeNonguaranteed=300;MinBandwidth=1000;MaxBandwidth=5000;"
              "MinErrorToSend=0.5;MaxCustomFileSize=10;demo=1;");
  LoadBasicConfig();
  EXPECT_EQ(GetMaxSizeGuaranteed(), 900);
  EXPECT_EQ(GetMaxSizeNonguaranteed(), 300);
  EXPECT_EQ(GetMinBandwidth(false), 1000);
  EXPECT_EQ(GetMinBandwidth(true), 1000);
  EXPECT_EQ(GetMaxBandwidth(), 5000);
  EXPECT_EQ(GetMinErrorToSend(), 0.5f);
  EXPECT_EQ(GetMaxCustomFileSize(), 10);
  EXPECT_TRUE(GetBasicConfigDefaults().demo);
  EXPECT_EQ(GetBasicConfigSettings().adapter, 1);
}

TEST_F(BasicConfigTest, MissingWarningKeysAreReported) {
  WriteConfig("MaxBandwidth=77;");
  LoadBasicConfig();
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            NoEntries({"3D_Performance", "adapter", "Resolution_Bpp"}));
  EXPECT_EQ(GetBasicConfigSettings().adapter, 0);
  EXPECT_EQ(GetBasicConfigDefaults().colorDepth, 32);
  EXPECT_EQ(GetPerformanceRating(), 3000.0f);
}

TEST_F(BasicConfigTest, SecondCallResetsOnlyTheFirstTable) {
  WriteConfig("3D_Performance=5000;adapter=0;Resolution_W=1024;Resolution_H=768;"
              "Resolution_Bpp=16;MaxBandwidth=77;");
  LoadBasicConfig();
  ASSERT_EQ(GetMaxBandwidth(), 77);
  ASSERT_EQ(GetBasicConfigDefaults().screenWidth, 1024);
  WriteConfig("3D_Performance=1;adapter=0;Resolution_Bpp=32;");
  LoadBasicConfig();
  EXPECT_EQ(GetBasicConfigDefaults().screenWidth, 800);
  EXPECT_EQ(GetBasicConfigDefaults().screenHeight, 600);
  EXPECT_EQ(GetPerformanceRating(), 3000.0f);
  EXPECT_EQ(GetMaxBandwidth(), 77);
}

TEST_F(BasicConfigTest, SyntaxErrorDuringStartupIsFatal) {
  WriteConfig("adapter 1;\n");
  SetConfigStartupRunning(true);
  LoadBasicConfig();
  SetConfigStartupRunning(false);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 1u);
}

TEST_F(BasicConfigTest, StartupKeys) {
  ParamFile config;
  config.Add("language", "Czech");
  config.Add("DisableMouseExclusive", 1);
  config.Add("mouseSpeed", 2.5f);
  config.Add("Windowed", 1);
  EXPECT_STREQ(ReadBasicConfigStartupKeys(config, false).Data(), "Czech");
  EXPECT_FALSE(GetBasicConfigSettings().mouseExclusive);
  EXPECT_EQ(GetBasicConfigSettings().mouseSpeed, 2.5f);
  EXPECT_EQ(GetBasicConfigSettings().visitorMouseSpeed, 1.0f);
  EXPECT_TRUE(GetBasicConfigSettings().windowed);

  ParamFile empty;
  EXPECT_STREQ(ReadBasicConfigStartupKeys(empty, false).Data(), "English");
  EXPECT_TRUE(GetBasicConfigSettings().mouseExclusive);
  EXPECT_FALSE(GetBasicConfigSettings().windowed);
  ReadBasicConfigStartupKeys(empty, true);
  EXPECT_TRUE(GetBasicConfigSettings().windowed);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BasicConfigTest, WriteBackChangesOnlyWindowed) {
  WriteConfig("language=\"English\";\nWindowed=0;\nMaxBandwidth=77;\n"
              "class sockets\n{\n  maxPacketSize=1400;\n};\n");
  WriteBackBasicConfig(true);
  EXPECT_EQ(ReadConfig(), "language=\"English\";\r\nWindowed=1;\r\nMaxBandwidth=77;\r\n"
                          "class sockets\r\n{\r\n\tmaxPacketSize=1400;\r\n};\r\n");
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BasicConfigTest, WriteBackOfAMissingFile) {
  WriteBackBasicConfig(false);
  EXPECT_EQ(ReadConfig(), "Windowed=0;\r\n");
}

TEST_F(BasicConfigTest, BrokenFileIsNotWrittenBack) {
  const std::string broken = "adapter 1;\nWindowed=0;\n";
  WriteConfig(broken);
  // Even while start-up runs (a fatal error during start-up tears down here) it is no fatal.
  SetConfigStartupRunning(true);
  WriteBackBasicConfig(true);
  SetConfigStartupRunning(false);
  EXPECT_EQ(ReadConfig(), broken);
  EXPECT_EQ(log.Count(LogChannel::Fatal), 0u);
  std::vector<std::string> reports = log.Lines(LogChannel::Report);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "Basic configuration Vasq2Xq.cfg not written back");
}

} // namespace

// A rename that fails on request, for the write-back's failure path (the process may run as
// root, so permissions cannot make it fail).
bool FailRenames = false;

extern "C" int rename(const char *from, const char *to) noexcept {
  if (FailRenames) {
    errno = EIO;
    return -1;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

TEST_F(BasicConfigTest, FailedRenameKeepsTheOldFile) {
  const std::string old = "Windowed=0;\r\nMaxBandwidth=77;\r\n";
  WriteConfig(old);
  FailRenames = true;
  WriteBackBasicConfig(true);
  FailRenames = false;
  EXPECT_EQ(ReadConfig(), old);
  EXPECT_EQ(Read("vasq2xq.cfg.new~"), "");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Cannot write basic configuration Vasq2Xq.cfg"}));
}
