// Script variables: `GameVariable`, local variable spaces (`GameVarSpace`, chained to the space
// of the enclosing block) and namespaces of global variables (`GameDataNamespace`, itself a
// script value). Spaces belong to whoever runs a block; main thread only.
#pragma once

#include <cstdint>

#include "config/evaluator.h"
#include "core/containers/map_string_to_class.h"
#include "script/game_value.h"

class GameState;

class GameVariable {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  GameVariable() = default;
  GameVariable(const RefString &name, const GameValue &value, bool readOnly)
      : _name(name), _value(value), _readOnly(readOnly) {}
  const char *GetKey() const { return _name; }
  // "name", the value's "data" and "readOnly"; pass 2 checks the name.
  int32_t Serialize(ParamArchive &archive);

  RefString _name; // lower-case
  GameValue _value;
  bool _readOnly = false; // kept for save archives; never refuses a write
};

// A variable name as compiled code holds it: the lower-case text and its table hash, worked
// out once when the code is compiled.
struct VarName {
  VarName() = default;
  explicit VarName(const RefString &name);
  RefString text;
  uint32_t hash = 0;
  uint64_t summaryBit = 1; // the bit of hash in the summaries of tables (that of hash 0 here)
};

// What one operation remembers of its last look-up of a name: the version of the table it was
// found in and the variable's slot. It is checked, never trusted: a table takes a new version
// whenever it adds, removes or moves variables, and no two tables (nor two states of one table)
// ever share a version, so a matching version proves the slot is the variable.
struct VarLookupCache {
  uint64_t version = 0;
  GameVariable *slot = nullptr;
  // For a search through a chain of spaces: the space it began in and the count of table
  // changes when it found slot (VarBankType::Changes). While no table has changed since, the
  // same search finds the same slot.
  const void *start = nullptr;
  uint64_t changes = 0;
};

// The variables of one space or namespace: a hash table of lower-case names that also keeps a
// 64-bit summary of the hashes it holds (a look-up passes a table whose summary lacks the
// name's bit without searching it) and a version for look-up caches. The tables of local
// spaces also count their variables whose names lack the leading "_" (few scripts make any),
// and all such variables alive in any space are counted together: while there are none, a read
// of a global name need not search the chain of local spaces.
class VarBankType : private MapStringToClass<GameVariable, AutoArray<GameVariable>,
                                             MapClassTraitsExact<GameVariable>> {
  using Base =
      MapStringToClass<GameVariable, AutoArray<GameVariable>, MapClassTraitsExact<GameVariable>>;

public:
  using Base::Bucket;
  using Base::BucketCount;
  using Base::CalculateHashValue;
  using Base::DefaultBucketCount;
  using Base::Find;
  using Base::FindHashed;
  using Base::Get;
  using Base::HasBuckets;
  using Base::IsNull;
  using Base::ItemCount;
  using Base::NullItem;

  VarBankType() : _version(NewVersion()) {}
  VarBankType(const VarBankType &other)
      : Base(other), _summary(other._summary), _version(NewVersion()),
        _spaceTable(other._spaceTable) {
    RecountGlobalNames();
  }
  VarBankType &operator=(const VarBankType &other) {
    Base::operator=(other);
    _summary = other._summary;
    _version = NewVersion();
    RecountGlobalNames();
    return *this;
  }
  ~VarBankType() { DropGlobalNames(); }

  // Makes this (empty) table a local space's.
  void SetSpaceTable() { _spaceTable = true; }
  // Variables without the leading "_" alive in the tables of all local spaces. Main thread.
  static int64_t GlobalNamesInSpaces() { return SpaceGlobalNames; }

  int32_t Add(const GameVariable &item) {
    int32_t bucket = Base::Add(item);
    _summary |= SummaryBit(HashKey(item.GetKey()));
    _version = NewVersion();
    if (_spaceTable && item.GetKey()[0] != '_') {
      ++_globalNames;
      ++SpaceGlobalNames;
    }
    return bucket;
  }
  // Add for a variable the caller knows to be absent, with its name's hash.
  int32_t AddAbsent(const GameVariable &item, const VarName &name) {
    int32_t bucket = Base::AddAbsent(item, name.hash);
    _summary |= name.summaryBit;
    _version = NewVersion();
    if (_spaceTable && item.GetKey()[0] != '_') {
      ++_globalNames;
      ++SpaceGlobalNames;
    }
    return bucket;
  }
  bool Remove(const char *key) {
    if (!Base::Remove(key))
      return false;
    if (ItemCount() == 0)
      _summary = 0;
    _version = NewVersion();
    if (_spaceTable && key[0] != '_' && _globalNames > 0) {
      --_globalNames;
      --SpaceGlobalNames;
    }
    return true;
  }
  void Clear(bool reset = false) {
    Base::Clear(reset);
    _summary = 0;
    _version = NewVersion();
    DropGlobalNames();
  }
  // Clear(true) that keeps the storage of a table of the first bucket count (the common one),
  // for a space emptied and filled again and again.
  void Empty() {
    if (BucketCount() == DefaultBucketCount)
      Base::Empty();
    else
      Base::Clear(true);
    _summary = 0;
    _version = NewVersion();
    DropGlobalNames();
  }
  void Reset(int32_t n) {
    Base::Reset(n);
    _summary = 0;
    _version = NewVersion();
    DropGlobalNames();
  }
  void Rehash(int32_t n) {
    Base::Rehash(n);
    _version = NewVersion();
  }

  // Calls func(item, this table, context) for every variable; values may change, names not.
  template <class Func> void ForEach(Func func, void *context = nullptr) {
    Base::ForEach([&](GameVariable *item, Base *, void *pass) { func(item, this, pass); }, context);
  }

  static uint32_t HashKey(const char *name) {
    return MapClassTraitsExact<GameVariable>::HashKey(name);
  }
  // False when the table surely has no variable of this hash.
  bool MayHold(uint32_t hash) const { return (_summary & SummaryBit(hash)) != 0; }
  bool MayHold(const VarName &name) const { return (_summary & name.summaryBit) != 0; }
  static uint64_t SummaryBit(uint32_t hash) { return uint64_t(1) << ((hash ^ (hash >> 6)) & 63); }
  uint64_t Version() const { return _version; }
  // Grows with every version handed out: every table made, copied, filled, emptied or
  // rehashed anywhere. Unchanged, it proves that no table has added, removed or moved a
  // variable (nor has a space been made in freed memory). Main thread.
  static uint64_t Changes() { return Versions; }
  // The variable of name (with its hash), through and into cache.
  GameVariable *FindCached(const VarName &name, VarLookupCache &cache) {
    if (cache.version == _version)
      return cache.slot;
    if (!MayHold(name))
      return nullptr;
    GameVariable *variable = FindHashed(name.text, name.hash);
    if (variable) {
      cache.version = _version;
      cache.slot = variable;
    }
    return variable;
  }

private:
  static uint64_t NewVersion() { return ++Versions; }
  void DropGlobalNames() {
    SpaceGlobalNames -= _globalNames;
    _globalNames = 0;
  }
  // After a copy: the copied variables without "_" counted again.
  void RecountGlobalNames();

  static int64_t SpaceGlobalNames;
  // The last version handed out (main thread); 0 is never one, so an empty cache never matches.
  static uint64_t Versions;

  uint64_t _summary = 0;
  uint64_t _version;
  int64_t _globalNames = 0; // variables without "_" (local-space tables only)
  bool _spaceTable = false;
};

// The name of the running script for storage warnings; "" when none runs. Installed by the
// script machine.
using RunningScriptNameFunction = const char *(*)();
void SetRunningScriptNameFunction(RunningScriptNameFunction function);

class GameVarSpace : public SerializeClass, public IEvaluatorVariables {
public:
  GameVarSpace(GameVarSpace *parent, bool serialize) : _parent(parent), _serialize(serialize) {
    _variables.SetSpaceTable();
  }
  explicit GameVarSpace(bool serialize) : _serialize(serialize) { _variables.SetSpaceTable(); }
  ~GameVarSpace() override;
  // "Variables" in the archive's hash-table form.
  int32_t Serialize(ParamArchive &archive) override;
  GameVarSpace(const GameVarSpace &) = delete;
  GameVarSpace &operator=(const GameVarSpace &) = delete;

  // The variable of name in this space or the nearest parent that has it, through cache;
  // null when none has it. A table whose summary lacks the name's bit is passed without a
  // search; the cache answers once the search reaches the table it was filled from, unchanged
  // since. Inline: every compiled read and write of a local name comes here.
  GameVariable *FindCached(const VarName &name, VarLookupCache &cache) const {
    // The same search from this space with no table changed since finds the same slot.
    if (cache.start == this && cache.changes == VarBankType::Changes())
      return cache.slot;
    for (const GameVarSpace *space = this; space; space = space->_parent) {
      VarBankType &table = const_cast<VarBankType &>(space->_variables);
      if (table.Version() == cache.version) {
        cache.start = this;
        cache.changes = VarBankType::Changes();
        return cache.slot;
      }
      if (!table.MayHold(name))
        continue;
      if (GameVariable *variable = table.FindHashed(name.text, name.hash)) {
        cache.version = table.Version();
        cache.slot = variable;
        cache.start = this;
        cache.changes = VarBankType::Changes();
        return variable;
      }
    }
    return nullptr;
  }
  // VarSet for a compiled name, through cache.
  bool VarSetCached(const VarName &name, const GameValue &value, bool readOnly,
                    VarLookupCache &cache);
  // VarSetHere with the name's text shared.
  void VarSetHere(const RefString &name, const GameValue &value, bool readOnly);
  // VarSetHere for a compiled name, through cache (of this space's own table only).
  void VarSetHereCached(const VarName &name, const GameValue &value, bool readOnly,
                        VarLookupCache &cache);

  // Searches this space, then the parents; a miss gives the global nil and false.
  bool VarGet(const char *name, GameValue &value) const;
  // Updates the variable in the first space of the chain that has it (false), else adds it here
  // (true). Warns when a value that cannot be stored goes into a serializing space.
  bool VarSet(const char *name, const GameValue &value, bool readOnly);
  // The variable in this space or the nearest parent that has it; null when none has it.
  const GameVariable *Find(const char *name) const;
  // Adds name with nil to this space unless this space has it.
  void VarLocal(const char *name);
  // VarLocal then VarSet in one look-up: name is set in this space itself.
  void VarSetHere(const char *name, const GameValue &value, bool readOnly);
  // Removes name from this space only; true when it was there.
  bool VarDelete(const char *name);

  GameVarSpace *GetParent() const { return _parent; }
  bool IsSerialize() const { return _serialize; }
  void SetSerialize(bool serialize) { _serialize = serialize; }
  VarBankType &GetVariables() { return _variables; }

private:
  VarBankType _variables;
  GameVarSpace *_parent = nullptr;
  bool _serialize = false;
};

class GameDataNamespace : public GameData, public SerializeClass, public IEvaluatorNamespace {
public:
  // With a state and a non-empty name the namespace joins the state's list; holdReference takes
  // one permanent reference on itself.
  GameDataNamespace(GameState *state, const RefString &name, bool serialize, bool holdReference);
  ~GameDataNamespace() override;

  GameType GetType() const override { return GameNamespace; }
  RefString GetText() const override { return RefString("Namespace"); }
  bool IsEqualTo(const GameData *) const override { return false; }
  const char *GetTypeName() const override { return "namespace"; }
  // "type" and, when saving, "name"; the variables are stored by whoever owns the namespace.
  int32_t Serialize(ParamArchive &archive) override;
  // The variables as "Variables" in the hash-table form.
  int32_t SerializeVariables(ParamArchive &archive);

  bool VarGet(const char *name, GameValue &value) const;
  bool VarSet(const char *name, const GameValue &value, bool readOnly);
  bool VarDelete(const char *name);
  void Reset();
  // The variable of a compiled name, through cache; null when absent.
  GameVariable *FindCached(const VarName &name, VarLookupCache &cache) {
    return _variables.FindCached(name, cache);
  }
  // VarSet for a compiled name, through cache.
  bool VarSetCached(const VarName &name, const GameValue &value, bool readOnly,
                    VarLookupCache &cache);

  const RefString &GetName() const { return _name; }
  // Called by a GameState that goes away while the namespace lives on.
  void DetachState() { _state = nullptr; }
  bool IsSerialize() const { return _serialize; }
  VarBankType &GetVariables() { return _variables; }

private:
  VarBankType _variables;
  GameState *_state = nullptr; // the state whose list holds this namespace, or null
  RefString _name;
  bool _serialize;
};
