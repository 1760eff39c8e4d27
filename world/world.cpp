#include "world/world.h"

World *GWorld = nullptr;
