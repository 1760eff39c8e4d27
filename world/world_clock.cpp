#include "world/world_clock.h"

int32_t UITime = 0;
int32_t WorldGameTime = 0;
int32_t StepClock = 0;

WorldClock GetWorldClock() { return GClock; }
