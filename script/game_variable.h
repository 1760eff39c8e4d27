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

using VarBankType =
    MapStringToClass<GameVariable, AutoArray<GameVariable>, MapClassTraitsExact<GameVariable>>;

// The name of the running script for storage warnings; "" when none runs. Installed by the
// script machine.
using RunningScriptNameFunction = const char *(*)();
void SetRunningScriptNameFunction(RunningScriptNameFunction function);

class GameVarSpace : public SerializeClass, public IEvaluatorVariables {
public:
  GameVarSpace(GameVarSpace *parent, bool serialize) : _parent(parent), _serialize(serialize) {}
  explicit GameVarSpace(bool serialize) : _serialize(serialize) {}
  ~GameVarSpace() override;
  // "Variables" in the archive's hash-table form.
  int32_t Serialize(ParamArchive &archive) override;
  GameVarSpace(const GameVarSpace &) = delete;
  GameVarSpace &operator=(const GameVarSpace &) = delete;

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
