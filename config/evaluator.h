// The evaluator hook: how configuration code reaches the script interpreter without knowing it.
// Each configuration file owns one `Evaluator`, made by the factory that `EvaluatorHook` points
// at; the base classes are complete defaults (expressions give 0 or their own text). Main
// thread only.
#pragma once

#include <cstdint>

class RefString;
class SerializeBinStream;

// Opaque forms in which configuration code carries a script variable space and a namespace.
class IEvaluatorVariables {};
class IEvaluatorNamespace {};

class Evaluator {
public:
  Evaluator() = default;
  Evaluator(const Evaluator &) = delete;
  Evaluator &operator=(const Evaluator &) = delete;
  virtual ~Evaluator();

  // Enter and leave the file's variable scope around an expression; the base does nothing.
  virtual void BeginContext();
  virtual void EndContext();
  // The variables block of a binary file: the base reads one 32-bit word and ignores it ...
  virtual void LoadVariables(SerializeBinStream &in);
  // ... and writes one 32-bit word of value 0.
  virtual void SaveVariables(SerializeBinStream &out);
  virtual void ClearVariables();
  // The number of an expression; the base gives 0.
  virtual float EvaluateFloat(const char *expression);
  virtual float EvaluateFloatInScope(const char *expression);
  // The text of an expression; the base gives the text itself (null or "" gives null).
  virtual RefString EvaluateString(const char *expression);
  virtual void Execute(const char *statement);
  virtual void SetVariable(const char *name, float value, bool readOnly, bool forceLocal);
};

// Factory of evaluators. Objects installed in the hook live for the whole run.
class EvaluatorFunctions {
public:
  constexpr EvaluatorFunctions() = default;
  EvaluatorFunctions(const EvaluatorFunctions &) = delete;
  EvaluatorFunctions &operator=(const EvaluatorFunctions &) = delete;
  virtual ~EvaluatorFunctions() = default;

  // A new evaluator owned by the caller; the base makes a plain `Evaluator` and ignores the
  // arguments (either pointer may be null).
  virtual Evaluator *CreateEvaluator(IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals,
                                     bool serialize);
};

// The factory in use (never null): the base instance until the interpreter installs its own.
extern EvaluatorFunctions *EvaluatorHook;
