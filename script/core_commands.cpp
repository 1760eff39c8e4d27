// Registration of the core command set, and the bodies of the variable commands and the small
// commands without a family (nil, true, false, pi, halt, assert, echo, comment, isNil).
#include "script/core_commands.h"

#include "script/array_commands.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"
#include "script/internal/core_command_bodies.h"

namespace {

// Stand-ins of the commands whose bodies the compiler, the machine and the control structures
// install later through GameState::Set*Body.
GameValue NotBuiltNular(GameState &) { return GameValue(); }
GameValue NotBuiltUnary(GameState &, const GameValue &) { return GameValue(); }
GameValue NotBuiltBinary(GameState &, const GameValue &, const GameValue &) { return GameValue(); }

GameValue CmdNil(GameState &) { return GameValue(new GameDataNil(GameAny)); }
GameValue CmdTrue(GameState &) { return GameValue(true); }
GameValue CmdFalse(GameState &) { return GameValue(false); }
GameValue CmdPi(GameState &) { return GameValue(3.14159265358979f); }

GameValue CmdHalt(GameState &state) {
  state.SetError(EvalHaltFunction);
  return GameValue(false);
}

GameValue CmdAssert(GameState &state, const GameValue &arg) {
  if (!arg.GetBool())
    state.SetError(EvalAssertationFailed);
  return arg;
}

GameValue CmdEcho(GameState &state, const GameValue &arg) {
  state.Echo(arg.GetString());
  return GameValue();
}

GameValue CmdComment(GameState &, const GameValue &) { return GameValue(); }

// Code values are the machine's business; until it installs its body they give nil.
GameValue CmdIsNil(GameState &state, const GameValue &arg) {
  if (arg.GetType() == GameCode)
    return GameValue();
  return IsNilText(state, arg);
}

// Declares one name in the current local space; false (and 21) for a name without "_".
bool DeclarePrivate(GameState &state, const RefString &name) {
  if (name.Data()[0] != '_' || !state.GetLocalVariables()) {
    state.SetError(EvalNamespace);
    return false;
  }
  state.VarLocal(name);
  return true;
}

} // namespace

GameValue IsNilText(GameState &state, const GameValue &name) {
  GameValue value = state.VarGet(name.GetString(), state.GetNamespace(), false);
  return GameValue(!value.HasData() || value.IsNil());
}

GameValue CmdPrivate(GameState &state, const GameValue &arg) {
  if (arg.GetType() == GameArray) {
    for (const GameValue &item : arg.GetArray()) {
      if (item.GetType() != GameString) {
        state.TypeError(GameString, item.GetType());
        break;
      }
      if (!DeclarePrivate(state, item.GetString()))
        break;
    }
    return GameValue();
  }
  DeclarePrivate(state, arg.GetString());
  return GameValue();
}

GameValue CmdGetVariable(GameState &, const GameValue &left, const GameValue &right) {
  GameDataNamespace *ns = left.GetNamespace();
  if (!ns)
    return GameValue();
  GameValue value;
  if (!ns->VarGet(MakeCommandKey(right.GetString()), value))
    return GameValue();
  return value;
}

GameValue CmdSetVariable(GameState &state, const GameValue &left, const GameValue &right) {
  GameDataNamespace *ns = left.GetNamespace();
  if (!ns)
    return GameValue();
  const GameArrayType &items = right.GetArray();
  if (items.Size() != 2) {
    state.SetError(EvalDim, items.Size(), int32_t(2));
    return GameValue();
  }
  if (items[0].GetType() != GameString) {
    state.TypeError(GameString, items[0].GetType());
    return GameValue();
  }
  ns->VarSet(MakeCommandKey(items[0].GetString()), items[1], false);
  return GameValue();
}

void RegisterCoreCommands(GameState &state) {
  const GameFunction unary[] = {
      GameFunction(GameScalar, "sin", CmdSin, GameScalar),
      GameFunction(GameScalar, "random", CmdRandom, GameScalar),
      GameFunction(GameScalar, "cos", CmdCos, GameScalar),
      GameFunction(GameScalar, "tg", CmdTan, GameScalar),
      GameFunction(GameScalar, "tan", CmdTan, GameScalar),
      GameFunction(GameScalar, "asin", CmdAsin, GameScalar),
      GameFunction(GameScalar, "acos", CmdAcos, GameScalar),
      GameFunction(GameScalar, "atg", CmdAtan, GameScalar),
      GameFunction(GameScalar, "atan", CmdAtan, GameScalar),
      GameFunction(GameScalar, "deg", CmdDeg, GameScalar),
      GameFunction(GameScalar, "rad", CmdRad, GameScalar),
      GameFunction(GameScalar, "log", CmdLog, GameScalar),
      GameFunction(GameScalar, "ln", CmdLn, GameScalar),
      GameFunction(GameScalar, "exp", CmdExp, GameScalar),
      GameFunction(GameScalar, "sqrt", CmdSqrt, GameScalar),
      GameFunction(GameScalar, "abs", CmdAbs, GameScalar),
      GameFunction(GameScalar, "floor", CmdFloor, GameScalar),
      GameFunction(GameScalar, "ceil", CmdCeil, GameScalar),
      GameFunction(GameScalar, "round", CmdRound, GameScalar),
      GameFunction(GameBool, "finite", CmdFinite, GameScalar),
      GameFunction(GameScalar, "+", CmdCopy, GameScalar),
      GameFunction(GameArray, "+", ArrayCopy, GameArray),
      GameFunction(GameScalar, "-", CmdNegate, GameScalar),
      GameFunction(GameBool, "!", CmdNot, GameBool),
      GameFunction(GameBool, "not", CmdNot, GameBool),
      GameFunction(GameScalar, "count", ArrayCount, GameArray),
      GameFunction(GameAny, "call", NotBuiltUnary, GameCode),
      GameFunction(GameNothing, "comment", CmdComment, GameString),
      GameFunction(GameNothing, "private", CmdPrivate, GameStringOrArray),
      GameFunction(GameIf, "if", NotBuiltUnary, GameBool),
      GameFunction(GameWhile, "while", NotBuiltUnary, GameCode),
      GameFunction(GameWith, "with", NotBuiltUnary, GameNamespace),
      GameFunction(GameString, "typeName", CmdTypeName, GameAny),
      GameFunction(GameBool, "assert", CmdAssert, GameBool),
      GameFunction(GameNothing, "echo", CmdEcho, GameString),
      GameFunction(GameString, "str", CmdStr, GameAny),
      GameFunction(GameBool, "isNil", CmdIsNil, GameCodeOrString),
      GameFunction(GameArray, "supportInfo", CmdSupportInfo, GameString),
      GameFunction(GameFor, "for", NotBuiltUnary, GameString),
      GameFunction(GameFor, "for", NotBuiltUnary, GameArray),
      GameFunction(GameSwitch, "switch", NotBuiltUnary, GameAny),
      GameFunction(GameSwitch, "case", NotBuiltUnary, GameAny),
      GameFunction(GameNothing, "default", NotBuiltUnary, GameCode),
      GameFunction(GameNothing, "scopeName", NotBuiltUnary, GameString),
      GameFunction(GameNothing, "breakTo", NotBuiltUnary, GameString),
      GameFunction(GameNothing, "breakOut", NotBuiltUnary, GameString),
      GameFunction(GameException, "try", NotBuiltUnary, GameCode),
      GameFunction(GameNothing, "throw", NotBuiltUnary, GameAny),
      GameFunction(GameCode, "compile", NotBuiltUnary, GameString),
      GameFunction(GameNothing, "waitUntil", NotBuiltUnary, GameCode),
      GameFunction(GameScalar, "parseNumber", CmdParseNumber, GameString),
      GameFunction(GameString, "toUpper", CmdToUpper, GameString),
      GameFunction(GameString, "toLower", CmdToLower, GameString),
      GameFunction(GameArray, "toArray", ArrayToArray, GameString),
      GameFunction(GameString, "toString", CmdToString, GameArray),
      GameFunction(GameNothing, "scriptName", NotBuiltUnary, GameString),
  };
  static_assert(sizeof unary / sizeof unary[0] == 56);
  state.AddUnaryOperators(unary, int32_t(sizeof unary / sizeof unary[0]));

  const GameOperator binary[] = {
      GameOperator(GameScalar, "^", 9, CmdPower, GameScalar, GameScalar),
      GameOperator(GameScalar, "*", 7, CmdMultiply, GameScalar, GameScalar),
      GameOperator(GameScalar, "/", 7, CmdDivide, GameScalar, GameScalar),
      GameOperator(GameScalar, "%", 7, CmdModulo, GameScalar, GameScalar),
      GameOperator(GameScalar, "mod", 7, CmdModulo, GameScalar, GameScalar),
      GameOperator(GameScalar, "atan2", 7, CmdAtan2, GameScalar, GameScalar),
      GameOperator(GameScalar, "+", 6, CmdAdd, GameScalar, GameScalar),
      GameOperator(GameScalar, "-", 6, CmdSubtract, GameScalar, GameScalar),
      GameOperator(GameBool, ">=", 3, CmdGreaterOrEqual, GameScalar, GameScalar),
      GameOperator(GameBool, "<=", 3, CmdLessOrEqual, GameScalar, GameScalar),
      GameOperator(GameBool, ">", 3, CmdGreater, GameScalar, GameScalar),
      GameOperator(GameBool, "<", 3, CmdLess, GameScalar, GameScalar),
      GameOperator(GameBool, "==", 3, CmdEqual, GameScalar, GameScalar),
      GameOperator(GameBool, "!=", 3, CmdNotEqual, GameScalar, GameScalar),
      GameOperator(GameBool, "==", 3, CmdStrEqual, GameString, GameString),
      GameOperator(GameBool, "!=", 3, CmdStrNotEqual, GameString, GameString),
      GameOperator(GameString, "+", 6, CmdStrAdd, GameString, GameString),
      GameOperator(GameArray, "+", 6, ArrayPlus, GameArray, GameArray),
      GameOperator(GameArray, "-", 6, ArrayMinus, GameArray, GameArray),
      GameOperator(GameBool, "&&", 2, CmdAnd, GameBool, GameBool),
      GameOperator(GameBool, "and", 2, CmdAnd, GameBool, GameBool),
      GameOperator(GameBool, "||", 1, CmdOr, GameBool, GameBool),
      GameOperator(GameBool, "or", 1, CmdOr, GameBool, GameBool),
      GameOperator(GameAny, "select", 4, ArraySelect, GameArray, GameScalar),
      GameOperator(GameAny, "select", 4, ArraySelect, GameArray, GameBool),
      GameOperator(GameNothing, "set", 4, ArraySet, GameArray, GameArray),
      GameOperator(GameNothing, "resize", 4, ArrayResize, GameArray, GameScalar),
      GameOperator(GameScalar, "count", 4, NotBuiltBinary, GameCode, GameArray),
      GameOperator(GameNothing, "forEach", 4, NotBuiltBinary, GameCode, GameArray),
      GameOperator(GameBool, "in", 4, ArrayIn, GameAny, GameArray),
      GameOperator(GameScalar, "find", 4, ArrayFind, GameArray, GameAny),
      GameOperator(GameAny, "then", 4, NotBuiltBinary, GameIf, GameCode),
      GameOperator(GameAny, "then", 4, NotBuiltBinary, GameIf, GameArray),
      GameOperator(GameArray, "else", 5, NotBuiltBinary, GameCode, GameCode),
      GameOperator(GameNothing, "do", 4, NotBuiltBinary, GameWhile, GameCode),
      GameOperator(GameNothing, "do", 4, NotBuiltBinary, GameWith, GameCode),
      GameOperator(GameAny, "exitWith", 4, NotBuiltBinary, GameIf, GameCode),
      GameOperator(GameAny, "call", 4, NotBuiltBinary, GameAny, GameCode),
      GameOperator(GameFor, "from", 4, NotBuiltBinary, GameFor, GameScalar),
      GameOperator(GameFor, "to", 4, NotBuiltBinary, GameFor, GameScalar),
      GameOperator(GameFor, "step", 4, NotBuiltBinary, GameFor, GameScalar),
      GameOperator(GameAny, "do", 4, NotBuiltBinary, GameFor, GameCode),
      GameOperator(GameNothing, ":", 4, NotBuiltBinary, GameSwitch, GameCode),
      GameOperator(GameAny, "do", 4, NotBuiltBinary, GameSwitch, GameCode),
      GameOperator(GameAny, "catch", 4, NotBuiltBinary, GameException, GameCode),
      GameOperator(GameScalar, "min", 6, CmdMin, GameScalar, GameScalar),
      GameOperator(GameScalar, "max", 6, CmdMax, GameScalar, GameScalar),
      GameOperator(GameNothing, "setVariable", 4, CmdSetVariable, GameNamespace, GameArray),
      GameOperator(GameAny, "getVariable", 4, CmdGetVariable, GameNamespace, GameString),
  };
  static_assert(sizeof binary / sizeof binary[0] == 49);
  state.AddBinaryOperators(binary, int32_t(sizeof binary / sizeof binary[0]));

  const GameNular nular[] = {
      GameNular(GameAny, "nil", CmdNil),
      GameNular(GameBool, "true", CmdTrue),
      GameNular(GameBool, "false", CmdFalse),
      GameNular(GameScalar, "pi", CmdPi),
      GameNular(GameNothing, "disableSerialization", NotBuiltNular),
      GameNular(GameNothing, "halt", CmdHalt),
  };
  static_assert(sizeof nular / sizeof nular[0] == 6);
  state.AddNularOperators(nular, int32_t(sizeof nular / sizeof nular[0]));
}
