#include "script/vm/call_stack_item.h"

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "script/game_state.h"
#include "script/vm/vm_context.h"

namespace {

constexpr int32_t FirstVersion = 1;

} // namespace

CallStackItem::CallStackItem(CallStackItem *parent, GameVarSpace *parentVars, int32_t stackBottom,
                             GameState &state, const char *description, bool serialize)
    : _parent(parent), _variables(parentVars, serialize), _stackBottom(stackBottom),
      _stackLast(stackBottom + 1) {
  (void)state, (void)description;
}

CallStackItem::~CallStackItem() = default;

bool CallStackItem::OnException(GameState &state) { return (void)state, false; }

bool CallStackItem::GetInstructionPosition(int32_t &ip, int32_t &count) const {
  ip = count = 0;
  return false;
}

void CallStackItem::ExitWithBreakValue(GameState &state) {
  VMContext *context = state.GetVMContext();
  if (!context)
    return;
  ValueStackType &stack = context->GetStack();
  if (_stackLast < 1) {
    stack.Clear();
  } else {
    if (stack.Size() < _stackLast - 1) {
      state.SetError(EvalGen);
      return;
    }
    stack.Resize(_stackLast - 1);
    stack.Add(context->GetBreakValue());
  }
  context->ClearBreak();
}

bool CallStackItem::OnBreak(GameState &state) {
  VMContext *context = state.GetVMContext();
  if (!context)
    return false;
  const RefString &scope = context->GetBreakScope();
  if (scope.GetLength() > 0) {
    if (StrCmpI(scope, _scopeName) != 0)
      return false;
    if (!context->IsBreakOut()) {
      ExitWithBreakValue(state);
      return true;
    }
    // Leaving the named level too: the level below stops the break as an unnamed one.
    context->SetBreakScope(RefString());
    context->SetBreakOut(false);
    return false;
  }
  if (!context->IsBreakOut()) {
    ExitWithBreakValue(state);
    return true;
  }
  context->SetBreakOut(false);
  return false;
}

int32_t CallStackItem::Serialize(ParamArchive &archive) {
  if (archive.IsSaving()) {
    RefString typeName(GetTypeName());
    if (int32_t error = archive.Serialize("typeName", typeName, FirstVersion))
      return error;
    auto *state = static_cast<GameState *>(archive.GetParams());
    VMContext *context = state ? state->GetVMContext() : nullptr;
    int32_t parent = context ? context->FindLevel(_parent) : -1;
    if (int32_t error = archive.Serialize("parent", parent, FirstVersion))
      return error;
  }
  if (int32_t error = _variables.Serialize(archive))
    return error;
  if (int32_t error = archive.Serialize("stackBottom", _stackBottom, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("stackLast", _stackLast, FirstVersion))
    return error;
  return archive.Serialize("scopeName", _scopeName, FirstVersion);
}

CallStackItem *CallStackItem::CreateForLoad(ParamArchive &archive, GameState &state) {
  RefString typeName;
  int32_t parent = -1;
  if (archive.Serialize("typeName", typeName, FirstVersion) != 0)
    return nullptr;
  if (archive.Serialize("parent", parent, FirstVersion) != 0)
    return nullptr;
  return state.CreateCallStackItem(typeName, parent, true);
}

CallStackItem *GameState::CreateCallStackItem(const char *typeName, int32_t parentIndex,
                                              bool serialize) {
  CreateCallStackItemFunction create = FindCallStackItemFactory(typeName);
  if (!create) {
    ReportLog("Unknown call stack item type: %s", typeName);
    return nullptr;
  }
  CallStackItem *parent = nullptr;
  VMContext *context = GetVMContext();
  if (parentIndex >= 0 && context && parentIndex < context->CallStackSize())
    parent = context->GetLevel(parentIndex);
  return create(parent, parent ? &parent->GetVariables() : nullptr, this, serialize);
}

CallStackItemSimple::CallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars,
                                         int32_t stackBottom, GameState &state,
                                         const char *description, bool serialize,
                                         const SourceDoc &doc,
                                         const GameInstructionList &instructions)
    : CallStackItem(parent, parentVars, stackBottom, state, description, serialize),
      _instructions(instructions), _doc(doc) {
  _stepKind = StepSimple;
}

CallStackItemSimple::CallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars,
                                         int32_t stackBottom, GameState &state,
                                         const char *description, bool serialize,
                                         const SourceDoc &doc, bool multiple, GameDataNamespace *ns)
    : CallStackItem(parent, parentVars, stackBottom, state, description, serialize), _doc(doc),
      _multiple(multiple) {
  _stepKind = StepSimple;
  Compile(state, ns);
}

CallStackItemSimple::~CallStackItemSimple() = default;

void CallStackItemSimple::Compile(GameState &state, GameDataNamespace *ns) {
  _instructions.Clear();
  SourceDocPos position(_doc);
  if (_multiple)
    state.CompileMultiple(_doc, position, _instructions, false, ns);
  else
    state.Compile(_doc, position, _instructions, ns);
}

bool CallStackItemSimple::GetInstructionPosition(int32_t &ip, int32_t &count) const {
  ip = _ip;
  count = _instructions.Size();
  return true;
}

CallStackItemData::CallStackItemData(CallStackItem *parent, GameVarSpace *parentVars,
                                     int32_t stackBottom, GameState &state, GameDataCode *code,
                                     bool serialize)
    : CallStackItem(parent, parentVars, stackBottom, state, "Code evaluation", serialize),
      _code(code) {
  _stepKind = StepData;
}

CallStackItemData::~CallStackItemData() = default;

CallStackItemData *CallStackItemData::Create(CallStackItem *parent, GameVarSpace *parentVars,
                                             int32_t stackBottom, GameState &state,
                                             GameDataCode *code, bool serialize) {
  VMContext *context = state.GetVMContext();
  void *block = context ? context->TakeLevelBlock() : nullptr;
  CallStackItemData *level =
      block ? new (block) CallStackItemData(parent, parentVars, stackBottom, state, code, serialize)
            : new CallStackItemData(parent, parentVars, stackBottom, state, code, serialize);
  level->_reuseMemory = true;
  return level;
}

void CallStackItemData::OnUnused() const {
  if (!_reuseMemory) {
    delete this;
    return;
  }
  auto *self = const_cast<CallStackItemData *>(this);
  self->~CallStackItemData();
  VMContext::KeepLevelBlock(self);
}

inline void CallStackItem::SetChildNames(CallStackItemData *child, const RefString *names,
                                         const GameValue *values, int32_t count) {
  GameVarSpace &space = child->GetVariables();
  if (count > 0 && count <= CachedChildNames) {
    // Loops and callers give the same names each time: compiled once, found through caches.
    if (_childKeysOf != names || _childKeysCount < count) {
      for (int32_t i = 0; i < count; ++i) {
        _childKeys[i] = VarName(names[i]);
        _childSlots[i] = VarLookupCache();
      }
      _childKeysOf = names;
      _childKeysCount = count;
    }
    for (int32_t i = 0; i < count; ++i)
      space.VarSetHereCached(_childKeys[i], values[i], true, _childSlots[i]);
  } else {
    for (int32_t i = 0; i < count; ++i)
      space.VarSetHere(names[i], values[i], true);
  }
  _childForm = space.GetVariables().Version();
  _childNames = names;
  _childCount = count;
}

CallStackItemData *CallStackItem::OpenChild(GameState &state, VMContext &context,
                                            GameDataCode *code, int32_t bottom,
                                            const RefString *names, const GameValue *values,
                                            int32_t count) {
  bool serialize = context.IsSerialize();
  // Only this level holds an ended child: the call stack and the running loop have let it go.
  auto *child = static_cast<CallStackItemData *>(_child.GetRef());
  uint64_t form = names == _childNames && count == _childCount ? _childForm : 0;
  if (!child || child->RefCounter() != 1 || !child->Rearm(code, bottom, serialize, form)) {
    child = CallStackItemData::Create(this, &_variables, bottom, state, code, serialize);
    _child = child;
  }
  if (!context.AddLevel(state, child))
    return nullptr;
  SetChildNames(child, names, values, count);
  return child;
}

bool CallStackItem::StepBody(GameState &state, VMContext &context) {
  (void)state, (void)context;
  return false;
}

bool CallStackItem::RearmChild(VMContext &context, GameDataCode *code, int32_t bottom,
                               const RefString *names, const GameValue *values, int32_t count) {
  // Held by the call stack and this level: once off the stack, OpenChild would arm it again.
  auto *child = static_cast<CallStackItemData *>(_child.GetRef());
  uint64_t form = names == _childNames && count == _childCount ? _childForm : 0;
  if (!child || child->RefCounter() != 2 ||
      !child->Rearm(code, bottom, context.IsSerialize(), form))
    return false;
  SetChildNames(child, names, values, count);
  return true;
}

bool CallStackItemData::GetInstructionPosition(int32_t &ip, int32_t &count) const {
  ip = _ip;
  count = _code ? _code->GetInstructions().Size() : 0;
  return true;
}

CallStackItem *CreateCallStackItemSimple(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize) {
  return new CallStackItemSimple(parent, parentVars, 0, *state, "Loaded", serialize, SourceDoc(),
                                 GameInstructionList());
}

CallStackItem *CreateCallStackItemData(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize) {
  return new CallStackItemData(parent, parentVars, 0, *state, nullptr, serialize);
}
