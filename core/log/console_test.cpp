#include "core/log/console.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "core/log/console_testing.h"
#include "core/log/frame_functions_testing.h"
#include "testing/fake_clock.h"

namespace {

// Redirects one of the standard streams into a pipe until Take. Outputs stay far below the
// pipe's capacity.
class Captured {
public:
  Captured(FILE *stream, int fd) : _stream(stream), _fd(fd) {
    fflush(_stream);
    int ends[2];
    if (pipe(ends) != 0)
      abort();
    _read = ends[0];
    _saved = dup(_fd);
    dup2(ends[1], _fd);
    close(ends[1]);
  }
  ~Captured() { Take(); }

  std::string Take() {
    if (_saved < 0)
      return _text;
    fflush(_stream);
    dup2(_saved, _fd);
    close(_saved);
    _saved = -1;
    char buffer[4096];
    ssize_t n;
    while ((n = read(_read, buffer, sizeof buffer)) > 0)
      _text.append(buffer, static_cast<size_t>(n));
    close(_read);
    return _text;
  }

private:
  FILE *_stream;
  int _fd;
  int _read = -1;
  int _saved = -1;
  std::string _text;
};

// The console with its state reset, a fake clock at 2026-12-16 09:05:07 (local time of the
// fake clock) and no world, engine or shutdown.
class Console : public testing::Test {
protected:
  Console() {
    _previous = SetFrameFunctionsForTesting(&ConsoleFrameFunctions);
    _clock.SetLocalTime(2026, 12, 16, 9, 5, 7);
    SetTimeStampMode(TimeStampNone);
    ClearLastWarning();
    SetWorldWarningHook(nullptr);
    SetEngineDiagTextHook(nullptr);
    SetShutdownApplicationHook(nullptr);
    SetGenerateShadersOption(false);
  }
  ~Console() override {
    SetTimeStampMode(TimeStampNone);
    ClearLastWarning();
    SetWorldWarningHook(nullptr);
    SetEngineDiagTextHook(nullptr);
    SetGenerateShadersOption(false);
    SetFrameFunctionsForTesting(_previous);
  }

  testkit::FakeClock _clock;
  AppFrameFunctions *_previous;
};

TEST_F(Console, ReportLineStamps) {
  struct Case {
    int32_t mode;
    const char *line;
  } cases[] = {
      {TimeStampNone, "text 42\n"},
      {TimeStampShort, " 9:05:07 text 42\n"},
      {TimeStampFull, "2026/12/16,  9:05:07 text 42\n"},
      {7, "\n"}, // an unknown mode gives an empty line
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    SetTimeStampMode(c.mode);
    Captured err(stderr, 2);
    ReportLog("text %d", 42);
    EXPECT_EQ(err.Take(), c.line);
  }
  SetTimeStampMode(TimeStampShort);
  Captured err(stderr, 2);
  DiagLog("DebugFSM: %s", "state");
  EXPECT_EQ(err.Take(), " 9:05:07 DebugFSM: state\n");
}

TEST_F(Console, LongReportTextIsCutTo1023Characters) {
  const std::string text(2000, 't');
  for (int32_t mode : {TimeStampNone, TimeStampShort, TimeStampFull}) {
    SCOPED_TRACE(mode);
    SetTimeStampMode(mode);
    Captured err(stderr, 2);
    ReportLog("%s", text.c_str());
    std::string out = err.Take();
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out[1022], 't');
  }
}

TEST_F(Console, DebugLogCutsAt510WithoutStamp) {
  SetTimeStampMode(TimeStampFull);
  Captured err(stderr, 2);
  DebugLog("%s", std::string(600, 'd').c_str());
  DebugLog("%s", "Array index out of range");
  EXPECT_EQ(err.Take(), std::string(510, 'd') + "\nArray index out of range\n");
}

TEST_F(Console, TimeStampModeFromText) {
  struct Case {
    const char *text;
    int32_t mode;
  } cases[] = {
      {"SHORT", TimeStampShort}, {"bogus", TimeStampShort}, {"Full", TimeStampFull},
      {nullptr, TimeStampFull},  {"none", TimeStampNone},   {"", TimeStampNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    SetTimeStampModeFromText(c.text);
    EXPECT_EQ(GetTimeStampMode(), c.mode);
  }
}

TEST_F(Console, WarningsAreAlwaysLoggedAndShownOnlyAboveTheHighestLevel) {
  Captured out(stdout, 1);
  Captured err(stderr, 2);
  WarningMessage("first %d", 1);
  WarningMessage("second");
  EXPECT_EQ(GetHighestWarningLevel(), 2);
  WarningMessageLevel(3, "third");
  WarningMessageLevel(1, "fourth");
  EXPECT_EQ(err.Take(), "Warning Message: first 1\nWarning Message: second\n"
                        "Warning Message: third\nWarning Message: fourth\n");
  EXPECT_EQ(out.Take(), "first 1\nthird\n");
  EXPECT_EQ(GetHighestWarningLevel(), 3);
  EXPECT_STREQ(GetLastWarningText().Data(), "third");

  ClearLastWarning();
  EXPECT_EQ(GetHighestWarningLevel(), 0);
  EXPECT_TRUE(GetLastWarningText().IsNull());
}

TEST_F(Console, WarningTextIsCutTo1022Characters) {
  Captured out(stdout, 1);
  Captured err(stderr, 2);
  WarningMessage("%s", std::string(1500, 'w').c_str());
  EXPECT_EQ(out.Take(), std::string(1022, 'w') + "\n");
  EXPECT_EQ(GetLastWarningText().GetLength(), 1022);
  // "Warning Message: " and the text share the 1023 characters of the report line.
  EXPECT_EQ(err.Take().size(), 1024u);
}

std::string WorldShown;
void WorldShow(const char *text) { WorldShown += std::string(text) + ";"; }

TEST_F(Console, WithAWorldWarningsGoToItUnlessGenerateShaders) {
  WorldShown.clear();
  SetWorldWarningHook(WorldShow);
  Captured out(stdout, 1);
  Captured err(stderr, 2);
  WarningMessage("to the world");
  SetGenerateShadersOption(true);
  WarningMessageLevel(3, "quiet");
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(WorldShown, "to the world;");
  EXPECT_STREQ(GetLastWarningText().Data(), "quiet"); // recorded all the same
}

TEST_F(Console, ToolsShowWarningsOnTheErrorStream) {
  SetShownWarningsToErrorStream(true);
  Captured out(stdout, 1);
  Captured err(stderr, 2);
  WarningMessage("partial output follows");
  SetShownWarningsToErrorStream(false);
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(err.Take(), "Warning Message: partial output follows\npartial output follows\n");
}

// A warning raised while one is being shown is logged, raises the level, but is not shown.
void NestedWarning(const char *text) {
  WorldShown += std::string(text) + ";";
  WarningMessageLevel(3, "nested");
}

TEST_F(Console, WarningRaisedWhileShowingIsOnlyLogged) {
  WorldShown.clear();
  SetWorldWarningHook(NestedWarning);
  Captured err(stderr, 2);
  WarningMessageLevel(1, "outer");
  EXPECT_EQ(err.Take(), "Warning Message: outer\nWarning Message: nested\n");
  EXPECT_EQ(WorldShown, "outer;");
  EXPECT_EQ(GetHighestWarningLevel(), 3);
  EXPECT_STREQ(GetLastWarningText().Data(), "outer");
}

TEST_F(Console, WarningFromAnotherThreadIsOnlyLogged) {
  Captured out(stdout, 1);
  Captured err(stderr, 2);
  std::thread other([] { WarningMessageLevel(3, "from a worker"); });
  other.join();
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(err.Take(), "Warning Message: from a worker\n");
  EXPECT_EQ(GetHighestWarningLevel(), 0);
  EXPECT_TRUE(GetLastWarningText().IsNull());
}

void ShutdownWritesAndNests() {
  fputs("shutdown\n", stderr);
  FatalErrorMessage("raised during shutdown");
  fputs("after nested\n", stderr);
}

// A fatal error inside the teardown starts no second teardown and never returns: the first
// text, then its own, and the process ends with 1.
TEST_F(Console, FatalErrorInsideTheShutdownEndsTheProcessWithBothTexts) {
  SetShutdownApplicationHook(ShutdownWritesAndNests);
  EXPECT_EXIT(FatalErrorMessage("Out of memory (%d bytes)", 12), testing::ExitedWithCode(1),
              "shutdown\nOut of memory \\(12 bytes\\)\nraised during shutdown\n$");
  SetShutdownApplicationHook(nullptr);
}

TEST_F(Console, FatalTextIsCutTo254Characters) {
  EXPECT_EXIT(FatalErrorMessage("%s", std::string(300, 'f').c_str()), testing::ExitedWithCode(1),
              "(^|\n)f{254}\n");
}

TEST_F(Console, WarningAboveLevelThreeIsFatal) {
  EXPECT_EXIT(WarningMessageLevel(4, "level %d", 4), testing::ExitedWithCode(1), "(^|\n)level 4\n");
}

struct DiagCall {
  int32_t handle, id, durationMs;
  std::string text;
};
std::vector<DiagCall> DiagCalls;
int32_t NextHandle = 100;
int32_t EngineShow(int32_t handle, int32_t id, int32_t durationMs, const char *text) {
  DiagCalls.push_back({handle, id, durationMs, text});
  return handle < 0 ? NextHandle++ : handle;
}

TEST_F(Console, OnScreenMessagesNeedAnEngine) {
  DiagCalls.clear();
  int32_t handle = -1;
  ShowMessage(500, "Lag diags %s", "x");
  ShowDiagMessage(&handle, 3, 1000, "diag %d", 1);
  EXPECT_TRUE(DiagCalls.empty());
  EXPECT_EQ(handle, -1);

  SetEngineDiagTextHook(EngineShow);
  ShowDiagMessage(&handle, 3, 1000, "diag %d", 1);
  EXPECT_EQ(handle, 100);
  ShowDiagMessage(&handle, 3, 1000, "%s", std::string(400, 'x').c_str());
  ShowMessage(500, "Lag diags %s", "100%");
  ShowMessage(500, "again");
  ASSERT_EQ(DiagCalls.size(), 4u);
  EXPECT_EQ(DiagCalls[0].handle, -1);
  EXPECT_EQ(DiagCalls[0].text, "diag 1");
  EXPECT_EQ(DiagCalls[1].handle, 100);
  EXPECT_EQ(DiagCalls[1].id, 3);
  EXPECT_EQ(DiagCalls[1].text, std::string(254, 'x'));
  // ShowMessage keeps one shared handle, id 0, and passes its text unformatted.
  EXPECT_EQ(DiagCalls[2].text, "Lag diags 100%");
  EXPECT_EQ(DiagCalls[2].id, 0);
  EXPECT_EQ(DiagCalls[2].durationMs, 500);
  EXPECT_EQ(DiagCalls[3].handle, DiagCalls[2].handle < 0 ? 101 : DiagCalls[2].handle);
}

TEST_F(Console, GlobalTickCountRoundsToTheNearestMillisecond) {
  ResetGlobalTickStartForTesting();
  EXPECT_EQ(GlobalTickCount(), 0u);
  _clock.Advance(1499);
  EXPECT_EQ(GlobalTickCount(), 1u);
  _clock.Advance(1);
  EXPECT_EQ(GlobalTickCount(), 2u);
  _clock.Advance(int64_t(1) << 32 << 10); // wraps in 32 bits
  EXPECT_EQ(GlobalTickCount(), static_cast<uint32_t>(((int64_t(1) << 42) + 1500 + 500) / 1000));
  ResetGlobalTickStartForTesting();
}

} // namespace
