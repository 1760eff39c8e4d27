// Test-only recording sink behind the frame-functions interface: captures every report, debug,
// warning, fatal and on-screen line with its channel so tests assert exact texts. Constructing
// it installs it, destroying it puts the previous object back. Lines from any thread are
// recorded (under a lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/log/frame_functions.h"

namespace testkit {

enum class LogChannel {
  Report,
  Diag,
  Debug,
  Auxiliary,
  WarningLevel, // WarningMessageLevel
  Warning,      // WarningMessage
  Fatal,
  Show,     // ShowMessage
  ShowDiag, // ShowDiagMessage
};

const char *ChannelName(LogChannel channel);
std::ostream &operator<<(std::ostream &out, LogChannel channel);

struct LogEntry {
  LogChannel channel;
  std::string format; // as passed (ShowMessage has none)
  std::string text;   // the formatted text, never cut
  int32_t level = 0;  // WarningLevel only
  int32_t durationMs = 0;
  int32_t *handle = nullptr; // ShowDiag: the handle place passed
  int32_t handleValue = 0;   // ShowDiag: its value at the call
  int32_t id = 0;            // ShowDiag
};

class RecordingLog final : public AppFrameFunctions {
public:
  RecordingLog();
  ~RecordingLog();
  RecordingLog(const RecordingLog &) = delete;
  RecordingLog &operator=(const RecordingLog &) = delete;

  std::vector<LogEntry> Entries() const;
  // The texts of one channel, in order.
  std::vector<std::string> Lines(LogChannel channel) const;
  // Every entry as "<Channel>: <text>", in order.
  std::vector<std::string> Transcript() const;
  size_t Count(LogChannel channel) const;
  void Clear();

  void ReportLog(const char *format, va_list args) override;
  void DiagLog(const char *format, va_list args) override;
  void DebugLog(const char *format, va_list args) override;
  void AuxiliaryLog(const char *format, va_list args) override;
  void WarningMessageLevel(int32_t level, const char *format, va_list args) override;
  // Records and returns: code after a fatal error keeps running under the sink.
  void FatalErrorMessage(const char *format, va_list args) override;
  void WarningMessage(const char *format, va_list args) override;
  void ShowMessage(int32_t durationMs, const char *text) override;
  void ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs, const char *format,
                       va_list args) override;
  // (TimeMicroseconds() + 500) / 1000 of the clock in use, kept to 32 bits, so a fake clock
  // steers the tick.
  uint32_t GlobalTickCount() override;

private:
  void Record(LogEntry entry);
  void RecordFormatted(LogChannel channel, const char *format, va_list args, int32_t level = 0);

  mutable std::mutex _lock;
  std::vector<LogEntry> _entries;
  AppFrameFunctions *_previous;
};

// The formatted text of a printf-style format and its arguments, at any length.
std::string FormatToString(const char *format, va_list args);

} // namespace testkit
