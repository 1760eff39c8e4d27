#include "settings/basic_config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "config/config_origin.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "files/banks/bank_test_support.h"
#include "settings/options.h"
#include "settings/shell.h"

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
  LoadBasicConfig();
  log.Clear();
  EXPECT_TRUE(WriteBackBasicConfig(true));
  EXPECT_EQ(ReadConfig(), "language=\"English\";\r\nWindowed=1;\r\nMaxBandwidth=77;\r\n"
                          "class sockets\r\n{\r\n\tmaxPacketSize=1400;\r\n};\r\n");
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BasicConfigTest, WriteBackOfANewFile) {
  LoadBasicConfig();
  EXPECT_TRUE(WriteBackBasicConfig(false));
  EXPECT_EQ(ReadConfig(), "language=\"English\";\r\nadapter=-1;\r\n3D_Performance=1;\r\n"
                          "Resolution_Bpp=32;\r\nWindowed=0;\r\n");
}

TEST_F(BasicConfigTest, BrokenFileIsNotWrittenBack) {
  const std::string broken = "adapter 1;\nWindowed=0;\n";
  WriteConfig("adapter=1;\n");
  LoadBasicConfig();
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

// What exists but cannot be read is reported, the defaults are used, and neither the write of
// a new file nor the write-back replaces it.
TEST_F(BasicConfigTest, UnreadableFileIsReportedAndNeverReplaced) {
  struct Case {
    const char *label;
    std::function<void(const std::string &)> make;
    int error;
  };
  const Case cases[] = {
      {"folder", [](const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, EISDIR},
      {"loop of links",
       [](const std::string &path) { ASSERT_EQ(symlink("vasq2xq.cfg", path.c_str()), 0); }, ELOOP},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = cwd.Dir().File("vasq2xq.cfg");
    c.make(path);
    server.Clear();
    log.Clear();
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    LoadBasicConfig();
    EXPECT_FALSE(IsBasicConfigRead());
    EXPECT_EQ(log.Lines(LogChannel::Report),
              std::vector<std::string>{std::string("Cannot read basic configuration "
                                                   "Vasq2Xq.cfg: ") +
                                       strerror(c.error)});
    EXPECT_EQ(GetPerformanceRating(), 3000.0f);
    EXPECT_TRUE(WriteBackBasicConfig(false));
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::filesystem::remove_all(path);
  }
}

TEST_F(BasicConfigTest, FileWithoutReadPermissionIsNeverReplaced) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file whatever its mode";
  const std::string operatorFile = "language=\"English\";\nMaxBandwidth=77;\n";
  for (const mode_t mode : {mode_t(0200), mode_t(0)}) {
    SCOPED_TRACE(mode);
    WriteConfig(operatorFile);
    const std::string path = cwd.Dir().File("vasq2xq.cfg");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    server.Clear();
    log.Clear();
    LoadBasicConfig();
    EXPECT_EQ(log.Lines(LogChannel::Report),
              std::vector<std::string>{"Cannot read basic configuration Vasq2Xq.cfg: " +
                                       std::string(strerror(EACCES))});
    EXPECT_TRUE(WriteBackBasicConfig(false));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadConfig(), operatorFile);
  }
}

// A teardown after a fatal error before the file was read (the parameter file, an option)
// writes nothing.
TEST_F(BasicConfigTest, FileNotReadIsNotWrittenBack) {
  mkdir(cwd.Dir().File("vasq2xq.cfg").c_str(), 0755);
  server.Clear();
  LoadBasicConfig();
  rmdir(cwd.Dir().File("vasq2xq.cfg").c_str());
  server.Clear();
  EXPECT_TRUE(WriteBackBasicConfig(false));
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir().File("vasq2xq.cfg")));
}

// The write-back keeps the file what it was: a link stays a link and its target gets the new
// text, a second name of the file sees it too, the mode stays. A file the process may not write
// keeps its text and the write-back says it failed.
TEST_F(BasicConfigTest, WriteBackKeepsTheFileIdentity) {
  const bool root = geteuid() == 0;
  const std::string text = "language=\"English\";\r\n";
  const std::string written = text + "Windowed=0;\r\n";
  struct Case {
    const char *label;
    // The operator's file: the name written to, and where its text is read back from.
    const char *file;
    bool link, hardLink;
    mode_t mode;
    bool writes;
  };
  const Case cases[] = {
      {"symlink", "conf/real.cfg", true, false, 0644, true},
      {"hard link", "other.cfg", false, true, 0644, true},
      {"mode 0644", "vasq2xq.cfg", false, false, 0644, true},
      {"mode 0640", "vasq2xq.cfg", false, false, 0640, true},
      // Root may write any file: the mode is kept all the same.
      {"mode 0444", "vasq2xq.cfg", false, false, 0444, root},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = cwd.Dir().File("vasq2xq.cfg");
    const std::string file = cwd.Dir().File(c.file);
    ASSERT_TRUE(Write(c.file, text));
    if (c.link) {
      ASSERT_EQ(symlink(file.c_str(), name.c_str()), 0);
    }
    if (c.hardLink) {
      ASSERT_EQ(link(file.c_str(), name.c_str()), 0);
    }
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    server.Clear();
    log.Clear();
    LoadBasicConfig();
    ASSERT_TRUE(IsBasicConfigRead());
    EXPECT_EQ(WriteBackBasicConfig(false), c.writes);
    server.Clear();
    EXPECT_EQ(Read(c.file), c.writes ? written : text);
    struct stat after, named;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    ASSERT_EQ(lstat(name.c_str(), &named), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.link);
    if (c.hardLink) {
      EXPECT_EQ(after.st_ino, named.st_ino);
      EXPECT_EQ(after.st_nlink, 2u);
    }
    EXPECT_FALSE(std::filesystem::exists(name + ".new~"));
    std::filesystem::remove(name);
    std::filesystem::remove(file);
  }
}

TEST_F(BasicConfigTest, WriteBackKeepsOwnerAndGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a file another owner";
  WriteConfig("language=\"English\";\n");
  const std::string path = cwd.Dir().File("vasq2xq.cfg");
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  LoadBasicConfig();
  EXPECT_TRUE(WriteBackBasicConfig(true));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 8765u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadConfig(), "language=\"English\";\r\nWindowed=1;\r\n");
}

// Values are written back as what they read as: integers beyond 32 bits and floats keep a float
// form, infinities a number beyond the float range, negative zero its sign.
TEST_F(BasicConfigTest, WriteBackKeepsNumbers) {
  WriteConfig("big=3000000000;\nsmall=-3000000000;\nhuge=1e40;\nlow=-1e40;\nnz=-0.0;\n"
              "f=0.1;\ni=-2147483648;\nh=0xFFFFFFFF;\nq[]={3000000000,1e40,-0.0};\n");
  LoadBasicConfig();
  ASSERT_TRUE(WriteBackBasicConfig(false));
  EXPECT_EQ(ReadConfig(), "big=3e+09;\r\nsmall=-3e+09;\r\nhuge=1e39;\r\nlow=-1e39;\r\n"
                          "nz=-0.0;\r\nf=0.1;\r\ni=-2147483648;\r\nh=-1;\r\n"
                          "q[]={3e+09,1e39,-0.0};\r\nWindowed=0;\r\n");
  ParamFile again;
  ParseBasicConfig(again);
  EXPECT_EQ(again.FindEntry("big")->GetFloat(), 3e9f);
  EXPECT_EQ(again.FindEntry("small")->GetFloat(), -3e9f);
  EXPECT_TRUE(std::isinf(again.FindEntry("huge")->GetFloat()));
  EXPECT_LT(again.FindEntry("low")->GetFloat(), 0.0f);
  EXPECT_TRUE(again.FindEntry("nz")->IsFloatValue());
  EXPECT_TRUE(std::signbit(again.FindEntry("nz")->GetFloat()));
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
  LoadBasicConfig();
  log.Clear();
  FailRenames = true;
  EXPECT_FALSE(WriteBackBasicConfig(true));
  FailRenames = false;
  EXPECT_EQ(ReadConfig(), old);
  EXPECT_EQ(Read("vasq2xq.cfg.new~"), "");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Cannot write basic configuration Vasq2Xq.cfg"}));
}
