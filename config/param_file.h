// A configuration file: the root class of a tree, named after the file it was read from, owning
// the evaluator that serves its expressions. Readers (text, binary) fill it; main thread only.
#pragma once

#include "config/param_class.h"

class Evaluator;

class ParamFile : public ParamClass {
public:
  ParamFile();
  ~ParamFile() override;

  size_t GetObjectSize() const override { return sizeof(ParamFile); }
  ParamFile *GetFile() const override { return const_cast<ParamFile *>(this); }
  // Unlinks and destroys every entry, forgets the name, the evaluator and the source.
  void Clear() override;

  void SetName(const char *name) { ParamEntry::SetName(SharedString(name)); }
  // Null until a reader makes one through the evaluator hook.
  Evaluator *GetEvaluator() const { return _evaluator; }
  // Takes ownership; the previous evaluator is destroyed.
  void SetEvaluator(Evaluator *evaluator);

private:
  Evaluator *_evaluator = nullptr;
};
