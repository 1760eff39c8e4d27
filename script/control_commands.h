// Bodies of the control-structure commands (if/then/else/exitWith, while/for/forEach/count and
// their "do", switch/case/:/default, try/catch/throw, with, scopeName/breakTo/breakOut, call and
// waitUntil) and the start-up call that installs them with the level kinds they open. The
// commands build control values or open one level on the running VMContext; the levels
// (script/vm/control_levels.h) do the rest. Main thread only.
#pragma once

class GameState;

// Installs the bodies into the registered command slots and the factories of the ten
// control-structure level kinds. InitScriptMachine calls it once the core commands and the
// script machine's own bodies are installed.
void InitControlStructures(GameState &state);
