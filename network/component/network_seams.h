// What the network components read of the subsystems above them, as seams that those
// subsystems install at start-up: the world's game clock and the network manager's links to its
// two components; and the diagnostic line sink of message dumps. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

class NetworkComponent;

// Milliseconds of game time, advanced by the world step and stored by saves ("GlobTime"); read
// when messages are stamped. 0 until the world installs its clock.
int32_t GlobalGameTime();
// The world simulation installs its clock; null goes back to 0.
void SetGlobalGameTimeSource(int32_t (*source)());

// The owner of the components (the network manager): its server and client component, either
// none. The network manager implements it when that subsystem is built.
class INetworkComponentOwner {
public:
  virtual NetworkComponent *GetServerComponent() const = 0;
  virtual NetworkComponent *GetClientComponent() const = 0;

protected:
  ~INetworkComponentOwner() = default;
};

// The sink of message dump lines: at its first call after `RearmNetworkDiagLog` it writes the
// report line "Network simulation, time = %.3f" with the game time in seconds; the lines given
// are not written anywhere.
void NetworkDiagLog(const char *format, ...) FRAME_PRINTF(1, 2);
// Lets the next `NetworkDiagLog` write its header again; once per network frame.
void RearmNetworkDiagLog();
// Test seam: receives every formatted line given to `NetworkDiagLog`; null removes it.
void SetNetworkDiagLogObserver(void (*observer)(const char *line));

// The user's document folder: "." on this server.
RefString GetUserDirectory();
// This server instance's temporary folder, where the custom files players send are kept: the
// user folder, "\\" and "Tmp%d" with the instance number (0 until the network manager installs
// its own), created when missing.
RefString GetInstanceTempDirectory();
// The network manager installs the number of its instance's temporary folder.
void SetInstanceTempNumber(int32_t number);
