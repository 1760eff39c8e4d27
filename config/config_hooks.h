// The process-wide hooks through which configuration code localises texts, preprocesses files
// and makes class databases, each a pointer to an installed object whose base class is a
// complete default. The evaluator and check-sum hooks are in evaluator.h and sum_calculator.h.
// Later subsystems install their implementations once at start-up; main thread only.
#pragma once

#include <cstdint>

class ClassDbFunctions;
class QFBank;
class QOStrStream;
class RefString;
struct PreprocessOptions;

class LocalizeStringFunctions {
public:
  constexpr LocalizeStringFunctions() = default;
  LocalizeStringFunctions(const LocalizeStringFunctions &) = delete;
  LocalizeStringFunctions &operator=(const LocalizeStringFunctions &) = delete;
  virtual ~LocalizeStringFunctions() = default;

  // The text of a string-table key ("STR_NAME"); the base gives the key itself (null or ""
  // gives null).
  virtual RefString Localize(const char *key);
};

class PreprocessorFunctions {
public:
  constexpr PreprocessorFunctions() = default;
  PreprocessorFunctions(const PreprocessorFunctions &) = delete;
  PreprocessorFunctions &operator=(const PreprocessorFunctions &) = delete;
  virtual ~PreprocessorFunctions() = default;

  // Appends the preprocessed file to out; false when the file does not exist (out untouched).
  // The base copies the file unchanged and ignores the options (which may be null); a read
  // that fails midway still answers true.
  virtual bool Preprocess(QOStrStream &out, const char *path, const PreprocessOptions *options);
  // The same for an entry of one bank.
  virtual bool Preprocess(QOStrStream &out, QFBank &bank, const char *path,
                          const PreprocessOptions *options);
};

// The objects in use (never null).
extern LocalizeStringFunctions *LocalizeHook;
extern PreprocessorFunctions *PreprocessorHook;
extern ClassDbFunctions *ClassDbHook;

// Puts the base objects (and the CRC check-sum factory) into all five hooks. Part of the
// configuration statics (config_statics.h); tests call it to undo their own installs.
void InstallDefaultConfigHooks();
