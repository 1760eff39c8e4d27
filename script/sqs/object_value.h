// The script value that stands for a world object. Stand-in until the game-object values
// (OBJECT and its kin) exist: the value has no data yet. Main thread.
#pragma once

#include "script/game_value.h"

class LockedObjectLink;

// A value of type OBJECT holding the object; a value without data for now.
GameValue MakeObjectValue(const LockedObjectLink &object);
