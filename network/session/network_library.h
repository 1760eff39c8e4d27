// The socket layer's count of users: start-up registers the program once, the shutdown drops it
// once; the session layer shuts its sockets down when the last user goes. Stand-in until the
// transport and session layer replace it: only the count. Main thread only.
#pragma once

#include <cstdint>

// Raises the count.
void InitNetworkLibrary();
// Lowers the count; never below 0.
void DoneNetworkLibrary();
int32_t NetworkLibraryUsers();
