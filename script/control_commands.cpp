#include "script/control_commands.h"

#include <utility>

#include "core/containers/ref_string.h"
#include "script/control_values.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/control_levels.h"
#include "script/vm/vm_context.h"

namespace {

constexpr const char *SwitchVariable = "___switch";

// Where a command puts the level it opens: above the innermost level of the running context,
// its value in place of the command's operands.
struct Opening {
  VMContext *context = nullptr;
  CallStackItem *parent = nullptr;
  GameVarSpace *parentVars = nullptr;
  int32_t depth = 0;
  bool serialize = false;
};

// False outside a run (nothing is opened then).
bool BeginOpening(GameState &state, int32_t operands, Opening &opening) {
  opening.context = state.GetVMContext();
  if (!opening.context)
    return false;
  opening.parent = opening.context->GetTopLevel();
  opening.parentVars = opening.parent ? &opening.parent->GetVariables() : nullptr;
  opening.depth = opening.context->GetStack().Size() - operands;
  if (opening.depth < 0)
    opening.depth = 0;
  opening.serialize = opening.context->IsSerialize();
  return true;
}

// The code of a value; a nil of type Code (or any other value) gives an empty code, so every
// level holds a code that saves and loads.
Ref<GameDataCode> CodeOrEmpty(const GameValue &value) {
  GameData *data = value.GetHeldData();
  if (data && !data->IsNil() && data->GetSingleType() == &GTypeCode)
    return Ref<GameDataCode>(static_cast<GameDataCode *>(data));
  return Ref<GameDataCode>(new GameDataCode());
}

GameDataCode *CodeOf(const GameValue &value) {
  return static_cast<GameDataCode *>(value.GetData());
}

// A data level over code in place of the command's operands, with count read-only locals in
// its own space; false when none was opened.
bool OpenData(GameState &state, int32_t operands, GameDataCode *code,
              const RefString *names = nullptr, const GameValue *values = nullptr,
              int32_t count = 0) {
  Opening at;
  if (!BeginOpening(state, operands, at))
    return false;
  // The innermost level runs its calls and branches one after the other (see OpenChild).
  if (at.parent)
    return at.parent->OpenChild(state, *at.context, code, at.depth, names, values, count);
  auto *level =
      CallStackItemData::Create(at.parent, at.parentVars, at.depth, state, code, at.serialize);
  if (!at.context->AddLevel(state, level))
    return false;
  for (int32_t i = 0; i < count; ++i)
    level->GetVariables().VarSetHere(names[i], values[i], true);
  return true;
}

void Open(GameState &state, const Opening &at, CallStackItem *level) {
  at.context->AddLevel(state, level);
}

// The Switch value of the innermost switch body, looked up in the local spaces only.
GameDataSwitch *FindSwitch(GameState &state, GameValue &holder) {
  GameVarSpace *local = state.GetLocalVariables();
  if (!local || !local->VarGet(SwitchVariable, holder))
    return nullptr;
  GameData *data = holder.GetHeldData();
  if (!data || data->IsNil() || !(data->GetType() == GameSwitch))
    return nullptr;
  return static_cast<GameDataSwitch *>(data);
}

// ---- conditionals

GameValue CmdIf(GameState &, const GameValue &arg) {
  // An If value never changes once made (an assignment copies a shared one), so each thread
  // keeps one of each and every condition shares it.
  thread_local const GameValue values[2] = {GameValue(new GameDataIf(false)),
                                            GameValue(new GameDataIf(true))};
  return values[arg.GetBool() ? 1 : 0];
}

GameValue CmdThenCode(GameState &state, const GameValue &left, const GameValue &right) {
  if (left.GetBool())
    OpenData(state, 2, CodeOf(right));
  return GameValue();
}

GameValue CmdThenArray(GameState &state, const GameValue &left, const GameValue &right) {
  // The array is checked before the condition is used.
  const GameArrayType &items = right.GetArray();
  if (items.Size() != 2) {
    state.SetError(EvalDim, items.Size(), int32_t(2));
    return GameValue();
  }
  for (const GameValue &item : items) {
    // The single member answers the type test without building the type.
    if (item.SingleType() != &GTypeCode) {
      state.TypeError(GameCode, item.GetType());
      return GameValue();
    }
  }
  Ref<GameDataCode> code = CodeOrEmpty(items[left.GetBool() ? 0 : 1]);
  OpenData(state, 2, code);
  return GameValue();
}

GameValue CmdElse(GameState &, const GameValue &left, const GameValue &right) {
  GameArrayType items;
  items.Realloc(2);
  items.Add(left);
  items.Add(right);
  return GameValue(new GameDataArray(std::move(items)));
}

GameValue CmdExitWith(GameState &state, const GameValue &left, const GameValue &right) {
  Opening at;
  if (left.GetBool() && BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemExitWith(at.parent, at.parentVars, at.depth, state, CodeOf(right),
                                   at.serialize));
  return GameValue();
}

// ---- loops

GameValue CmdWhile(GameState &, const GameValue &arg) {
  return GameValue(new GameDataWhile(arg.GetData()));
}

GameValue CmdDoWhile(GameState &state, const GameValue &left, const GameValue &right) {
  auto *loop = static_cast<GameDataWhile *>(left.GetData());
  Ref<GameDataCode> condition = CodeOrEmpty(GameValue(loop->GetCondition()));
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemRepeat(at.parent, at.parentVars, at.depth, state, condition,
                                 CodeOf(right), WhileLoopLimit, at.serialize));
  return GameValue();
}

GameValue CmdForText(GameState &, const GameValue &arg) {
  return GameValue(new GameDataForClass(arg.GetString()));
}

GameValue CmdForArray(GameState &state, const GameValue &arg) {
  const GameArrayType &items = arg.GetArray();
  if (items.Size() != 3) {
    state.SetError(EvalDim, items.Size(), int32_t(3));
    return GameValue();
  }
  for (const GameValue &item : items) {
    // The single member answers the type test without building the type.
    if (item.SingleType() != &GTypeCode) {
      state.TypeError(GameCode, item.GetType());
      return GameValue();
    }
  }
  auto *loop = new GameDataForClass();
  loop->_initCode = GameValue(CodeOrEmpty(items[0]).GetRef());
  loop->_conditionCode = GameValue(CodeOrEmpty(items[1]).GetRef());
  loop->_stepCode = GameValue(CodeOrEmpty(items[2]).GetRef());
  return GameValue(loop);
}

GameValue CmdFrom(GameState &, const GameValue &left, const GameValue &right) {
  static_cast<GameDataForClass *>(left.GetData())->_from = right.GetScalar();
  return left;
}

GameValue CmdTo(GameState &, const GameValue &left, const GameValue &right) {
  static_cast<GameDataForClass *>(left.GetData())->_to = right.GetScalar();
  return left;
}

GameValue CmdStep(GameState &, const GameValue &left, const GameValue &right) {
  static_cast<GameDataForClass *>(left.GetData())->_step = right.GetScalar();
  return left;
}

GameValue CmdDoFor(GameState &state, const GameValue &left, const GameValue &right) {
  auto *loop = static_cast<GameDataForClass *>(left.GetData());
  Opening at;
  if (!BeginOpening(state, 2, at))
    return GameValue();
  // Made from an array: always the C form, also with an empty step block.
  if (loop->_initCode.GetType() == GameCode) {
    Open(state, at,
         new CallStackItemForC(at.parent, at.parentVars, at.depth, state,
                               CodeOrEmpty(loop->_initCode), CodeOrEmpty(loop->_conditionCode),
                               CodeOrEmpty(loop->_stepCode), CodeOf(right), at.serialize));
    return GameValue();
  }
  Open(state, at,
       new CallStackItemForBASIC(at.parent, at.parentVars, at.depth, state, loop->_varName,
                                 loop->_from, loop->_to + loop->_step / 2.0f, loop->_step,
                                 CodeOf(right), at.serialize));
  return GameValue();
}

GameValue CmdForEach(GameState &state, const GameValue &left, const GameValue &right) {
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemArrayForEach(at.parent, at.parentVars, at.depth, state, CodeOf(left),
                                       static_cast<GameDataArray *>(right.GetData()),
                                       at.serialize));
  return GameValue();
}

GameValue CmdCount(GameState &state, const GameValue &left, const GameValue &right) {
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemArrayCount(at.parent, at.parentVars, at.depth, state, CodeOf(left),
                                     static_cast<GameDataArray *>(right.GetData()), at.serialize));
  return GameValue();
}

// ---- switch

GameValue CmdSwitch(GameState &, const GameValue &arg) {
  return GameValue(new GameDataSwitch(arg));
}

GameValue CmdCase(GameState &state, const GameValue &arg) {
  GameValue holder;
  GameDataSwitch *value = FindSwitch(state, holder);
  if (!value)
    return GameValue();
  if (value->_state == GameDataSwitch::NoMatch && value->_value.IsEqualTo(arg))
    value->_state = GameDataSwitch::Matched;
  return holder;
}

GameValue CmdColon(GameState &state, const GameValue &left, const GameValue &right) {
  auto *value = static_cast<GameDataSwitch *>(left.GetData());
  if (value->_state != GameDataSwitch::Matched)
    return GameValue();
  value->_state = GameDataSwitch::Chosen;
  value->_chosenCode = right;
  // Leaves the switch body at once.
  if (VMContext *context = state.GetVMContext())
    context->RequestBreak(RefString(), true, GameValue());
  return GameValue();
}

GameValue CmdDefault(GameState &state, const GameValue &arg) {
  GameValue holder;
  GameDataSwitch *value = FindSwitch(state, holder);
  if (!value)
    return GameValue();
  value->_defaultCode = arg;
  return arg;
}

GameValue CmdDoSwitch(GameState &state, const GameValue &left, const GameValue &right) {
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemSwitch(at.parent, at.parentVars, at.depth, state, left, CodeOf(right),
                                 at.serialize));
  return GameValue();
}

// ---- try, throw

GameValue CmdTry(GameState &state, const GameValue &arg) {
  return GameValue(new GameDataException(state.GetLocalVariables(), arg));
}

GameValue CmdCatch(GameState &state, const GameValue &left, const GameValue &right) {
  auto *exception = static_cast<GameDataException *>(left.GetData());
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemTry(at.parent, at.parentVars, at.depth, state,
                              CodeOrEmpty(exception->_tryCode), CodeOf(right), at.serialize));
  return GameValue();
}

GameValue CmdThrow(GameState &state, const GameValue &arg) {
  if (VMContext *context = state.GetVMContext())
    context->Throw(arg);
  return GameValue();
}

// ---- with

GameValue CmdWith(GameState &, const GameValue &arg) {
  return GameValue(new GameDataWith(arg.GetNamespace()));
}

GameValue CmdDoWith(GameState &state, const GameValue &left, const GameValue &right) {
  auto *with = static_cast<GameDataWith *>(left.GetData());
  Opening at;
  if (BeginOpening(state, 2, at))
    Open(state, at,
         new CallStackItemWith(at.parent, at.parentVars, at.depth, state, with->GetNamespace(),
                               CodeOf(right), at.serialize));
  return GameValue();
}

// ---- breaks, call, waitUntil

GameValue CmdScopeName(GameState &state, const GameValue &arg) {
  VMContext *context = state.GetVMContext();
  CallStackItem *level = context ? context->GetTopLevel() : nullptr;
  if (!level)
    return GameValue();
  RefString name = arg.GetString();
  const RefString &current = level->GetScopeName();
  if (current.GetLength() == 0)
    level->SetScopeName(name);
  else if (StrCmpI(current, name) != 0)
    state.SetError(EvalScopeNameDefinedTwice, int32_t(0));
  return GameValue();
}

GameValue CmdBreakOut(GameState &state, const GameValue &arg) {
  if (VMContext *context = state.GetVMContext())
    context->RequestBreak(arg.GetString(), true, GameValue());
  return GameValue();
}

GameValue CmdBreakTo(GameState &state, const GameValue &arg) {
  if (VMContext *context = state.GetVMContext())
    context->RequestBreak(arg.GetString(), false, GameValue());
  return GameValue();
}

GameValue CmdCall(GameState &state, const GameValue &arg) {
  OpenData(state, 1, CodeOf(arg));
  return GameValue();
}

GameValue CmdCallWith(GameState &state, const GameValue &left, const GameValue &right) {
  static const RefString *thisName = new RefString("_this"); // shared text, kept for the run
  OpenData(state, 2, CodeOf(right), thisName, &left, 1);
  return GameValue();
}

GameValue CmdWaitUntil(GameState &state, const GameValue &arg) {
  Opening at;
  if (BeginOpening(state, 1, at))
    Open(state, at,
         new CallStackItemWaitUntil(at.parent, at.parentVars, at.depth, state, CodeOf(arg),
                                    at.serialize));
  return GameValue();
}

} // namespace

void InitControlStructures(GameState &state) {
  state.SetUnaryBody("if", GameBool, CmdIf);
  state.SetBinaryBody("then", GameIf, GameCode, CmdThenCode);
  state.SetBinaryBody("then", GameIf, GameArray, CmdThenArray);
  state.SetBinaryBody("else", GameCode, GameCode, CmdElse);
  state.SetBinaryBody("exitwith", GameIf, GameCode, CmdExitWith);

  state.SetUnaryBody("while", GameCode, CmdWhile);
  state.SetBinaryBody("do", GameWhile, GameCode, CmdDoWhile);
  state.SetUnaryBody("for", GameString, CmdForText);
  state.SetUnaryBody("for", GameArray, CmdForArray);
  state.SetBinaryBody("from", GameFor, GameScalar, CmdFrom);
  state.SetBinaryBody("to", GameFor, GameScalar, CmdTo);
  state.SetBinaryBody("step", GameFor, GameScalar, CmdStep);
  state.SetBinaryBody("do", GameFor, GameCode, CmdDoFor);
  state.SetBinaryBody("foreach", GameCode, GameArray, CmdForEach);
  state.SetBinaryBody("count", GameCode, GameArray, CmdCount);

  state.SetUnaryBody("switch", GameAny, CmdSwitch);
  state.SetUnaryBody("case", GameAny, CmdCase);
  state.SetBinaryBody(":", GameSwitch, GameCode, CmdColon);
  state.SetUnaryBody("default", GameCode, CmdDefault);
  state.SetBinaryBody("do", GameSwitch, GameCode, CmdDoSwitch);

  state.SetUnaryBody("try", GameCode, CmdTry);
  state.SetBinaryBody("catch", GameException, GameCode, CmdCatch);
  state.SetUnaryBody("throw", GameAny, CmdThrow);

  state.SetUnaryBody("with", GameNamespace, CmdWith);
  state.SetBinaryBody("do", GameWith, GameCode, CmdDoWith);

  state.SetUnaryBody("scopename", GameString, CmdScopeName);
  state.SetUnaryBody("breakout", GameString, CmdBreakOut);
  state.SetUnaryBody("breakto", GameString, CmdBreakTo);
  state.SetUnaryBody("call", GameCode, CmdCall);
  state.SetBinaryBody("call", GameAny, GameCode, CmdCallWith);
  state.SetUnaryBody("waituntil", GameCode, CmdWaitUntil);

  RegisterControlLevelKinds(state);
}
