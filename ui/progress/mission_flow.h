// What the shutdown asks the multiplayer mission flow: whether an automatic save may be written
// at exit, and the in-game mission display's save-skip flag. Stand-in until the multiplayer
// screens: no mission runs, so no save is ever written at exit. Main thread only.
#pragma once

// True when the World allows saving and a mission runs in a state that may be saved.
bool CanSaveAtExit();
// Starts true; only the in-game mission display changes it. The shutdown writes the automatic
// save only while it is false.
extern bool SkipSaveAtExit;
