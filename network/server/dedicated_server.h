// The dedicated server as start-up and the shutdown see it: starting it from the server
// configuration, whether it wrote the process-id file, and its shared tables. Main thread only.
#pragma once

#include <cstdint>

class ParamFile;
class RefString;

// The session's places for the server configuration: "maxPlayers" and one more for the
// server's own local client; 65 without the key.
int32_t GetDedicatedSessionLimit(const ParamFile &config);

// Creates the server (mode 2: dedicated) from the server configuration through the network
// manager. On success prints the banner with the bound port and writes the "pid=" file; else
// prints "Server creation failed : %d" with the command-line port and answers false.
bool StartDedicatedServer(int32_t mode, const RefString &serverConfigName);
// True once the server wrote the "pid=" file; the shutdown deletes the file only then.
bool DedicatedServerWrotePidFile();
// Releases the server's shared tables; none outlive the server.
void ReleaseDedicatedServerTables();
// Releases the network server's own tables (shutdown); none outlive the server.
void ReleaseNetworkServerTables();
