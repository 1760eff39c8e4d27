#include "script/vm/vm_init.h"

#include "script/control_commands.h"
#include "script/core_commands.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/vm_context.h"

namespace {

// isNil: code is evaluated in a local space of its own; a text names a variable.
GameValue CmdIsNil(GameState &state, const GameValue &arg) {
  if (arg.GetType() != GameCode)
    return IsNilText(state, arg);
  auto *code = static_cast<GameDataCode *>(arg.GetData());
  GameVarSpace local(state.GetLocalVariables(), false);
  state.BeginContext(&local, false);
  GameValue result = state.EvaluateCompiled(code->GetSourceText(), code->GetInstructions(),
                                            DefaultEvalFlags, state.GetNamespace());
  state.EndContext();
  return GameValue(!result.HasData() || result.IsNil());
}

GameValue CmdDisableSerialization(GameState &state) {
  if (VMContext *context = state.GetVMContext())
    context->DisableSerialization();
  return GameValue();
}

GameValue CmdScriptName(GameState &state, const GameValue &name) {
  VMContext *context = state.GetVMContext();
  if (context && context->GetScriptName().GetLength() == 0)
    context->SetScriptName(name.GetString());
  return GameValue();
}

} // namespace

void InitScriptMachine(GameState &state) {
  state.SetCallStackItemFactory("simple", CreateCallStackItemSimple);
  state.SetCallStackItemFactory("data", CreateCallStackItemData);
  state.SetUnaryBody("isnil", GameCodeOrString, CmdIsNil);
  state.SetNularBody("disableserialization", CmdDisableSerialization);
  state.SetUnaryBody("scriptname", GameString, CmdScriptName);
  SetRunningScriptNameFunction(GetRunningScriptName);
  InitControlStructures(state);
}
