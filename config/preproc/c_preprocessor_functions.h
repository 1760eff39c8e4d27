// The preprocessor hook's implementation: runs a FilePreprocessor (or a BankPreprocessor) with
// the caller's predefined macros and marker setting and turns a failed run into one warning.
// No state between calls; main thread.
#pragma once

#include "config/config_hooks.h"

class CPreprocessorFunctions : public PreprocessorFunctions {
public:
  constexpr CPreprocessorFunctions() = default;

  // Appends the preprocessed file to out. A failure warns "Preprocessor failed on file %s -
  // error %d (source %s, line %d)." (or "... - error %d." when no file was open) and answers
  // false; out then holds what was written up to the failure. Null options: no macros, no
  // markers, content rules.
  bool Preprocess(QOStrStream &out, const char *path, const PreprocessOptions *options) override;
  // The same over entries of one bank.
  bool Preprocess(QOStrStream &out, QFBank &bank, const char *path,
                  const PreprocessOptions *options) override;
};

// Puts the one static CPreprocessorFunctions into PreprocessorHook (start-up; tests restore the
// default with InstallDefaultConfigHooks).
void InstallCPreprocessorFunctions();
