#include "script/registry.h"

#include <cstring>

#include "core/containers/map_string_to_class.h"
#include "script/core_commands.h"
#include "script/game_state.h"
#include "script/game_value.h"

RefString MakeCommandKey(const RefString &name) {
  const char *text = name.Data();
  const char *c = text;
  while (*c && !(*c >= 'A' && *c <= 'Z'))
    ++c;
  if (!*c)
    return name;
  int32_t length = name.GetLength();
  AutoArray<char> lower;
  lower.Resize(length);
  for (int32_t i = 0; i < length; ++i) {
    char ch = text[i];
    lower[i] = ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
  }
  return RefString(lower.Data(), length);
}

NularOperator::~NularOperator() = default;
UnaryOperator::~UnaryOperator() = default;
BinaryOperator::~BinaryOperator() = default;

GameValue NularOperator::Evaluate(GameState &state) const {
  return _function ? _function(state) : GameValue();
}

GameValue UnaryOperator::Evaluate(GameState &state, const GameValue &arg) const {
  return _function ? _function(state, arg) : GameValue();
}

GameValue BinaryOperator::Evaluate(GameState &state, const GameValue &left,
                                   const GameValue &right) const {
  return _function ? _function(state, left, right) : GameValue();
}

GameNular::GameNular(const GameType &retType, const char *name, NularFunction function)
    : _name(name), _key(MakeCommandKey(_name)), _operator(new NularOperator(function, retType)) {}

GameFunction::GameFunction(const GameType &retType, const char *name, UnaryFunction function,
                           const GameType &argType)
    : _name(name), _key(MakeCommandKey(_name)),
      _operator(new UnaryOperator(function, retType, argType)) {}

GameOperator::GameOperator(const GameType &retType, const char *name, int32_t priority,
                           BinaryFunction function, const GameType &leftType,
                           const GameType &rightType)
    : _name(name), _key(MakeCommandKey(_name)), _priority(priority),
      _operator(new BinaryOperator(function, retType, leftType, rightType)) {}

GameOperator MakeBinaryOperator(const GameType &retType, const char *name, int32_t priority,
                                BinaryFunction function, const GameType &leftType,
                                const GameType &rightType) {
  return GameOperator(retType, name, priority, function, leftType, rightType);
}

const GameFunction *GameFunctions::FindOverload(const GameType &argType) const {
  for (const GameFunction &entry : _overloads)
    if (!(entry.GetOperator()->GetArgType() & argType).IsEmpty())
      return &entry;
  return nullptr;
}

GameType GameFunctions::GetArgTypes() const {
  GameType types;
  for (const GameFunction &entry : _overloads)
    types |= entry.GetOperator()->GetArgType();
  return types;
}

const GameOperator *GameOperators::FindOverload(const GameType &leftType,
                                                const GameType &rightType) const {
  for (const GameOperator &entry : _overloads) {
    const BinaryOperator *op = entry.GetOperator();
    if (!(op->GetLeftType() & leftType).IsEmpty() && !(op->GetRightType() & rightType).IsEmpty())
      return &entry;
  }
  return nullptr;
}

GameType GameOperators::GetLeftTypes() const {
  GameType types;
  for (const GameOperator &entry : _overloads)
    types |= entry.GetOperator()->GetLeftType();
  return types;
}

GameType GameOperators::GetRightTypes() const {
  GameType types;
  for (const GameOperator &entry : _overloads)
    types |= entry.GetOperator()->GetRightType();
  return types;
}

namespace {

// Table items are handles: the hash tables move their items when they grow or are trimmed, while
// compiled code keeps pointers to the groups themselves.
template <class Target> struct Handle {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Target *target = nullptr;
  const char *GetKey() const { return target ? target->GetKey().Data() : ""; }
};

template <class Target>
using HandleTable = MapStringToClass<Handle<Target>, AutoArray<Handle<Target>>,
                                     MapClassTraitsExact<Handle<Target>>>;

// Copies every item into exactly sized buckets; the handles move, their targets do not.
template <class Target> void TrimTable(HandleTable<Target> &table) {
  HandleTable<Target> trimmed(table);
  table = trimmed;
}

template <class Target>
void CollectInTableOrder(const HandleTable<Target> &table, AutoArray<const Target *> &out) {
  if (!table.HasBuckets())
    return;
  for (int32_t b = 0; b < table.BucketCount(); ++b)
    for (const Handle<Target> &handle : table.Bucket(b))
      out.Add(handle.target);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The three command tables and the groups they own (in creation order).
class CommandTables {
public:
  CommandTables() = default;
  CommandTables(const CommandTables &) = delete;
  CommandTables &operator=(const CommandTables &) = delete;
  ~CommandTables() {
    functions.Clear();
    operators.Clear();
    nulars.Clear();
    for (GameFunctions *group : functionGroups)
      delete group;
    for (GameOperators *group : operatorGroups)
      delete group;
    for (GameNular *entry : nularEntries)
      delete entry;
  }

  HandleTable<GameFunctions> functions;
  HandleTable<GameOperators> operators;
  HandleTable<GameNular> nulars;
  AutoArray<GameFunctions *> functionGroups;
  AutoArray<GameOperators *> operatorGroups;
  AutoArray<GameNular *> nularEntries;
};

void GameState::InitCommands() {
  _commands = new CommandTables();
  RegisterCoreCommands(*this);
  static const char *const levelKinds[] = {"simple",     "data",         "with",     "repeat",
                                           "arrayCount", "arrayForEach", "forBASIC", "forC",
                                           "switch",     "try",          "exitWith", "waitUntil"};
  for (const char *name : levelKinds)
    AddCallStackItemKind(name);
}

void GameState::FreeCommands() {
  delete _commands;
  _commands = nullptr;
}

void GameState::AddNularOperator(const GameNular &entry) {
  if (_commands->nulars.Find(entry.GetKey()))
    return;
  auto *stored = new GameNular(entry);
  _commands->nularEntries.Add(stored);
  _commands->nulars.Add(Handle<GameNular>{stored});
}

void GameState::AddNularOperators(const GameNular *entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    AddNularOperator(entries[i]);
}

void GameState::AddUnaryOperator(const GameFunction &entry) {
  Handle<GameFunctions> *handle = _commands->functions.Find(entry.GetKey());
  GameFunctions *group = handle ? handle->target : nullptr;
  if (!group) {
    group = new GameFunctions(entry.GetKey());
    _commands->functionGroups.Add(group);
    _commands->functions.Add(Handle<GameFunctions>{group});
  }
  GameFunction &stored = group->_overloads[group->_overloads.Add(entry)];
  stored._key = group->_key;
}

void GameState::AddUnaryOperators(const GameFunction *entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    AddUnaryOperator(entries[i]);
}

void GameState::AddBinaryOperator(const GameOperator &entry) {
  Handle<GameOperators> *handle = _commands->operators.Find(entry.GetKey());
  GameOperators *group = handle ? handle->target : nullptr;
  if (!group) {
    group = new GameOperators(entry.GetKey());
    _commands->operatorGroups.Add(group);
    _commands->operators.Add(Handle<GameOperators>{group});
  }
  GameOperator &stored = group->_overloads[group->_overloads.Add(entry)];
  stored._key = group->_key;
}

void GameState::AddBinaryOperators(const GameOperator *entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    AddBinaryOperator(entries[i]);
}

const GameFunctions *GameState::FindFunctions(const char *key) const {
  static const GameFunctions empty{RefString()};
  const Handle<GameFunctions> *handle = _commands->functions.Find(key);
  return handle ? handle->target : &empty;
}

const GameOperators *GameState::FindOperators(const char *key) const {
  static const GameOperators empty{RefString()};
  const Handle<GameOperators> *handle = _commands->operators.Find(key);
  return handle ? handle->target : &empty;
}

const GameNular *GameState::FindNular(const char *key) const {
  const Handle<GameNular> *handle = _commands->nulars.Find(key);
  return handle ? handle->target : nullptr;
}

bool GameState::SetNularBody(const char *key, NularFunction body) {
  const GameNular *entry = FindNular(key);
  if (!entry)
    return false;
  entry->GetOperator()->SetFunction(body);
  return true;
}

bool GameState::SetUnaryBody(const char *key, const GameType &argType, UnaryFunction body) {
  for (const GameFunction &entry : *FindFunctions(key)) {
    if (entry.GetOperator()->GetArgType() == argType) {
      entry.GetOperator()->SetFunction(body);
      return true;
    }
  }
  return false;
}

bool GameState::SetBinaryBody(const char *key, const GameType &leftType, const GameType &rightType,
                              BinaryFunction body) {
  for (const GameOperator &entry : *FindOperators(key)) {
    BinaryOperator *op = entry.GetOperator();
    if (op->GetLeftType() == leftType && op->GetRightType() == rightType) {
      op->SetFunction(body);
      return true;
    }
  }
  return false;
}

void GameState::GetFunctionGroups(AutoArray<const GameFunctions *> &groups) const {
  CollectInTableOrder(_commands->functions, groups);
}

void GameState::GetOperatorGroups(AutoArray<const GameOperators *> &groups) const {
  CollectInTableOrder(_commands->operators, groups);
}

void GameState::GetNulars(AutoArray<const GameNular *> &nulars) const {
  CollectInTableOrder(_commands->nulars, nulars);
}

int32_t GameState::FunctionGroupCount() const { return _commands->functions.ItemCount(); }
int32_t GameState::OperatorGroupCount() const { return _commands->operators.ItemCount(); }
int32_t GameState::NularCount() const { return _commands->nulars.ItemCount(); }

bool GameState::IsFreeIdentifier(const char *name) const {
  if (!IsLetter(name[0]) && name[0] != '_')
    return false;
  for (const char *c = name + 1; *c; ++c)
    if (!IsLetter(*c) && !IsDigit(*c) && *c != '_')
      return false;
  return !FindNular(name) && FindFunctions(name)->Size() == 0 && FindOperators(name)->Size() == 0;
}

void GameState::ListNularNames(AutoArray<RefString> &names,
                               bool (*filter)(const char *name)) const {
  AutoArray<const GameNular *> nulars;
  GetNulars(nulars);
  for (const GameNular *entry : nulars)
    if (filter(entry->GetName()))
      names.Add(entry->GetName());
}

void GameState::ListFunctionNames(AutoArray<RefString> &names,
                                  bool (*filter)(const char *name)) const {
  AutoArray<const GameFunctions *> groups;
  GetFunctionGroups(groups);
  for (const GameFunctions *group : groups)
    if (group->Size() > 0 && filter((*group)[0].GetName()))
      names.Add((*group)[0].GetName());
}

void GameState::ListOperatorNames(AutoArray<RefString> &names,
                                  bool (*filter)(const char *name)) const {
  AutoArray<const GameOperators *> groups;
  GetOperatorGroups(groups);
  for (const GameOperators *group : groups)
    if (group->Size() > 0 && filter((*group)[0].GetName()))
      names.Add((*group)[0].GetName());
}

void GameState::AddCallStackItemKind(const char *name, CreateCallStackItemFunction create) {
  CallStackItemKind kind;
  kind.name = RefString(name);
  kind.create = create;
  _callStackKinds.Add(kind);
}

bool GameState::SetCallStackItemFactory(const char *name, CreateCallStackItemFunction create) {
  for (CallStackItemKind &kind : _callStackKinds) {
    if (strcmp(kind.name, name) == 0) {
      kind.create = create;
      return true;
    }
  }
  return false;
}

CreateCallStackItemFunction GameState::FindCallStackItemFactory(const char *name) const {
  for (const CallStackItemKind &kind : _callStackKinds)
    if (strcmp(kind.name, name) == 0)
      return kind.create;
  return nullptr;
}

void GameState::Compact() {
  _types.Realloc(_types.Size());
  TrimTable(_commands->functions);
  TrimTable(_commands->operators);
  TrimTable(_commands->nulars);
  for (GameFunctions *group : _commands->functionGroups)
    group->_overloads.Realloc(group->_overloads.Size());
  for (GameOperators *group : _commands->operatorGroups)
    group->_overloads.Realloc(group->_overloads.Size());
  _commands->functionGroups.Realloc(_commands->functionGroups.Size());
  _commands->operatorGroups.Realloc(_commands->operatorGroups.Size());
  _commands->nularEntries.Realloc(_commands->nularEntries.Size());
  _callStackKinds.Realloc(_callStackKinds.Size());
}

void GameState::Echo(const char *text) { (void)text; }
