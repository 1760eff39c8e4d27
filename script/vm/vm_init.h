// Start-up of the script machine in one GameState: the factories of its level kinds ("simple",
// "data"), the bodies of the commands that reach the running context ("isNil" with code,
// "disableSerialization", "scriptName"), the running-script name used by storage warnings, and
// the control structures (InitControlStructures).
// Called once after the core commands are registered; main thread.
#pragma once

class GameState;

void InitScriptMachine(GameState &state);

// The running script's name for messages: its "scriptName", else its file name; "" outside a
// run.
const char *GetRunningScriptName();
