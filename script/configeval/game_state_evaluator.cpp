#include "script/configeval/game_state_evaluator.h"

#include <cmath>
#include <cstdint>

#include "core/containers/ref_string.h"
#include "core/platform/error_info.h"
#include "files/streams/ls_error.h"
#include "files/streams/serialize_bin_stream.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/registry.h"

namespace {

// The smallest enum-table pair: an empty name (its 0 byte) and the int32.
constexpr int64_t MinEnumPairBytes = 5;

GameStateEvaluatorFunctions GameStateEvaluators(nullptr);
EvaluatorFunctions *PreviousEvaluatorHook = nullptr;

} // namespace

int32_t EnumWordFromNumber(float value) {
  if (std::isnan(value))
    return 0;
  // Exact in double for every float; the default rounding mode sends ties to even.
  double rounded = std::nearbyint(double(value));
  if (rounded >= 2147483647.0)
    return INT32_MAX;
  if (rounded <= -2147483648.0)
    return INT32_MIN;
  return int32_t(rounded);
}

GameStateEvaluator::GameStateEvaluator(GameState &state, GameVarSpace *parentVars,
                                       GameDataNamespace *globals, bool serialize)
    : _state(state), _namespace(globals), _variables(parentVars, serialize) {}

GameStateEvaluator::~GameStateEvaluator() = default;

void GameStateEvaluator::BeginContext() { _state.BeginContext(&_variables, false); }

void GameStateEvaluator::EndContext() { _state.EndContext(); }

void GameStateEvaluator::ClearVariables() { _variables.GetVariables().Clear(); }

float GameStateEvaluator::EvaluateFloat(const char *expression) {
  _state.BeginContext(&_variables, false);
  GameValue value = _state.Evaluate(expression, DefaultEvalFlags, _namespace);
  if (!value.HasData() || value.IsNil())
    PostErrorText("Cannot evaluate value");
  _state.EndContext();
  return value.HasData() ? value.GetScalar() : 0.0f;
}

float GameStateEvaluator::EvaluateFloatInScope(const char *expression) {
  GameValue value = _state.Evaluate(expression, DefaultEvalFlags, _namespace);
  return value.HasData() ? value.GetScalar() : 0.0f;
}

RefString GameStateEvaluator::EvaluateString(const char *expression) {
  GameValue value = _state.Evaluate(expression, DefaultEvalFlags, _namespace);
  if (value.GetType() == GameString)
    return value.GetString();
  return value.GetText();
}

void GameStateEvaluator::Execute(const char *statement) {
  _state.Execute(statement, DefaultEvalFlags, _namespace);
}

void GameStateEvaluator::SetVariable(const char *name, float value, bool readOnly,
                                     bool forceLocal) {
  _state.VarSet(name, GameValue(value), readOnly, forceLocal, _namespace);
}

void GameStateEvaluator::SaveVariables(SerializeBinStream &out) {
  VarBankType &table = _variables.GetVariables();
  int32_t count = table.ItemCount();
  out.TransferValue(count);
  if (count <= 0 || !table.HasBuckets())
    return;
  for (int32_t b = 0; b < table.BucketCount(); ++b) {
    for (const GameVariable &variable : table.Bucket(b)) {
      RefString name = variable._name;
      int32_t word = EnumWordFromNumber(variable._value.GetScalar());
      out.Transfer(name);
      out.TransferValue(word);
    }
  }
}

void GameStateEvaluator::LoadVariables(SerializeBinStream &in) {
  ClearVariables();
  int32_t count = 0;
  in.TransferValue(count);
  if (count <= 0 || in.GetError() != LSOK)
    return;
  // A count the rest of the file cannot hold is damage, not a table to allocate for.
  const int64_t needed = count * MinEnumPairBytes;
  if (needed > INT32_MAX || !in.CanHold(int32_t(needed), false)) {
    in.SetError(LSUnsupportedFormat);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    RefString name;
    int32_t word = 0;
    in.Transfer(name);
    in.TransferValue(word);
    if (in.GetError() != LSOK)
      return;
    RefString key = MakeCommandKey(name);
    _variables.VarLocal(key);
    _variables.VarSet(key, GameValue(float(word)), true);
  }
}

Evaluator *GameStateEvaluatorFunctions::CreateEvaluator(IEvaluatorVariables *parentVars,
                                                        IEvaluatorNamespace *globals,
                                                        bool serialize) {
  if (!_state)
    return EvaluatorFunctions::CreateEvaluator(parentVars, globals, serialize);
  return new GameStateEvaluator(*_state, static_cast<GameVarSpace *>(parentVars),
                                static_cast<GameDataNamespace *>(globals), serialize);
}

void InitGameStateEvaluator(GameState &state) {
  GameStateEvaluators.SetState(&state);
  if (EvaluatorHook != &GameStateEvaluators)
    PreviousEvaluatorHook = EvaluatorHook;
  EvaluatorHook = &GameStateEvaluators;
}

void ExitGameStateEvaluator() {
  if (EvaluatorHook == &GameStateEvaluators)
    EvaluatorHook = PreviousEvaluatorHook;
  PreviousEvaluatorHook = nullptr;
  GameStateEvaluators.SetState(nullptr);
}
