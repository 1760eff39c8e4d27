#include "network/component/network_seams.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/fileserver/file_server.h"
#include "settings/file_names.h"

namespace {

int32_t (*GameTimeSource)() = nullptr;
bool DiagHeaderArmed = true;
void (*DiagObserver)(const char *line) = nullptr;
int32_t InstanceTempNumber = 0;

} // namespace

int32_t GlobalGameTime() { return GameTimeSource != nullptr ? GameTimeSource() : 0; }

void SetGlobalGameTimeSource(int32_t (*source)()) { GameTimeSource = source; }

void NetworkDiagLog(const char *format, ...) {
  if (DiagHeaderArmed) {
    DiagHeaderArmed = false;
    ReportLog("Network simulation, time = %.3f", GlobalGameTime() * 0.001);
  }
  if (DiagObserver == nullptr)
    return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  DiagObserver(line);
}

void RearmNetworkDiagLog() { DiagHeaderArmed = true; }

void SetNetworkDiagLogObserver(void (*observer)(const char *line)) { DiagObserver = observer; }

RefString GetUserDirectory() { return GetPlatformUserDirectory(); }

RefString GetInstanceTempDirectory() {
  char folder[64];
  std::snprintf(folder, sizeof(folder), "%s\\Tmp%d\\", GetUserDirectory().Data(),
                int(InstanceTempNumber));
  CreatePath(folder);
  folder[std::strlen(folder) - 1] = 0;
  return RefString(folder);
}

void SetInstanceTempNumber(int32_t number) { InstanceTempNumber = number; }
