// The core command set of the interpreter: registration of the 56 unary, 49 binary and 6 nular
// commands with their types and priorities, and the bodies other modules reuse. Commands whose
// bodies belong to the compiler, the machine or the control structures are registered with a
// body that returns nil; those modules install theirs with GameState::Set*Body. Main thread only.
#pragma once

class GameState;
class GameValue;

// Registers the core commands in table order: unary, then binary, then nular.
void RegisterCoreCommands(GameState &state);

// The text form of "isNil": true when the variable named by the text is missing or nil (looked up
// in the state's current namespace, local spaces first). A module that installs the code form
// keeps calling this for texts.
GameValue IsNilText(GameState &state, const GameValue &name);

// What a body of a binary command computes when both operands are numbers, for callers that
// compute it on numbers held inline directly: one arithmetic operation or comparison of the two
// numbers as floats, nothing else. None for every other body.
enum class NumberOperation : unsigned char {
  None,
  Add,
  Subtract,
  Multiply,
  Less,
  Greater,
  LessOrEqual,
  GreaterOrEqual
};
NumberOperation NumberOperationOf(GameValue (*body)(GameState &, const GameValue &,
                                                    const GameValue &));
