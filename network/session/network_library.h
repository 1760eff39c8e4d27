// The socket layer's count of users: the program's entry registers itself once at start-up and
// the shutdown drops it once. Main thread; the count is atomic for readers elsewhere.
#pragma once

#include <cstdint>

// Raises the count.
void InitNetworkLibrary();
// Lowers the count; never below 0.
void DoneNetworkLibrary();
int32_t NetworkLibraryUsers();
