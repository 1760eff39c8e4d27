// Compiled script code: the instruction base `GameInstruction` and its seven kinds. The compiler
// (script/compiler.cpp) builds them; the instruction loop (script/vm) executes them. Instructions
// never change after compilation, so lists and their items are shared freely between code values
// and running contexts. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "script/core_commands.h"
#include "script/game_value.h"
#include "script/game_variable.h"
#include "script/source_doc.h"

class GameState;
class VMContext;
class GameFunctions;
class GameOperators;
class GameFunction;
class GameOperator;
class GameNular;

using GameInstructionList = AutoArray<Ref<GameInstruction>>;

class GameInstruction : public RefCountLocal {
public:
  // The seven kinds, for the instruction loop's dispatch (Other: none of them).
  enum Kind : uint8_t {
    KindOther,
    KindConst,
    KindVariable,
    KindOperator,
    KindFunction,
    KindArray,
    KindAssignment,
    KindNewExpression,
  };

  explicit GameInstruction(const SourceDocPos &position) : _position(position) {}
  ~GameInstruction() override;
  Kind GetKind() const { return _kind; }
  // Executes any instruction as its Execute would, dispatched on its kind without a virtual call.
  static bool ExecuteAny(const GameInstruction &instruction, GameState &state, VMContext &context);

  // What the instruction loop asks of every instruction, without a virtual call: the stack
  // change when it does not depend on the stack (else StackChange answers), and whether this is
  // the statement marker.
  int32_t StackChangeNow(const VMContext &context) const {
    return _fixedChange != VariableChange ? _fixedChange : StackChange(context);
  }
  bool IsStatementMarker() const { return _statementMarker; }

  // Run-time half, defined with the instruction loop: executes against the context's value
  // stack; true when the run must stop (an error was raised).
  virtual bool Execute(GameState &state, VMContext &context) const = 0;
  // The signed change of the value stack's height that Execute will cause.
  virtual int32_t StackChange(const VMContext &context) const = 0;
  // True only for the statement marker.
  virtual bool IsNewExpression() const { return false; }
  virtual RefString GetDebugText() const = 0;

  // Where the construct the instruction was compiled from begins.
  const SourceDocPos &GetPosition() const { return _position; }

protected:
  static constexpr int32_t VariableChange = INT32_MIN;
  GameInstruction(const SourceDocPos &position, Kind kind, int32_t fixedChange,
                  bool statementMarker = false)
      : _position(position), _fixedChange(fixedChange), _statementMarker(statementMarker),
        _kind(kind) {}

private:
  SourceDocPos _position;
  int32_t _fixedChange = VariableChange;
  bool _statementMarker = false;
  Kind _kind = KindOther;
};

// Pushes a constant: a number, a text or a code value.
class GameInstructionConst : public GameInstruction {
public:
  GameInstructionConst(const SourceDocPos &position, const GameValue &value)
      : GameInstruction(position, KindConst, 1), _value(value) {}
  ~GameInstructionConst() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "const " and the value's text.
  RefString GetDebugText() const override;
  const GameValue &GetValue() const { return _value; }

private:
  GameValue _value;
};

// Pushes a variable's value, or the result of the nular command of that name.
class GameInstructionVariable : public GameInstruction {
public:
  GameInstructionVariable(const SourceDocPos &position, const RefString &name)
      : GameInstruction(position, KindVariable, 1), _name(name), _key(name),
        _localName(_key.text.Data()[0] == '_') {}
  ~GameInstructionVariable() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "var " and the name.
  RefString GetDebugText() const override;
  const RefString &GetName() const { return _name; } // lower case

  // The common case of Execute, inline in the instruction loop (script/vm/internal/
  // instruction_fast.h): a local name whose variable holds a value that is not nil is pushed
  // (true). False when Execute must run; nothing has changed then.
  inline bool ExecuteFast(GameState &state, VMContext &context) const;

private:
  // Execute for a name without the leading "_".
  [[gnu::noinline]] bool ExecuteGlobal(GameState &state, VMContext &context) const;

  RefString _name;
  VarName _key;
  bool _localName; // the name begins with "_"
  // Look-up caches of this operation (checked on every use; main thread only): the local
  // chain, the namespace, and the nular command last found in the state of the given serial.
  mutable VarLookupCache _localCache;
  mutable VarLookupCache _globalCache;
  mutable uint64_t _nularState = 0;
  mutable const GameNular *_nular = nullptr;
};

// A binary command: the group of its name in the state's operator table (stable, not owned).
class GameInstructionOperator : public GameInstruction {
public:
  GameInstructionOperator(const SourceDocPos &position, const GameOperators *group)
      : GameInstruction(position, KindOperator, -1), _group(group) {}
  ~GameInstructionOperator() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "operator " and the group's name.
  RefString GetDebugText() const override;
  const GameOperators *GetGroup() const { return _group; }

  // The common case of Execute, inline in the instruction loop: two numbers held inline for
  // which the overload chosen last adds, subtracts, multiplies or compares (true, done). False
  // when Execute must run; nothing has changed then.
  inline bool ExecuteFast(GameState &state, VMContext &context) const;

private:
  // Execute past its case of two numbers with a cached operation.
  [[gnu::noinline]] bool ExecuteGeneral(GameState &state, VMContext &context) const;

  const GameOperators *_group;
  // The overload chosen last, for operands of exactly these simple types, while the group's
  // overload list is the one it was chosen from (same storage and length).
  mutable const GameTypeType *_cachedLeft = nullptr;
  mutable const GameTypeType *_cachedRight = nullptr;
  mutable const GameOperator *_cachedList = nullptr;
  mutable int32_t _cachedSize = 0;
  mutable const GameOperator *_cachedOverload = nullptr;
  // What the chosen overload's body computes for two numbers (see NumberOperationOf), while its
  // body is still _cachedBody.
  mutable GameValue (*_cachedBody)(GameState &, const GameValue &, const GameValue &) = nullptr;
  mutable NumberOperation _cachedNumberOp = NumberOperation::None;
};

// A unary command: the group of its name in the state's function table (stable, not owned).
class GameInstructionFunction : public GameInstruction {
public:
  GameInstructionFunction(const SourceDocPos &position, const GameFunctions *group)
      : GameInstruction(position, KindFunction, 0), _group(group) {}
  ~GameInstructionFunction() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "function " and the group's name.
  RefString GetDebugText() const override;
  const GameFunctions *GetGroup() const { return _group; }

private:
  const GameFunctions *_group;
  // As the binary command's overload cache.
  mutable const GameTypeType *_cachedArg = nullptr;
  mutable const GameFunction *_cachedList = nullptr;
  mutable int32_t _cachedSize = 0;
  mutable const GameFunction *_cachedOverload = nullptr;
};

// Replaces the top count values by one array holding them (the deepest first).
class GameInstructionArray : public GameInstruction {
public:
  GameInstructionArray(const SourceDocPos &position, int32_t count)
      : GameInstruction(position, KindArray,
                        1 - int64_t(count) < INT32_MIN + 1 ? VariableChange
                                                           : int32_t(1 - int64_t(count))),
        _count(count) {}
  ~GameInstructionArray() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "array (%d items)".
  RefString GetDebugText() const override;
  int32_t GetCount() const { return _count; }

private:
  int32_t _count;
};

// Stores the top value in a variable; local ones go to the current local space.
class GameInstructionAssignment : public GameInstruction {
public:
  GameInstructionAssignment(const SourceDocPos &position, const RefString &name, bool local)
      : GameInstruction(position, KindAssignment, -1), _name(name), _local(local), _key(name),
        _localName(_key.text.Data()[0] == '_') {}
  ~GameInstructionAssignment() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  // "%s = ...%s" with the name and " (local)" or "".
  RefString GetDebugText() const override;
  const RefString &GetName() const { return _name; } // lower case
  bool IsLocal() const { return _local; }

  // The common case of Execute, inline in the instruction loop: an inline number or true/false
  // into an existing local variable (true, done). False when Execute must run; nothing has
  // changed then.
  inline bool ExecuteFast(GameState &state, VMContext &context) const;

private:
  // Execute past its case of an inline number or true/false into an existing local variable.
  [[gnu::noinline]] bool ExecuteGeneral(GameState &state, VMContext &context) const;

  RefString _name;
  bool _local;
  VarName _key;
  bool _localName;                    // the name begins with "_"
  mutable VarLookupCache _localCache; // checked on every use; main thread only
  mutable VarLookupCache _globalCache;
};

// The statement marker at the start of every statement: drops the previous statement's value.
class GameInstructionNewExpression : public GameInstruction {
public:
  explicit GameInstructionNewExpression(const SourceDocPos &position)
      : GameInstruction(position, KindNewExpression, VariableChange, true) {}
  ~GameInstructionNewExpression() override;
  bool Execute(GameState &state, VMContext &context) const override;
  int32_t StackChange(const VMContext &context) const override;
  bool IsNewExpression() const override { return true; }
  // "new command".
  RefString GetDebugText() const override;
};

inline bool GameInstruction::ExecuteAny(const GameInstruction &instruction, GameState &state,
                                        VMContext &context) {
  // The kinds are final in practice: each call names its own Execute.
  switch (instruction.GetKind()) {
  case KindConst:
    return static_cast<const GameInstructionConst &>(instruction)
        .GameInstructionConst::Execute(state, context);
  case KindVariable:
    return static_cast<const GameInstructionVariable &>(instruction)
        .GameInstructionVariable::Execute(state, context);
  case KindOperator:
    return static_cast<const GameInstructionOperator &>(instruction)
        .GameInstructionOperator::Execute(state, context);
  case KindFunction:
    return static_cast<const GameInstructionFunction &>(instruction)
        .GameInstructionFunction::Execute(state, context);
  case KindArray:
    return static_cast<const GameInstructionArray &>(instruction)
        .GameInstructionArray::Execute(state, context);
  case KindAssignment:
    return static_cast<const GameInstructionAssignment &>(instruction)
        .GameInstructionAssignment::Execute(state, context);
  case KindNewExpression:
    return static_cast<const GameInstructionNewExpression &>(instruction)
        .GameInstructionNewExpression::Execute(state, context);
  default:
    return instruction.Execute(state, context);
  }
}
