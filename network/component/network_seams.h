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

// The user folders of the network code. The console build has no per-user document folder, so
// each takes its branch for a missing one.
// The user's folder (made when missing): "." on this server.
RefString GetUserDirectory();
// The user's temporary folder: the user folder, "\\" and "tmp"; "tmp" on this server. The
// "tmp" folder itself is not made here.
RefString GetUserTempDirectory();
// This server instance's temporary folder (custom files of players, the packed mission): the
// user folder, "\\" and the instance folder name; on this server the name itself, "Tmp%d" with
// the number the session installed, or null before any session. Not made here: its users make
// it (on disk its name is in lower case, as every path the file layer opens).
RefString GetInstanceTempDirectory();
// A session names its instance folder: "Tmp" and the number in decimal (the server's port).
void SetInstanceTempNumber(int32_t number);
// Back to no instance folder (tests).
void ClearInstanceTempDirectory();
