#include "script/game_variable.h"

#include "core/log/frame_functions.h"
#include "script/game_state.h"

namespace {

const char *NoScriptName() { return ""; }

RunningScriptNameFunction RunningScriptName = NoScriptName;

bool CannotStore(const GameValue &value) {
  const GameData *data = value.GetHeldData();
  return data && !data->CanSerialize();
}

// A local space that is saved cannot store every value.
void WarnIfCannotStore(bool serialize, const char *name, const GameValue &value) {
  if (serialize && CannotStore(value))
    WarningMessage("Variable '%s' does not support serialization. Call 'disableSerialization' in "
                   "the current script (maybe '%s') if you need to use it.",
                   name, RunningScriptName());
}

// Removes name; an emptied table gives its storage back and starts again at 15 buckets.
bool RemoveVariable(VarBankType &table, const char *name) {
  if (!table.Remove(name))
    return false;
  int32_t items = table.ItemCount();
  if (items == 0)
    table.Reset(VarBankType::DefaultBucketCount);
  else if (table.BucketCount() > items && table.BucketCount() > VarBankType::DefaultBucketCount)
    table.Rehash(items / 2 > VarBankType::DefaultBucketCount ? items / 2
                                                             : VarBankType::DefaultBucketCount);
  return true;
}

// Big tables keep one to two variables per bucket, so look-ups compare few names. The bucket
// count never exceeds max(15, variables): save archives store it and loading takes no more.
void AddVariable(VarBankType &table, const RefString &name, const GameValue &value, bool readOnly) {
  table.Add(GameVariable(name, value, readOnly));
  if (table.ItemCount() > 2 * table.BucketCount())
    table.Rehash(2 * table.BucketCount() + 1);
}
void AddVariable(VarBankType &table, const char *name, const GameValue &value, bool readOnly) {
  AddVariable(table, RefString(name), value, readOnly);
}
// AddVariable for a compiled name the table is known not to hold: hashed once.
void AddAbsentVariable(VarBankType &table, const VarName &name, const GameValue &value,
                       bool readOnly) {
  table.AddAbsent(GameVariable(name.text, value, readOnly), name);
  if (table.ItemCount() > 2 * table.BucketCount())
    table.Rehash(2 * table.BucketCount() + 1);
}

} // namespace

uint64_t VarBankType::Versions = 0;

int64_t VarBankType::SpaceGlobalNames = 0;

void VarBankType::RecountGlobalNames() {
  DropGlobalNames();
  if (!_spaceTable)
    return;
  Base::ForEach([&](GameVariable *item, Base *, void *) {
    if (item->GetKey()[0] != '_')
      ++_globalNames;
  });
  SpaceGlobalNames += _globalNames;
}

VarName::VarName(const RefString &name) {
  const char *c = name.Data();
  while (*c && !(*c >= 'A' && *c <= 'Z'))
    ++c;
  if (!*c) {
    text = name;
  } else {
    AutoArray<char> lower;
    for (c = name.Data(); *c; ++c)
      lower.Add(*c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c);
    text = RefString(lower.Data(), lower.Size());
  }
  hash = VarBankType::HashKey(text);
  summaryBit = VarBankType::SummaryBit(hash);
}

void SetRunningScriptNameFunction(RunningScriptNameFunction function) {
  RunningScriptName = function ? function : NoScriptName;
}

GameVarSpace::~GameVarSpace() { _variables.Clear(); }

// The chain is searched with one hash of the name; empty spaces (most block spaces) are passed.
const GameVariable *GameVarSpace::Find(const char *name) const {
  uint32_t hash = 0;
  bool hashed = false;
  for (const GameVarSpace *space = this; space; space = space->_parent) {
    if (space->_variables.ItemCount() == 0)
      continue;
    if (!hashed) {
      hash = MapClassTraitsExact<GameVariable>::HashKey(name);
      hashed = true;
    }
    if (const GameVariable *variable = space->_variables.FindHashed(name, hash))
      return variable;
  }
  return nullptr;
}

bool GameVarSpace::VarSetCached(const VarName &name, const GameValue &value, bool readOnly,
                                VarLookupCache &cache) {
  WarnIfCannotStore(_serialize, name.text, value);
  if (GameVariable *variable = FindCached(name, cache)) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return false;
  }
  // The search passed this space's own table first.
  AddAbsentVariable(_variables, name, value, readOnly);
  return true;
}

void GameVarSpace::VarSetHereCached(const VarName &name, const GameValue &value, bool readOnly,
                                    VarLookupCache &cache) {
  WarnIfCannotStore(_serialize, name.text, value);
  if (GameVariable *variable = _variables.FindCached(name, cache)) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return;
  }
  AddAbsentVariable(_variables, name, value, readOnly);
}

void GameVarSpace::VarSetHere(const RefString &name, const GameValue &value, bool readOnly) {
  WarnIfCannotStore(_serialize, name, value);
  if (GameVariable *variable = _variables.Find(name)) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return;
  }
  AddVariable(_variables, name, value, readOnly);
}

bool GameVarSpace::VarGet(const char *name, GameValue &value) const {
  const GameVariable *variable = Find(name);
  value = variable ? variable->_value : GetGlobalNil();
  return variable != nullptr;
}

bool GameVarSpace::VarSet(const char *name, const GameValue &value, bool readOnly) {
  WarnIfCannotStore(_serialize, name, value);
  if (auto *variable = const_cast<GameVariable *>(Find(name))) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return false;
  }
  AddVariable(_variables, name, value, readOnly);
  return true;
}

void GameVarSpace::VarLocal(const char *name) {
  if (!_variables.Find(name))
    AddVariable(_variables, name, GetGlobalNil(), false);
}

void GameVarSpace::VarSetHere(const char *name, const GameValue &value, bool readOnly) {
  WarnIfCannotStore(_serialize, name, value);
  if (GameVariable *variable = _variables.Find(name)) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return;
  }
  AddVariable(_variables, name, value, readOnly);
}

bool GameVarSpace::VarDelete(const char *name) { return RemoveVariable(_variables, name); }

GameDataNamespace::GameDataNamespace(GameState *state, const RefString &name, bool serialize,
                                     bool holdReference)
    : _name(name), _serialize(serialize) {
  if (state && _name.GetLength() > 0) {
    _state = state;
    state->AddNamespace(this);
  }
  if (holdReference)
    AddRef();
}

// A released namespace leaves the list, so look-ups never meet a freed one.
GameDataNamespace::~GameDataNamespace() {
  if (_state)
    _state->RemoveNamespace(this);
}

bool GameDataNamespace::VarGet(const char *name, GameValue &value) const {
  const GameVariable *variable = _variables.Find(name);
  if (variable) {
    value = variable->_value;
    return true;
  }
  value = GetGlobalNil();
  return false;
}

bool GameDataNamespace::VarSet(const char *name, const GameValue &value, bool readOnly) {
  if (_serialize && CannotStore(value))
    WarningMessage("Variable '%s' does not support serialization and should not be stored in "
                   "the mission namespace.",
                   name);
  GameVariable *variable = _variables.Find(name);
  if (variable) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return false;
  }
  AddVariable(_variables, name, value, readOnly);
  return true;
}

bool GameDataNamespace::VarSetCached(const VarName &name, const GameValue &value, bool readOnly,
                                     VarLookupCache &cache) {
  if (_serialize && CannotStore(value))
    WarningMessage("Variable '%s' does not support serialization and should not be stored in "
                   "the mission namespace.",
                   name.text.Data());
  if (GameVariable *variable = _variables.FindCached(name, cache)) {
    variable->_value = value;
    variable->_readOnly = readOnly;
    return false;
  }
  AddAbsentVariable(_variables, name, value, readOnly);
  return true;
}

bool GameDataNamespace::VarDelete(const char *name) { return RemoveVariable(_variables, name); }

void GameDataNamespace::Reset() { _variables.Clear(); }
