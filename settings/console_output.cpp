#include "settings/console_output.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/containers/ref_string.h"
#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "settings/shell.h"

namespace {

constexpr size_t MessageBuffer = 1024; // stamp, text and terminator
constexpr size_t NetLogCopy = 512;     // at most 511 characters reach the network log
constexpr size_t PrintBuffer = 512;    // cut to 510 characters
constexpr size_t DescriptorBuffer = 1024;
constexpr int32_t AddonLineLimit = 80;

std::atomic<ServerLogFileFunction> ServerLogFile{nullptr};

// Writes every byte (a short write continues, an interrupted one is repeated).
void WriteAll(int descriptor, const char *text, size_t length) {
  while (length > 0) {
    ssize_t written = write(descriptor, text, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    text += written;
    length -= size_t(written);
  }
}

} // namespace

void ConsoleMessageV(const char *format, va_list args) {
  char line[MessageBuffer];
  tm now;
  LocalTimeNow(now);
  int stamp = snprintf(line, sizeof(line), "%2d:%02d:%02d ", now.tm_hour, now.tm_min, now.tm_sec);
  size_t used = stamp > 0 ? size_t(stamp) : 0;
  if (used >= sizeof(line))
    used = sizeof(line) - 1;
  vsnprintf(line + used, sizeof(line) - used, format, args);
  size_t length = strlen(line);

  fwrite(line, 1, length, stdout);
  fputc('\n', stdout);
  fflush(stdout);

  ServerLogFileFunction logFile = ServerLogFile.load();
  if (FILE *file = logFile != nullptr ? logFile() : nullptr) {
    fwrite(line, 1, length, file);
    fputc('\n', file);
    fflush(file);
  }

  if (IsNetLogEnabled()) {
    char copy[NetLogCopy];
    size_t copied = length < NetLogCopy - 1 ? length : NetLogCopy - 1;
    memcpy(copy, line, copied);
    copy[copied] = 0;
    NetLog("%s", copy);
  }
}

void ConsoleMessage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  ConsoleMessageV(format, args);
  va_end(args);
}

void PrintLine(const char *format, ...) {
  char text[PrintBuffer];
  text[0] = 0;
  va_list args;
  va_start(args, format);
  vsnprintf(text, PrintBuffer - 1, format, args);
  va_end(args);
  text[PrintBuffer - 2] = 0;
  size_t length = strlen(text);
  text[length] = '\n';
  fwrite(text, 1, length + 1, stdout);
}

int32_t WriteToDescriptor(int descriptor, const char *format, ...) {
  char text[DescriptorBuffer];
  va_list args;
  va_start(args, format);
  int full = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (full < 0) {
    // Nothing usable was formatted.
    return int32_t(DescriptorBuffer - 1);
  }
  size_t length = size_t(full) < DescriptorBuffer - 1 ? size_t(full) : DescriptorBuffer - 1;
  WriteAll(descriptor, text, length);
  return full;
}

void TraceLog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->DiagLog(format, args);
  va_end(args);
}

void SetServerLogFileHook(ServerLogFileFunction hook) { ServerLogFile.store(hook); }

int32_t GetDistributionId() { return 0; }

RefString GetNullValue() { return RefString(); }

int32_t GetEngineQuery1() {
  const EngineShellHooks *hooks = GetEngineShellHooks();
  return hooks != nullptr && hooks->query1 != nullptr ? hooks->query1() : 0;
}

int32_t GetEngineQuery2() {
  const EngineShellHooks *hooks = GetEngineShellHooks();
  return hooks != nullptr && hooks->query2 != nullptr ? hooks->query2() : 0;
}

void WriteMissionContext(int descriptor, const ContextReport &report) {
  if (strcmp(report.missionName, report.missionFile) != 0)
    WriteToDescriptor(descriptor, "file:     %s (%s)\r\n", report.missionName, report.missionFile);
  else
    WriteToDescriptor(descriptor, "file:     %s\r\n", report.missionName);
  WriteToDescriptor(descriptor, "world:    %s\r\n", report.worldName);
  if (report.campaignName[0] != 0)
    WriteToDescriptor(descriptor, "campaign: %s\r\n", report.campaignName);
  if (report.battleName[0] != 0)
    WriteToDescriptor(descriptor, "battle:   %s\r\n", report.battleName);
  if (report.missionTitle[0] != 0)
    WriteToDescriptor(descriptor, "mission:  %s\r\n", report.missionTitle);
}

bool WriteEngineContext(int descriptor, const ContextReport &report) {
  if (!report.hasEngine)
    return false;
  WriteToDescriptor(descriptor, "graphics:  %s\r\n", report.device);
  WriteToDescriptor(descriptor, "resolution:  %dx%dx%d%s\r\n", report.width, report.height,
                    report.depth, report.wBuffer ? ", w-buffer" : "");
  WriteToDescriptor(descriptor, "Addons:\r\n");
  int32_t lineLength = 0;
  for (int32_t i = 0; i < report.addonCount; ++i) {
    const ContextAddonItem &addon = report.addons[i];
    char item[DescriptorBuffer];
    int n = snprintf(item, sizeof(item), "%s in %s", addon.name, addon.file);
    int32_t itemLength = n < 0 ? 0 : n;
    if (lineLength > 0 && lineLength + itemLength > AddonLineLimit) {
      WriteToDescriptor(descriptor, "\r\n");
      lineLength = 0;
    }
    WriteToDescriptor(descriptor, lineLength == 0 ? "  %s" : ", %s", item);
    lineLength += itemLength;
  }
  if (lineLength > 0)
    WriteToDescriptor(descriptor, "\r\n");
  if (report.mods[0] != 0)
    WriteToDescriptor(descriptor, "Mods: %s\r\n", report.mods);
  WriteToDescriptor(descriptor, "Distribution: %d\r\n", report.distributionId);
  return true;
}
