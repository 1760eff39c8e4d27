// The world's clocks as the user interface reads them: the game clock's record (a copy of
// `GClock`), the UI clock and the game time in milliseconds. Main thread only.
#pragma once

#include <cstdint>

#include "landscape/clock/clock.h"

// The date and time of the world clock: the game clock's record.
using WorldClock = Clock;

// A copy of `GClock`.
WorldClock GetWorldClock();

// Milliseconds of the UI clock; the world step advances it each frame.
extern int32_t UITime;
// The current game time in milliseconds.
extern int32_t WorldGameTime;
// The step clock: milliseconds that every world step advances by its length rounded to whole
// milliseconds (ties to even); the network manager's timers run on it.
extern int32_t StepClock;
