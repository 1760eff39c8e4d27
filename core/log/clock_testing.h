// Test-only: installs another clock (the fake clock of testkit). Product code never includes
// this header.
#pragma once

class IClock;

// Returns the previous clock; null restores the real one.
IClock *SetClockForTesting(IClock *clock);
