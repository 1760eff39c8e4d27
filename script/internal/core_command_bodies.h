// Bodies of the core commands, shared between the files that define them and the registration.
#pragma once

class GameState;
class GameValue;

// Numbers, comparisons and logic (core_commands_numbers.cpp).
GameValue CmdSin(GameState &state, const GameValue &arg);
GameValue CmdCos(GameState &state, const GameValue &arg);
GameValue CmdTan(GameState &state, const GameValue &arg);
GameValue CmdAsin(GameState &state, const GameValue &arg);
GameValue CmdAcos(GameState &state, const GameValue &arg);
GameValue CmdAtan(GameState &state, const GameValue &arg);
GameValue CmdDeg(GameState &state, const GameValue &arg);
GameValue CmdRad(GameState &state, const GameValue &arg);
GameValue CmdLog(GameState &state, const GameValue &arg);
GameValue CmdLn(GameState &state, const GameValue &arg);
GameValue CmdExp(GameState &state, const GameValue &arg);
GameValue CmdSqrt(GameState &state, const GameValue &arg);
GameValue CmdAbs(GameState &state, const GameValue &arg);
GameValue CmdFloor(GameState &state, const GameValue &arg);
GameValue CmdCeil(GameState &state, const GameValue &arg);
GameValue CmdRound(GameState &state, const GameValue &arg);
GameValue CmdFinite(GameState &state, const GameValue &arg);
GameValue CmdRandom(GameState &state, const GameValue &arg);
GameValue CmdCopy(GameState &state, const GameValue &arg);
GameValue CmdNegate(GameState &state, const GameValue &arg);
GameValue CmdNot(GameState &state, const GameValue &arg);

GameValue CmdPower(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdMultiply(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdDivide(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdModulo(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdAtan2(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdAdd(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdSubtract(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdMin(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdMax(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdGreaterOrEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdLessOrEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdGreater(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdLess(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdNotEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdAnd(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdOr(GameState &state, const GameValue &left, const GameValue &right);

// Texts (core_commands_text.cpp).
GameValue CmdStrEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdStrNotEqual(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdStrAdd(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdStr(GameState &state, const GameValue &arg);
GameValue CmdTypeName(GameState &state, const GameValue &arg);
GameValue CmdParseNumber(GameState &state, const GameValue &arg);
GameValue CmdToUpper(GameState &state, const GameValue &arg);
GameValue CmdToLower(GameState &state, const GameValue &arg);
GameValue CmdToString(GameState &state, const GameValue &arg);
GameValue CmdSupportInfo(GameState &state, const GameValue &arg);

// Variables and the rest (core_commands.cpp).
GameValue CmdPrivate(GameState &state, const GameValue &arg);
GameValue CmdGetVariable(GameState &state, const GameValue &left, const GameValue &right);
GameValue CmdSetVariable(GameState &state, const GameValue &left, const GameValue &right);
