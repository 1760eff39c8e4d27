// The frame-functions interface through which all logging, warnings, fatal errors, on-screen
// diagnostics and the millisecond tick go, and the free functions that format their arguments
// and forward them to the one object in use. The object is fixed from program load to exit;
// the free functions may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>

class RefString;

#define FRAME_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

// Every operation has a base body (doing nothing, 0 or true); an implementation overrides what
// it serves. Objects are static and never deleted through this interface.
class AppFrameFunctions {
public:
  // The report channel.
  virtual void ReportLog(const char *format, va_list args);
  // State-machine trace lines ("DebugFSM: ...").
  virtual void DiagLog(const char *format, va_list args);
  // Internal errors, such as "%s" with "Array index out of range".
  virtual void DebugLog(const char *format, va_list args);
  virtual void AuxiliaryLog(const char *format, va_list args);
  virtual void WarningMessageLevel(int32_t level, const char *format, va_list args);
  // Does not return in the console implementation; the base returns.
  virtual void FatalErrorMessage(const char *format, va_list args);
  virtual void WarningMessage(const char *format, va_list args);
  // A finished text shown on screen for the duration.
  virtual void ShowMessage(int32_t durationMs, const char *text);
  // An on-screen diagnostic line; `handle` is read and written back (negative asks for a new
  // handle).
  virtual void ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs, const char *format,
                               va_list args);
  // Milliseconds; callers keep 32 bits and compare wrap-safely.
  virtual uint32_t GlobalTickCount();
  // Asked by the file server with the id (pthread_self) of the thread that started it.
  virtual bool FileServerThreadQuery(uint64_t threadId);
  // Asked once when the file server starts.
  virtual bool FileServerStartQuery();

protected:
  constexpr AppFrameFunctions() = default;
  ~AppFrameFunctions() = default;
};

// The object in use (never null).
AppFrameFunctions *CurrentFrameFunctions();

void ReportLog(const char *format, ...) FRAME_PRINTF(1, 2);
void DiagLog(const char *format, ...) FRAME_PRINTF(1, 2);
void DebugLog(const char *format, ...) FRAME_PRINTF(1, 2);
void AuxiliaryLog(const char *format, ...) FRAME_PRINTF(1, 2);
void WarningMessageLevel(int32_t level, const char *format, ...) FRAME_PRINTF(2, 3);
void FatalErrorMessage(const char *format, ...) FRAME_PRINTF(1, 2);
void WarningMessage(const char *format, ...) FRAME_PRINTF(1, 2);
// Formats first (cut to 510 characters), then passes the finished text.
void ShowMessage(int32_t durationMs, const char *format, ...) FRAME_PRINTF(2, 3);
// Formats first (cut to 510 characters), then passes the finished text with "%s".
void ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs, const char *format, ...)
    FRAME_PRINTF(4, 5);
// Splits the text into lines of at most 80 characters (at newlines, else at the last white
// space, else hard) shown on handles[0], handles[1], ... with the rest always on the last one.
void ShowDiagLines(int32_t durationMs, const char *text, int32_t *handles, int32_t count);
uint32_t GlobalTickCount();
bool FileServerThreadQuery(uint64_t threadId);
bool FileServerStartQuery();

// The formatted text cut to 1022 characters; an empty result gives the null string.
RefString FormatString(const char *format, ...) FRAME_PRINTF(1, 2);
// The decimal text of the number ("%d").
RefString FormatInt(int32_t value);

// Storage policy over the C library heap itself (not the allocator interface), for record
// arrays that must not show up in the allocator's figures.
struct MemAllocCLib {
  // `size` may be raised by the policy; the default keeps it. Null on failure.
  static void *Allocate(int32_t &size);
  static void Free(void *block);
  // Never resizes in place.
  static bool ResizeInPlace(void *block, int32_t size);
};
