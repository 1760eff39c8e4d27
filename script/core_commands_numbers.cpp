// Number, comparison and logic bodies of the core command set. All numbers are 32-bit floats:
// the one-argument functions use the single-precision C functions, "^", "atan2" and "%" the
// double ones, and every result is rounded once to a float.
#include <cmath>

#include "script/base/random_generator.h"
#include "script/core_commands.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/internal/core_command_bodies.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double DegToRad = 2.0 * Pi / 360.0;
constexpr double RadToDeg = 360.0 / (2.0 * Pi);

float ToRadians(float degrees) { return float(double(degrees) * DegToRad); }
float ToDegrees(float radians) { return float(double(radians) * RadToDeg); }

} // namespace

GameValue CmdSin(GameState &, const GameValue &arg) {
  return GameValue(sinf(ToRadians(arg.GetScalar())));
}
GameValue CmdCos(GameState &, const GameValue &arg) {
  return GameValue(cosf(ToRadians(arg.GetScalar())));
}
GameValue CmdTan(GameState &, const GameValue &arg) {
  return GameValue(tanf(ToRadians(arg.GetScalar())));
}
GameValue CmdAsin(GameState &, const GameValue &arg) {
  return GameValue(ToDegrees(asinf(arg.GetScalar())));
}
GameValue CmdAcos(GameState &, const GameValue &arg) {
  return GameValue(ToDegrees(acosf(arg.GetScalar())));
}
GameValue CmdAtan(GameState &, const GameValue &arg) {
  return GameValue(ToDegrees(atanf(arg.GetScalar())));
}
GameValue CmdDeg(GameState &, const GameValue &arg) {
  return GameValue(ToDegrees(arg.GetScalar()));
}
GameValue CmdRad(GameState &, const GameValue &arg) {
  return GameValue(ToRadians(arg.GetScalar()));
}
GameValue CmdLog(GameState &, const GameValue &arg) { return GameValue(log10f(arg.GetScalar())); }
GameValue CmdLn(GameState &, const GameValue &arg) { return GameValue(logf(arg.GetScalar())); }
GameValue CmdExp(GameState &, const GameValue &arg) { return GameValue(expf(arg.GetScalar())); }

GameValue CmdSqrt(GameState &, const GameValue &arg) {
  float x = arg.GetScalar();
  double root = sqrt(double(x));
  return GameValue(std::isnan(root) ? sqrtf(x) : float(root));
}

GameValue CmdAbs(GameState &, const GameValue &arg) { return GameValue(fabsf(arg.GetScalar())); }
GameValue CmdFloor(GameState &, const GameValue &arg) { return GameValue(floorf(arg.GetScalar())); }
GameValue CmdCeil(GameState &, const GameValue &arg) { return GameValue(ceilf(arg.GetScalar())); }

// floor of x + 0.5: halves go up (-2.5 gives -2).
GameValue CmdRound(GameState &, const GameValue &arg) {
  return GameValue(floorf(float(double(arg.GetScalar()) + 0.5)));
}

GameValue CmdFinite(GameState &, const GameValue &arg) {
  return GameValue(bool(std::isfinite(arg.GetScalar())));
}

GameValue CmdRandom(GameState &, const GameValue &arg) {
  return GameValue(arg.GetScalar() * GRandGen.RandomValue());
}

// A copy made by the value's own kind; no data stays no data.
GameValue CmdCopy(GameState &, const GameValue &arg) {
  GameValue copy;
  if (arg.HasData())
    copy.Duplicate(arg);
  return copy;
}

GameValue CmdNegate(GameState &, const GameValue &arg) { return GameValue(-arg.GetScalar()); }
GameValue CmdNot(GameState &, const GameValue &arg) { return GameValue(!arg.GetBool()); }

GameValue CmdPower(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(float(pow(double(left.GetScalar()), double(right.GetScalar()))));
}

GameValue CmdMultiply(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() * right.GetScalar());
}

GameValue CmdDivide(GameState &state, const GameValue &left, const GameValue &right) {
  float divisor = right.GetScalar();
  if (divisor == 0.0f) {
    state.SetError(EvalDivZero);
    return GameValue(0.0f);
  }
  return GameValue(left.GetScalar() / divisor);
}

GameValue CmdModulo(GameState &state, const GameValue &left, const GameValue &right) {
  float divisor = right.GetScalar();
  if (divisor == 0.0f) {
    state.SetError(EvalDivZero);
    return GameValue(0.0f);
  }
  return GameValue(float(fmod(double(left.GetScalar()), double(divisor))));
}

// The angle of the point (right, left) in degrees.
GameValue CmdAtan2(GameState &, const GameValue &left, const GameValue &right) {
  double angle = atan2(double(left.GetScalar()), double(right.GetScalar()));
  return GameValue(float(angle * RadToDeg));
}

GameValue CmdAdd(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() + right.GetScalar());
}

GameValue CmdSubtract(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() - right.GetScalar());
}

GameValue CmdMin(GameState &, const GameValue &left, const GameValue &right) {
  float l = left.GetScalar(), r = right.GetScalar();
  return GameValue(l < r ? l : r);
}

GameValue CmdMax(GameState &, const GameValue &left, const GameValue &right) {
  float l = left.GetScalar(), r = right.GetScalar();
  return GameValue(l > r ? l : r);
}

GameValue CmdGreaterOrEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() >= right.GetScalar());
}
GameValue CmdLessOrEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() <= right.GetScalar());
}
GameValue CmdGreater(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() > right.GetScalar());
}
GameValue CmdLess(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() < right.GetScalar());
}
NumberOperation NumberOperationOf(GameValue (*body)(GameState &, const GameValue &,
                                                    const GameValue &)) {
  if (body == CmdAdd)
    return NumberOperation::Add;
  if (body == CmdSubtract)
    return NumberOperation::Subtract;
  if (body == CmdMultiply)
    return NumberOperation::Multiply;
  if (body == CmdLess)
    return NumberOperation::Less;
  if (body == CmdGreater)
    return NumberOperation::Greater;
  if (body == CmdLessOrEqual)
    return NumberOperation::LessOrEqual;
  if (body == CmdGreaterOrEqual)
    return NumberOperation::GreaterOrEqual;
  return NumberOperation::None;
}

GameValue CmdEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() == right.GetScalar());
}
GameValue CmdNotEqual(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetScalar() != right.GetScalar());
}

GameValue CmdAnd(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetBool() && right.GetBool());
}
GameValue CmdOr(GameState &, const GameValue &left, const GameValue &right) {
  return GameValue(left.GetBool() || right.GetBool());
}
