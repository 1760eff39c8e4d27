#include "network/component/network_seams.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/platform/paths.h"
#include "files/fileserver/file_server.h"
#include "settings/file_names.h"

namespace {

int32_t (*GameTimeSource)() = nullptr;
bool DiagHeaderArmed = true;
void (*DiagObserver)(const char *line) = nullptr;
// The instance folder name of the session; null before one.
RefString InstanceFolderName;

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

namespace {

// The platform's user folder, made when missing; false (nothing written) without one.
bool UserFolder(RefString &folder) {
  char buffer[MaxPathLength + 1];
  if (!GetUserDirectoryBuf(buffer))
    return false;
  folder = RefString(buffer);
  char path[MaxPathLength + 2];
  if (std::snprintf(path, sizeof(path), "%s\\", buffer) < int(sizeof(path)))
    CreatePath(path);
  return true;
}

// The folder and the name, with a "\\" between them unless the folder ends in one.
RefString JoinFolder(const RefString &folder, const RefString &name) {
  const char *text = folder.Data();
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\\')
    return folder + name;
  return folder + RefString("\\") + name;
}

} // namespace

RefString GetUserDirectory() {
  RefString folder;
  return UserFolder(folder) ? folder : RefString(".");
}

RefString GetUserTempDirectory() {
  RefString folder;
  return UserFolder(folder) ? JoinFolder(folder, RefString("tmp")) : RefString("tmp");
}

RefString GetInstanceTempDirectory() {
  RefString folder;
  if (UserFolder(folder) && InstanceFolderName.NotNull())
    return JoinFolder(folder, InstanceFolderName);
  return InstanceFolderName;
}

void SetInstanceTempNumber(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof(name), "Tmp%d", int(number));
  InstanceFolderName = RefString(name);
}

void ClearInstanceTempDirectory() { InstanceFolderName = RefString(); }
