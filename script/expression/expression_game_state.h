// The interpreter instance that compiles simple expressions: a second GameState with the full
// core registration plus the EXPRESSION type, whose values are step lists, and the operators
// that join them. Built at start-up by the init list (priority 2), destroyed at exit. Main
// thread only.
#pragma once

#include "script/expression/simple_expression.h"
#include "script/game_value.h"

class GameState;

// The EXPRESSION type record (registered in ExpressionGameState only).
extern const GameTypeType GTypeExpression;

// A script value holding a step list. Copies copy the steps; only the same object is equal;
// saving stores nothing ("Not implemented" on the debug log).
class GameDataExpression : public GameData {
public:
  GameDataExpression() = default;
  explicit GameDataExpression(const ExpressionSteps &steps) : _steps(steps) {}
  ~GameDataExpression() override;

  GameType GetType() const override { return GameType(&GTypeExpression); }
  RefString GetString() const override;
  RefString GetText() const override;
  GameData *Clone() const override { return new GameDataExpression(_steps); }
  bool IsEqualTo(const GameData *other) const override { return other == this; }
  const char *GetTypeName() const override { return "expression"; }
  int32_t Serialize(ParamArchive &archive) override;

  const ExpressionSteps &GetSteps() const { return _steps; }
  ExpressionSteps &GetSteps() { return _steps; }

private:
  ExpressionSteps _steps;
};

// Null until InitExpressionGameState ran.
extern GameState *ExpressionGameState;

// Builds ExpressionGameState (destroying an earlier one): a new GameState with the script
// machine and control structures, the EXPRESSION type, 4 unary and 20 binary operators.
void InitExpressionGameState();
// Puts InitExpressionGameState on the start-up init list at priority 2.
void RegisterExpressionGameStateInit();
// Destroys ExpressionGameState; program exit.
void ExitExpressionGameState();
