// The world's clocks as the user interface reads them: the five date and time fields of the
// world clock, the UI clock and the game time in milliseconds. Stand-in until the world
// simulation (clock and world step) replaces it: the clock reads all zeros and the times stay
// where they are set. Main thread only.
#pragma once

#include <cstdint>

// Date and time of the world clock.
struct WorldClock {
  int32_t fields[5] = {};
};

WorldClock GetWorldClock();

// Milliseconds of the UI clock; the world step advances it each frame.
extern int32_t UITime;
// The current game time in milliseconds.
extern int32_t WorldGameTime;
// The step clock: milliseconds that every world step advances by its length rounded to whole
// milliseconds (ties to even); the network manager's timers run on it.
extern int32_t StepClock;
