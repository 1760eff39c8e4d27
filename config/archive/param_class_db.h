// The class database of save archives over one configuration file, and the factory that the
// program installs in the class-database hook. Main thread only.
#pragma once

#include "config/param_file.h"
#include "core/platform/class_db.h"

class ParamClassDb final : public ClassDb {
public:
  ParamClassDb() = default;

  // A new entry whose class and entry are both the file; it holds one lock on the file.
  ClassEntry *GetRootEntry() override;
  // Binary: the binary reader (a missing file fails). Text: the text reader (a missing file
  // succeeds and keeps the tree). mode has no effect.
  bool LoadFile(const char *name, bool binary, bool mode, IEvaluatorVariables *parentVars,
                IEvaluatorNamespace *globals) override;
  // Text streams are parsed without preprocessing; true when the stream did not fail.
  bool LoadStream(QIStream &in, bool binary, bool mode, IEvaluatorVariables *parentVars,
                  IEvaluatorNamespace *globals) override;
  bool SaveFile(const char *name, bool binary, bool mode) override;
  // Text: the root class written with indentation 0 and "\r\n" line ends; always true.
  bool SaveStream(QOStream &out, bool binary) override;
  void Clear() override { _file.Clear(); }

  ParamFile &GetFile() { return _file; }

private:
  ParamFile _file;
};

// Makes `ParamClassDb` databases; codes 10 and 3.
class ConfigClassDbFunctions final : public ParamClassDbFunctions {
public:
  constexpr ConfigClassDbFunctions() = default;
  ClassDb *CreateClassDb() override { return new ParamClassDb; }
};

// Points `ClassDbHook` at the one static `ConfigClassDbFunctions`.
void InstallParamClassDbHook();
