#include "config/preproc/c_preprocessor_functions.h"

#include <cstdio>

#include "config/config_origin.h"
#include "config/preproc/preproc.h"
#include "config/preproc/preproc_sources.h"
#include "config/preproc/preprocess_options.h"
#include "core/log/frame_functions.h"
#include "files/streams/output_stream.h"

namespace {

CPreprocessorFunctions TheCPreprocessorFunctions;

// What a failure code means, for a failure without a reason of its own.
const char *FailureCause(int32_t error) {
  switch (error) {
  case PreprocErrorNone:
    return "the file ends inside a conditional";
  case PreprocErrorCannotOpen:
    return "a file cannot be opened";
  case PreprocErrorIncludeName:
    return "#include without a file name";
  case PreprocErrorTooDeep:
    return "nested too deep";
  case PreprocErrorDefineParams:
    return "#define parameter list not closed";
  case PreprocErrorTooLarge:
    return "output too large";
  case PreprocErrorBranchEnd:
    return "#else or #endif without #if";
  case PreprocErrorUnknownDirective:
    return "unknown directive";
  case PreprocErrorArgumentsEnd:
    return "the file ends inside macro arguments";
  case PreprocErrorTooManyArguments:
    return "too many macro arguments";
  case PreprocErrorTooFewArguments:
    return "too few macro arguments";
  case PreprocErrorNotIdentifier:
    return "identifier expected";
  case PreprocErrorMissingEndif:
    return "#endif missing";
  default:
    return "";
  }
}

bool RunPreprocessor(FilePreprocessor &preproc, QOStrStream &out, const char *path,
                     const PreprocessOptions *options, ConfigOrigin origin) {
  if (options != nullptr && options->defines != nullptr)
    for (const PreprocessDefine *define = options->defines; define->name != nullptr; ++define)
      preproc.Define(define->name, define->value);
  if (path == nullptr)
    path = "";
  if (preproc.Process(out, path))
    return true;
  const RefString &source = preproc.GetFailureSource();
  // The program's own files read during start-up cannot be used broken: as fatal as a syntax
  // error in them, and the line says why. Everything else is reported and the parse fails.
  const bool fatal = IsConfigErrorFatal(origin);
  const char *reason = preproc.GetFailureReason();
  if (fatal && reason[0] == 0)
    reason = FailureCause(preproc.GetError());
  char text[1024];
  if (source.GetLength() > 0 && reason[0] != 0)
    snprintf(text, sizeof(text),
             "Preprocessor failed on file %s - error %d (source %s, line %d): %s.", path,
             preproc.GetError(), source.Data(), preproc.GetFailureLine(), reason);
  else if (source.GetLength() > 0)
    snprintf(text, sizeof(text), "Preprocessor failed on file %s - error %d (source %s, line %d).",
             path, preproc.GetError(), source.Data(), preproc.GetFailureLine());
  else if (reason[0] != 0)
    snprintf(text, sizeof(text), "Preprocessor failed on file %s - error %d: %s.", path,
             preproc.GetError(), reason);
  else
    snprintf(text, sizeof(text), "Preprocessor failed on file %s - error %d.", path,
             preproc.GetError());
  if (fatal)
    FatalErrorMessage("%s", text);
  else
    WarningMessage("%s", text);
  return false;
}

ConfigOrigin OriginOf(const PreprocessOptions *options) {
  return options != nullptr ? options->origin : ConfigOrigin::Content;
}

bool MarkersOf(const PreprocessOptions *options) {
  return options != nullptr && options->lineMarkers;
}

} // namespace

bool CPreprocessorFunctions::Preprocess(QOStrStream &out, const char *path,
                                        const PreprocessOptions *options) {
  FilePreprocessor preproc(MarkersOf(options), OriginOf(options));
  return RunPreprocessor(preproc, out, path, options, OriginOf(options));
}

bool CPreprocessorFunctions::Preprocess(QOStrStream &out, QFBank &bank, const char *path,
                                        const PreprocessOptions *options) {
  BankPreprocessor preproc(bank, MarkersOf(options), OriginOf(options));
  return RunPreprocessor(preproc, out, path, options, OriginOf(options));
}

void InstallCPreprocessorFunctions() { PreprocessorHook = &TheCPreprocessorFunctions; }
