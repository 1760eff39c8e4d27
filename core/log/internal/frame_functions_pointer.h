// The frame-functions pointer itself, shared by the free functions and the test-only setter.
#pragma once

#include <atomic>

class AppFrameFunctions;

// Constant-initialised to the program's one frame-functions object.
extern std::atomic<AppFrameFunctions *> FrameFunctionsPointer;
// The object the pointer starts at (restored by the test-only setter).
AppFrameFunctions *StartFrameFunctions();
