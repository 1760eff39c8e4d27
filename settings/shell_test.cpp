#include "settings/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "files/fileserver/file_server_functions.h"
#include "files/streams/output_stream.h"
#include "settings/options.h"
#include "settings/settings_test_support.h"
#include "testing/fake_clock.h"

namespace {

using testkit::LogChannel;

TEST(Shell, ConstantAnswers) {
  EXPECT_TRUE(IsDedicatedServer());
  EXPECT_FLOAT_EQ(GetScriptTimeBudget(), 0.003f);
  EXPECT_FALSE(ShouldPauseWhenInactive());
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_FALSE(IsBloodDisabled());
  EXPECT_STREQ(GetPlayerIdText(), "999");
  RefString language("Czech");
  EXPECT_EQ(MapLanguageName(language).GetBlock(), language.GetBlock());
}

TEST(Shell, ParseVersionNumber) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"1.59", 1590},
      {"2", 2000},
      {"1.5a", 1500},
      {"1.5923", 1592},
      {".5", 500},
      {"", 0},
      {"99999999999", INT32_MAX},
      {"2147483.647", INT32_MAX},
      {"2147482.5", 2147482500},
      {"abc", 0},
      {"1.", 1000},
      {"0.001", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersionNumber(c.text), c.value);
  }
  EXPECT_EQ(ParseVersionNumber(nullptr), 0);
}

TEST(Shell, ProgressCheckLooksAtTheFrameMarkEvery200Ms) {
  testkit::RecordingLog log; // its tick follows the fake clock
  testkit::FakeClock clock;
  // A tick 100 ms before the 32-bit wrap: the gate must hold across it.
  clock.Set((int64_t(UINT32_MAX) - 100) * 1000);
  SetFrameDoneMark(false);
  EXPECT_TRUE(ShouldContinueProgress()); // the check time becomes now

  SetFrameDoneMark(true);
  clock.AdvanceMs(150); // across the wrap
  EXPECT_TRUE(ShouldContinueProgress());
  clock.AdvanceMs(49);
  EXPECT_TRUE(ShouldContinueProgress());
  clock.AdvanceMs(1);
  EXPECT_FALSE(ShouldContinueProgress());
  clock.AdvanceMs(100);
  EXPECT_TRUE(ShouldContinueProgress());

  SetFrameDoneMark(false);
  clock.AdvanceMs(300);
  EXPECT_TRUE(ShouldContinueProgress());
}

TEST(Shell, InterruptSetsTheQuitFlagAndNothingElse) {
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &previous), 0);
  ASSERT_TRUE(InstallInterruptHandler());
  raise(SIGINT);
  EXPECT_TRUE(QuitRequested());
  raise(SIGINT);
  EXPECT_TRUE(QuitRequested());
  ASSERT_EQ(sigaction(SIGINT, &previous, nullptr), 0);
}

TEST(Shell, EngineHooks) {
  EXPECT_FALSE(EngineExists());
  DestroyEngine(); // nothing without an engine

  static int destroyed = 0;
  destroyed = 0;
  static const EngineShellHooks hooks = {[] { ++destroyed; }, [] { return 5; }, nullptr};
  SetEngineShellHooks(&hooks);
  EXPECT_TRUE(EngineExists());
  DestroyEngine();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(EngineExists());
  DestroyEngine();
  EXPECT_EQ(destroyed, 1);
}

class BasicConfigFileTest : public apptest::AppTest {};

// Writes that fail as on a full disk: the temporary file is made, every write to it fails.
class FullDiskWrites final : public QIFileWriteFunctions {
public:
  explicit FullDiskWrites(QIFileWriteFunctions *real) : _real(real) {}
  int OpenForWrite(const char *name) override { return Fill(_real->OpenForWrite(name)); }
  int OpenForAppend(const char *name) override { return Fill(_real->OpenForAppend(name)); }

private:
  static int Fill(int descriptor) {
    int full = open("/dev/full", O_WRONLY);
    if (descriptor >= 0 && full >= 0)
      dup2(full, descriptor);
    if (full >= 0)
      close(full);
    return descriptor;
  }
  QIFileWriteFunctions *_real;
};

TEST_F(BasicConfigFileTest, SaveCreatesFoldersAndParseReadsItBack) {
  SetBasicConfigName(RefString("users\\alpha\\Vasq2Xq.cfg"));
  ParamFile config;
  config.Add("language", "English");
  config.Add("Windowed", int32_t(1));
  EXPECT_TRUE(SaveBasicConfig(config));
  EXPECT_EQ(Read("users/alpha/vasq2xq.cfg"), "language=\"English\";\r\nWindowed=1;\r\n");

  ParamFile back;
  EXPECT_TRUE(ParseBasicConfig(back));
  EXPECT_STREQ((back >> "language")->GetValue().Data(), "English");
  EXPECT_EQ(log.Transcript(), std::vector<std::string>{});
}

TEST_F(BasicConfigFileTest, FailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(Write("vasq2xq.cfg", "old=1;\n"));
  SetBasicConfigName(RefString("Vasq2Xq.cfg"));
  ParamFile config;
  config.Add("language", "English");
  {
    FullDiskWrites full(GFileServerWriteFunctions);
    QIFileWriteFunctions *previous = GFileServerWriteFunctions;
    GFileServerWriteFunctions = &full;
    EXPECT_FALSE(SaveBasicConfig(config));
    GFileServerWriteFunctions = previous;
  }
  EXPECT_EQ(Read("vasq2xq.cfg"), "old=1;\n");
  EXPECT_EQ(Read(std::string("vasq2xq.cfg") + QOFStream::TempSuffix), "");
  EXPECT_EQ(access((std::string("vasq2xq.cfg") + QOFStream::TempSuffix).c_str(), F_OK), -1);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Cannot write basic configuration Vasq2Xq.cfg"});
}

TEST_F(BasicConfigFileTest, MissingFileParsesToNothing) {
  ParamFile config;
  EXPECT_TRUE(ParseBasicConfig(config));
  EXPECT_EQ(config.GetEntryCount(), 0);
}

TEST_F(BasicConfigFileTest, ForwardersWithoutAFileServerDoNothing) {
  FileServer *previous = GFileServer;
  GFileServer = nullptr;
  StartFileServer();
  StopFileServer();
  ProcessFileRequests(100);
  CompleteFileRequests();
  UpdateFileServer();
  GFileServer = previous;
  // With the server they run its operations.
  ASSERT_TRUE(Write("a.txt", "x"));
  CompleteFileRequests();
  UpdateFileServer();
  ProcessFileRequests(0);
  StopFileServer();
}

} // namespace
