#include "ui/progress/mission_flow.h"

// Stand-in until the multiplayer screens: no mission display exists to change it.
bool SkipSaveAtExit = true;

// Stand-in until the multiplayer screens: no mission runs.
bool CanSaveAtExit() { return false; }
