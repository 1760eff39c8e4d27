// Script command entries and groups of the GameState's command registry: the operator objects
// that hold a command body and its types, the entries a registrator passes in, and the groups the
// tables keep per name. Groups live at stable addresses from their creation to the GameState's
// end, so compiled code may keep pointers to them across later registrations and Compact.
// Built at start-up and read on the main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/game_type.h"

class GameState;
class GameValue;
class GameVarSpace;
class CallStackItem;

// Command bodies. The machine calls a body only with operands that fit the registered types (or
// values without data); a failing body records an error on the state and returns nil.
using NularFunction = GameValue (*)(GameState &state);
using UnaryFunction = GameValue (*)(GameState &state, const GameValue &arg);
using BinaryFunction = GameValue (*)(GameState &state, const GameValue &left,
                                     const GameValue &right);

// Creates a call-stack level of one kind (parent level, parent variable space, state, serialize).
using CreateCallStackItemFunction = CallStackItem *(*)(CallStackItem *parent,
                                                       GameVarSpace *parentVars, GameState *state,
                                                       bool serialize);

// The lower-case key of a command name: the name itself when it has no A-Z, else a copy with only
// A-Z lowered.
RefString MakeCommandKey(const RefString &name);

// The body of a command with no argument. The body may be replaced later (SetFunction) by the
// module that builds it; every entry sharing the object sees the new body.
class NularOperator : public RefCount {
public:
  NularOperator(NularFunction function, const GameType &retType)
      : _function(function), _retType(retType) {}
  ~NularOperator() override;
  GameValue Evaluate(GameState &state) const;
  NularFunction GetFunction() const { return _function; }
  void SetFunction(NularFunction function) { _function = function; }
  const GameType &GetRetType() const { return _retType; }

private:
  NularFunction _function;
  GameType _retType;
};

class UnaryOperator : public RefCount {
public:
  UnaryOperator(UnaryFunction function, const GameType &retType, const GameType &argType)
      : _function(function), _retType(retType), _argType(argType) {}
  ~UnaryOperator() override;
  GameValue Evaluate(GameState &state, const GameValue &arg) const;
  UnaryFunction GetFunction() const { return _function; }
  void SetFunction(UnaryFunction function) { _function = function; }
  const GameType &GetRetType() const { return _retType; }
  const GameType &GetArgType() const { return _argType; }

private:
  UnaryFunction _function;
  GameType _retType;
  GameType _argType;
};

class BinaryOperator : public RefCount {
public:
  BinaryOperator(BinaryFunction function, const GameType &retType, const GameType &leftType,
                 const GameType &rightType)
      : _function(function), _retType(retType), _leftType(leftType), _rightType(rightType) {}
  ~BinaryOperator() override;
  GameValue Evaluate(GameState &state, const GameValue &left, const GameValue &right) const;
  BinaryFunction GetFunction() const { return _function; }
  void SetFunction(BinaryFunction function) { _function = function; }
  const GameType &GetRetType() const { return _retType; }
  const GameType &GetLeftType() const { return _leftType; }
  const GameType &GetRightType() const { return _rightType; }

private:
  BinaryFunction _function;
  GameType _retType;
  GameType _leftType;
  GameType _rightType;
};

// A nular entry: name as written, lower-case key, shared operator.
class GameNular {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  GameNular() = default;
  GameNular(const GameType &retType, const char *name, NularFunction function);
  const RefString &GetName() const { return _name; }
  const RefString &GetKey() const { return _key; }
  NularOperator *GetOperator() const { return _operator; }

private:
  friend class GameState;
  RefString _name;
  RefString _key;
  Ref<NularOperator> _operator;
};

// A unary entry (one overload of a function).
class GameFunction {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  GameFunction() = default;
  GameFunction(const GameType &retType, const char *name, UnaryFunction function,
               const GameType &argType);
  const RefString &GetName() const { return _name; }
  const RefString &GetKey() const { return _key; }
  UnaryOperator *GetOperator() const { return _operator; }

private:
  friend class GameState;
  RefString _name;
  RefString _key;
  Ref<UnaryOperator> _operator;
};

// A binary entry (one overload of an operator); higher priority binds tighter.
class GameOperator {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  GameOperator() = default;
  GameOperator(const GameType &retType, const char *name, int32_t priority, BinaryFunction function,
               const GameType &leftType, const GameType &rightType);
  const RefString &GetName() const { return _name; }
  const RefString &GetKey() const { return _key; }
  int32_t GetPriority() const { return _priority; }
  BinaryOperator *GetOperator() const { return _operator; }

private:
  friend class GameState;
  RefString _name;
  RefString _key;
  int32_t _priority = 0;
  Ref<BinaryOperator> _operator;
};

GameOperator MakeBinaryOperator(const GameType &retType, const char *name, int32_t priority,
                                BinaryFunction function, const GameType &leftType,
                                const GameType &rightType);

// All unary overloads of one lower-case name, in registration order. Stable address.
class GameFunctions {
public:
  explicit GameFunctions(const RefString &key) : _key(key) {}
  const RefString &GetKey() const { return _key; }
  int32_t Size() const { return _overloads.Size(); }
  const GameFunction &operator[](int32_t i) const { return _overloads[i]; }
  const GameFunction *begin() const { return _overloads.begin(); }
  const GameFunction *end() const { return _overloads.end(); }
  // The first overload whose argument type has a common part with argType; null when none.
  const GameFunction *FindOverload(const GameType &argType) const;
  // The union of the argument types of all overloads.
  GameType GetArgTypes() const;

private:
  friend class GameState;
  RefString _key;
  AutoArray<GameFunction> _overloads;
};

// All binary overloads of one lower-case name, in registration order. Stable address.
class GameOperators {
public:
  explicit GameOperators(const RefString &key) : _key(key) {}
  const RefString &GetKey() const { return _key; }
  int32_t Size() const { return _overloads.Size(); }
  const GameOperator &operator[](int32_t i) const { return _overloads[i]; }
  const GameOperator *begin() const { return _overloads.begin(); }
  const GameOperator *end() const { return _overloads.end(); }
  // The first overload whose left and right types both have a common part with the given ones.
  const GameOperator *FindOverload(const GameType &leftType, const GameType &rightType) const;
  GameType GetLeftTypes() const;
  GameType GetRightTypes() const;

private:
  friend class GameState;
  RefString _key;
  AutoArray<GameOperator> _overloads;
};

// One named kind of call-stack level; saved call stacks re-create their levels by this name.
struct CallStackItemKind {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  CreateCallStackItemFunction create = nullptr; // null until the owning module installs it
};
