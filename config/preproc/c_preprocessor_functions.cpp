#include "config/preproc/c_preprocessor_functions.h"

#include "config/preproc/preproc_sources.h"
#include "config/preproc/preprocess_options.h"
#include "core/log/frame_functions.h"
#include "files/streams/output_stream.h"

namespace {

CPreprocessorFunctions TheCPreprocessorFunctions;

bool RunPreprocessor(FilePreprocessor &preproc, QOStrStream &out, const char *path,
                     const PreprocessOptions *options) {
  if (options != nullptr && options->defines != nullptr)
    for (const PreprocessDefine *define = options->defines; define->name != nullptr; ++define)
      preproc.Define(define->name, define->value);
  if (path == nullptr)
    path = "";
  if (preproc.Process(out, path))
    return true;
  const RefString &source = preproc.GetFailureSource();
  const char *reason = preproc.GetFailureReason();
  if (source.GetLength() > 0 && reason[0] != 0)
    WarningMessage("Preprocessor failed on file %s - error %d (source %s, line %d): %s.", path,
                   preproc.GetError(), source.Data(), preproc.GetFailureLine(), reason);
  else if (source.GetLength() > 0)
    WarningMessage("Preprocessor failed on file %s - error %d (source %s, line %d).", path,
                   preproc.GetError(), source.Data(), preproc.GetFailureLine());
  else if (reason[0] != 0)
    WarningMessage("Preprocessor failed on file %s - error %d: %s.", path, preproc.GetError(),
                   reason);
  else
    WarningMessage("Preprocessor failed on file %s - error %d.", path, preproc.GetError());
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
  return RunPreprocessor(preproc, out, path, options);
}

bool CPreprocessorFunctions::Preprocess(QOStrStream &out, QFBank &bank, const char *path,
                                        const PreprocessOptions *options) {
  BankPreprocessor preproc(bank, MarkersOf(options), OriginOf(options));
  return RunPreprocessor(preproc, out, path, options);
}

void InstallCPreprocessorFunctions() { PreprocessorHook = &TheCPreprocessorFunctions; }
