#include "config/evaluator.h"

#include "core/containers/ref_string.h"
#include "files/streams/serialize_bin_stream.h"

Evaluator::~Evaluator() = default;

void Evaluator::BeginContext() {}

void Evaluator::EndContext() {}

void Evaluator::LoadVariables(SerializeBinStream &in) {
  int32_t ignored = 0;
  in.TransferValue(ignored);
}

void Evaluator::SaveVariables(SerializeBinStream &out) {
  int32_t none = 0;
  out.TransferValue(none);
}

void Evaluator::ClearVariables() {}

float Evaluator::EvaluateFloat(const char *expression) { return (void)expression, 0.0f; }

float Evaluator::EvaluateFloatInScope(const char *expression) { return (void)expression, 0.0f; }

RefString Evaluator::EvaluateString(const char *expression) { return RefString(expression); }

void Evaluator::Execute(const char *statement) { (void)statement; }

void Evaluator::SetVariable(const char *name, float value, bool readOnly, bool forceLocal) {
  (void)name, (void)value, (void)readOnly, (void)forceLocal;
}

Evaluator *EvaluatorFunctions::CreateEvaluator(IEvaluatorVariables *parentVars,
                                               IEvaluatorNamespace *globals, bool serialize) {
  (void)parentVars, (void)globals, (void)serialize;
  return new Evaluator();
}
