#include "testing/recording_log.h"

#include <cstdio>
#include <utility>

#include "core/log/clock.h"
#include "core/log/frame_functions_testing.h"

namespace testkit {

const char *ChannelName(LogChannel channel) {
  switch (channel) {
  case LogChannel::Report:
    return "Report";
  case LogChannel::Diag:
    return "Diag";
  case LogChannel::Debug:
    return "Debug";
  case LogChannel::Auxiliary:
    return "Auxiliary";
  case LogChannel::WarningLevel:
    return "WarningLevel";
  case LogChannel::Warning:
    return "Warning";
  case LogChannel::Fatal:
    return "Fatal";
  case LogChannel::Show:
    return "Show";
  case LogChannel::ShowDiag:
    return "ShowDiag";
  }
  return "?";
}

std::ostream &operator<<(std::ostream &out, LogChannel channel) {
  return out << ChannelName(channel);
}

std::string FormatToString(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0)
    return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

RecordingLog::RecordingLog() { _previous = SetFrameFunctionsForTesting(this); }

RecordingLog::~RecordingLog() { SetFrameFunctionsForTesting(_previous); }

std::vector<LogEntry> RecordingLog::Entries() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _entries;
}

std::vector<std::string> RecordingLog::Lines(LogChannel channel) const {
  std::lock_guard<std::mutex> guard(_lock);
  std::vector<std::string> lines;
  for (const LogEntry &entry : _entries)
    if (entry.channel == channel)
      lines.push_back(entry.text);
  return lines;
}

std::vector<std::string> RecordingLog::Transcript() const {
  std::lock_guard<std::mutex> guard(_lock);
  std::vector<std::string> lines;
  for (const LogEntry &entry : _entries)
    lines.push_back(std::string(ChannelName(entry.channel)) + ": " + entry.text);
  return lines;
}

size_t RecordingLog::Count(LogChannel channel) const {
  std::lock_guard<std::mutex> guard(_lock);
  size_t count = 0;
  for (const LogEntry &entry : _entries)
    count += entry.channel == channel;
  return count;
}

void RecordingLog::Clear() {
  std::lock_guard<std::mutex> guard(_lock);
  _entries.clear();
}

void RecordingLog::Record(LogEntry entry) {
  std::lock_guard<std::mutex> guard(_lock);
  _entries.push_back(std::move(entry));
}

void RecordingLog::RecordFormatted(LogChannel channel, const char *format, va_list args,
                                   int32_t level) {
  LogEntry entry{channel, format ? format : "", FormatToString(format, args)};
  entry.level = level;
  Record(std::move(entry));
}

void RecordingLog::ReportLog(const char *format, va_list args) {
  RecordFormatted(LogChannel::Report, format, args);
}

void RecordingLog::DiagLog(const char *format, va_list args) {
  RecordFormatted(LogChannel::Diag, format, args);
}

void RecordingLog::DebugLog(const char *format, va_list args) {
  RecordFormatted(LogChannel::Debug, format, args);
}

void RecordingLog::AuxiliaryLog(const char *format, va_list args) {
  RecordFormatted(LogChannel::Auxiliary, format, args);
}

void RecordingLog::WarningMessageLevel(int32_t level, const char *format, va_list args) {
  RecordFormatted(LogChannel::WarningLevel, format, args, level);
}

void RecordingLog::FatalErrorMessage(const char *format, va_list args) {
  RecordFormatted(LogChannel::Fatal, format, args);
}

void RecordingLog::WarningMessage(const char *format, va_list args) {
  RecordFormatted(LogChannel::Warning, format, args);
}

void RecordingLog::ShowMessage(int32_t durationMs, const char *text) {
  LogEntry entry{LogChannel::Show, "", text ? text : ""};
  entry.durationMs = durationMs;
  Record(std::move(entry));
}

void RecordingLog::ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs,
                                   const char *format, va_list args) {
  LogEntry entry{LogChannel::ShowDiag, format ? format : "", FormatToString(format, args)};
  entry.durationMs = durationMs;
  entry.handle = handle;
  entry.handleValue = handle ? *handle : 0;
  entry.id = id;
  Record(std::move(entry));
}

uint32_t RecordingLog::GlobalTickCount() {
  return static_cast<uint32_t>((static_cast<uint64_t>(TimeMicroseconds()) + 500) / 1000);
}

} // namespace testkit
