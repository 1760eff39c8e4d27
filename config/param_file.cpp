#include "config/param_file.h"

#include "config/evaluator.h"

ParamFile::ParamFile() = default;

ParamFile::~ParamFile() { Clear(); }

void ParamFile::Clear() {
  Unlink();
  DestroyEntries();
  ParamEntry::SetName(SharedString());
  SetEvaluator(nullptr);
  ReleaseSource();
}

void ParamFile::SetEvaluator(Evaluator *evaluator) {
  Evaluator *old = _evaluator;
  _evaluator = evaluator;
  delete old;
}
