// The console frame functions of the dedicated server: report, debug and warning lines go to
// the error stream, fatal errors end the process, the millisecond tick starts at its first
// call. The object holds no data; its state lives in this module's globals. Lines may be
// written from any thread; warnings are shown (world or standard output) only on the main
// thread, and the hooks below are set on the main thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/log/frame_functions.h"

class RefString;

class ZRNFrameFunctions final : public AppFrameFunctions {
public:
  constexpr ZRNFrameFunctions() = default;

  // A line of at most 1023 characters (time stamp and text) and a newline.
  void ReportLog(const char *format, va_list args) override;
  void DiagLog(const char *format, va_list args) override;
  // The text cut to 510 characters and a newline, without stamp.
  void DebugLog(const char *format, va_list args) override;
  // Levels above 3 are fatal; others are warnings of that level.
  void WarningMessageLevel(int32_t level, const char *format, va_list args) override;
  // ShutdownOnFatalError; never returns.
  void FatalErrorMessage(const char *format, va_list args) override;
  // A warning of level 2.
  void WarningMessage(const char *format, va_list args) override;
  void ShowMessage(int32_t durationMs, const char *text) override;
  void ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs, const char *format,
                       va_list args) override;
  // Milliseconds since the first call, rounded to the nearest.
  uint32_t GlobalTickCount() override;
};

// The one console object the frame-functions pointer refers to.
extern ZRNFrameFunctions ConsoleFrameFunctions;

// Time stamp of report lines: 0 none, 1 "%2d:%02d:%02d ", 2 "%4d/%02d/%02d, %2d:%02d:%02d "
// (local time). Another value gives empty report lines.
constexpr int32_t TimeStampNone = 0;
constexpr int32_t TimeStampShort = 1;
constexpr int32_t TimeStampFull = 2;
int32_t GetTimeStampMode();
void SetTimeStampMode(int32_t mode);
// "none", "short" or "full" in any letter case; anything else leaves the mode unchanged.
void SetTimeStampModeFromText(const char *text);

// Sets the highest warning level shown back to 0 and drops the last warning text.
void ClearLastWarning();
int32_t GetHighestWarningLevel();
// The text of the last warning shown (null when none).
RefString GetLastWarningText();

// The orderly shutdown a fatal error runs before it exits; start-up installs it (null: none).
using ShutdownFunction = void (*)();
void SetShutdownApplicationHook(ShutdownFunction shutdown);
void ShutdownApplication();

// The fatal-error operation of the console; never returns. The first fatal error on the main
// thread formats its text (cut to 254 characters), runs ShutdownApplication once, writes the text
// and a newline to the error stream and exits with 1. On another thread it hands the text to the
// main thread (TakePendingFatalError) and waits for good; untaken after 10 s it writes the text
// itself and ends the process with 1. A later fatal error never returns either: on the main
// thread (inside the teardown) the first text and its own follow and the process ends with 1 at
// once; on another thread it waits for good.
void ShutdownOnFatalError(const char *format, va_list args);
// Main thread: takes a fatal error another thread handed over and ends the process through the
// teardown; returns when there is none (or on another thread).
void TakePendingFatalError();
// The main thread's id equals the process id.
bool IsMainThread();

// The "generateshaders" option: warnings are not handed to the world.
void SetGenerateShadersOption(bool on);
// Command-line tools: a warning shown without a world goes to the error stream, so that the
// standard output holds only the tool's result (the server shows it on the standard output).
void SetShownWarningsToErrorStream(bool on);

// World::ShowWarningMessage of the one world; installed while a world exists. Null means no
// world: a shown warning goes to the standard output instead.
using WorldWarningFunction = void (*)(const char *text);
void SetWorldWarningHook(WorldWarningFunction show);

// Engine::ShowDiagText (handle, id, duration, text) -> handle used; installed while an engine
// exists. Null means no engine: on-screen messages are dropped.
using EngineDiagTextFunction = int32_t (*)(int32_t handle, int32_t id, int32_t durationMs,
                                           const char *text);
void SetEngineDiagTextHook(EngineDiagTextFunction show);
