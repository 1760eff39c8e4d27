// Bodies of the array commands of the core command set (count, unary +, select, find, in, set,
// resize, binary + and -, toArray). The registry registers them; they only meet operands of the
// registered types or values without data. Main thread only.
#pragma once

#include <cstdint>

class GameState;
class GameValue;

// Index of a script number: rounded to the nearest integer, halves to even. False for NaN,
// infinity and |x| >= 2^22, where the rounding no longer gives the nearest integer; callers
// raise 6 (DIV_ZERO) then and change nothing.
bool ArrayIndexFromScalar(float x, int32_t &index);

// count (Array -> Scalar): the number of elements.
GameValue ArrayCount(GameState &state, const GameValue &array);
// unary + (Array -> Array): a copy in which nested arrays are copied too.
GameValue ArrayCopy(GameState &state, const GameValue &array);
// toArray (String -> Array): one Scalar per UTF-8 character, its code point.
GameValue ArrayToArray(GameState &state, const GameValue &text);

// select (Array, Scalar or Bool -> Any): the element at the index (a Bool selects 1 or 0); the
// index equal to the count gives nil without error, any other index outside raises 6.
GameValue ArraySelect(GameState &state, const GameValue &array, const GameValue &index);
// find (Array, Any -> Scalar): index of the first element equal to the value, -1 when none.
GameValue ArrayFind(GameState &state, const GameValue &array, const GameValue &value);
// in (Any, Array -> Bool): true when an element equals the value.
GameValue ArrayIn(GameState &state, const GameValue &value, const GameValue &array);
// set (Array, [index, value] -> Nothing): stores the value, growing the array; 22 for a
// right operand not of 2 elements or a value that contains the array ("Recursive array"),
// 20 for an index that is no number, 6 for a bad index, 5 for a read-only array.
GameValue ArraySet(GameState &state, const GameValue &array, const GameValue &operand);
// resize (Array, Scalar -> Nothing): 5 for a read-only array, then 6 for a bad count.
GameValue ArrayResize(GameState &state, const GameValue &array, const GameValue &count);
// binary + (Array, Array -> Array): a new array, left elements then right ones (shared).
GameValue ArrayPlus(GameState &state, const GameValue &left, const GameValue &right);
// binary - (Array, Array -> Array): the left elements equal to no right element, in order.
GameValue ArrayMinus(GameState &state, const GameValue &left, const GameValue &right);
