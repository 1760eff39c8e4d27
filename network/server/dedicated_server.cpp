#include "network/server/dedicated_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/containers/ref_string.h"
#include "core/platform/paths.h"
#include "network/manager/network_manager.h"
#include "network/server/network_server.h"
#include "network/session/net_transp.h"
#include "settings/console_output.h"
#include "settings/options.h"

namespace {

bool PidFileWritten = false;

// The session's places without "maxPlayers": the default maximum and the local client.
constexpr int32_t DefaultSessionLimit = 65;

// Writes the process id and a newline to the "pid=" file, readable by everyone (0644).
void WritePidFile() {
  RefString name = GetPidFileName();
  if (name.GetLength() == 0)
    return;
  char path[MaxPathLength + 1];
  snprintf(path, sizeof(path), "%s", name.Data());
  ConvertToUnixPath(path);
  FILE *file = fopen(path, "w");
  if (file == nullptr)
    return;
  fprintf(file, "%d\n", int(getpid()));
  fclose(file);
  chmod(path, 0644);
  PidFileWritten = true;
}

} // namespace

int32_t GetDedicatedSessionLimit(const ParamFile &config) {
  ParamEntryRef maxPlayers = config.FindEntry("maxPlayers");
  return maxPlayers.NotNull() ? maxPlayers->GetInt() + 1 : DefaultSessionLimit;
}

bool StartDedicatedServer(int32_t mode, const RefString &serverConfigName) {
  (void)mode;
  NetworkManager &manager = GetNetworkManager();
  if (GetGamerTag().GetLength() > 0)
    manager.InitWithoutEnumeration();
  else
    manager.Init(RefString(), GetNetworkPort(), false);

  ParamFile config;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  if (serverConfigName.GetLength() == 0 ||
      ParamFileParse(config, serverConfigName.Data(), options) != ParamParseOk)
    config.Clear();
  ParamEntryRef passwordEntry = config.FindEntry("password");
  RefString password = passwordEntry.NotNull() ? passwordEntry->GetValue() : RefString();
  int32_t limit = GetDedicatedSessionLimit(config);

  manager.CreateSession(2, RefString(), password, limit, false, GetNetworkPort(), true,
                        serverConfigName, 0);
  NetworkServer *server = manager.GetServer();
  if (server != nullptr && server->GetTransport() != nullptr) {
    PrintLine("Vasq 2 Xq Console version 1.59 : port %d - %s",
              int(server->GetTransport()->GetPort()), "Sockets");
    // Standard output may be a pipe or a log file: the line must not wait in the buffer.
    fflush(stdout);
    WritePidFile();
    return true;
  }
  PrintLine("Server creation failed : %d", GetNetworkPort());
  fflush(stdout);
  return false;
}

bool DedicatedServerWrotePidFile() { return PidFileWritten; }

// No shared tables of the dedicated server are kept beyond the server's lifetime.
void ReleaseDedicatedServerTables() {}

void ReleaseNetworkServerTables() {}
