#include "script/sqs/script_commands.h"

#include "script/game_state.h"
#include "script/game_value.h"
#include "script/registry.h"
#include "script/sqs/script.h"

namespace {

GameValue CmdExit(GameState &) {
  if (CurrentScript)
    CurrentScript->Exit();
  return GameValue();
}

GameValue CmdGoto(GameState &, const GameValue &label) {
  if (CurrentScript)
    CurrentScript->GoTo(label.GetString());
  return GameValue();
}

} // namespace

void InitScriptCommandTables(GameState &state) {
  state.AddNularOperator(GameNular(GameNothing, "exit", CmdExit));
  state.AddUnaryOperator(GameFunction(GameNothing, "goto", CmdGoto, GameString));
}
