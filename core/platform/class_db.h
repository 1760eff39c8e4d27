// The class-database interface behind save archives: an archive asks the one global factory
// (`GlobalClassDbFunctions`) for a database, holds a reference to it and reads or writes
// through its root entry. The base classes do nothing and report success; the configuration
// subsystem brings the database over a configuration file.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class ClassEntry;
class QIStream;
class QOStream;
class IEvaluatorVariables;
class IEvaluatorNamespace;

// One configuration tree that can be loaded and saved. Reference-counted; created with count 0.
class ClassDb : public RefCount {
public:
  // A new entry over the root class, owned by the caller; the base hands out a bare entry.
  virtual ClassEntry *GetRootEntry();
  // Loading and saving answer true on success; the base does nothing and answers true. The
  // evaluator context (parent variables, namespace) is handed to the reader unchanged.
  virtual bool LoadFile(const char *name, bool binary, bool mode, IEvaluatorVariables *parentVars,
                        IEvaluatorNamespace *globals);
  virtual bool LoadStream(QIStream &in, bool binary, bool mode, IEvaluatorVariables *parentVars,
                          IEvaluatorNamespace *globals);
  virtual bool SaveFile(const char *name, bool binary, bool mode);
  virtual bool SaveStream(QOStream &out, bool binary);
  // Empties the tree; the base does nothing.
  virtual void Clear();
};

// Factory of class databases and the archive result codes that go with them.
class ClassDbFunctions {
public:
  constexpr ClassDbFunctions() = default;
  ClassDbFunctions(const ClassDbFunctions &) = delete;
  ClassDbFunctions &operator=(const ClassDbFunctions &) = delete;
  virtual ~ClassDbFunctions() = default;

  // A new database with reference count 0; the caller takes the first reference.
  virtual ClassDb *CreateClassDb();
  // The archive result that means "entry missing"; the base answers 0.
  virtual int32_t NoEntryResult();
  // A second result code (wrong structure); the base answers 0.
  virtual int32_t OtherResult();
};

// The program's factory. Until the configuration subsystem supplies its file database,
// `CreateClassDb` answers a base `ClassDb`.
class ParamClassDbFunctions : public ClassDbFunctions {
public:
  constexpr ParamClassDbFunctions() = default;

  ClassDb *CreateClassDb() override;
  // 10, "No entry".
  int32_t NoEntryResult() override;
  // 3, "Bad file structure".
  int32_t OtherResult() override;
};

// Constant data: refers to the one static `ParamClassDbFunctions` for the whole run.
extern ClassDbFunctions *const GlobalClassDbFunctions;
