#include "config/archive/param_class_db.h"

#include "config/archive/param_class_entry.h"
#include "config/config_hooks.h"
#include "config/param_bin.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constinit ConfigClassDbFunctions GConfigClassDbFunctions;

ParamParseOptions Options(IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals) {
  ParamParseOptions options;
  options.parentVars = parentVars;
  options.globals = globals;
  return options;
}

} // namespace

void InstallParamClassDbHook() { ClassDbHook = &GConfigClassDbFunctions; }

ClassEntry *ParamClassDb::GetRootEntry() { return new ParamClassEntry(&_file, &_file); }

bool ParamClassDb::LoadFile(const char *name, bool binary, bool mode,
                            IEvaluatorVariables *parentVars, IEvaluatorNamespace *globals) {
  (void)mode;
  const ParamParseOptions options = Options(parentVars, globals);
  if (binary)
    return ParamFileParseBin(_file, name, options) == ParamBinOk;
  return ParamFileParse(_file, name, options) == ParamParseOk;
}

bool ParamClassDb::LoadStream(QIStream &in, bool binary, bool mode, IEvaluatorVariables *parentVars,
                              IEvaluatorNamespace *globals) {
  (void)mode;
  const ParamParseOptions options = Options(parentVars, globals);
  if (binary)
    return ParamFileParseBin(_file, in, options) == ParamBinOk;
  // A text that does not parse (e.g. nested deeper than the parser allows) is a failed load,
  // never a partial tree reported as loaded.
  const int32_t parsed = ParamFileParseStream(_file, in, options);
  return parsed == ParamParseOk && !in.fail();
}

bool ParamClassDb::SaveFile(const char *name, bool binary, bool mode) {
  (void)mode;
  if (binary)
    return ParamFileSaveBin(_file, name);
  return ParamFileSave(_file, name) == 0;
}

bool ParamClassDb::SaveStream(QOStream &out, bool binary) {
  if (binary)
    return ParamFileSaveBin(_file, out);
  ParamEntriesSave(out, _file, 0, "\r\n");
  return true;
}
