// Archive form and factories of the control-structure levels. A saved game is outside input: a
// level whose code or array field did not load as such, or whose counters are negative, fails
// the load (the context then reports it and stays empty).
#include "config/archive/param_archive.h"
#include "script/control_values.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/control_levels.h"
#include "script/vm/vm_context.h"

namespace {

constexpr int32_t FirstVersion = 1;

bool IsLoadPass1(const ParamArchive &archive) {
  return !archive.IsSaving() && archive.GetPass() != 2;
}

int32_t Refuse(ParamArchive &archive, const char *name) {
  archive.OnError(ParamArchive::StructureCode(), name);
  return ParamArchive::StructureCode();
}

// A code field that must hold a code value once loaded.
int32_t SerializeRequiredCode(ParamArchive &archive, const char *name, Ref<GameDataCode> &code) {
  if (int32_t error = SerializeCodeField(archive, name, code))
    return error;
  return IsLoadPass1(archive) && !code ? Refuse(archive, name) : 0;
}

int32_t SerializeRequiredArray(ParamArchive &archive, const char *name, Ref<GameDataArray> &array) {
  if (int32_t error = SerializeArrayField(archive, name, array))
    return error;
  return IsLoadPass1(archive) && !array ? Refuse(archive, name) : 0;
}

// A counter that may not be negative once loaded.
int32_t SerializeCount(ParamArchive &archive, const char *name, int32_t &value) {
  if (int32_t error = archive.Serialize(name, value, FirstVersion))
    return error;
  return IsLoadPass1(archive) && value < 0 ? Refuse(archive, name) : 0;
}

// What every loop over an array keeps: its body, the array and the index reached.
int32_t SerializeArrayLoop(ParamArchive &archive, Ref<GameDataCode> &code,
                           Ref<GameDataArray> &array, int32_t &i) {
  if (int32_t error = SerializeRequiredCode(archive, "code", code))
    return error;
  if (int32_t error = SerializeRequiredArray(archive, "array", array))
    return error;
  return SerializeCount(archive, "i", i);
}

} // namespace

int32_t CallStackItemWaitUntil::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "condition", _condition))
    return error;
  return archive.Serialize("phase", _phase, FirstVersion);
}

int32_t CallStackItemExitWith::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "code", _code))
    return error;
  return archive.Serialize("phase", _phase, FirstVersion);
}

int32_t CallStackItemTry::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "tryCode", _tryCode))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "catchCode", _catchCode))
    return error;
  return archive.Serialize("phase", _phase, FirstVersion);
}

int32_t CallStackItemSwitch::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = archive.Serialize("switch", _switch, FirstVersion))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "code", _code))
    return error;
  if (int32_t error = archive.Serialize("phase", _phase, FirstVersion))
    return error;
  // The value form of a Switch is its type alone; without its state a run saved inside the
  // body would lose the case that matched and the default. Archives without these keys load
  // as before.
  GameDataSwitch *value = nullptr;
  GameData *data = _switch.GetData();
  if (data && !data->IsNil() && data->GetType() == GameSwitch)
    value = static_cast<GameDataSwitch *>(data);
  if (!value || (!archive.IsSaving() && !archive.EntryExists("switchState")))
    return 0;
  if (int32_t error = archive.Serialize("switchState", value->_state, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("switchValue", value->_value, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("switchChosen", value->_chosenCode, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("switchDefault", value->_defaultCode, FirstVersion))
    return error;
  // The body's "___switch" is the same value as the level's.
  if (IsLoadPass1(archive) && _phase == 1 && _variables.Find("___switch"))
    _variables.VarSet("___switch", _switch, false);
  return 0;
}

int32_t CallStackItemForC::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "init", _init))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "condition", _condition))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "update", _update))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "code", _code))
    return error;
  if (int32_t error = archive.Serialize("phase", _phase, FirstVersion))
    return error;
  return archive.Serialize("ip", _ip, FirstVersion);
}

int32_t CallStackItemForBASIC::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = archive.Serialize("varName", _varName, FirstVersion))
    return error;
  if (IsLoadPass1(archive))
    _varName = MakeCommandKey(_varName);
  if (int32_t error = archive.Serialize("varValue", _varValue, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("to", _to, FirstVersion))
    return error;
  if (int32_t error = archive.Serialize("step", _step, FirstVersion))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "code", _code))
    return error;
  if (int32_t error = archive.Serialize("passed", _passed, FirstVersion))
    return error;
  return archive.Serialize("breaked", _breaked, FirstVersion);
}

int32_t CallStackItemArrayForEach::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeArrayLoop(archive, _code, _array, _i))
    return error;
  return archive.Serialize("breaked", _breaked, FirstVersion);
}

int32_t CallStackItemArrayCount::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeArrayLoop(archive, _code, _array, _i))
    return error;
  if (int32_t error = SerializeCount(archive, "result", _result))
    return error;
  return archive.Serialize("breaked", _breaked, FirstVersion);
}

int32_t CallStackItemRepeat::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItem::Serialize(archive))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "condition", _condition))
    return error;
  if (int32_t error = SerializeRequiredCode(archive, "statement", _statement))
    return error;
  if (int32_t error = archive.Serialize("phase", _phase, FirstVersion))
    return error;
  if (int32_t error = SerializeCount(archive, "iter", _iter))
    return error;
  return SerializeCount(archive, "maxIters", _maxIters);
}

int32_t CallStackItemWith::Serialize(ParamArchive &archive) {
  if (int32_t error = CallStackItemData::Serialize(archive))
    return error;
  if (IsLoadPass1(archive) && !_code)
    return Refuse(archive, "code");
  if (archive.GetVersion() < FirstVersion)
    return 0;
  ParamArchive child;
  if (archive.IsSaving()) {
    if (!_namespace)
      return 0;
    if (!archive.OpenSubclass("namespace", child)) {
      archive.OnError(ParamArchive::NoEntryCode(), "namespace");
      return ParamArchive::NoEntryCode();
    }
    int32_t result = _namespace->Serialize(child);
    archive.CloseSubclass(child);
    return result;
  }
  auto *state = static_cast<GameState *>(archive.GetParams());
  if (archive.GetPass() == 2) {
    if (state)
      Enter(*state);
    return 0;
  }
  _namespace = nullptr;
  if (!archive.OpenSubclass("namespace", child))
    return 0;
  // A stored namespace is the registered one of its name; an unknown name leaves none.
  Ref<GameData> data(GameData::CreateFromArchive(child));
  if (!data || data->IsNil() || !(data->GetType() == GameNamespace))
    return 0;
  _namespace = static_cast<GameDataNamespace *>(data.GetRef());
  return _namespace->Serialize(child);
}

CallStackItem *CreateCallStackItemWaitUntil(CallStackItem *parent, GameVarSpace *parentVars,
                                            GameState *state, bool serialize) {
  return new CallStackItemWaitUntil(parent, parentVars, 0, *state, nullptr, serialize);
}

CallStackItem *CreateCallStackItemExitWith(CallStackItem *parent, GameVarSpace *parentVars,
                                           GameState *state, bool serialize) {
  return new CallStackItemExitWith(parent, parentVars, 0, *state, nullptr, serialize);
}

CallStackItem *CreateCallStackItemTry(CallStackItem *parent, GameVarSpace *parentVars,
                                      GameState *state, bool serialize) {
  return new CallStackItemTry(parent, parentVars, 0, *state, nullptr, nullptr, serialize);
}

CallStackItem *CreateCallStackItemSwitch(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize) {
  return new CallStackItemSwitch(parent, parentVars, 0, *state, GameValue(), nullptr, serialize);
}

CallStackItem *CreateCallStackItemForC(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize) {
  return new CallStackItemForC(parent, parentVars, 0, *state, nullptr, nullptr, nullptr, nullptr,
                               serialize);
}

CallStackItem *CreateCallStackItemForBASIC(CallStackItem *parent, GameVarSpace *parentVars,
                                           GameState *state, bool serialize) {
  return new CallStackItemForBASIC(parent, parentVars, 0, *state, RefString(), 0.0f, 0.0f, 1.0f,
                                   nullptr, serialize);
}

CallStackItem *CreateCallStackItemArrayForEach(CallStackItem *parent, GameVarSpace *parentVars,
                                               GameState *state, bool serialize) {
  return new CallStackItemArrayForEach(parent, parentVars, 0, *state, nullptr, nullptr, serialize);
}

CallStackItem *CreateCallStackItemArrayCount(CallStackItem *parent, GameVarSpace *parentVars,
                                             GameState *state, bool serialize) {
  return new CallStackItemArrayCount(parent, parentVars, 0, *state, nullptr, nullptr, serialize);
}

CallStackItem *CreateCallStackItemRepeat(CallStackItem *parent, GameVarSpace *parentVars,
                                         GameState *state, bool serialize) {
  return new CallStackItemRepeat(parent, parentVars, 0, *state, nullptr, nullptr, 0, serialize);
}

CallStackItem *CreateCallStackItemWith(CallStackItem *parent, GameVarSpace *parentVars,
                                       GameState *state, bool serialize) {
  return new CallStackItemWith(parent, parentVars, *state, serialize);
}

void RegisterControlLevelKinds(GameState &state) {
  state.SetCallStackItemFactory("with", CreateCallStackItemWith);
  state.SetCallStackItemFactory("repeat", CreateCallStackItemRepeat);
  state.SetCallStackItemFactory("arrayCount", CreateCallStackItemArrayCount);
  state.SetCallStackItemFactory("arrayForEach", CreateCallStackItemArrayForEach);
  state.SetCallStackItemFactory("forBASIC", CreateCallStackItemForBASIC);
  state.SetCallStackItemFactory("forC", CreateCallStackItemForC);
  state.SetCallStackItemFactory("switch", CreateCallStackItemSwitch);
  state.SetCallStackItemFactory("try", CreateCallStackItemTry);
  state.SetCallStackItemFactory("exitWith", CreateCallStackItemExitWith);
  state.SetCallStackItemFactory("waitUntil", CreateCallStackItemWaitUntil);
}
