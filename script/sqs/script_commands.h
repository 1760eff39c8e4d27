// The commands through which running lines steer their own script: "exit" (nular) and "goto"
// (unary, STRING). Both act on `CurrentScript` and do nothing outside a line script. Stand-in
// for the registration the script command registry will make. Main thread, at start-up.
#pragma once

class GameState;

void InitScriptCommandTables(GameState &state);
