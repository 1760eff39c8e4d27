// Type tests of the instruction loop and the control levels. Internal to script/vm; any thread.
#pragma once

class GameType;

// Whether the two types have a common part, as `!(a & b).IsEmpty()` decides it (Any overlaps
// every non-empty type), without building the common part: it runs for every command executed.
bool TypesOverlap(const GameType &a, const GameType &b);
