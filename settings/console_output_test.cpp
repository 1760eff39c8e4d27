#include "settings/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/ref_string.h"
#include "core/log/console.h"
#include "core/log/net_log.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "settings/shell.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

using testkit::LogChannel;

std::string ReadFd(int descriptor) {
  std::string bytes;
  char buffer[4096];
  lseek(descriptor, 0, SEEK_SET);
  for (ssize_t n; (n = read(descriptor, buffer, sizeof(buffer))) > 0;)
    bytes.append(buffer, size_t(n));
  return bytes;
}

using testkit::SplitLines;

// Points one standard descriptor at a file of its own for the object's life. Bytes still in
// the C library's buffer are not flushed when the text is read, so a missing flush shows.
class Redirect {
public:
  explicit Redirect(int descriptor) : _descriptor(descriptor) {
    fflush(nullptr);
    _saved = dup(descriptor);
    char name[] = "/tmp/console.XXXXXX";
    _file = mkstemp(name);
    unlink(name);
    dup2(_file, descriptor);
  }
  ~Redirect() {
    fflush(nullptr);
    dup2(_saved, _descriptor);
    close(_saved);
    close(_file);
  }
  std::string Text() const { return ReadFd(_file); }

private:
  int _descriptor;
  int _saved;
  int _file;
};

// A fresh working directory and the fake clock at 5 March 2024 09:07:03 (local time).
class ConsoleOutputTest : public ::testing::Test {
protected:
  ConsoleOutputTest() { clock.SetLocalTime(2024, 3, 5, 9, 7, 3); }
  ~ConsoleOutputTest() override {
    SetServerLogFileHook(nullptr);
    SetTimeStampMode(TimeStampNone);
  }

  testkit::ScopedWorkingDir cwd;
  testkit::FakeClock clock;
};

TEST_F(ConsoleOutputTest, ConsoleMessageIsStampedAndFlushed) {
  Redirect out(STDOUT_FILENO);
  ConsoleMessage("%s %d", "text", 5);
  EXPECT_EQ(out.Text(), " 9:07:03 text 5\n");
  clock.SetLocalTime(2024, 3, 5, 23, 59, 9);
  ConsoleMessage("late");
  EXPECT_EQ(out.Text(), " 9:07:03 text 5\n23:59:09 late\n");
}

FILE *ServerLog = nullptr;

TEST_F(ConsoleOutputTest, ConsoleMessageGoesToTheServerLogToo) {
  ServerLog = tmpfile();
  ASSERT_NE(ServerLog, nullptr);
  SetServerLogFileHook([] { return ServerLog; });
  {
    Redirect out(STDOUT_FILENO);
    ConsoleMessage("player %s connected", "Alpha");
    EXPECT_EQ(out.Text(), " 9:07:03 player Alpha connected\n");
  }
  EXPECT_EQ(ReadFd(fileno(ServerLog)), " 9:07:03 player Alpha connected\n");
  // A hook that answers no file writes nothing.
  SetServerLogFileHook([]() -> FILE * { return nullptr; });
  {
    Redirect out(STDOUT_FILENO);
    ConsoleMessage("again");
  }
  EXPECT_EQ(ReadFd(fileno(ServerLog)), " 9:07:03 player Alpha connected\n");
  fclose(ServerLog);
  ServerLog = nullptr;
}

TEST_F(ConsoleOutputTest, NetLogCopyHoldsAt511Characters) {
  SetNetLogEnabled(false);
  ExitNetLog();
  InitNetLog();
  SetNetLogEnabled(true);
  const std::string text(600, 'm');
  {
    Redirect out(STDOUT_FILENO);
    ConsoleMessage("%s", text.c_str());
    EXPECT_EQ(out.Text(), " 9:07:03 " + text + "\n");
  }
  NetLogFlush();
  SetNetLogEnabled(false);
  ExitNetLog();
  InitNetLog();
  std::string copy;
  for (const std::string &line : SplitLines(cwd.Dir().Read("net.log")))
    if (line.find(" 9:07:03 mmm") != std::string::npos)
      copy = line;
  ASSERT_FALSE(copy.empty());
  EXPECT_LE(copy.size(), 511u);
  EXPECT_EQ(copy.substr(copy.find(" 9:07:03 ")),
            (" 9:07:03 " + text).substr(0, copy.size() - copy.find(" 9:07:03 ")));
  // Off: nothing reaches the file.
  {
    Redirect out(STDOUT_FILENO);
    ConsoleMessage("quiet");
  }
  EXPECT_EQ(cwd.Dir().Read("net.log").find("quiet"), std::string::npos);
}

TEST_F(ConsoleOutputTest, PrintLineCutsAt510) {
  Redirect out(STDOUT_FILENO);
  PrintLine("%s", std::string(600, 'p').c_str());
  PrintLine("short %d", 1);
  fflush(stdout);
  EXPECT_EQ(out.Text(), std::string(510, 'p') + "\nshort 1\n");
}

TEST_F(ConsoleOutputTest, WriteToDescriptorWritesAtMost1023) {
  int file = open("out.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  EXPECT_EQ(WriteToDescriptor(file, "%s", std::string(2000, 'w').c_str()), 2000);
  EXPECT_EQ(ReadFd(file), std::string(1023, 'w'));
  EXPECT_EQ(WriteToDescriptor(file, "%d-%s", 7, "x"), 3);
  EXPECT_EQ(ReadFd(file), std::string(1023, 'w') + "7-x");
  close(file);
}

void Report(const char *format, ...) FRAME_PRINTF(1, 2);
void Report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  ConsoleFrameFunctions.ReportLog(format, args);
  va_end(args);
}

void Warn(const char *format, ...) FRAME_PRINTF(1, 2);
void Warn(const char *format, ...) {
  va_list args;
  va_start(args, format);
  ConsoleFrameFunctions.WarningMessage(format, args);
  va_end(args);
}

TEST_F(ConsoleOutputTest, ReportLineStampModes) {
  struct Case {
    int32_t mode;
    const char *line;
  } cases[] = {
      {TimeStampNone, "report 1\n"},
      {TimeStampShort, " 9:07:03 report 1\n"},
      {TimeStampFull, "2024/03/05,  9:07:03 report 1\n"},
      {3, "\n"},
      {-1, "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    SetTimeStampMode(c.mode);
    Redirect err(STDERR_FILENO);
    Report("report %d", 1);
    EXPECT_EQ(err.Text(), c.line);
  }
}

TEST_F(ConsoleOutputTest, TraceLogIsAReportLine) {
  {
    testkit::RecordingLog log;
    TraceLog("DebugFSM: %s", "state");
    EXPECT_EQ(log.Transcript(), std::vector<std::string>{"Diag: DebugFSM: state"});
  }
  SetTimeStampMode(TimeStampShort);
  Redirect err(STDERR_FILENO);
  TraceLog("DebugFSM: %s", "state");
  EXPECT_EQ(err.Text(), " 9:07:03 DebugFSM: state\n");
}

std::vector<std::string> WorldWarnings;

TEST_F(ConsoleOutputTest, QuietWarningsAndTheLastWarning) {
  WorldWarnings.clear();
  SetWorldWarningHook([](const char *text) { WorldWarnings.push_back(text); });
  InitStartupOptions();
  ClearLastWarning();
  Redirect err(STDERR_FILENO);

  // "generateshaders" keeps warnings from the world.
  const char *option = "-generateshaders";
  ParseOptionsPass3(option, option + strlen(option));
  Warn("first %d", 1);
  EXPECT_TRUE(WorldWarnings.empty());
  EXPECT_STREQ(GetLastWarningText().Data(), "first 1");
  EXPECT_EQ(GetHighestWarningLevel(), 2);

  InitStartupOptions(); // the quiet flag goes with the options
  ClearLastWarning();
  EXPECT_TRUE(GetLastWarningText().IsNull());
  EXPECT_EQ(GetHighestWarningLevel(), 0);
  Warn("second");
  Warn("third"); // the same level is not shown again
  EXPECT_EQ(WorldWarnings, std::vector<std::string>{"second"});
  EXPECT_STREQ(GetLastWarningText().Data(), "second");
  ClearLastWarning();
  Warn("fourth");
  EXPECT_EQ(WorldWarnings, (std::vector<std::string>{"second", "fourth"}));
  EXPECT_EQ(err.Text(), "Warning Message: first 1\nWarning Message: second\n"
                        "Warning Message: third\nWarning Message: fourth\n");

  SetWorldWarningHook(nullptr);
  ClearLastWarning();
}

TEST_F(ConsoleOutputTest, SmallQueries) {
  EXPECT_EQ(GetDistributionId(), 0);
  EXPECT_TRUE(GetNullValue().IsNull());
  EXPECT_EQ(GetEngineQuery1(), 0);
  EXPECT_EQ(GetEngineQuery2(), 0);
  static const EngineShellHooks hooks = {[] {}, [] { return 3; }, [] { return 4; }};
  SetEngineShellHooks(&hooks);
  EXPECT_EQ(GetEngineQuery1(), 3);
  EXPECT_EQ(GetEngineQuery2(), 4);
  SetEngineShellHooks(nullptr);
}

class ContextReportTest : public ConsoleOutputTest {
protected:
  ContextReportTest() { _file = open("context.txt", O_RDWR | O_CREAT | O_TRUNC, 0600); }
  ~ContextReportTest() override { close(_file); }
  std::string Text() const { return ReadFd(_file); }

  int _file;
};

TEST_F(ContextReportTest, MissionLines) {
  struct Case {
    const char *name;
    ContextReport report;
    const char *text;
  } cases[] = {
      {"names only",
       [] {
         ContextReport r;
         r.missionName = "Hold";
         r.missionFile = "Hold";
         r.worldName = "Isle";
         return r;
       }(),
       "file:     Hold\r\nworld:    Isle\r\n"},
      {"everything",
       [] {
         ContextReport r;
         r.missionName = "Hold";
         r.missionFile = "mpmissions\\Hold.Isle";
         r.worldName = "Isle";
         r.campaignName = "Red";
         r.battleName = "B1";
         r.missionTitle = "M01";
         return r;
       }(),
       "file:     Hold (mpmissions\\Hold.Isle)\r\nworld:    Isle\r\ncampaign: Red\r\n"
       "battle:   B1\r\nmission:  M01\r\n"},
      {"empty", ContextReport(), "file:     \r\nworld:    \r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ftruncate(_file, 0);
    lseek(_file, 0, SEEK_SET);
    WriteMissionContext(_file, c.report);
    EXPECT_EQ(Text(), c.text);
  }
}

TEST_F(ContextReportTest, NoEngineWritesNothing) {
  ContextReport report;
  report.mods = "Qz;Expansion";
  EXPECT_FALSE(WriteEngineContext(_file, report));
  EXPECT_EQ(Text(), "");
}

TEST_F(ContextReportTest, EngineAddonsAndMods) {
  // Three items of 30 characters: two fill 60, a third would take the line to 90.
  const ContextAddonItem addons[] = {
      {"addonA_xxxxxxx", "a_xxxxxx.pbo"},
      {"addonB_xxxxxxx", "b_xxxxxx.pbo"},
      {"addonC_xxxxxxx", "c_xxxxxx.pbo"},
  };
  ASSERT_EQ(std::string(addons[0].name).size() + 4 + std::string(addons[0].file).size(), 30u);
  ContextReport report;
  report.hasEngine = true;
  report.device = "No";
  report.width = 160;
  report.height = 120;
  report.depth = 32;
  report.addons = addons;
  report.addonCount = 3;
  report.mods = "Qz;Expansion";
  EXPECT_TRUE(WriteEngineContext(_file, report));
  EXPECT_EQ(Text(), "graphics:  No\r\n"
                    "resolution:  160x120x32\r\n"
                    "Addons:\r\n"
                    "  addonA_xxxxxxx in a_xxxxxx.pbo, addonB_xxxxxxx in b_xxxxxx.pbo\r\n"
                    "  addonC_xxxxxxx in c_xxxxxx.pbo\r\n"
                    "Mods: Qz;Expansion\r\n"
                    "Distribution: 0\r\n");

  ftruncate(_file, 0);
  lseek(_file, 0, SEEK_SET);
  report.wBuffer = true;
  report.addonCount = 0;
  report.mods = "";
  report.distributionId = GetDistributionId();
  EXPECT_TRUE(WriteEngineContext(_file, report));
  EXPECT_EQ(Text(), "graphics:  No\r\nresolution:  160x120x32, w-buffer\r\nAddons:\r\n"
                    "Distribution: 0\r\n");
}

TEST_F(ContextReportTest, AnItemOfExactly80CharactersFitsALine) {
  const std::string name(40, 'n'), file(36, 'f'); // 40 + " in " + 36 = 80
  const ContextAddonItem addons[] = {{name.c_str(), file.c_str()}, {"a", "b"}};
  ContextReport report;
  report.hasEngine = true;
  report.addons = addons;
  report.addonCount = 2;
  EXPECT_TRUE(WriteEngineContext(_file, report));
  EXPECT_NE(Text().find("Addons:\r\n  " + name + " in " + file + "\r\n  a in b\r\n"),
            std::string::npos);
}

} // namespace
