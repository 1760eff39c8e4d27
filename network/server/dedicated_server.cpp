#include "network/server/dedicated_server.h"

#include <cstdio>

#include "core/containers/ref_string.h"
#include "settings/console_output.h"
#include "settings/options.h"

// Stand-in until the network server: no server component exists, so creation always fails the
// way the real one reports a port it cannot host on.
bool StartDedicatedServer(int32_t mode, const RefString &serverConfigName) {
  (void)mode, (void)serverConfigName;
  PrintLine("Server creation failed : %d", GetNetworkPort());
  // Standard output may be a pipe or a log file: the line must not wait in the buffer.
  fflush(stdout);
  return false;
}

// Stand-in until the network server: the pid file is never written.
bool DedicatedServerWrotePidFile() { return false; }

// Stand-in until the network server: no bank signature table exists.
void ReleaseDedicatedServerTables() {}

// Stand-in until the network server: no tables exist.
void ReleaseNetworkServerTables() {}
