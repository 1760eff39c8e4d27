// The command bodies of the expression compiler; the compiler itself is part of GameState
// (GameState::CompileMultiple and GameState::Compile, script/compiler.cpp). Main thread only.
#pragma once

class GameState;
class GameValue;

// "compile": String -> Code, compiled in the current namespace; a text that does not compile
// gives a code value that is not compiled (the error has been shown).
GameValue CompileCommand(GameState &state, const GameValue &text);

// Puts the bodies above in place of the registered stand-ins.
void InstallCompilerCommands(GameState &state);
