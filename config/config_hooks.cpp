#include "config/config_hooks.h"

#include "config/evaluator.h"
#include "config/sum_calculator.h"
#include "core/containers/ref_string.h"
#include "core/platform/class_db.h"

namespace {

// Constant data, so the hooks answer even before the configuration statics are set up.
constinit EvaluatorFunctions DefaultEvaluatorFunctions;
constinit LocalizeStringFunctions DefaultLocalizeFunctions;
constinit PreprocessorFunctions DefaultPreprocessorFunctions;
constinit CRCSumCalculatorFunctions DefaultSumCalculatorFunctions;
constinit ClassDbFunctions DefaultClassDbFunctions;

} // namespace

EvaluatorFunctions *EvaluatorHook = &DefaultEvaluatorFunctions;
LocalizeStringFunctions *LocalizeHook = &DefaultLocalizeFunctions;
PreprocessorFunctions *PreprocessorHook = &DefaultPreprocessorFunctions;
SumCalculatorFunctions *SumCalculatorHook = &DefaultSumCalculatorFunctions;
ClassDbFunctions *ClassDbHook = &DefaultClassDbFunctions;

RefString LocalizeStringFunctions::Localize(const char *key) { return RefString(key); }

void InstallDefaultConfigHooks() {
  EvaluatorHook = &DefaultEvaluatorFunctions;
  LocalizeHook = &DefaultLocalizeFunctions;
  PreprocessorHook = &DefaultPreprocessorFunctions;
  SumCalculatorHook = &DefaultSumCalculatorFunctions;
  ClassDbHook = &DefaultClassDbFunctions;
}
