#include "core/log/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include "core/containers/ref_string.h"
#include "core/log/clock.h"
#include "core/log/console_testing.h"

constinit ZRNFrameFunctions ConsoleFrameFunctions;

namespace {

// Console state. Only the main thread records and shows warnings; the counters are atomic so
// that a stray call from another thread is still well defined.
std::atomic<int32_t> TimeStampMode{TimeStampNone};
std::atomic<int32_t> HighestWarningLevel{0};
std::atomic<int32_t> WarningNesting{0};
std::atomic<int32_t> FatalErrorCount{0};
RefString LastWarningText;

std::atomic<ShutdownFunction> ShutdownHook{nullptr};
std::atomic<bool> GenerateShaders{false};
std::atomic<bool> ShownWarningsToErrorStream{false};
std::atomic<WorldWarningFunction> WorldWarningHook{nullptr};
std::atomic<EngineDiagTextFunction> EngineDiagTextHook{nullptr};

// The start of the millisecond tick, taken once by the first GlobalTickCount.
std::mutex TickStartLock;
std::atomic<bool> TickStarted{false};
std::atomic<int64_t> TickStart{0};

constexpr size_t ReportBuffer = 1024;  // 1023 characters and the terminator
constexpr size_t DebugBuffer = 512;    // cut to 510 characters
constexpr size_t WarningBuffer = 1024; // cut to 1022 characters
constexpr size_t ShortBuffer = 256;    // cut to 254 characters

// Writes the text and a newline with one call, so lines of two threads never mix.
void WriteLine(FILE *stream, const char *text, size_t length) {
  char line[ReportBuffer + 1];
  if (length > ReportBuffer - 1)
    length = ReportBuffer - 1;
  memcpy(line, text, length);
  line[length] = '\n';
  fwrite(line, 1, length + 1, stream);
}

// vsnprintf into `size` bytes that leaves at most `size - 2` characters, as the cuts need.
void FormatCut(char *text, size_t size, const char *format, va_list args) {
  text[0] = 0;
  vsnprintf(text, size - 1, format, args);
  text[size - 1] = 0;
}

// Builds a report line: the stamp of the mode, then the text, at most 1023 characters.
size_t BuildReportLine(char (&line)[ReportBuffer], const char *format, va_list args) {
  line[0] = 0;
  line[ReportBuffer - 1] = 0;
  int32_t mode = TimeStampMode.load(std::memory_order_relaxed);
  if (mode == TimeStampNone) {
    vsnprintf(line, ReportBuffer, format, args);
    return strlen(line);
  }
  if (mode != TimeStampShort && mode != TimeStampFull)
    return 0;
  tm now;
  LocalTimeNow(now);
  int stamp;
  if (mode == TimeStampShort)
    stamp = snprintf(line, ReportBuffer, "%2d:%02d:%02d ", now.tm_hour, now.tm_min, now.tm_sec);
  else
    stamp = snprintf(line, ReportBuffer, "%4d/%02d/%02d, %2d:%02d:%02d ", now.tm_year + 1900,
                     now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  size_t used = stamp > 0 ? static_cast<size_t>(stamp) : 0;
  char text[ReportBuffer];
  text[0] = 0;
  vsnprintf(text, ReportBuffer, format, args);
  size_t length = strnlen(text, ReportBuffer - 1 - used);
  memcpy(line + used, text, length);
  line[used + length] = 0;
  return used + length;
}

int64_t TickStartValue() {
  if (!TickStarted.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(TickStartLock);
    if (!TickStarted.load(std::memory_order_relaxed)) {
      TickStart.store(TimeMicroseconds(), std::memory_order_relaxed);
      TickStarted.store(true, std::memory_order_release);
    }
  }
  return TickStart.load(std::memory_order_relaxed);
}

void ReportFormatted(ZRNFrameFunctions &console, const char *format, ...) FRAME_PRINTF(2, 3);
void ReportFormatted(ZRNFrameFunctions &console, const char *format, ...) {
  va_list args;
  va_start(args, format);
  console.ReportLog(format, args);
  va_end(args);
}

void ShowDiagFormatted(ZRNFrameFunctions &console, int32_t *handle, int32_t id, int32_t durationMs,
                       const char *format, ...) FRAME_PRINTF(5, 6);
void ShowDiagFormatted(ZRNFrameFunctions &console, int32_t *handle, int32_t id, int32_t durationMs,
                       const char *format, ...) {
  va_list args;
  va_start(args, format);
  console.ShowDiagMessage(handle, id, durationMs, format, args);
  va_end(args);
}

// A warning of a level (at most 3): always logged; shown only on the main thread, when the
// level is above the highest shown and no warning is being shown.
void Warning(ZRNFrameFunctions &console, int32_t level, const char *format, va_list args) {
  char text[WarningBuffer];
  FormatCut(text, WarningBuffer, format, args);
  ReportFormatted(console, "Warning Message: %s", text);
  if (!IsMainThread())
    return;
  if (level <= HighestWarningLevel.load())
    return;
  HighestWarningLevel.store(level);
  if (WarningNesting.load() > 0)
    return;
  WarningNesting.fetch_add(1);
  LastWarningText = RefString(text);
  WorldWarningFunction world = WorldWarningHook.load();
  if (world != nullptr) {
    if (!GenerateShaders.load())
      world(text);
  } else {
    FILE *stream = ShownWarningsToErrorStream.load() ? stderr : stdout;
    WriteLine(stream, text, strlen(text));
    fflush(stream);
  }
  WarningNesting.fetch_sub(1);
}

// The fatal path. The first fatal error's text waits here until it is written; a worker thread
// hands it to the main thread through `FatalHandoff` (0 none, 1 handed over, 2 taken by the main
// thread, 3 given up by the worker after the park limit).
constexpr uint32_t FatalParkLimitMs = 10000;
constexpr uint32_t FatalParkPollMs = 10;
char FirstFatalText[ShortBuffer];
std::atomic<int32_t> FatalHandoff{0};
std::atomic<bool> FatalTeardownRunning{false};

void WriteFatalLine(const char *text) {
  WriteLine(stderr, text, strlen(text));
  fflush(stderr);
}

// A thread that may not end the process waits here for good; the process ends elsewhere.
[[noreturn]] void ParkForever() {
  for (;;)
    pause();
}

// The first fatal error, on the main thread: the teardown once, the text, status 1.
[[noreturn]] void FinishFirstFatal() {
  FatalTeardownRunning.store(true);
  ShutdownApplication();
  WriteFatalLine(FirstFatalText);
  exit(1);
}

} // namespace

bool IsMainThread() { return gettid() == getpid(); }

void ShutdownOnFatalError(const char *format, va_list args) {
  char text[ShortBuffer];
  FormatCut(text, ShortBuffer, format, args);
  const bool mainThread = IsMainThread();
  if (FatalErrorCount.fetch_add(1) == 0) {
    memcpy(FirstFatalText, text, sizeof(text));
    if (mainThread)
      FinishFirstFatal();
    // Only the main thread may tear down: hand the text over and wait until it is taken. A main
    // thread that never looks again must not keep the process alive.
    FatalHandoff.store(1);
    for (uint32_t waited = 0; waited < FatalParkLimitMs; waited += FatalParkPollMs) {
      if (FatalHandoff.load() == 2)
        ParkForever();
      SleepMs(FatalParkPollMs);
    }
    int32_t expected = 1;
    if (FatalHandoff.compare_exchange_strong(expected, 3)) {
      WriteFatalLine(text);
      _exit(1);
    }
    ParkForever();
  }
  if (!mainThread)
    ParkForever();
  // A later fatal error on the main thread. A handed-over one not taken yet is taken now.
  int32_t pending = 1;
  if (!FatalTeardownRunning.load() && FatalHandoff.compare_exchange_strong(pending, 2)) {
    FatalTeardownRunning.store(true);
    ShutdownApplication();
  }
  // Inside the teardown: no second teardown; both texts, then the process ends at once.
  WriteFatalLine(FirstFatalText);
  WriteFatalLine(text);
  _exit(1);
}

void TakePendingFatalError() {
  // Long loops call this per item: the atomic first, the two system calls only when a
  // hand-over is pending.
  if (FatalHandoff.load(std::memory_order_relaxed) != 1 || !IsMainThread())
    return;
  int32_t expected = 1;
  if (FatalHandoff.compare_exchange_strong(expected, 2))
    FinishFirstFatal();
}

namespace {} // namespace

void ZRNFrameFunctions::ReportLog(const char *format, va_list args) {
  char line[ReportBuffer];
  size_t length = BuildReportLine(line, format, args);
  WriteLine(stderr, line, length);
}

void ZRNFrameFunctions::DiagLog(const char *format, va_list args) { ReportLog(format, args); }

void ZRNFrameFunctions::DebugLog(const char *format, va_list args) {
  char text[DebugBuffer];
  FormatCut(text, DebugBuffer, format, args);
  WriteLine(stderr, text, strlen(text));
}

void ZRNFrameFunctions::WarningMessageLevel(int32_t level, const char *format, va_list args) {
  if (level > 3)
    FatalErrorMessage(format, args);
  else
    Warning(*this, level, format, args);
}

void ZRNFrameFunctions::FatalErrorMessage(const char *format, va_list args) {
  ShutdownOnFatalError(format, args);
}

void ZRNFrameFunctions::WarningMessage(const char *format, va_list args) {
  Warning(*this, 2, format, args);
}

void ZRNFrameFunctions::ShowMessage(int32_t durationMs, const char *text) {
  static int32_t messageHandle = -1;
  if (EngineDiagTextHook.load() != nullptr)
    ShowDiagFormatted(*this, &messageHandle, 0, durationMs, "%s", text);
}

void ZRNFrameFunctions::ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs,
                                        const char *format, va_list args) {
  EngineDiagTextFunction engine = EngineDiagTextHook.load();
  if (engine == nullptr)
    return;
  char text[ShortBuffer];
  FormatCut(text, ShortBuffer, format, args);
  int32_t none = -1;
  int32_t *place = handle != nullptr ? handle : &none;
  *place = engine(*place, id, durationMs, text);
}

uint32_t ZRNFrameFunctions::GlobalTickCount() {
  int64_t start = TickStartValue();
  uint64_t elapsed = static_cast<uint64_t>(TimeMicroseconds()) - static_cast<uint64_t>(start);
  return static_cast<uint32_t>((elapsed + 500) / 1000);
}

void ResetGlobalTickStartForTesting() {
  std::lock_guard<std::mutex> lock(TickStartLock);
  TickStarted.store(false, std::memory_order_release);
}

int32_t GetTimeStampMode() { return TimeStampMode.load(); }

void SetTimeStampMode(int32_t mode) { TimeStampMode.store(mode); }

void SetTimeStampModeFromText(const char *text) {
  if (text == nullptr)
    return;
  if (StrCmpI(text, "none") == 0)
    SetTimeStampMode(TimeStampNone);
  else if (StrCmpI(text, "short") == 0)
    SetTimeStampMode(TimeStampShort);
  else if (StrCmpI(text, "full") == 0)
    SetTimeStampMode(TimeStampFull);
}

void ClearLastWarning() {
  HighestWarningLevel.store(0);
  LastWarningText.Release();
}

int32_t GetHighestWarningLevel() { return HighestWarningLevel.load(); }

RefString GetLastWarningText() { return LastWarningText; }

void SetShownWarningsToErrorStream(bool on) { ShownWarningsToErrorStream.store(on); }

void SetShutdownApplicationHook(ShutdownFunction shutdown) { ShutdownHook.store(shutdown); }

void ShutdownApplication() {
  ShutdownFunction shutdown = ShutdownHook.load();
  if (shutdown != nullptr)
    shutdown();
}

void SetGenerateShadersOption(bool on) { GenerateShaders.store(on); }

void SetWorldWarningHook(WorldWarningFunction show) { WorldWarningHook.store(show); }

void SetEngineDiagTextHook(EngineDiagTextFunction show) { EngineDiagTextHook.store(show); }
