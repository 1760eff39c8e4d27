// The synchronous evaluation entry points of the GameState: compiled code (EvaluateCompiled and
// its siblings) and script text (Evaluate, EvaluateMultiple and theirs). Each run builds a
// VMContext on the stack that cannot suspend and runs it to its end.
#include <utility>

#include "core/log/frame_functions.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/internal/type_overlap.h"
#include "script/vm/vm_context.h"

namespace {

// The namespace a run uses: the given one, else the default one when allowed, else none (with
// the debug line).
GameDataNamespace *RunNamespace(GameState &state, GameDataNamespace *ns, const char *text) {
  if (ns)
    return ns;
  if (state.GetUseDefaultNamespace())
    return GetDefaultNamespace();
  DebugLog("Global namespace not passed during: %s", text);
  return nullptr;
}

// Runs the one level of vm in the caller's evaluation context under ns; the result is nil on an
// error, else the one value left on the stack (nil for none; GEN for more than one).
GameValue RunSynchronous(GameState &state, VMContext &vm, GameDataNamespace *ns) {
  // Swapped in and out: the previous namespace stays counted here while the run has ns.
  Ref<GameDataNamespace> otherNs(ns);
  state.SwapNamespace(otherNs);
  VMContext *previousVm = state.GetVMContext();
  state.SetVMContext(&vm);
  EvalDoNotInterrupt never;
  int32_t finished = vm.Evaluate(state, 0, nullptr, never);
  bool check = state.IsCheckMode();
  if (!check)
    state.ShowError();
  GameValue result;
  if (state.GetLastError() == EvalOK && finished != 0) {
    ValueStackType &stack = vm.GetStack();
    if (stack.Size() == 1)
      result = std::move(stack[0]); // the run's stack goes with it
    else if (stack.Size() > 1) {
      state.SetErrorAt(vm.GetLastInstruction(), EvalGen);
      if (!check)
        state.ShowError();
    }
  }
  state.SetVMContext(previousVm);
  state.SwapNamespace(otherNs);
  return result;
}

void PrepareContext(VMContext &vm, const EvalFlags &flags, const char *name, const char *text) {
  vm.SetDocBorrowed(name, text);
  vm.SetCanSuspend(false);
  vm.SetLocalOnly(flags.localOnly);
  vm.SetNilQuiet(flags.undefinedAllowed);
}

// Text entry points: compiles text (statements or one expression) into the level of a fresh run
// and runs it. Nothing runs while the current context holds an error.
GameValue EvaluateText(GameState &state, const char *text, const EvalFlags &flags,
                       GameDataNamespace *ns, bool multiple) {
  if (!text)
    text = "";
  ns = RunNamespace(state, ns, text);
  if (!state.GetLocalVariables())
    state.SetError(EvalOK);
  if (state.GetLastError() != EvalOK)
    return GameValue();
  if (!multiple)
    state.SetError(EvalOK); // releases the text of an error marked handled
  VMContext vm(false);
  PrepareContext(vm, flags, "", text);
  Ref<CallStackItem> level(new CallStackItemSimple(nullptr, state.GetLocalVariables(), 0, state,
                                                   "Expression evaluation", false, vm.GetDoc(),
                                                   multiple, ns));
  if (state.GetLastError() != EvalOK) {
    // Outside check mode the compiler has shown the error already.
    if (multiple && state.IsCheckMode())
      state.ShowError();
    return GameValue();
  }
  vm.AddLevel(state, level);
  return RunSynchronous(state, vm, ns);
}

} // namespace

GameValue GameState::EvaluateCompiled(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                                      const EvalFlags &flags, GameDataNamespace *ns,
                                      const char *name) {
  if (!text)
    text = "";
  if (text[0] == 0 && code.Size() == 0)
    return GameValue(true);
  ns = RunNamespace(*this, ns, text);
  SetError(EvalOK);
  VMContext vm(false);
  PrepareContext(vm, flags, name, text);
  // The level's copy of the document serves only saving, and this run is never saved.
  vm.AddLevel(*this, new CallStackItemSimple(nullptr, GetLocalVariables(), 0, *this,
                                             "Expression evaluation", false, SourceDoc(), code));
  return RunSynchronous(*this, vm, ns);
}

void GameState::ExecuteCompiled(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                                const EvalFlags &flags, GameDataNamespace *ns, const char *name) {
  GameValue result = EvaluateCompiled(text, code, flags, ns, name);
  GameType type = result.GetType();
  if (TypesOverlap(type, GameNothing))
    return;
  if (type == GameBool && result.GetBool())
    return;
  if (IsCheckMode())
    TypeError(GameNothing, type);
}

bool GameState::EvaluateCompiledBool(const char *text, const AutoArray<Ref<GameInstruction>> &code,
                                     const EvalFlags &flags, GameDataNamespace *ns,
                                     const char *name) {
  GameValue result = EvaluateCompiled(text, code, flags, ns, name);
  GameType type = result.GetType();
  if (TypesOverlap(type, GameBool))
    return result.GetBool();
  if (IsCheckMode())
    TypeError(GameBool, type);
  return false;
}

GameValue GameState::EvaluateMultiple(const char *text, const EvalFlags &flags,
                                      GameDataNamespace *ns) {
  return EvaluateText(*this, text, flags, ns, true);
}

GameValue GameState::Evaluate(const char *text, const EvalFlags &flags, GameDataNamespace *ns) {
  return EvaluateText(*this, text, flags, ns, false);
}

void GameState::Execute(const char *text, const EvalFlags &flags, GameDataNamespace *ns) {
  GameValue result = EvaluateMultiple(text, flags, ns);
  if (!IsCheckMode())
    return;
  GameType type = result.GetType();
  if (!TypesOverlap(type, GameNothing) && !(type == GameBool && result.GetBool()))
    TypeError(GameNothing, type);
}

bool GameState::EvaluateBool(const char *text, const EvalFlags &flags, GameDataNamespace *ns) {
  GameValue result = EvaluateMultiple(text, flags, ns);
  GameType type = result.GetType();
  if (TypesOverlap(type, GameBool))
    return result.GetBool();
  if (GetVMContext()) {
    TypeError(GameBool, type);
    return false;
  }
  // Outside a run the error is placed at the start of the text and reported at once.
  VMContext vm(false);
  PrepareContext(vm, flags, "", text);
  vm.SetLastInstruction(SourceDocPos(vm.GetDoc()));
  SetVMContext(&vm);
  TypeError(GameBool, type);
  ShowError();
  SetVMContext(nullptr);
  return false;
}

namespace {

// One check variant: the error cleared, check mode on around the run.
template <class Run> bool RunChecked(GameState &state, Run run) {
  state.SetError(EvalOK);
  state.SetCheckMode(true);
  run();
  state.SetCheckMode(false);
  return state.GetLastError() == EvalOK;
}

} // namespace

bool GameState::CheckExecute(const char *text, GameDataNamespace *ns) {
  return RunChecked(*this, [&] { Execute(text, DefaultEvalFlags, ns); });
}

bool GameState::CheckEvaluateBool(const char *text, GameDataNamespace *ns) {
  return RunChecked(*this, [&] { EvaluateBool(text, DefaultEvalFlags, ns); });
}

bool GameState::CheckEvaluate(const char *text, GameDataNamespace *ns) {
  return RunChecked(*this, [&] { Evaluate(text, DefaultEvalFlags, ns); });
}
