// The one frame-functions object of the program and the pointer to it, both constant-initialised
// so that logging works before any static constructor runs.
#include "core/log/internal/frame_functions_pointer.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"

// The console object: lines go to the error stream.
constinit std::atomic<AppFrameFunctions *> FrameFunctionsPointer{&ConsoleFrameFunctions};

AppFrameFunctions *StartFrameFunctions() { return &ConsoleFrameFunctions; }
