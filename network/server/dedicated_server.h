// The dedicated server as start-up and the shutdown see it: starting it from the server
// configuration, whether it wrote the process-id file, and its shared tables. Stand-in until the
// network server replaces it: the server cannot be created yet. Main thread only.
#pragma once

#include <cstdint>

class RefString;

// Creates the server (mode 2: dedicated) from the server configuration. Here: prints
// "Server creation failed : %d" with the network port and answers false; the process-id file is
// not written.
bool StartDedicatedServer(int32_t mode, const RefString &serverConfigName);
// True once the server wrote the "pid=" file; the shutdown deletes the file only then.
bool DedicatedServerWrotePidFile();
// Releases the server's shared tables (the bank signature table among them); nothing to release
// yet.
void ReleaseDedicatedServerTables();
// Releases the network server's own tables (shutdown); nothing to release yet.
void ReleaseNetworkServerTables();
