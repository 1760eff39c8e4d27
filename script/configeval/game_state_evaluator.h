// The evaluator hook of the script interpreter: configuration files run their "enum", "__EVAL",
// "__EXEC" and expression values in one GameState, each file in a variable scope of its own that
// its binary form stores as the enum table. InitGameStateEvaluator installs the factory once at
// start-up; evaluators belong to their ParamFile. Main thread only.
#pragma once

#include <cstdint>

#include "config/evaluator.h"
#include "core/containers/ref_count.h"
#include "script/game_variable.h"

class GameState;

// One configuration file's evaluator: its namespace (may be null: the state's default then) and
// its own local space, where enum constants and the locals of "__EXEC" live.
class GameStateEvaluator : public Evaluator {
public:
  GameStateEvaluator(GameState &state, GameVarSpace *parentVars, GameDataNamespace *globals,
                     bool serialize);
  ~GameStateEvaluator() override;

  void BeginContext() override;
  void EndContext() override;
  // Reads the enum table: the count (checked against the bytes left, at least 5 per pair;
  // otherwise stream error 4 and nothing read), then name and int32 pairs as read-only numbers.
  // The variables are emptied first.
  void LoadVariables(SerializeBinStream &in) override;
  // Writes the count, then each variable's name and its number as int32 (nearest, ties to even,
  // saturated to the int32 range; NaN as 0), in table order.
  void SaveVariables(SerializeBinStream &out) override;
  void ClearVariables() override;
  // Evaluates in the file's scope; nil or no value posts "Cannot evaluate value" to the active
  // error collector. 0 without a value.
  float EvaluateFloat(const char *expression) override;
  // These run in whatever context is current and report nothing themselves.
  float EvaluateFloatInScope(const char *expression) override;
  RefString EvaluateString(const char *expression) override;
  void Execute(const char *statement) override;
  void SetVariable(const char *name, float value, bool readOnly, bool forceLocal) override;

  GameVarSpace &GetVariables() { return _variables; }
  GameDataNamespace *GetNamespace() const { return _namespace; }

private:
  GameState &_state;
  Ref<GameDataNamespace> _namespace;
  GameVarSpace _variables;
};

// The factory installed in EvaluatorHook; its evaluators run in the state it was given.
class GameStateEvaluatorFunctions : public EvaluatorFunctions {
public:
  explicit GameStateEvaluatorFunctions(GameState *state) : _state(state) {}
  // parentVars and globals are a GameVarSpace and a GameDataNamespace (or null).
  Evaluator *CreateEvaluator(IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals,
                             bool serialize) override;
  GameState *GetState() const { return _state; }
  void SetState(GameState *state) { _state = state; }

private:
  GameState *_state;
};

// Makes configuration files evaluate in state from now on (replaces the base factory in
// EvaluatorHook). The state must outlive every evaluator made; ExitGameStateEvaluator puts the
// base factory back.
void InitGameStateEvaluator(GameState &state);
void ExitGameStateEvaluator();

// The int32 an enum variable is stored as: the nearest integer, ties to even, saturated to the
// int32 range; NaN gives 0.
int32_t EnumWordFromNumber(float value);
